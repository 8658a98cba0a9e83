// Request bodies of the partner routes as the /api/v07 frame checks them (applyV07Field, one rule
// of each kind and presence), and the partner-safe walks every partner reply goes through
// (scrubPartnerSubjectPrivacyDeepDepth, v08FilterPrivateDeepDepth, writePartnerV07JSON, and the
// partner-safe writer a route is mounted behind, given the document as text).
//
// Holds: a rule either refuses with its own failure or sends a value of its kind within its
// limits (text without NUL, within its characters, one line where asked; a word of its list; an
// integer within its range; a boolean), or, absent, what its presence says; no reply walked for
// the partner holds a subject-private member name at the levels the walk covers, and below them
// only null; the v0.8 filter leaves no private entry and no hidden or unshared counter at those
// levels; no entry marked subject-only (by "subject_only" true, or a scope or visibility of
// "subject_only") stands below the reply itself; the partner-safe writer's reply is valid JSON.
#include "fuzz_target.h"

#include "common/text.h"
#include "living/kit/partner_safe_writer.h"
#include "living/kit/privacy_filter.h"
#include "living/kit/v07_fields.h"
#include "server/request_helpers.h"
#include "support/fake_reply_writer.h"

#include <algorithm>
#include <vector>

namespace velkin {
namespace {

const std::vector<V07Field>& rules() {
  static const std::vector<V07Field> list = {
      v07Text("title", 20, v07Code("EMPTY_TITLE")),
      v07Text("note", 12, v07Code("BAD_NOTE")).refusingLonger(v07Sentence("太长了")).asOneLine().optional(),
      v07Text("memo", 0, v07Code("BAD_MEMO")).refusingNonString().alwaysSent(),
      v07Enum("weather", {"rain", "clear", "drizzle"}, v07Code("INVALID_WEATHER")).orDefault("clear"),
      v07Integer("hours", 1, 168, v07Code("INVALID_HOURS")).orDefault(24),
      v07Integer("step", -5, 5, v07Code("INVALID_STEP")).strictInteger().optional().sentAs("delta"),
      v07Bool("blocked", v07Code("INVALID_BLOCKED")).optional(),
      v07Text("cue", 5, v07Code("BAD_CUE")).orFrom({"note", "title"}).upperCased().optional(),
      v07Bool("witnessed", v07Code("INVALID_WITNESSED")).ignoringNonBoolean().orFalse(),
  };
  return list;
}

bool sameFail(const V07Fail& a, const V07Fail& b) { return a.status == b.status && a.reason == b.reason; }

void checkRule(const V07Field& rule, const Json& body) {
  Json upstream = Json::object();
  const std::optional<V07Fail> fail = applyV07Field(rule, body, upstream);
  const std::string name(rule.sendAs.empty() ? rule.name : rule.sendAs);
  if (fail) {
    FUZZ_CHECK(sameFail(*fail, rule.fail) || (rule.tooLong && sameFail(*fail, *rule.tooLong)), "{} refused as {}",
               rule.name, fail->reason);
    return;
  }
  FUZZ_CHECK(upstream.size() <= 1, "{} sent more than itself", rule.name);
  if (upstream.empty()) {
    FUZZ_CHECK(rule.presence == V07Field::Presence::Optional, "{} sent nothing", rule.name);
    return;
  }
  const Json& sent = upstream.at(name);
  switch (rule.kind) {
    case V07Field::Kind::Text: {
      FUZZ_CHECK(sent.is_string(), "{} sent {}", rule.name, sent.dump());
      const std::string text = sent.get<std::string>();
      FUZZ_CHECK(text.find('\0') == std::string::npos, "{} sent a NUL", rule.name);
      FUZZ_CHECK(rule.limit == 0 || runeCount(text) <= static_cast<std::size_t>(rule.limit), "{} sent {} characters",
                 rule.name, runeCount(text));
      FUZZ_CHECK(!rule.oneLine || text.find_first_of("\r\n") == std::string::npos, "{} sent lines", rule.name);
      return;
    }
    case V07Field::Kind::Enum: {
      const bool listed = sent.is_string() && (std::find(rule.words.begin(), rule.words.end(), sent.get<std::string>()) !=
                                                   rule.words.end() ||
                                               sent.get<std::string>() == rule.defaultText);
      FUZZ_CHECK(listed, "{} sent {}", rule.name, sent.dump());
      return;
    }
    case V07Field::Kind::Integer:
      FUZZ_CHECK(sent.is_number_integer() && sent.get<std::int64_t>() >= rule.lo && sent.get<std::int64_t>() <= rule.hi,
                 "{} sent {}", rule.name, sent.dump());
      return;
    case V07Field::Kind::Boolean:
      FUZZ_CHECK(sent.is_boolean(), "{} sent {}", rule.name, sent.dump());
      return;
  }
}

bool isV08Counter(const std::string& key) {
  const std::string name = toLowerUnicode(trimSpace(key));
  return name.starts_with("hidden_") || name.starts_with("unshared_") || name == "private_count";
}

// Every level of the walked value, iteratively; `check` sees each value with its level.
template <typename Check>
void walkLevels(const Json& root, Check check) {
  std::vector<std::pair<const Json*, int>> stack{{&root, 0}};
  while (!stack.empty()) {
    const auto [node, level] = stack.back();
    stack.pop_back();
    check(*node, level);
    if (node->is_object()) {
      for (const auto& [key, child] : node->items()) stack.emplace_back(&child, level + 1);
    } else if (node->is_array()) {
      for (const auto& child : *node) stack.emplace_back(&child, level + 1);
    }
  }
}

// An entry the day service marks as the companion's alone, by its own reading of the three marks.
bool isSubjectOnlyEntry(const Json& value) {
  if (!value.is_object()) return false;
  for (const auto& [key, member] : value.items()) {
    const std::string name = toLowerUnicode(trimSpace(key));
    if (name == "subject_only" && member.is_boolean() && member.get<bool>()) return true;
    if ((name == "scope" || name == "visibility") && member.is_string() &&
        toLowerUnicode(trimSpace(member.get_ref<const std::string&>())) == "subject_only") {
      return true;
    }
  }
  return false;
}

void checkPartnerReply(const Json& walked) {
  walkLevels(walked, [](const Json& value, int level) {
    FUZZ_CHECK(level <= kPartnerWalkMaxDepth || value.is_null(), "a value at level {} passed", level);
    FUZZ_CHECK(level == 0 || !isSubjectOnlyEntry(value), "a subject-only entry passed at level {}", level);
    if (!value.is_object()) return;
    for (const auto& [key, child] : value.items()) {
      FUZZ_CHECK(!isSubjectPrivateKeyForPartner(key), "the private member {} passed at level {}", fuzz::excerpt(key),
                 level);
    }
  });
}

void checkWalks(const Json& doc) {
  checkPartnerReply(scrubPartnerSubjectPrivacyDeepDepth(doc, 0));
  walkLevels(v08FilterPrivateDeepDepth(doc, 0), [](const Json& value, int level) {
    if (level > kPartnerWalkMaxDepth || !value.is_structured()) return;
    for (const auto& [key, child] : value.items()) {
      FUZZ_CHECK(!value.is_object() || !isV08Counter(key), "the counter {} passed at level {}", fuzz::excerpt(key), level);
      FUZZ_CHECK(!v08IsPrivateEntry(child), "a private entry passed at level {}", level + 1);
    }
  });
  FakeReplyWriter w;
  writePartnerV07JSON(w, 200, doc);
  FUZZ_CHECK(isValidUTF8(w.body) && parseJson(w.body).ok(), "the partner reply does not parse: {}",
             fuzz::excerpt(w.body));
  // The same document written by hand through the writer a partner route is mounted behind.
  FakeReplyWriter out;
  PartnerSafeReplyWriter safe(out);
  safe.setHeader("Content-Type", "application/json");
  safe.send(200, dumpJson(doc));
  const Result<Json> written = parseJson(out.body);
  FUZZ_CHECK(written.ok() || out.status == 500, "the partner-safe writer's reply does not parse: {}",
             fuzz::excerpt(out.body));
  if (written.ok() && out.status == 200) checkPartnerReply(*written);
}

}  // namespace
}  // namespace velkin

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace velkin;
  const Result<Json> doc = parseJson(fuzz::asText(data, size));
  if (!doc.ok()) return 0;
  for (const auto& rule : rules()) checkRule(rule, *doc);
  checkWalks(*doc);
  return 0;
}
