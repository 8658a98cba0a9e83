// A partner body for /api/v07/adult-intimacy, and the day service's adult-intimacy document, as the
// route rebuilds and scrubs them: offersMoneyOrGift, adultIntimacyRequest for every operation of
// the table with its older forms, and scrubPartnerAdultIntimacy.
//
// Holds: the input is left as it came; a body with a money-or-gift key (whatever its case and the
// blanks around it) is refused; every rebuilt request holds only `action` (the operation's name),
// the operation's allowed fields as the body gave them, its stamp and, for the two operations
// that need one, an operation key, and never a blank text but `text`; the older forms keep to the
// same members; the view holds no private_note, raw_seed or orgasm_receipts at its top level,
// states no frustration debt and keeps nothing of the companion's solo life but its summary.
#include "fuzz_target.h"

#include "common/json.h"
#include "common/text.h"
#include "features/inner/adult_intimacy_request.h"
#include "features/inner/view/adult_intimacy_view.h"

#include <set>
#include <string>

namespace velkin {
namespace {

constexpr long long kNow = 1700000000000000000;

bool isBlankText(const Json& v) { return v.is_string() && trimSpace(v.get_ref<const std::string&>()).empty(); }

// The members a rebuilt request of the operation may hold.
std::set<std::string> allowedMembers(const AdultIntimacyOp& op) {
  std::set<std::string> names{"action"};
  for (const std::string_view field : op.fields) names.emplace(field);
  if (!op.stamp.member.empty()) names.emplace(op.stamp.member);
  if (!op.defaultKeyPrefix.empty()) names.emplace("operation_key");
  return names;
}

void checkMembers(const Json& sent, const std::set<std::string>& allowed, std::string_view what) {
  FUZZ_CHECK(sent.is_object(), "{}: no object", what);
  for (const auto& [key, value] : sent.items()) {
    FUZZ_CHECK(allowed.count(key) == 1, "{} sent {}", what, fuzz::excerpt(key));
    FUZZ_CHECK(key == "text" || !isBlankText(value), "{} sent a blank {}", what, key);
  }
}

void checkRequest(const AdultIntimacyOp& op, const Json& body) {
  const Json sent = adultIntimacyRequest(op, body, kNow);
  checkMembers(sent, allowedMembers(op), op.name);
  FUZZ_CHECK(sent["action"] == op.name, "{} sent as {}", op.name, sent["action"].dump());
  const bool normalised = op.rule == AdultIntimacyRule::OutsideTalkNormalised;
  for (const std::string_view field : op.fields) {
    const auto given = body.find(field);
    const auto copied = sent.find(field);
    if (copied == sent.end() || given == body.end()) continue;
    if (normalised && (field == "topic" || field == "co_presence")) continue;
    if (field == "operation_key" && isBlankText(*given)) {
      FUZZ_CHECK(startsWith(copied->get<std::string>(), op.defaultKeyPrefix), "{} kept a blank key", op.name);
      continue;
    }
    FUZZ_CHECK(*copied == *given, "{}.{} changed on the way", op.name, field);
  }
  if (!op.stamp.member.empty() && sent.contains(op.stamp.member)) {
    FUZZ_CHECK(sent[std::string(op.stamp.member)] == op.stamp.value, "{} stamped {}", op.name, op.stamp.member);
  }
  if (!op.defaultKeyPrefix.empty()) FUZZ_CHECK(sent.contains("operation_key"), "{} sent no key", op.name);
  if (op.rule == AdultIntimacyRule::TextAlwaysSent) FUZZ_CHECK(sent.contains("text"), "{} sent no text", op.name);
  if (normalised) {
    FUZZ_CHECK(sent["topic"].is_string() && sent["co_presence"].is_string(), "{} not normalised", op.name);
  }

  const Json older = op.rule == AdultIntimacyRule::SetbackFallback      ? adultSetbackAsQuery(sent)
                     : op.rule == AdultIntimacyRule::DisconnectFallback ? adultDisconnectAsPause(sent)
                     : op.rule == AdultIntimacyRule::ReviewFallback     ? adultReviewUnattested(sent)
                                                                         : Json(nullptr);
  if (older.is_null()) return;
  if (op.rule == AdultIntimacyRule::DisconnectFallback) {
    checkMembers(older, {"action", "permit_id", "by", "reason"}, "the pause");
    FUZZ_CHECK(!isBlankText(older["permit_id"]), "a pause without a permit");
  } else {
    checkMembers(older, allowedMembers(op), "an older form");
    FUZZ_CHECK(!older.contains("attested_by") || op.rule != AdultIntimacyRule::ReviewFallback, "still attested");
  }
}

void checkMoney(const Json& body) {
  if (!body.is_object()) return;
  FUZZ_CHECK(!offersMoneyOrGift(Json::object()), "an empty body refused");
  for (const char* key : {" Tip ", "MONEY", "gift_ID", "\tstreak_days"}) {
    Json offered = body;
    offered[key] = 1;
    FUZZ_CHECK(offersMoneyOrGift(offered), "{} slipped through", key);
  }
  if (!offersMoneyOrGift(body)) return;
  bool named = false;
  for (const auto& [key, value] : body.items()) {
    const std::string lower = toLowerUnicode(key);
    for (const char* word : {"gift", "money", "payment", "tip", "affection_points", "streak_days"}) {
      named = named || lower.find(word) != std::string::npos;
    }
  }
  FUZZ_CHECK(named, "refused without a money-or-gift key");
}

void checkView(const Json& data) {
  const Json view = scrubPartnerAdultIntimacy(data);
  if (!data.is_object()) {
    FUZZ_CHECK(view.is_null(), "a {} gave a view", data.type_name());
    return;
  }
  for (const char* key : {"private_note", "raw_seed", "orgasm_receipts"}) FUZZ_CHECK(!view.contains(key), "kept {}", key);
  FUZZ_CHECK(view["view"] == "partner_default", "no partner view mark");
  if (const Json* body = jsonObject(view, "body_and_desire")) {
    FUZZ_CHECK((*body)["frustration_debt"] == 0 && (*body)["money_or_gift_unlocks_consent"] == false, "a debt shown");
  }
  if (const Json* menu = jsonObject(view, "preference_menu")) {
    for (const char* key : {"subject_stances", "draft_seed", "soft_preferences"}) {
      FUZZ_CHECK(!menu->contains(key), "the menu kept {}", key);
    }
  }
  if (jsonObject(data, "solo_and_memory") != nullptr) {
    const Json& solo = view["solo_and_memory"];
    FUZZ_CHECK(solo.is_object() && solo.size() <= 1 && (solo.empty() || solo.contains("solo")), "solo life kept {}",
               fuzz::excerpt(solo.dump()));
    for (const char* key : {"entries", "evaluated_slots", "admin_log", "latest_entry"}) {
      FUZZ_CHECK(!solo.contains("solo") || !solo["solo"].contains(key), "solo kept {}", key);
    }
  }
}

}  // namespace
}  // namespace velkin

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace velkin;
  const Result<Json> doc = parseJson(fuzz::asText(data, size));
  if (!doc.ok()) return 0;
  const Json before = *doc;
  checkMoney(*doc);
  if (doc->is_object()) {
    for (const AdultIntimacyOp& op : adultIntimacyOps()) checkRequest(op, *doc);
  }
  checkView(*doc);
  FUZZ_CHECK(*doc == before, "the input changed");
  return 0;
}
