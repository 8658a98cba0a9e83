/*
 * Finds secrets in settings and log text, one line at a time. secretIn alone decides what counts
 * as a secret in a line, and both redactSecrets and collectSecretValues ask it, so the values
 * collected come from the lines that get masked. Other text can then go through maskKnownSecrets
 * with the collected set.
 */
#include "conversation/diagnostics/diagnostics_redact.h"

#include "common/text.h"

#include <re2/re2.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <vector>

namespace velkin {

namespace {

constexpr std::size_t kMinKnownSecret = 6;

// Matched byte by byte (Latin-1): as UTF-8, "." would not match a value holding invalid bytes,
// and such a secret would stay in the archive in clear.
const RE2& secretKeyLine() {
  // Compiled once, on the first call. The groups are indent, key, separator and value: "  - token:
  // abc123" splits into "  - ", "token", ": " and "abc123", and redactSecrets turns it into "  -
  // token: <redacted len=6>".
  static const RE2 pattern(
      R"re((?i)^(\s*[-\s]*["']?)([A-Za-z0-9_.-]*(?:api[_-]?key|token|secret|password|passwd|bearer|credential)[A-Za-z0-9_.-]*)(["']?\s*[:=]\s*)(.+)$)re",
      RE2::Latin1);
  return pattern;
}

// Calls fn for each line (split at line feeds) and joins what it returns with line feeds.
std::string mapLines(std::string_view text, const std::function<std::string(std::string_view)>& fn) {
  std::string out;
  // The end is tested after the call, so a final line feed yields one more, empty line: "a\n"
  // calls fn with "a" and then "", and keeps its line feed.
  for (std::size_t at = 0;;) {
    const std::size_t nl = text.find('\n', at);
    out += fn(text.substr(at, nl == std::string_view::npos ? std::string_view::npos : nl - at));
    if (nl == std::string_view::npos) break;
    out += '\n';
    at = nl + 1;
  }
  return out;
}

struct SecretLine {
  std::string kept;   // what stays of the line
  std::string value;  // the masked value
  bool lengthMark = false;
};

// How redactSecrets treats one line; nullopt when the line stays.
std::optional<SecretLine> secretIn(std::string_view line) {
  std::string indent, key, sep, value;
  if (RE2::FullMatch(line, secretKeyLine(), &indent, &key, &sep, &value)) {
    const std::string v = trimmed(value);
    // Placeholders return here and do not go on to the "=" rule below, which would mask a line
    // such as "token=null".
    if (v.empty() || v == "null" || v == "\"\"" || v == "''") return std::nullopt;
    return SecretLine{indent + key + sep, v, true};
  }
  // Catches names the pattern does not take, such as "SIGNING_KEY=abc", which becomes
  // "SIGNING_KEY=<redacted>". The name is everything before the first "=", so "GET /run?key=abc"
  // is cut after "key=" as well.
  const std::size_t eq = line.find('=');
  if (eq == std::string_view::npos || eq == 0 || trimSpace(line).starts_with('#')) return std::nullopt;
  const std::string name = toLowerASCII(line.substr(0, eq));
  for (std::string_view word : {"key", "token", "secret", "password"}) {
    if (name.find(word) != std::string::npos) return SecretLine{std::string(line.substr(0, eq + 1)), trimmed(line.substr(eq + 1)), false};
  }
  return std::nullopt;
}

}  // namespace

std::string redactSecrets(std::string_view text) {
  return mapLines(text, [](std::string_view line) {
    const auto secret = secretIn(line);
    if (!secret) return std::string(line);
    if (secret->lengthMark) return secret->kept + "<redacted len=" + std::to_string(secret->value.size()) + ">";
    return secret->kept + "<redacted>";
  });
}

std::string sanitizeDiagnosticLogText(std::string_view text) {
  if (text.empty()) return "";
  const std::string blanked = mapLines(text, [](std::string_view line) {
    const std::string lower = toLowerUnicode(line);
    for (std::string_view word :
         {"/adult-intimacy", "/intimacy/adult", "adult_intimacy", "private_memories", "private_intimate"}) {
      if (lower.find(word) != std::string::npos) {
        return std::string(kSensitiveIntimacyLine) + (line.ends_with('\r') ? "\r" : "");
      }
    }
    return std::string(line);
  });
  return redactSecrets(blanked);
}

void collectSecretValues(std::string_view text, std::set<std::string>& secrets) {
  (void)mapLines(text, [&](std::string_view line) {
    if (const auto secret = secretIn(line)) {
      std::string_view v = secret->value;
      // The comma goes first, because the quote test compares the two ends of the value: with its
      // comma still on, a quoted JSON value would keep its quotes and match only where they are
      // repeated.
      if (v.ends_with(',')) v = trimSpace(v.substr(0, v.size() - 1));
      if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front()) v = v.substr(1, v.size() - 2);
      if (v.size() >= kMinKnownSecret) secrets.insert(std::string(v));
    }
    return std::string();
  });
}

std::string maskKnownSecrets(std::string_view text, const std::set<std::string>& secrets) {
  std::vector<std::string> ordered(secrets.begin(), secrets.end());
  // With "abcdef" replaced before "abcdefgh", the longer secret would leave "<redacted>gh" behind,
  // so longer values go first.
  std::sort(ordered.begin(), ordered.end(), [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
  std::string out(text);
  for (const std::string& secret : ordered) {
    if (!secret.empty()) out = replaceAll(out, secret, "<redacted>");
  }
  return out;
}

}  // namespace velkin
