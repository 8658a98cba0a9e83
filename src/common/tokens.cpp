#include "common/tokens.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <openssl/sha.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace velkin {

namespace {

bool fillRandom(std::vector<unsigned char>& buf) {
  return buf.empty() || RAND_bytes(buf.data(), static_cast<int>(buf.size())) == 1;
}

}  // namespace

std::string hexEncode(std::string_view bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (unsigned char c : bytes) {
    out.push_back(digits[c >> 4]);
    out.push_back(digits[c & 15]);
  }
  return out;
}

std::string mustRandomHex(std::size_t n) {
  std::vector<unsigned char> buf(n);
  if (!fillRandom(buf)) {
    std::fputs("fatal: system random source failed\n", stderr);
    std::abort();
  }
  return hexEncode(std::string_view(reinterpret_cast<const char*>(buf.data()), buf.size()));
}

Result<std::string> randomToken(std::size_t n) {
  std::vector<unsigned char> buf(n);
  if (!fillRandom(buf)) return Error{"system random source failed"};
  std::string b64 = base64Encode(std::string_view(reinterpret_cast<const char*>(buf.data()), buf.size()));
  std::string out;
  for (char c : b64) {
    if (c == '=') break;
    out.push_back(c == '+' ? '-' : c == '/' ? '_' : c);
  }
  if (out.size() > 32) out.resize(32);
  return out;
}

bool constantTimeEq(std::string_view a, std::string_view b) {
  if (a.empty() || b.empty() || a.size() != b.size()) return false;
  return CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

std::string base64Encode(std::string_view bytes) {
  std::string out(4 * ((bytes.size() + 2) / 3), '\0');
  const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                reinterpret_cast<const unsigned char*>(bytes.data()),
                                static_cast<int>(bytes.size()));
  out.resize(static_cast<std::size_t>(n));
  return out;
}

Result<std::string> base64Decode(std::string_view text) {
  if (text.size() % 4 != 0) return Error{"illegal base64 data"};
  std::string out(3 * (text.size() / 4), '\0');
  const int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                reinterpret_cast<const unsigned char*>(text.data()),
                                static_cast<int>(text.size()));
  if (n < 0) return Error{"illegal base64 data"};
  std::size_t len = static_cast<std::size_t>(n);
  if (!text.empty() && text.back() == '=') --len;
  if (text.size() >= 2 && text[text.size() - 2] == '=') --len;
  out.resize(len);
  return out;
}

std::string sha256(std::string_view bytes) {
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), digest);
  return std::string(reinterpret_cast<const char*>(digest), sizeof digest);
}

}  // namespace velkin
