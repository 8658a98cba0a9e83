"""The names the page's groups keep to themselves, and the uses of them elsewhere.

A group (a folder of web/page/) runs inside one closure, so its top-level names are seen by its
own sections only; a name other code reaches goes on `window` (`window.name = ...`), which is
what the group offers. A served /js/ module is the same kind of owner: the names declared at the
top of the closure it runs in (closure_names) are its own. find_hidden_uses lists every use, by a
file outside its owner, of a name the owner keeps: at run time such a use would find nothing, or
the wrong thing.

The reading is lexical, not a full parse: comments, strings, template text and regular
expressions are skipped; a name after "." or "?.", an object key and a method name are no uses;
and a name that the using file binds itself anywhere (let, const, var, function, class, a
parameter, a catch clause, a destructuring pattern) is taken as its own.
"""
import re

IDENTIFIER = re.compile(r"[A-Za-z_$][\w$]*")
NUMBER = re.compile(r"\.?\d[\w.]*")
PUNCTUATOR = re.compile(r"\?\.(?!\d)|=>|\.\.\.|[{}()\[\];,<>+\-*/%&|^!~?:=.@#]")
DECLARING = {"let", "const", "var", "function", "class"}
# The bracket after a binding keyword (and its name) that holds further names it binds: a
# function's parameters, a catch clause's, a destructuring pattern.
BINDING_BRACKETS = {"function": "(", "catch": "(", "let": "[{", "const": "[{", "var": "[{"}
# After these a "/" starts a regular expression, not a division.
REGEX_AFTER_WORDS = {"return", "typeof", "instanceof", "in", "of", "new", "delete", "void", "throw", "case",
                     "do", "else", "yield", "await"}
KEYWORDS = REGEX_AFTER_WORDS | DECLARING | {
    "if", "for", "while", "switch", "catch", "try", "finally", "break", "continue", "default", "this",
    "super", "null", "true", "false", "undefined", "async", "static", "get", "set", "import", "export",
    "extends", "with", "debugger", "arguments"}


class Token:
    __slots__ = ("kind", "text", "offset")

    def __init__(self, kind, text, offset):
        self.kind, self.text, self.offset = kind, text, offset


def tokens(text):
    """The identifiers and punctuators of a script, without comments, strings and regexes."""
    out = []
    braces = []  # per open "{": True when it opened a template's ${ }
    i, n = 0, len(text)
    while i < n:
        c = text[i]
        if c in " \t\r\n":
            i += 1
        elif text.startswith("//", i):
            i = _line_end(text, i)
        elif text.startswith("/*", i):
            end = text.find("*/", i + 2)
            i = n if end < 0 else end + 2
        elif c in "'\"":
            i = _string_end(text, i, c)
            out.append(Token("string", "", i))
        elif c == "`" or (c == "}" and braces and braces[-1]):
            if c == "}":
                braces.pop()
            i, opened = _template_part_end(text, i + 1)
            if opened:
                braces.append(True)
            out.append(Token("string", "", i))
        elif c == "/" and _regex_may_start(out):
            i = _regex_end(text, i)
            out.append(Token("string", "", i))
        elif IDENTIFIER.match(text, i):
            word = IDENTIFIER.match(text, i).group()
            out.append(Token("name", word, i))
            i += len(word)
        elif NUMBER.match(text, i):
            i = NUMBER.match(text, i).end()
            out.append(Token("number", "", i))
        else:
            punct = PUNCTUATOR.match(text, i)
            word = punct.group() if punct else c
            if word == "{":
                braces.append(False)
            elif word == "}" and braces:
                braces.pop()
            out.append(Token("punct", word, i))
            i += len(word)
    return out


def _line_end(text, i):
    end = text.find("\n", i)
    return len(text) if end < 0 else end


def _string_end(text, i, quote):
    i += 1
    while i < len(text) and text[i] != quote and text[i] != "\n":
        i += 2 if text[i] == "\\" else 1
    return i + 1


