// Error texts cut for replies: a short one for a reason field, a longer one for settings views.
#pragma once

#include <string>
#include <string_view>

namespace velkin {

// An error text cut for a reason field: NULs removed, trimmed, only what follows the last
// "/" or "\" (when something follows), at most 160 characters.
std::string shortErr(std::string_view err);
// An error text kept longer for settings views: NULs removed, trimmed, 300 characters and "…".
std::string errText(std::string_view err);

}  // namespace velkin
