#include "common/base64_window.h"

#include "common/tokens.h"

#include <algorithm>

namespace velkin {

namespace {

bool isBase64Letter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
}

// The number of "=" at the end, or -1 when the text is not strict base64.
int paddingOf(std::string_view text) {
  if (text.size() % 4 != 0) return -1;
  const std::size_t letters = text.find_last_not_of('=') + 1;  // 0 when the text is all "=" or empty
  const std::size_t padding = text.size() - letters;
  if (padding > 2 || (padding > 0 && letters == 0)) return -1;
  if (!std::all_of(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(letters), isBase64Letter)) return -1;
  return static_cast<int>(padding);
}

}  // namespace

Result<Base64Window> Base64Window::open(std::string_view text) {
  const int padding = paddingOf(text);
  if (padding < 0) return Error{"not base64"};
  return Base64Window(text, text.size() / 4 * 3 - static_cast<std::size_t>(padding));
}

std::string Base64Window::read(std::size_t offset, std::size_t n) const {
  if (offset >= size_ || n == 0) return {};
  const std::size_t end = offset + std::min(n, size_ - offset);
  const std::size_t firstGroup = offset / 3;
  const std::size_t lastGroup = (end - 1) / 3;
  Result<std::string> bytes = base64Decode(text_.substr(firstGroup * 4, (lastGroup - firstGroup + 1) * 4));
  if (!bytes.ok()) return {};  // open() took only decodable text
  return bytes->substr(offset - firstGroup * 3, end - offset);
}

}  // namespace velkin