def _template_part_end(text, i):
    """Where the template text from i ends, and whether it ends by opening a ${ }."""
    while i < len(text):
        if text[i] == "\\":
            i += 2
        elif text[i] == "`":
            return i + 1, False
        elif text.startswith("${", i):
            return i + 2, True
        else:
            i += 1
    return i, False


def _regex_may_start(out):
    if not out:
        return True
    last = out[-1]
    if last.kind == "name":
        return last.text in REGEX_AFTER_WORDS
    return last.kind == "punct" and last.text not in (")", "]", "}")


def _regex_end(text, i):
    i += 1
    in_class = False
    while i < len(text) and text[i] != "\n":
        c = text[i]
        if c == "\\":
            i += 1
        elif c == "[":
            in_class = True
        elif c == "]":
            in_class = False
        elif c == "/" and not in_class:
            i += 1
            while i < len(text) and (text[i].isalnum() or text[i] == "_"):
                i += 1
            return i
        i += 1
    return i


def _closing(toks, start):
    """The index of the bracket that closes the one at start."""
    return _matching(toks, start, 1, "([{", ")]}")


def _opening(toks, end):
    """The index of the bracket that opens the one at end."""
    return _matching(toks, end, -1, ")]}", "([{")


def _matching(toks, start, step, opening, closing):
    depth = 0
    k = start
    while 0 <= k < len(toks):
        if toks[k].kind == "punct" and toks[k].text in opening:
            depth += 1
        elif toks[k].kind == "punct" and toks[k].text in closing:
            depth -= 1
            if depth == 0:
                return k
        k += step
    return min(max(k, 0), len(toks) - 1)


def _names_in(toks, start, end):
    return set(_names_at(toks, start, end))


def _names_at(toks, start, end):
    """{name: its first offset} of the names between two tokens."""
    names = {}
    for t in toks[start:end + 1]:
        if t.kind == "name" and t.text not in KEYWORDS:
            names.setdefault(t.text, t.offset)
    return names


def top_level_names(toks):
    """The names a script declares outside every bracket."""
    return set(top_level_declarations(toks))


def top_level_declarations(toks):
    """{name: (its keyword, its offset)} of every name a script declares outside every bracket."""
    names = {}
    depth = 0
    for k, tok in enumerate(toks):
        if tok.kind == "punct" and tok.text in "([{":
            depth += 1
        elif tok.kind == "punct" and tok.text in ")]}":
            depth -= 1
        elif depth == 0 and tok.kind == "name" and tok.text in DECLARING and not _in_expression(toks, k):
            j = k + 1
            while j < len(toks) and toks[j].kind == "punct" and toks[j].text == "*":
                j += 1
            if j == len(toks):
                break
            if toks[j].kind == "name":
                names.setdefault(toks[j].text, (tok.text, toks[j].offset))
            elif toks[j].kind == "punct" and toks[j].text in "[{":
                for name, offset in _names_at(toks, j, _closing(toks, j)).items():
                    names.setdefault(name, (tok.text, offset))
    return names


def _in_expression(toks, k):
    """Whether the keyword at k stands where an expression goes (a function or class expression)."""
    before = toks[k - 1] if k else None
    if before and before.kind == "name" and before.text == "async":
        before = toks[k - 2] if k > 1 else None
    if before is None:
        return False
    if before.kind == "punct":
        return before.text not in (";", "}", ")")
    return before.kind == "name" and before.text in REGEX_AFTER_WORDS


def bound_names(toks):
    """Every name a script binds anywhere: declarations, parameters, catch clauses, patterns."""
    return set(bindings(toks))


