// The user's own part of a persona text (SOUL.md), which no rename or character pack may touch:
// the text without its "# " title line (up to the pack block's marker when the block starts on
// that line) and without the pack block, trimmed; line ends compared as LF.
#pragma once

#include "common/text.h"
#include "conversation/identity/persona_text.h"

#include <algorithm>
#include <string>
#include <string_view>

namespace velkin::fuzz {

inline std::string ownPersonaText(std::string_view text) {
  std::string body = toLFLineEnds(text);
  if (body.starts_with("# ")) body.erase(0, std::min({body.find('\n'), body.find(kPackBlockStart), body.size()}));
  return std::string(trimSpace(stripCharacterPackBlock(body).text));
}

}  // namespace velkin::fuzz
