// Random tokens and their comparison.
#pragma once

#include "common/result.h"

#include <string>
#include <string_view>

namespace velkin {

// 2n lower-case hex digits from n bytes of the system random source; aborts the process when the
// random source fails (nothing sensible can go on without tokens).
std::string mustRandomHex(std::size_t n);

// The same draw as a value: an error when the system random source fails.
Result<std::string> randomHex(std::size_t n);

// n random bytes as URL-safe base64 without padding, cut to at most 32 characters.
Result<std::string> randomToken(std::size_t n);

// False when either is empty or the lengths differ; otherwise compares every byte (no early exit).
bool constantTimeEq(std::string_view a, std::string_view b);

// Standard base64 with padding, and its decoding (nullopt-like failure as an empty Result).
std::string base64Encode(std::string_view bytes);
Result<std::string> base64Decode(std::string_view text);

// Lower-case hex of bytes.
std::string hexEncode(std::string_view bytes);

// SHA-256 digest bytes (32).
std::string sha256(std::string_view bytes);

// SHA-256 over bytes that arrive in pieces (a download hashed as it streams):
//   Sha256Stream h; h.update(a); h.update(b); h.finish() == sha256(a + b)
// finish() may be called once; update after it is a programming error (ignored).
class Sha256Stream {
 public:
  Sha256Stream();
  ~Sha256Stream();
  Sha256Stream(const Sha256Stream&) = delete;
  Sha256Stream& operator=(const Sha256Stream&) = delete;
  void update(std::string_view bytes);
  std::string finish();  // the digest bytes (32)

 private:
  struct State;
  State* state_;
};

}  // namespace velkin