def bindings(toks):
    """{name: the offset of its first binding} of every name a script binds anywhere."""
    names = {}

    def bind(found):
        for name, offset in found.items():
            names.setdefault(name, offset)

    for k, tok in enumerate(toks):
        if tok.kind == "name" and tok.text in DECLARING | {"catch"}:
            j = k + 1
            while j < len(toks) and toks[j].kind == "punct" and toks[j].text == "*":
                j += 1
            if j < len(toks) and toks[j].kind == "name":
                bind({toks[j].text: toks[j].offset})
                j += 1
            opens = BINDING_BRACKETS.get(tok.text, "")
            if opens and j < len(toks) and toks[j].kind == "punct" and toks[j].text in opens:
                bind(_names_at(toks, j, _closing(toks, j)))
        elif tok.kind == "punct" and tok.text == "=>" and k > 0:
            before = toks[k - 1]
            if before.kind == "name":
                bind({before.text: before.offset})
            elif before.kind == "punct" and before.text == ")":
                bind(_names_at(toks, _opening(toks, k - 1), k - 1))
        elif tok.kind == "punct" and tok.text == "(" and _is_method_head(toks, k):
            bind(_names_at(toks, k, _closing(toks, k)))
    return names


def _is_method_head(toks, k):
    """Whether the "(" at k opens the parameters of a method: name(...) {."""
    if k == 0 or toks[k - 1].kind != "name" or toks[k - 1].text in KEYWORDS - {"get", "set", "static", "async"}:
        return False
    close = _closing(toks, k)
    return close + 1 < len(toks) and toks[close + 1].kind == "punct" and toks[close + 1].text == "{"


def uses(toks):
    """(name, offset) of every name the script reads or writes as a variable."""
    found = []
    for k, tok in enumerate(toks):
        if tok.kind != "name" or tok.text in KEYWORDS:
            continue
        before = toks[k - 1] if k else None
        after = toks[k + 1] if k + 1 < len(toks) else None
        if before and before.kind == "punct" and before.text in (".", "?."):
            continue
        if after and after.kind == "punct" and after.text == ":" and before and before.kind == "punct" \
                and before.text in ("{", ","):
            continue  # an object key
        if after and after.kind == "punct" and after.text == "(" and _is_method_head(toks, k + 1):
            continue  # a method's name
        found.append((tok.text, tok.offset))
    return found


def closure_names(toks):
    """The names declared at the top of the closures a script runs at its own top level:
    `(() => { ... })()` and `(function name(...) { ... })(...)`, async or not."""
    names = set()
    depth = 0
    for k, tok in enumerate(toks):
        if tok.kind == "punct" and tok.text in "([{":
            if depth == 0 and tok.text == "(":
                body = _closure_body(toks, k + 1)
                if body is not None:
                    names |= top_level_names(toks[body + 1:_closing(toks, body)])
            depth += 1
        elif tok.kind == "punct" and tok.text in ")]}":
            depth -= 1
    return names


def _closure_body(toks, k):
    """The index of the "{" that opens the body of a function expression starting at k, if any."""
    if k < len(toks) and toks[k].kind == "name" and toks[k].text == "async":
        k += 1
    if k < len(toks) and toks[k].kind == "name" and toks[k].text == "function":
        k += 1
        if k < len(toks) and toks[k].kind == "name":
            k += 1
        if k < len(toks) and toks[k].text == "(":
            k = _closing(toks, k) + 1
            return k if k < len(toks) and toks[k].text == "{" else None
        return None
    if k < len(toks) and toks[k].kind == "punct" and toks[k].text == "(":
        k = _closing(toks, k) + 1
        if k + 1 < len(toks) and toks[k].text == "=>" and toks[k + 1].text == "{":
            return k + 1
    return None


def find_hidden_uses(kept, declared, files):
    """Uses of kept names by the files outside their owners.

    kept: {name: (owner, the file that declares it)}, the names an owner (a group or a module)
    keeps to itself; declared: {owner: every name it declares at its top}; files: {file: (its
    owner or None, text)}, every file that may name an owner's names. Gives (file, offset, name,
    owner, the file that declares it).
    """
    problems = []
    for file, (owner, text) in files.items():
        toks = tokens(text)
        own = bound_names(toks) | declared.get(owner, set())
        for name, offset in uses(toks):
            if name in kept and name not in own and kept[name][0] != owner:
                problems.append((file, offset, name) + kept[name])
    return problems
