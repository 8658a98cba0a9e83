// What the v0.9 partner routes cut out of the day service's replies: sensitive member names,
// credentials inside texts, the endpoint's address, malformed counters.
#include <gtest/gtest.h>

#include <climits>

#include "features/town/agency_redaction.h"

namespace velkin {
namespace {

struct TextCase {
  const char* name;
  std::string input;
  std::string want;
};

// Each case, and that redacting the result again changes nothing.
void expectRedacted(const std::vector<TextCase>& cases) {
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string once = v09ScrubSecretString(c.input);
    EXPECT_EQ(once, c.want);
    EXPECT_EQ(v09ScrubSecretString(once), once) << "redacting twice";
  }
}

TEST(SecretRedaction, UserInfoInWebAddresses) {
  expectRedacted({
      {"user and password", "see https://bridge:hunter2@llm.local/v1", "see https://[REDACTED]@llm.local/v1"},
      {"any case", "HTTP://Admin@Example.com", "HTTP://[REDACTED]@Example.com"},
      {"two addresses", "http://a@x http://b:c@y", "http://[REDACTED]@x http://[REDACTED]@y"},
      {"an @ after the path stays", "https://host/a@b", "https://host/a@b"},
      {"no scheme", "mailto:someone@example.com", "mailto:someone@example.com"},
  });
}

TEST(SecretRedaction, EachSecretQueryParameter) {
  std::vector<TextCase> cases;
  for (const char* name : {"api_key", "api-key", "apikey", "key", "token", "access_token", "secret", "password"}) {
    cases.push_back(
        {name, std::string("GET /v1?") + name + "=abc123&x=1", std::string("GET /v1?") + name + "=[REDACTED]&x=1"});
  }
  cases.push_back({"after &, case kept", "/v1?x=1&Token=abc#frag", "/v1?x=1&Token=[REDACTED]#frag"});
  cases.push_back({"value up to a quote", "url='/v1?key=abc'", "url='/v1?key=[REDACTED]'"});
  cases.push_back({"other names stay", "/v1?monkey=1&keys=2", "/v1?monkey=1&keys=2"});
  expectRedacted(cases);
}

TEST(SecretRedaction, AuthorisationSchemesWithSixCharactersOrMore) {
  expectRedacted({
      {"Bearer, five characters", "Bearer abcde", "Bearer abcde"},
      {"Bearer, six characters", "Bearer abcdef", "Bearer [REDACTED]"},
      {"Basic, five characters", "Basic QWxhZ", "Basic QWxhZ"},
      {"Basic, six characters and more blanks", "basic   QWxhZGRpbjpvcGVu", "basic [REDACTED]"},
      {"token characters", "reason Bearer a.b_c~d+e/f=g-h rest", "reason Bearer [REDACTED] rest"},
      {"inside a word", "xBearer abcdefgh", "xBearer abcdefgh"},
  });
}

TEST(SecretRedaction, WellKnownVendorKeyForms) {
  expectRedacted({
      {"model vendor", "key sk-abcdefgh1234", "key [REDACTED]"},
      {"model vendor, project infix", "sk-proj-Abc_def.123-x", "[REDACTED]"},
      {"model vendor, product infix", "(sk-ant-api03abcdefgh)", "([REDACTED])"},
      {"cloud API key", "AIzaSyA1234567890abcdef", "[REDACTED]"},
      {"code host token", "ghp_0123456789abcdef", "[REDACTED]"},
      {"code host fine-grained token", "github_pat_11ABCDEFG0123", "[REDACTED]"},
      {"chat bot token", "xoxb-1234567890-abcdef", "[REDACTED]"},
      {"chat user token", "xoxp-12345678", "[REDACTED]"},
      {"code search key", "sgp_0123456789abcdef", "[REDACTED]"},
      {"seven characters after the prefix", "sk-abcdefg", "sk-abcdefg"},
      {"case matters", "SK-abcdefgh1234", "SK-abcdefgh1234"},
      {"inside a word", "task-abcdefghij", "task-abcdefghij"},
  });
}

TEST(SecretRedaction, CredentialAssignments) {
  expectRedacted({
      {"password", "password=hunter2", "password=[REDACTED]"},
      {"quoted with a colon", "api_key: 'abc123' next", "api_key=[REDACTED] next"},
      {"hyphen and blanks", "Access-Token = \"xyz\", next", "Access-Token=[REDACTED], next"},
      {"secret key up to a semicolon", "secret_key=abc;rest", "secret_key=[REDACTED];rest"},
      {"refresh token without separator", "refreshtoken:abc", "refreshtoken=[REDACTED]"},
      {"up to a brace", "{token=abc}", "{token=[REDACTED]}"},
      {"passwd", "PASSWD:x", "PASSWD=[REDACTED]"},
      {"authorization with a scheme", "authorization: Basic abcdefgh", "authorization=[REDACTED] [REDACTED]"},
      {"not a credential name", "tokens=3 keyword=x", "tokens=3 keyword=x"},
  });
}

TEST(SecretRedaction, LineBreaksTabsAndBlanks) {
  expectRedacted({
      {"CR LF and tab", "a\r\nb\tc", "a  b c"},
      {"trimmed", "  x \n", "x"},
      {"empty", "", ""},
      {"blank", " \t ", ""},
      {"a secret on the next line", "refused:\npassword=x", "refused: password=[REDACTED]"},
  });
}

TEST(SecretRedaction, WalksStringsInsideValuesNotKeys) {
  const Json value = {{"password=x", {"Bearer abcdefgh", 1, true}}, {"n", nullptr}};
  EXPECT_EQ(v09ScrubSecretsInValue(value), Json({{"password=x", {"Bearer [REDACTED]", 1, true}}, {"n", nullptr}}));
  Json deep = "Bearer abcdefgh";
  for (int i = 0; i < 50; ++i) deep = Json::array({deep});
  const Json scrubbed = v09ScrubSecretsInValue(deep);
  EXPECT_EQ(scrubbed.dump().find("abcdefgh"), std::string::npos) << "nothing below the walk is let through";
}

TEST(EndpointHost, KeepsOnlyHostAndPort) {
  std::string longHan;
  for (int i = 0; i < 125; ++i) longHan += "港";
  const TextCase cases[] = {
      {"scheme, user-info, port, path and query", "https://bridge:hunter2@llm.local:8443/v1/chat?key=abc#f",
       "llm.local:8443"},
      {"host alone", "llm.local", "llm.local"},
      {"line breaks and blanks", "  http://host:1/\r\n", "host:1"},
      {"user-info without scheme", "user@host:9", "host:9"},
      {"query without path", "host?token=abc", "host"},
      {"fragment", "host#x", "host"},
      {"last @ wins", "a@b@host", "host"},
      {"a key in the host", "sk-abcdefgh1234.example", "[REDACTED]"},
      {"empty", "", ""},
      {"120 characters", std::string(130, 'a'), std::string(120, 'a')},
      {"120 characters, not bytes", longHan, longHan.substr(0, 120 * 3)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(v09ScrubEndpointHost(c.input), c.want);
  }
}

TEST(SensitiveKeys, NamesThatNeverReachThePage) {
  const struct {
    const char* key;
    bool sensitive;
  } cases[] = {
      {"", false},
      {"solo_talk", false},
      {" Private_Text_Included ", false},
      {"unobserved_notice_count", false},
      {"private_diary_isolated", false},
      {"private_x", true},
      {"operation_key", true},
      {"subject_only_note", true},
      {"hidden_things", true},
      {"Unshared_Drafts", true},
      {"unobserved_private_x", true},
      {"internal_private_x", true},
      {"internal_state", true},
      {" API_KEY ", true},
      {"x-api-key", true},
      {"token", true},
      {"tokens", false},
      {"affinity", true},
      {"raw_url", true},
      {"subject_observed_venues", true},
      {"match_score", true},
      {"Scoreboard", true},
      {"title_cn", false},
      {"api_key_present", false},
  };
  for (const auto& c : cases) EXPECT_EQ(v09IsSensitiveOutputKey(c.key), c.sensitive) << c.key;
}

TEST(SensitiveKeys, TheStripCopiesWithoutThemAndKeepsListElements) {
  const Json document = Json::parse(R"({
    "title_cn": "茶", "api_key": "k", "nested": {"hidden_count": 2, "keep": [{"score": 1, "n": 1}, 2, null]}
  })");
  const Json before = document;
  EXPECT_EQ(v09StripSensitiveKeysDeep(document),
            Json::parse(R"({"title_cn": "茶", "nested": {"keep": [{"n": 1}, 2, null]}})"));
  EXPECT_EQ(document, before);

  Json deep = {{"token", "t"}, {"n", 1}};
  for (int i = 0; i < 48; ++i) deep = Json::array({deep});
  EXPECT_EQ(v09StripSensitiveKeysDeep(deep).dump().find("token"), std::string::npos);
  deep = Json::array({deep});
  EXPECT_EQ(v09StripSensitiveKeysDeep(deep).dump().find("token"), std::string::npos) << "below depth 48: null";
}

TEST(Counters, NonNegativeWholeNumbers) {
  const struct {
    const char* name;
    std::optional<Json> value;
    std::int64_t fallback;
    std::int64_t cap;
    std::int64_t want;
  } cases[] = {
      {"missing", std::nullopt, 7, 0, 7},
      {"integer", Json(12), 0, 0, 12},
      {"over the cap", Json(250), 0, 100, 100},
      {"whole float", Json(3.0), 0, 0, 3},
      {"fraction", Json(1.5), 0, 100, 0},
      {"negative", Json(-1), 9, 0, 9},
      {"negative float", Json(-2.0), 9, 0, 9},
      {"numeric text", Json("5"), 0, 0, 0},
      {"boolean", Json(true), 0, 0, 0},
      {"null", Json(nullptr), 4, 0, 4},
      {"1e300 with a cap", Json(1e300), 0, 100, 100},
      {"1e300 without a cap", Json(1e300), 0, 0, 0},
      {"unsigned beyond 64 bits signed", Json(UINT64_MAX), 5, 0, 5},
      {"unsigned over the cap", Json(UINT64_MAX), 5, 10000000, 10000000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(v09ExtractNonNegInt(c.value ? &*c.value : nullptr, c.fallback, c.cap), c.want);
  }
}

TEST(Counters, TokenUsageKeepsOnlyWellFormedCounters) {
  EXPECT_EQ(v09ScrubTokenUsage(Json::parse(R"({"prompt_tokens": -1, "completion_tokens": 1.5, "total_tokens": -2.0})")),
            std::nullopt);
  EXPECT_EQ(v09ScrubTokenUsage(Json::parse(
                R"({"prompt_tokens": 12, "total_tokens": 2e7, "completion_tokens": "5", "reasoning_tokens": null,
                    "cost_usd": 3})")),
            Json::parse(R"({"prompt_tokens": 12, "total_tokens": 10000000})"));
  EXPECT_EQ(v09ScrubTokenUsage(Json::parse(R"({"reasoning_tokens": 4.0})")), Json::parse(R"({"reasoning_tokens": 4})"));
  EXPECT_EQ(v09ScrubTokenUsage(Json::array({1})), std::nullopt);
  EXPECT_EQ(v09ScrubTokenUsage(Json::object()), std::nullopt);
}

}  // namespace
}  // namespace velkin
