// Python helpers that every snippet writing the profile's config.yaml puts before its own code:
//   _load_yaml(path, missing_ok)  the document as a mapping ({} for an empty file, and for a
//                                 missing one when missing_ok); anything but a mapping raises
//   _write_yaml(path, doc)        dumps the mapping (keys in their order, non-ASCII as is) to a
//                                 unique temporary file beside it, mode 0600, and renames it over
//                                 the file; the old file stays when anything fails
// Callers hold the file's lock (lockFile of its share path) for the whole snippet.
#pragma once

#include <string_view>

namespace velkin {

inline constexpr std::string_view kPyProfileYamlHelpers = R"PY(
def _load_yaml(path, missing_ok):
    import os, yaml
    if missing_ok and not os.path.exists(path):
        return {}
    with open(path, "r", encoding="utf-8") as f:
        doc = yaml.safe_load(f)
    if doc is None:
        return {}
    if not isinstance(doc, dict):
        raise TypeError("not a mapping")
    return doc

def _write_yaml(path, doc):
    import os, tempfile, yaml
    text = yaml.safe_dump(doc, allow_unicode=True, sort_keys=False, default_flow_style=False)
    fd, tmp = tempfile.mkstemp(prefix="." + os.path.basename(path) + ".", suffix=".tmp",
                               dir=os.path.dirname(path) or ".")
    try:
        with os.fdopen(fd, "w", encoding="utf-8") as f:
            f.write(text)
            f.flush()
            os.fsync(f.fileno())
        os.chmod(tmp, 0o600)
        os.replace(tmp, path)
    except BaseException:
        try:
            os.unlink(tmp)
        except OSError:
            pass
        raise
)PY";

}  // namespace velkin
