// The texts of a desktop notification: cleaned of control characters and cut to a length.
#pragma once

#include <string>
#include <string_view>

namespace velkin {

inline constexpr std::size_t kNotificationTitleMax = 64;
inline constexpr std::size_t kNotificationBodyMax = 180;
inline constexpr std::string_view kDefaultNotificationTitle = "velkin";
inline constexpr std::string_view kDefaultNotificationBody = "收到一条新的日常留言";

// Trims white space; drops carriage returns, other control characters below 32 and DEL; turns line
// feeds and tabs into one blank each (invalid UTF-8 becomes U+FFFD); trims again; and, for a
// maximum above 0, keeps the first `maximum` characters and appends "…" when the text was longer.
std::string sanitizeToastText(std::string_view text, int maximum);

// Replaces & < > " ' by their XML entities, in one pass.
std::string escapeToastXML(std::string_view text);

struct NotificationTexts {
  std::string title;
  std::string body;
};

// The cleaned title and body, each replaced by its default when nothing is left of it.
NotificationTexts notificationTexts(std::string_view title, std::string_view body);

}  // namespace velkin
