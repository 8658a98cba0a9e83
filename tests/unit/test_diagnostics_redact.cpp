// The maskers of the diagnostics archive, as tables of lines.
#include "conversation/diagnostics/diagnostics_redact.h"

#include <gtest/gtest.h>

namespace velkin {
namespace {

// Both members are std::string, so EXPECT_EQ compares contents byte for byte, including the rows
// whose bytes are not valid UTF-8.
struct Case {
  std::string in;
  std::string out;
};

TEST(RedactSecrets, Lines) {
  // The length in a marker counts the bytes of the raw value, with its quotes and trailing comma:
  // "sk-123", gives 9, 'abc' gives 5, and 字 followed by two stray bytes gives 3 + 2 = 5. A
  // trailing carriage return is not counted. API_SERVER_KEY and keyring get a marker without a
  // length.
  const Case cases[] = {
      {"API_SERVER_KEY=Zx81kq", "API_SERVER_KEY=<redacted>"},
      {"# TOKEN=abc123", "# TOKEN=abc123"},
      {"token: null", "token: null"},
      {"token: ''", "token: ''"},
      {"bot_token:", "bot_token:"},
      {"      client_secret: 'abc'", "      client_secret: <redacted len=5>"},
      {R"(  "api_key": "sk-123",)", R"(  "api_key": <redacted len=9>)"},
      {"  - bot_token: 12345", "  - bot_token: <redacted len=5>"},
      {"Password = hunter2", "Password = <redacted len=7>"},
      {"token: abc\r", "token: <redacted len=3>"},
      {"X-Access-Credential=abc", "X-Access-Credential=<redacted len=3>"},
      {"model: gpt", "model: gpt"},
      {"MY_PASSWORD_HINT =  x y", "MY_PASSWORD_HINT =  <redacted len=3>"},
      {"LOG_LEVEL=debug", "LOG_LEVEL=debug"},
      {"=token", "=token"},
      {"keyring=on", "keyring=<redacted>"},
      {"api_key: \xff\xfe-not-utf8", "api_key: <redacted len=11>"},
      {"bot_token: 字\xe5\xad", "bot_token: <redacted len=5>"},
  };
  for (const Case& c : cases) EXPECT_EQ(redactSecrets(c.in), c.out) << c.in;
  // The masked line loses its carriage return, but the blank line and the final newline must
  // survive.
  EXPECT_EQ(redactSecrets("a: 1\ntoken: t0k\r\n\nb=2\n"), "a: 1\ntoken: <redacted len=3>\n\nb=2\n");
}

TEST(SanitizeDiagnosticLog, BlanksSensitiveLinesThenMasks) {
  // A blanked line is replaced whole yet keeps its \r, unlike a line masked by redactSecrets.
  const Case cases[] = {
      {"", ""},
      {"GET /api/intimacy/adult/state 200\r\nok", "[REDACTED_SENSITIVE_INTIMACY_LOG]\r\nok"},
      {"loaded PRIVATE_MEMORIES store", "[REDACTED_SENSITIVE_INTIMACY_LOG]"},
      {"POST /api/v05/adult-intimacy/gate", "[REDACTED_SENSITIVE_INTIMACY_LOG]"},
      {"adult_intimacy=on\nsecret: s", "[REDACTED_SENSITIVE_INTIMACY_LOG]\nsecret: <redacted len=1>"},
      {"private_intimate\n", "[REDACTED_SENSITIVE_INTIMACY_LOG]\n"},
      {"plain line", "plain line"},
  };
  for (const Case& c : cases) EXPECT_EQ(sanitizeDiagnosticLogText(c.in), c.out) << c.in;
}

TEST(KnownSecrets, MaskedWhereverTheyRecur) {
  std::set<std::string> secrets;
  // Both calls add to one set. Quotes and the trailing comma are stripped first, so the bare value
  // can be found in other text.
  collectSecretValues("telegram:\n  token: \"123456:ABCDEFsecret\"\n  extra:\n    client_secret: abc\n", secrets);
  collectSecretValues("{\n  \"api_key\": \"sk-live-0001\",\n}\nAPI_SERVER_KEY=gw-key-xyz\n", secrets);
  EXPECT_EQ(secrets, (std::set<std::string>{"123456:ABCDEFsecret", "sk-live-0001", "gw-key-xyz"}))
      << "values shorter than 6 bytes are not collected";
  // The first secret sits directly after "bot" in the URL, so matching must not depend on word
  // boundaries.
  EXPECT_EQ(maskKnownSecrets("GET https://api.telegram.org/bot123456:ABCDEFsecret/getUpdates sk-live-0001", secrets),
            "GET https://api.telegram.org/bot<redacted>/getUpdates <redacted>");
}

}  // namespace
}  // namespace velkin
