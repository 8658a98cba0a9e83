/*
 * Escapes text for its place in a URL and joins names and values into a form-encoded query. The
 * path and query functions go byte by byte and share one escape helper, but differ in what they
 * keep; formEncode sends names and values through the query one.
 */
#include "common/url_encoding.h"

#include "common/text.h"

namespace velkin {

namespace {

constexpr std::string_view kHexDigits = "0123456789ABCDEF";

bool unreserved(char c) { return isAsciiAlnum(c) || c == '-' || c == '.' || c == '_' || c == '~'; }

bool keptInSegment(char c) { return unreserved(c) || c == ':' || c == '@'; }

void appendEscaped(std::string& out, char c) {
  // Without the unsigned cast, a signed char of 0x80 or above would give a negative index; byte
  // 0xE9 becomes "%E9".
  const auto byte = static_cast<unsigned char>(c);
  out.push_back('%');
  out.push_back(kHexDigits[byte >> 4]);
  out.push_back(kHexDigits[byte & 0x0F]);
}

}  // namespace

std::string pathSegmentEscape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  const bool dotSegment = text == "." || text == "..";
  for (const char c : text) {
    if (keptInSegment(c) && !dotSegment) {
      out.push_back(c);
    } else {
      appendEscaped(out, c);
    }
  }
  return out;
}

std::string queryComponentEscape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    if (unreserved(c)) {
      out.push_back(c);
    } else if (c == ' ') {
      out.push_back('+');
    } else {
      appendEscaped(out, c);
    }
  }
  return out;
}

std::string formEncode(std::initializer_list<FormMember> members) {
  std::string out;
  for (const FormMember& member : members) {
    // A member writes at least "=", so out is empty only before the first one.
    if (!out.empty()) out.push_back('&');
    out += queryComponentEscape(member.name);
    out.push_back('=');
    out += queryComponentEscape(member.value);
  }
  return out;
}

}  // namespace velkin
