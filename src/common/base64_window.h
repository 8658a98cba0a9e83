// Reading a few bytes out of a long base64 text without decoding all of it (an image's header, say).
//
// Only strict standard base64 is taken: the alphabet A-Z a-z 0-9 + /, a length that is a multiple of
// four, and at most two "=" at the very end. Anything else (white space, line breaks, the URL-safe
// alphabet, markup) is not base64 here, and open() says so.
//
//   Result<Base64Window> w = Base64Window::open(text);
//   if (!w.ok()) return refuse();
//   w->size();             // the decoded length, from the text's length alone
//   w->read(0, 8);         // the first eight bytes; fewer near the end, none past it
//
// The window keeps a view of the text: the text must outlive it.
#pragma once

#include "common/result.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace velkin {

class Base64Window {
 public:
  static Result<Base64Window> open(std::string_view text);

  std::size_t size() const { return size_; }
  // Up to n bytes from offset; fewer when the bytes end first, empty at or past the end.
  std::string read(std::size_t offset, std::size_t n) const;

 private:
  Base64Window(std::string_view text, std::size_t size) : text_(text), size_(size) {}

  std::string_view text_;
  std::size_t size_ = 0;
};

}  // namespace velkin
