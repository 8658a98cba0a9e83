// The window roof's plain-text check of what the user writes on memos and the window pad.
#pragma once

#include <string_view>

namespace velkin {

// True when the text holds a character of general category So (other symbols: ©, ®, ° and most
// emoji), one from U+1F000 to U+1FAFF, U+2600 to U+27BF or U+FE00 to U+FE0F (variation
// selectors), or a control character U+0000 to U+001F or U+007F to U+009F. With line breaks
// allowed, line feed, carriage return and tab are accepted. Invalid bytes count as U+FFFD, which
// passes.
bool containsDisallowedEmojiOrControl(std::string_view text, bool allowLineBreaks);

}  // namespace velkin
