// Which processes are the world editor: a pattern matched against whole command lines (pkill -f,
// or a search of each process's command line with its words joined by single blanks).
#pragma once

#include <string>

namespace velkin {

// The extended regular expression that matches the command line of a world editor server:
// "components/world-editor/server\.py", and for a port above 0 " --port <port>( |$)", so that an
// editor on a longer port (8766 for 876) never matches. Without a port it matches every world
// editor server. Nothing in it comes from a path, so it needs no escaping of its own.
std::string worldEditorPattern(int editorPort);

}  // namespace velkin
