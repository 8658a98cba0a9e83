/*
 * Makes random tokens, converts bytes to hex and base64, compares tokens and computes SHA-256
 * digests. The three token makers draw through fillRandom and differ in the encoding and in
 * whether a failed draw is returned or ends the process. The one-shot digest uses nettle, while
 * Sha256Stream holds an OpenSSL context from construction through its updates to a single finish.
 */
#include "common/tokens.h"

#include <nettle/sha2.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <sys/random.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace velkin {

namespace {

// Random bytes straight from the kernel's generator. (OpenSSL's generator would load its provider
// tables and configuration on first use: a few mebibytes resident for a desktop that needs only a
// handful of tokens.)
bool fillRandom(std::vector<unsigned char>& buf) {
  std::size_t filled = 0;
  while (filled < buf.size()) {
    // The kernel may deliver fewer bytes than asked or be interrupted by a signal, so the loop
    // goes on from what is already filled.
    const ssize_t got = ::getrandom(buf.data() + filled, buf.size() - filled, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    filled += static_cast<std::size_t>(got);
  }
  return true;
}

}  // namespace

std::string hexEncode(std::string_view bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (unsigned char c : bytes) {
    // High half first: byte 0xAF gives "af".
    out.push_back(digits[c >> 4]);
    out.push_back(digits[c & 15]);
  }
  return out;
}

Result<std::string> randomHex(std::size_t n) {
  std::vector<unsigned char> buf(n);
  if (!fillRandom(buf)) return Error{"system random source failed"};
  return hexEncode(std::string_view(reinterpret_cast<const char*>(buf.data()), buf.size()));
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
  // 32 characters carry 192 bits, which 24 bytes already fill, so a larger n adds no randomness.
  // With n = 16 the padding is dropped and 22 characters remain.
  if (out.size() > 32) out.resize(32);
  return out;
}

bool constantTimeEq(std::string_view a, std::string_view b) {
  // Two empty strings count as different, so a token that was never set does not match an empty
  // one.
  if (a.empty() || b.empty() || a.size() != b.size()) return false;
  return CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

std::string base64Encode(std::string_view bytes) {
  // Four characters for every started group of three bytes: 4 bytes give 4 * (6 / 3) = 8. The size
  // is passed on as an int, so the input must fit one.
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
  // The decoder counts three bytes for every four characters, padding included, so each '=' takes
  // one off: "TQ==" decodes to 3 and is cut to 1.
  if (!text.empty() && text.back() == '=') --len;
  if (text.size() >= 2 && text[text.size() - 2] == '=') --len;
  out.resize(len);
  return out;
}

// With nettle, for the same reason as the random bytes: OpenSSL's digests go through its provider
// tables.
std::string sha256(std::string_view bytes) {
  sha256_ctx context;
  sha256_init(&context);
  sha256_update(&context, bytes.size(), reinterpret_cast<const uint8_t*>(bytes.data()));
  std::string digest(SHA256_DIGEST_SIZE, '\0');
  sha256_digest(&context, digest.size(), reinterpret_cast<uint8_t*>(digest.data()));
  return digest;
}

// Owned by one Sha256Stream through a raw pointer, which is why the class cannot be copied.
struct Sha256Stream::State {
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  bool finished = false;
};

Sha256Stream::Sha256Stream() : state_(new State) {
  if (state_->ctx == nullptr || EVP_DigestInit_ex(state_->ctx, EVP_sha256(), nullptr) != 1) std::abort();
}
Sha256Stream::~Sha256Stream() {
  EVP_MD_CTX_free(state_->ctx);
  delete state_;
}

void Sha256Stream::update(std::string_view bytes) {
  if (!state_->finished) EVP_DigestUpdate(state_->ctx, bytes.data(), bytes.size());
}

std::string Sha256Stream::finish() {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  // A second call returns an empty string rather than the digest again, so callers must keep the
  // first result.
  if (state_->finished || EVP_DigestFinal_ex(state_->ctx, digest, &size) != 1) return {};
  state_->finished = true;
  return std::string(reinterpret_cast<const char*>(digest), size);
}

}  // namespace velkin
