// The title of a work or a reading as texts show it: without the marks it may carry, so that a
// text putting it in 《》 shows the marks once.
#pragma once

#include <string>
#include <string_view>

namespace velkin {

// Trimmed, with every leading 《「『 and trailing 》」』 taken off ("《《潮汐》》" gives "潮汐");
// marks inside the title stay.
std::string bareBookTitle(std::string_view title);

}  // namespace velkin
