// A Python helper for the snippets that write a backend file whole or not at all:
//   _write_whole(path, text, mode)  writes the text (UTF-8) to a unique hidden temporary file
//                                   beside the file ("." + its name + "….tmp"), flushes it to
//                                   disk, gives it the mode, renames it over the file and flushes
//                                   the folder; on any failure the temporary file goes and the
//                                   old file stays as it was
// A snippet puts it before its own code.
#pragma once

#include <string_view>

namespace velkin {

inline constexpr std::string_view kPyWriteWhole = R"PY(
def _write_whole(path, text, mode):
    import os, tempfile
    folder = os.path.dirname(path) or "."
    fd, tmp = tempfile.mkstemp(prefix="." + os.path.basename(path) + ".", suffix=".tmp", dir=folder)
    try:
        with os.fdopen(fd, "w", encoding="utf-8") as f:
            f.write(text)
            f.flush()
            os.fsync(f.fileno())
        os.chmod(tmp, mode)
        os.replace(tmp, path)
    except BaseException:
        try:
            os.unlink(tmp)
        except OSError:
            pass
        raise
    dir_fd = os.open(folder, os.O_RDONLY)
    try:
        os.fsync(dir_fd)
    finally:
        os.close(dir_fd)
)PY";

}  // namespace velkin
