// Texts placed into scripts that the window evaluates in the page.
#pragma once

#include <string>
#include <string_view>

namespace velkin {

// A JavaScript string literal in double quotes: backslash and quote escaped, control characters as
// escapes, printable characters as they are.
std::string jsStringLiteral(std::string_view text);

}  // namespace velkin
