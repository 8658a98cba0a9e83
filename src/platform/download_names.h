// Where a download the page starts is saved: the user's download folder, under the name the page
// suggested, cleaned down to a plain file name and made unique, so that no existing file is
// overwritten ("records.zip", then "records (1).zip", "records (2).zip", ...).
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace velkin {

// The last path element of the suggestion without control characters; "download" when nothing
// usable is left ("", ".", "..").
std::string cleanDownloadName(std::string_view suggested);

// The first of name, "stem (1).ext", "stem (2).ext", ... for which taken() is false; empty when
// every candidate up to 9999 is taken.
std::string uniqueDownloadName(const std::string& name, const std::function<bool(const std::string&)>& taken);

}  // namespace velkin
