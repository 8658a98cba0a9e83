// The everyday drawers' documents and requests: any JSON value as a day-service document through
// the drawer scrubbers (desk notes, keepsakes, letters, own drafts, the workbench projection, the
// trio exchange box, the tentative plans), as a slow-letter request body through its checks, and
// as the day service's answer to a slow-letter write; the input's text as a body of partner picks
// for the exchange box.
//
// Holds: the input is never changed; anything but an object scrubs to null, an object to an
// object with its stamps set; no withheld text is kept (a retained share, a bedside note's title,
// a pin or letter that fails the delivered-text rule); none of the companion's draft members
// passes; own drafts are always a list of partner records. A request either fails with one of
// its codes or is rebuilt from checked values within their limits. A write answer never carries
// the companion's drafts. The workbench keeps exactly its ten keys; no subject pick keeps a title,
// a source or a withheld text; the formal plan keeps none of its private members. Picks either
// fail with one of their sentences or are rebuilt as at most three titled picks within limits.
#include "fuzz_target.h"

#include "common/text.h"
#include "features/drawers/home_drawer_scrub.h"
#include "features/drawers/partner_picks_request.h"
#include "features/drawers/slow_letter_request.h"
#include "features/drawers/window_keepsake_routes.h"
#include "living/delivered_text.h"
#include "living/drawer_scrub.h"

#include <algorithm>
#include <initializer_list>
#include <set>
#include <string>

