/*
 * Prepares notification texts by decoding them character by character, filtering, trimming and
 * then shortening. Defaults are filled in last, so a text made up solely of dropped characters
 * gets one too. XML escaping is a separate step that the cleaning does not perform.
 */
#include "platform/notification_text.h"

#include "common/text.h"

namespace velkin {

std::string sanitizeToastText(std::string_view text, int maximum) {
  const std::string_view outer = trimSpace(text);
  if (outer.empty()) return "";
  std::string cleaned;
  cleaned.reserve(outer.size());
  for (std::size_t i = 0; i < outer.size();) {
    // decodeRune moves i past the character it read; the loop has no other step.
    const char32_t c = decodeRune(outer, i);
    if (c == U'\n' || c == U'\t') {
      cleaned.push_back(' ');
    } else if (c >= 32 && c != 127) {
      appendRune(cleaned, c);
    }
  }
  // Dropping a control character can expose a blank at the edge: "\x01 hi" survives the first trim
  // and becomes " hi".
  std::string result = trimmed(cleaned);
  if (maximum > 0 && runeCount(result) > static_cast<std::size_t>(maximum)) {
    // The mark comes on top of the maximum, so a title cut at 64 ends up with 65 characters.
    result = truncateRunes(result, static_cast<std::size_t>(maximum)) + "…";
  }
  return result;
}

std::string escapeToastXML(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&apos;"; break;
      default: out.push_back(c);
    }
  }
  return out;
}

NotificationTexts notificationTexts(std::string_view title, std::string_view body) {
  NotificationTexts t{sanitizeToastText(title, kNotificationTitleMax), sanitizeToastText(body, kNotificationBodyMax)};
  if (t.title.empty()) t.title = kDefaultNotificationTitle;
  if (t.body.empty()) t.body = kDefaultNotificationBody;
  return t;
}

}  // namespace velkin
