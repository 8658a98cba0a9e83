// Text that goes into the diagnostics archive (settings files and logs): redactSecrets,
// sanitizeDiagnosticLogText, collectSecretValues and maskKnownSecrets.
//
// Holds: masking keeps every line (a line is kept whole or cut to its key and separator before
// "<redacted…>"); a secret-named key set to any value (the input's first line, whatever its
// bytes) loses the value, with its trimmed length shown, unless it is blank or null; a secret
// value collected from the text occurs nowhere once the known secrets are masked.
#include "fuzz_target.h"

#include "common/text.h"
#include "conversation/diagnostics/diagnostics_redact.h"

#include <algorithm>

namespace velkin {
namespace {

void checkLinesKept(std::string_view text, const std::string& out) {
  const std::vector<std::string_view> in = fuzz::splitLines(text);
  const std::vector<std::string_view> got = fuzz::splitLines(out);
  FUZZ_CHECK(std::count(text.begin(), text.end(), '\n') == std::count(out.begin(), out.end(), '\n'),
             "lines of {} became {}", fuzz::excerpt(text), fuzz::excerpt(out));
  for (std::size_t i = 0; i < std::min(in.size(), got.size()); ++i) {
    if (got[i] == in[i] || got[i].starts_with(kSensitiveIntimacyLine)) continue;
    const std::size_t mark = got[i].rfind("<redacted");
    FUZZ_CHECK(mark != std::string_view::npos && got[i].ends_with(">") && in[i].starts_with(got[i].substr(0, mark)),
               "line {} became {}", fuzz::excerpt(in[i]), fuzz::excerpt(got[i]));
  }
}

void checkKeyedValue(std::string_view value) {
  const std::string v = trimmed(value);
  const bool blank = v.empty() || v == "null" || v == "\"\"" || v == "''";
  for (std::string_view head : {"api_key: ", "  OPENAI_API_KEY=", "- client_secret : ", "\"token\": ", "password="}) {
    const std::string line = std::string(head) + std::string(value);
    const std::string out = redactSecrets(line);
    if (blank) {
      // Kept, or (an "=" line with nothing after it) masked without a length.
      FUZZ_CHECK(out == line || (out.ends_with("<redacted>") && line.starts_with(out.substr(0, out.size() - 10))),
                 "the blank {} was masked as {}", fuzz::excerpt(line), fuzz::excerpt(out));
    } else {
      const std::string mark = fmt::format("<redacted len={}>", v.size());
      FUZZ_CHECK(out.ends_with(mark) && line.starts_with(out.substr(0, out.size() - mark.size())) &&
                     out.size() - mark.size() >= head.size() - 1,
                 "the secret of {} was kept: {}", fuzz::excerpt(line), fuzz::excerpt(out));
    }
  }
}

void checkKnownSecretsMasked(std::string_view text) {
  std::set<std::string> secrets;
  collectSecretValues(text, secrets);
  const std::string masked = maskKnownSecrets(text, secrets);
  for (const std::string& secret : secrets) {
    FUZZ_CHECK(secret.size() >= 6, "short secret {}", fuzz::excerpt(secret));
    // The mark itself may spell a secret, or one around it; such values are not looked for.
    if (secret.find_first_of("<>") != std::string::npos || std::string_view("<redacted>").find(secret) != std::string_view::npos) {
      continue;
    }
    FUZZ_CHECK(masked.find(secret) == std::string::npos, "the secret {} survived in {}", fuzz::excerpt(secret),
               fuzz::excerpt(masked));
  }
}

}  // namespace
}  // namespace velkin

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace velkin;
  const std::string_view text = fuzz::asText(data, size);
  checkLinesKept(text, redactSecrets(text));
  checkLinesKept(text, sanitizeDiagnosticLogText(text));
  checkKeyedValue(text.substr(0, std::min(text.find('\n'), text.size())));
  checkKnownSecretsMasked(text);
  return 0;
}