namespace velkin {
namespace {

bool has(const Json& object, const char* key) { return object.is_object() && object.contains(key); }

void checkStamp(const Json& out, const char* what, const char* key, const Json& value) {
  FUZZ_CHECK(has(out, key) && out[key] == value, "{}: {} is not {}", what, key, value.dump());
}

// Every object entry of a member list of the result.
template <typename Check>
void eachEntry(const Json& object, const char* key, Check check) {
  const Json* list = jsonMember(object, key);
  if (list == nullptr || !list->is_array()) return;
  for (const Json& entry : *list) {
    FUZZ_CHECK(entry.is_object(), "{}: a non-object entry stayed", key);
    check(entry);
  }
}

void checkWithout(const Json& entry, const char* what, std::initializer_list<const char*> keys) {
  for (const char* key : keys) FUZZ_CHECK(!has(entry, key), "{} kept {}", what, key);
}

void checkOwnDrafts(const Json& drafts) {
  FUZZ_CHECK(drafts.is_array(), "own drafts are not a list: {}", fuzz::excerpt(drafts.dump()));
  static const std::set<std::string> record = {"draft_id", "title", "body", "text", "postmark_place", "status",
                                               "drafted_at", "updated_at", "cools_until", "cooling_hours",
                                               "remaining_cooling_seconds", "ready_to_post", "revision_count",
                                               "author_side"};
  for (const Json& draft : drafts) {
    FUZZ_CHECK(draft.is_object() && draft.value("author_side", "") == "partner", "an own draft is not the partner's");
    for (const auto& [key, value] : draft.items()) FUZZ_CHECK(record.count(key), "an own draft kept {}", fuzz::excerpt(key));
  }
}

void checkNoSubjectDrafts(const Json& object, const char* what) {
  if (!object.is_object()) return;
  for (const auto& [key, value] : object.items()) {
    FUZZ_CHECK(!isSubjectSlowLetterDraftKey(key), "{} kept {}", what, fuzz::excerpt(key));
  }
}

void checkDeskNotes(const Json& doc) {
  const Json out = scrubPartnerDeskNotes(doc);
  if (!doc.is_object()) {
    FUZZ_CHECK(out.is_null(), "desk notes of a non-object");
    return;
  }
  checkStamp(out, "desk notes", "view", "partner_default");
  checkStamp(out, "desk notes", "private_text_included", false);
  checkStamp(out, "desk notes", "partner_preview_available", false);
  if (const Json* shares = jsonObject(out, "shares")) {
    eachEntry(*shares, "retained", [](const Json& share) {
      checkWithout(share, "a retained share", {"text", "title", "body", "defer_condition", "dropped_reason"});
      checkStamp(share, "a retained share", "text_withheld", true);
    });
  }
  if (const Json* tomorrow = jsonObject(out, "tomorrow")) {
    eachEntry(*tomorrow, "items", [](const Json& note) { checkWithout(note, "a bedside note", {"title", "text", "body"}); });
  }
}

void checkKeepsakes(const Json& doc) {
  const Json out = scrubPartnerKeepsakes(doc);
  if (!doc.is_object()) {
    FUZZ_CHECK(out.is_null(), "keepsakes of a non-object");
    return;
  }
  checkStamp(out, "keepsakes", "view", "partner_default");
  checkWithout(out, "keepsakes", {"subject_slow_letter_drafts", "subject_draft_count", "hidden_draft_count",
                                  "unshared_draft_count", "private_draft_count"});
  eachEntry(out, "fridge_pins", [](const Json& pin) {
    checkWithout(pin, "a pin", {"title", "defer_condition", "dropped_reason", "path", "sha256"});
    if (!isTextDeliveredToPartner(pin, DeliveryGate::StatusAvailable)) {
      checkWithout(pin, "a withheld pin", {"text", "summary", "text_chars"});
      checkStamp(pin, "a withheld pin", "text_withheld", true);
    }
  });
  if (const Json* lock = jsonObject(out, "lockscreen")) FUZZ_CHECK(lock->size() == 4, "the lock screen kept more");
  if (const Json* own = jsonMember(out, "own_slow_letter_drafts")) checkOwnDrafts(*own);
}

void checkLetters(const Json& doc) {
  const Json out = scrubPartnerLetters(doc);
  if (!doc.is_object()) {
    FUZZ_CHECK(out.is_null(), "letters of a non-object");
    return;
  }
  checkStamp(out, "letters", "view", "partner_default");
  checkStamp(out, "letters", "letter_type_is_not_a_store", true);
  checkNoSubjectDrafts(out, "letters");
  eachEntry(out, "letters", [](const Json& letter) {
    checkWithout(letter, "a letter", {"title", "defer_condition", "dropped_reason"});
    checkStamp(letter, "a letter", "letter_type", nullptr);
    if (!isTextDeliveredToPartner(letter, DeliveryGate::LetterDelivered)) {
      checkWithout(letter, "a withheld letter", {"summary", "text_chars"});
      checkStamp(letter, "a withheld letter", "text", nullptr);
    }
  });
  if (const Json* own = jsonMember(out, "own_slow_letter_drafts")) checkOwnDrafts(*own);
}

void checkText(const Json& sent, const char* key, std::size_t limit, bool oneLine, bool required) {
  const Json* value = jsonMember(sent, key);
  if (value == nullptr) {
    FUZZ_CHECK(!required, "the request lacks {}", key);
    return;
  }
  FUZZ_CHECK(value->is_string(), "{} is no string", key);
  const std::string& text = value->get_ref<const std::string&>();
  FUZZ_CHECK(runeCount(text) <= limit && text.find('\0') == std::string::npos, "{} sent as {}", key, fuzz::excerpt(text));
  FUZZ_CHECK(!oneLine || text.find_first_of("\r\n") == std::string::npos, "{} sent with lines", key);
  FUZZ_CHECK(!required || !text.empty(), "{} sent empty", key);
}

void checkRequest(const Json& doc) {
  if (!doc.is_object()) return;
  const Result<Json> got = rebuildSlowLetterRequest(doc);
  static const std::set<std::string> codes = {"INVALID_FIELDS", "MISSING_ACTION", "UNKNOWN_ACTION", "INVALID_TITLE",
                                              "INVALID_BODY", "INVALID_POSTMARK_PLACE", "MISSING_DRAFT_ID",
                                              "MISSING_REQUIRED_FIELDS", "INVALID_DELAY_HOURS"};
  if (!got.ok()) {
    FUZZ_CHECK(codes.count(got.error()), "refused as {}", got.error());
    return;
  }
  const Json& sent = *got;
  const std::string action = sent.value("action", "");
  const bool save = action == "save_slow_letter_draft";
  FUZZ_CHECK(save || action == "revise_slow_letter_draft" || action == "post_drafted_slow_letter" ||
                 action == "discard_slow_letter_draft",
             "sent the action {}", fuzz::excerpt(action));
  checkText(sent, "operation_key", 96, false, true);
  checkText(sent, "draft_id", 96, true, !save);
  checkText(sent, "title", 120, true, false);
  checkText(sent, "body", 1000, false, save);
  checkText(sent, "postmark_place", 80, true, false);
  if (const Json* delay = jsonMember(sent, "delay_hours")) {
    FUZZ_CHECK(delay->is_number_integer() && *delay >= 1 && *delay <= 168, "sent the delay {}", delay->dump());
  }
  for (const auto& [key, value] : sent.items()) {
    FUZZ_CHECK(key == "action" || key == "operation_key" || key == "draft_id" || key == "title" || key == "body" ||
                   key == "postmark_place" || key == "delay_hours",
               "sent {}", fuzz::excerpt(key));
  }
}

void checkWriteAnswer(const Json& doc) {
  if (!doc.is_object()) return;
  for (const int status : {200, 403}) {
    const SlowLetterReply reply = slowLetterWriteReply(PhoneReply{doc, status, std::nullopt});
    FUZZ_CHECK(reply.status == 200 || reply.status == 403, "answered {}", reply.status);
    if (!jsonBool(reply.body, "ok")) continue;
    if (const Json* data = jsonObject(reply.body, "data")) {
      checkNoSubjectDrafts(*data, "the write's data");
      if (const Json* own = jsonMember(*data, "own_slow_letter_drafts")) checkOwnDrafts(*own);
    }
    if (const Json* own = jsonMember(reply.body, "own_slow_letter_drafts")) checkOwnDrafts(*own);
  }
}

void checkWorkbench(const Json& doc) {
  const Json out = projectPartnerWorkbench(doc);
  if (!doc.is_object()) {
    FUZZ_CHECK(out.is_null(), "a workbench of a non-object");
    return;
  }
  static const std::set<std::string> keys = {"schema", "read_only", "view", "state", "has_materials", "counts",
                                             "status", "updated_at", "no_obligation", "local_only"};
  FUZZ_CHECK(out.size() == keys.size(), "the workbench has {} keys", out.size());
  for (const auto& [key, value] : out.items()) FUZZ_CHECK(keys.count(key), "the workbench kept {}", fuzz::excerpt(key));
  checkStamp(out, "the workbench", "read_only", true);
  checkStamp(out, "the workbench", "view", "partner_default");
  checkStamp(out, "the workbench", "local_only", true);
}

void checkTrio(const Json& doc) {
  const Json out = scrubPartnerTrioExchange(doc);
  if (!doc.is_object()) {
    FUZZ_CHECK(out.is_null(), "a trio of a non-object");
    return;
  }
  checkStamp(out, "the trio", "no_obligation", true);
  checkStamp(out, "the trio", "partner_contributed", true);
  if (const Json* partner = jsonMember(doc, "partner")) FUZZ_CHECK(out["partner"] == *partner, "the partner's side changed");
  if (const Json* her = jsonObject(out, "her")) {
    eachEntry(*her, "picks", [](const Json& pick) {
      checkWithout(pick, "a subject pick", {"title", "source_ref", "source_artifact_id", "defer_condition", "dropped_reason"});
      checkStamp(pick, "a subject pick", "source_text_included", false);
      if (!isTextDeliveredToPartner(pick, DeliveryGate::StatusAvailable)) {
        checkWithout(pick, "a withheld pick", {"text", "summary", "text_chars"});
      }
    });
  }
}

void checkPlans(const Json& doc) {
  const Json out = scrubPartnerTentativePlans(doc);
  if (!doc.is_object()) {
    FUZZ_CHECK(out.is_null(), "plans of a non-object");
    return;
  }
  checkStamp(out, "the plans", "view", "partner_default");
  checkStamp(out, "the plans", "auto_hijack_activity", false);
  checkStamp(out, "the plans", "no_obligation", true);
  if (const Json* formal = jsonObject(out, "arrangements")) {
    checkWithout(*formal, "the formal plan", {"plan_titles", "plans_detail", "source_refs", "resume_point", "memo", "work_refs"});
  }
}

void checkPicks(std::string_view body) {
  const auto picks = decodePartnerPicks(body);
  if (!picks) return;
  const Result<Json> got = rebuildPartnerPicksRequest(*picks);
  static const std::set<std::string> sentences = {"交换匣最多放入 3 样喜欢的小东西", "每张交换小卡都需要填一个简短名称",
                                                  "小卡名称请控制在 40 字以内", "小卡说明请控制在 120 字以内"};
  if (!got.ok()) {
    FUZZ_CHECK(sentences.count(got.error()), "picks refused as {}", got.error());
    return;
  }
  FUZZ_CHECK(picks->size() <= 3, "{} picks passed", picks->size());
  FUZZ_CHECK(got->size() == 2 && (*got)["action"] == "set_partner_picks", "sent {}", fuzz::excerpt(got->dump()));
  for (const Json& pick : (*got)["partner_picks"]) {
    FUZZ_CHECK(pick.size() == 2, "a pick sent with {} members", pick.size());
    for (const auto& [key, limit] : {std::pair{"title", 40u}, {"description", 120u}}) {
      const Json* value = jsonMember(pick, key);
      FUZZ_CHECK(value != nullptr && value->is_string(), "a pick's {} is no text", key);
      const std::string& text = value->get_ref<const std::string&>();
      FUZZ_CHECK(runeCount(text) <= limit && text == trimmed(text), "a pick's {} sent as {}", key, fuzz::excerpt(text));
    }
    FUZZ_CHECK(!pick["title"].get_ref<const std::string&>().empty(), "a pick sent without a title");
  }
}

}  // namespace
}  // namespace velkin

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace velkin;
  checkPicks(fuzz::asText(data, size));
  const Result<Json> parsed = parseJson(fuzz::asText(data, size));
  if (!parsed.ok()) return 0;
  const Json& doc = *parsed;
  const Json before = doc;
  checkDeskNotes(doc);
  checkKeepsakes(doc);
  checkLetters(doc);
  checkOwnDrafts(scrubPartnerOwnSlowLetterDrafts(doc));
  checkRequest(doc);
  checkWriteAnswer(doc);
  checkWorkbench(doc);
  checkTrio(doc);
  checkPlans(doc);
  FUZZ_CHECK(doc == before, "an input changed");
  return 0;
}
