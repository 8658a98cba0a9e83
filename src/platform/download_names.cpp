/*
 * Turns a suggested download name into a plain file name, then numbers it until the caller's check
 * reports it free.
 */
#include "platform/download_names.h"

#include "common/text.h"

namespace velkin {

std::string cleanDownloadName(std::string_view suggested) {
  // Both separators count, so "a/b\c.txt" gives "c.txt".
  const auto slash = suggested.find_last_of("/\\");
  const std::string_view last = slash == std::string_view::npos ? suggested : suggested.substr(slash + 1);
  std::string name;
  const std::string valid = toValidUTF8(last);
  for (std::size_t i = 0; i < valid.size();) {
    const char32_t c = decodeRune(valid, i);
    if (c >= 32 && c != 127) appendRune(name, c);
  }
  name = trimmed(name);
  if (name.empty() || name == "." || name == "..") return "download";
  return name;
}

std::string uniqueDownloadName(const std::string& name, const std::function<bool(const std::string&)>& taken) {
  if (!taken(name)) return name;
  const auto dot = name.rfind('.');
  // A leading dot starts no extension: ".rc" becomes ".rc (1)", while "a.tar.gz" becomes "a.tar
  // (1).gz".
  const bool hasExt = dot != std::string::npos && dot > 0;
  const std::string stem = hasExt ? name.substr(0, dot) : name;
  const std::string ext = hasExt ? name.substr(dot) : "";
  for (int n = 1; n < 10000; ++n) {
    std::string candidate = stem + " (" + std::to_string(n) + ")" + ext;
    if (!taken(candidate)) return candidate;
  }
  // Empty means that the name and all 9999 numbered forms are taken.
  return "";
}

}  // namespace velkin
