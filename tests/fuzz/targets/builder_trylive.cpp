// The builder try-live bench: a day-service document as its partner view cuts it
// (scrubPartnerV04BuilderTryLive), and the same bytes as a partner's request body through the two
// list rules of the bench (trialInjections, blockedEdges).
//
// Holds: the input is left as it came; anything but an object gives null; an object gives an
// object stamped view "partner_default" and sandbox_isolated true, in which no object whose
// private_only is true and no member named by the v0.4 private rule (with moisture_pct) survives
// at any depth. A rule refuses with its own code or sends a non-empty list: the injections
// distinct words of the four, the edges at most 16 non-empty texts of at most 64 characters.
#include "fuzz_target.h"
#include "partner_views.h"

#include "common/text.h"
#include "features/neighbourhood/builder_trylive_request.h"
#include "features/neighbourhood/builder_trylive_scrub.h"
#include "living/kit/privacy_filter.h"

#include <set>
#include <string>

namespace velkin {
namespace {

bool privateOnly(const Json& value) {
  const auto it = value.find("private_only");
  return it != value.end() && it->is_boolean() && it->get<bool>();
}

// Nothing private anywhere below value (value itself included when it is not the top).
void checkClean(const Json& value, const std::string& where) {
  if (value.is_object()) {
    for (auto it = value.begin(); it != value.end(); ++it) {
      FUZZ_CHECK(!isV04PrivateKeyName(it.key(), builderTryLivePrivateKeys), "{} kept {}", where, fuzz::excerpt(it.key()));
      if (it->is_object()) FUZZ_CHECK(!privateOnly(*it), "{}.{} is private", where, fuzz::excerpt(it.key()));
      checkClean(*it, where + "." + fuzz::excerpt(it.key()));
    }
  } else if (value.is_array()) {
    for (const Json& element : value) {
      if (element.is_object()) FUZZ_CHECK(!privateOnly(element), "{}[] holds a private object", where);
      checkClean(element, where + "[]");
    }
  }
}

void checkView(const Json& doc) {
  const std::optional<Json> shown = fuzz::objectView(scrubPartnerV04BuilderTryLive, doc);
  if (!shown) return;
  const Json& view = *shown;
  FUZZ_CHECK(view.is_object() && view.value("view", Json()) == "partner_default" &&
                 view.value("sandbox_isolated", Json()) == true,
             "the stamps are missing: {}", fuzz::excerpt(view.dump()));
  FUZZ_CHECK(!privateOnly(view), "the top is private");
  checkClean(view, "view");
}

// The rule's outcome: its refusal, or a list under `member` that the element test accepts.
template <typename ElementTest>
void checkRule(const RuleOutcome& got, std::string_view code, const char* member, std::size_t most, ElementTest ok) {
  if (!got.refusal.empty()) {
    FUZZ_CHECK(got.refusal == code, "refused with {}", got.refusal);
    return;
  }
  if (got.members.empty()) return;
  const Json* list = jsonMember(got.members, member);
  FUZZ_CHECK(got.members.size() == 1 && list != nullptr && list->is_array() && !list->empty() && list->size() <= most,
             "sent {}", fuzz::excerpt(got.members.dump()));
  for (const Json& element : *list) FUZZ_CHECK(ok(element), "sent {}", fuzz::excerpt(element.dump()));
}

void checkRules(const Json& body) {
  if (!body.is_object()) return;
  checkRule(trialInjections(body), "INVALID_TRYLIVE_INJECTIONS", "injections", kTrialInjections.size(),
            [](const Json& word) {
              return word.is_string() &&
                     std::find(kTrialInjections.begin(), kTrialInjections.end(), word.get<std::string>()) !=
                         kTrialInjections.end();
            });
  const RuleOutcome injections = trialInjections(body);
  if (const Json* list = jsonMember(injections.members, "injections")) {
    std::set<std::string> distinct;
    for (const Json& word : *list) distinct.insert(word.get<std::string>());
    FUZZ_CHECK(distinct.size() == list->size(), "repeated injections {}", fuzz::excerpt(list->dump()));
  }
  checkRule(blockedEdges(body), "INVALID_BLOCKED_EDGES", "blocked_edges", kBlockedEdgesLooked, [](const Json& edge) {
    if (!edge.is_string()) return false;
    const std::string& text = edge.get_ref<const std::string&>();
    return !text.empty() && runeCount(text) <= 64 && text.find('\0') == std::string::npos;
  });
}

}  // namespace
}  // namespace velkin

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace velkin;
  const Result<Json> doc = parseJson(fuzz::asText(data, size));
  if (!doc.ok()) return 0;
  checkView(*doc);
  checkRules(*doc);
  return 0;
}
