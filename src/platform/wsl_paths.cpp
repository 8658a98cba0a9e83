/*
 * Rewrites path text between POSIX and Windows forms and decodes program output, working on
 * strings alone. Both path cleaners share cleanElements; the Windows one first splits off the
 * volume, so that ".." cannot remove it. uncPath and wslPath convert separators and prefixes, and
 * "." or ".." elements stay as they are unless uncPath is given a path with a volume.
 * cleanWSLOutputBytes chooses between UTF-16LE and UTF-8 from the bytes themselves and hands the
 * second case to cleanUTF8OutputBytes.
 */
#include "platform/wsl_paths.h"

#include "common/text.h"

#include <vector>

namespace velkin {

namespace {

bool isSlash(char c) { return c == '/' || c == '\\'; }

bool hasDriveLetter(std::string_view p) { return p.size() >= 2 && isAsciiAlpha(p[0]) && p[1] == ':'; }
bool hasUncPrefix(std::string_view p) { return p.size() >= 2 && isSlash(p[0]) && isSlash(p[1]); }

// Length of the volume at the start of a path whose separators are all "\":
// "C:" or "\\server\share" (as much of it as is there).
std::size_t volumeLength(std::string_view p) {
  if (hasDriveLetter(p)) return 2;
  if (!hasUncPrefix(p)) return 0;
  // The search starts after the two leading separators. For "\\srv\pub\a" the host ends at 5 and
  // the share at 9, so the volume is the first 9 characters.
  const auto hostEnd = p.find('\\', 2);
  if (hostEnd == std::string_view::npos) return p.size();
  const auto shareEnd = p.find('\\', hostEnd + 1);
  return shareEnd == std::string_view::npos ? p.size() : shareEnd;
}

std::string decodeUTF16LE(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  // Reads bytes i and i + 1 unchecked, so the caller must keep both in range. The casts to
  // unsigned char stop a byte of 0x80 or more from sign-extending into the other half.
  const auto unit = [&](std::size_t i) {
    return static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                 (static_cast<unsigned char>(bytes[i + 1]) << 8));
  };
  // An odd byte at the end forms no unit and is dropped.
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
    const char16_t u = unit(i);
    // A high surrogate needs two more bytes after its own. The pair D83D DE00 gives 0x10000 +
    // (0x3D << 10) + 0x200 = 0x1F600.
    if (u >= 0xD800 && u <= 0xDBFF && i + 3 < bytes.size()) {
      const char16_t low = unit(i + 2);
      if (low >= 0xDC00 && low <= 0xDFFF) {
        appendRune(out, 0x10000 + ((static_cast<char32_t>(u) - 0xD800) << 10) + (low - 0xDC00));
        i += 2;
        continue;
      }
    }
    // A surrogate without its partner becomes one U+FFFD; the unit after it is then decoded on its
    // own.
    appendRune(out, (u >= 0xD800 && u <= 0xDFFF) ? U'\uFFFD' : static_cast<char32_t>(u));
  }
  return out;
}

// Joins the elements of `rest` (separated by sep) with "." and empty elements dropped and ".."
// removing the element before it; a rooted path never climbs above its root.
std::string cleanElements(std::string_view rest, char sep, bool rooted) {
  // These views point into rest, which must stay alive until the result is joined.
  std::vector<std::string_view> parts;
  std::size_t pos = 0;
  while (pos <= rest.size()) {
    auto next = rest.find(sep, pos);
    if (next == std::string_view::npos) next = rest.size();
    const std::string_view part = rest.substr(pos, next - pos);
    pos = next + 1;
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      // A ".." already kept cannot be cancelled by another. Unrooted "a/../../b" gives "../b",
      // while rooted "/../a" gives "/a".
      if (!parts.empty() && parts.back() != "..") {
        parts.pop_back();
      } else if (!rooted) {
        parts.push_back(part);
      }
      continue;
    }
    parts.push_back(part);
  }
  std::string out = rooted ? std::string(1, sep) : std::string();
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) out += sep;
    out += parts[i];
  }
  return out;
}

}  // namespace

bool hasWindowsVolume(std::string_view path) { return hasDriveLetter(path) || hasUncPrefix(path); }

std::string cleanWindowsPath(std::string_view path) {
  // Separators are unified first because volumeLength and cleanElements look for "\" only.
  const std::string s = replaceAll(path, "/", "\\");
  const std::size_t volLen = volumeLength(s);
  const std::string_view rest = std::string_view(s).substr(volLen);
  // "C:\a" is rooted but "C:a" is not; the difference is kept, since on Windows the second is
  // relative to the drive's current folder.
  const bool rooted = !rest.empty() && rest.front() == '\\';
  const std::string out = s.substr(0, volLen) + cleanElements(rest, '\\', rooted);
  return out.empty() ? "." : out;
}

std::string cleanPosixPath(std::string_view path) {
  const std::string out = cleanElements(path, '/', path.starts_with('/'));
  return out.empty() ? "." : out;
}

// Just one leading slash is removed, as the prefix supplies its own separator: "/etc/x" in
// "Debian" gives \\wsl.localhost\Debian\etc\x.
std::string uncPath(std::string_view distro, std::string_view posixPath) {
  if (hasWindowsVolume(posixPath)) return cleanWindowsPath(posixPath);
  if (posixPath.starts_with('/')) posixPath.remove_prefix(1);
  return "\\\\" + std::string(kWslUncHost) + "\\" + std::string(distro) + "\\" +
         replaceAll(posixPath, "/", "\\");
}

std::string wslPath(std::string_view windowsPath) {
  if (windowsPath.starts_with('/')) return std::string(windowsPath);
  std::string p = replaceAll(windowsPath, "\\", "/");
  // Without a colon in second place there is no drive to map, so a UNC path merely has its slashes
  // turned: "\\srv\a" gives "//srv/a".
  if (p.size() < 2 || p[1] != ':') return p;
  const char letter = asciiLower(p[0]);
  std::string_view rest = std::string_view(p).substr(2);
  if (rest.starts_with('/')) rest.remove_prefix(1);
  return "/mnt/" + std::string(1, letter) + "/" + std::string(rest);
}

std::string cleanUTF8OutputBytes(std::string_view bytes) {
  return removeNul(withoutBOM(toValidUTF8(bytes)));
}

std::string cleanWSLOutputBytes(std::string_view bytes) {
  if (bytes.empty()) return "";
  // ASCII characters in UTF-16LE have 0 as their second byte. Testing the last byte as well
  // catches text that opens with a non-ASCII character but ends in a line feed. The size test
  // keeps bytes[1] in range.
  const bool utf16 = bytes.size() >= 2 && bytes.size() % 2 == 0 &&
                     (bytes.starts_with("\xFF\xFE") || bytes[1] == '\0' || bytes.back() == '\0');
  if (!utf16) return cleanUTF8OutputBytes(bytes);
  if (bytes.starts_with("\xFF\xFE")) bytes.remove_prefix(2);
  return removeNul(withoutBOM(decodeUTF16LE(bytes)));
}

}  // namespace velkin
