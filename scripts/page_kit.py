"""The page's shared kit and the lines that bind its names.

The kit is the script sections at the top level of web/page/ ranked 00-09 (the shell, the
request layer, the helpers, the vocabulary, the page state, the words). It runs first, inside one
closure, and offers a single global name: NAMESPACE, a frozen object holding every name the kit
declares at its top level with function, const or class. A kit `let` is no offer: a binding
copied out of the namespace would keep its first value, so the kit keeps such a variable to
itself and shares what changes through an object or a function.

Every other user of the kit names the kit names it uses in one line at the head of its closure,
`const { a, b } = VelkinKit;`, sorted: scripts/assemble-page writes it for each page group,
scripts/assemble-joined for each joined /js/ script, and a /js/ script served as written holds it
at the top of its own closure (the page's build checks that it lists exactly what the script uses).
"""
import os
import re

import page_scopes

NAMESPACE = "VelkinKit"
KIT_SECTION = re.compile(r"^0\d-[A-Za-z0-9_.-]+\.js$")
JOINED_FILE = re.compile(r"^// ---- [^\n]* ----$", re.MULTILINE)
BINDING_LINE = re.compile(r"^[ \t]*const \{([^}]*)\} = " + NAMESPACE + r";[ \t]*\n", re.MULTILINE)


def is_kit_section(name, group):
    return group is None and bool(KIT_SECTION.match(name))


class Kit:
    """What the kit declares: offered {name: section} and kept {name: section} (its lets)."""

    def __init__(self, sections):
        self.offered, self.kept = {}, {}
        for path, text in sections:
            for name, (keyword, _) in page_scopes.top_level_declarations(page_scopes.tokens(text)).items():
                (self.kept if keyword == "let" else self.offered).setdefault(name, path)


def read_kit(page_dir):
    """The kit of the sections at the top of page_dir."""
    sections = []
    for name in sorted(os.listdir(page_dir)):
        if is_kit_section(name, None):
            with open(os.path.join(page_dir, name), encoding="utf-8") as f:
                sections.append((name, f.read()))
    return Kit(sections)


def used_names(text, offered):
    """The kit names a script uses and does not bind itself (a name it binds anywhere is taken as
    its own, as page_scopes reads it)."""
    toks = page_scopes.tokens(text)
    own = page_scopes.bound_names(toks)
    return {name for name, _ in page_scopes.uses(toks) if name in offered and name not in own}


def used_in_script(text, offered):
    """The kit names a served script binds: those its files use and do not bind themselves, but
    the names its closure declares at its top (its own). A joined script is read file by file
    (its files follow each other under a "// ---- NN-name.js ----" line), since what one file
    binds inside a function is not the others'."""
    used, own = set(), set()
    for part in JOINED_FILE.split(text):
        toks = page_scopes.tokens(part)
        own |= page_scopes.top_level_names(toks) | page_scopes.closure_names(toks)
        used |= used_names(part, offered)
    return used - own


def binding_line(names):
    """The line that binds names from the kit; empty for none."""
    return f"const {{ {', '.join(sorted(names))} }} = {NAMESPACE};\n" if names else ""


def namespace_line(offered):
    """The kit's last line: its one global name."""
    return f"window.{NAMESPACE} = Object.freeze({{ {', '.join(sorted(offered))} }});\n"


def without_binding_lines(text):
    """The text with its binding lines blanked (lines kept, so offsets still give the same lines),
    and the names each line lists, with the offset of the line."""
    found = [(match.start(), [n.strip() for n in match.group(1).split(",") if n.strip()])
             for match in BINDING_LINE.finditer(text)]
    return BINDING_LINE.sub(lambda m: " " * (len(m.group(0)) - 1) + "\n", text), found
