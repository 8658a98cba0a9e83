/*
 * Builds the pattern; port 8766 appends " --port 8766( |$)", while zero or less appends nothing.
 */
#include "living/world/world_editor_pattern.h"

#include <fmt/format.h>

namespace velkin {

std::string worldEditorPattern(int editorPort) {
  std::string pattern = R"(components/world-editor/server\.py)";
  if (editorPort > 0) pattern += fmt::format(" --port {}( |$)", editorPort);
  return pattern;
}

}  // namespace velkin
