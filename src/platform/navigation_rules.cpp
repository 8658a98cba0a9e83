/*
 * Sorts addresses into load in place, open in the browser or refuse, by comparing text and without
 * network access. Frame navigations are judged more loosely than main frame documents, because at
 * that stage another loopback port may still belong to an embedded frame. The stricter response
 * check then keeps such a page out of the main frame.
 */
#include "platform/navigation_rules.h"

#include "common/text.h"
#include "platform/opener.h"

#include <string>

namespace velkin {

namespace {

// The host of an http(s) address, lower-cased, without port or brackets.
std::string hostOf(std::string_view uri) {
  const auto start = uri.find("://");
  if (start == std::string_view::npos) return "";
  std::string_view rest = uri.substr(start + 3);
  rest = rest.substr(0, rest.find_first_of("/?#"));
  if (const auto at = rest.rfind('@'); at != std::string_view::npos) rest = rest.substr(at + 1);
  // For "[::1]:80" the bracket is at index 4, so three characters from index 1 give "::1".
  if (startsWith(rest, "[")) return toLowerASCII(rest.substr(1, rest.find(']') - 1));
  return toLowerASCII(rest.substr(0, rest.find(':')));
}

bool isLoopbackHost(const std::string& host) {
  return host == "localhost" || host == "::1" || startsWith(host, "127.");
}

bool isInPageScheme(std::string_view uri) {
  // Six characters are enough for "about:", the longest prefix tested, and avoid lower-casing a
  // long data: address.
  const std::string lower = toLowerASCII(uri.substr(0, 6));
  return startsWith(lower, "about:") || startsWith(lower, "data:") || startsWith(lower, "blob:");
}

}  // namespace

bool isSameOrigin(std::string_view uri, std::string_view origin) {
  if (origin.empty()) return false;
  if (startsWith(uri, "blob:")) uri.remove_prefix(5);
  if (!startsWith(uri, origin)) return false;
  const std::string_view rest = uri.substr(origin.size());
  return rest.empty() || rest.front() == '/' || rest.front() == '?' || rest.front() == '#';
}

NavigationVerdict frameNavigation(std::string_view uri, std::string_view origin) {
  if (isSameOrigin(uri, origin) || isInPageScheme(uri)) return NavigationVerdict::load;
  if (!isWebAddress(uri)) return NavigationVerdict::refuse;
  return isLoopbackHost(hostOf(uri)) ? NavigationVerdict::load : NavigationVerdict::openInBrowser;
}

NavigationVerdict mainFrameResponse(std::string_view uri, std::string_view origin) {
  if (isSameOrigin(uri, origin) || isInPageScheme(uri)) return NavigationVerdict::load;
  return isWebAddress(uri) ? NavigationVerdict::openInBrowser : NavigationVerdict::refuse;
}

NavigationVerdict newWindowRequest(std::string_view uri) {
  return isWebAddress(uri) ? NavigationVerdict::openInBrowser : NavigationVerdict::refuse;
}

}  // namespace velkin
