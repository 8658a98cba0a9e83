// Python helpers that every snippet writing the profile's config.yaml puts before its own code:
//   _load_yaml(path, missing_ok)  the document as a mapping ({} for an empty file, and for a
//                                 missing one when missing_ok); anything but a mapping raises
//   _write_yaml(path, doc)        dumps the mapping (keys in their order, non-ASCII as is) whole
//                                 or not at all, mode 0600, through _write_whole, which the
//                                 snippet puts before these (platform/py_write_whole.h)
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
    import yaml
    _write_whole(path, yaml.safe_dump(doc, allow_unicode=True, sort_keys=False, default_flow_style=False), 0o600)
)PY";

}  // namespace velkin
