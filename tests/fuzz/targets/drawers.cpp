// The everyday drawers' documents and requests: any JSON value as a day-service document through
// The everyday drawers' documents and requests: any JSON value as a day-service document through
// the drawer scrubbers (desk notes, keepsakes, letters, own drafts, the workbench projection, the
// trio exchange box, the tentative plans, wardrobe, pocket lists, work revisit, the revisitable
// works, the three outing documents, the three long-companionship documents and a version node),
// as a request body through the slow-letter, suggestion-card, outing and long-companionship checks, and as the day service's answer to a slow-letter write and to a revisit
// read; the input's text as a body of partner picks for the exchange box.
//
// Holds: the input is never changed; anything but an object scrubs to null, an object to an
// object with its stamps set; no withheld text is kept (a retained share, a bedside note's title,
// a pin or letter that fails the delivered-text rule, a revisit side or exhibit not delivered, an
// entry not shared); none of the companion's draft members passes; own drafts are always a list
// of partner records; revisitable works are a list of works with two distinct delivered versions
// or more. A request either fails with one of its codes or sentences or is rebuilt from checked
// values within their limits. A write answer never carries the companion's drafts. The workbench
// keeps exactly its ten keys; no subject pick keeps a title, a source or a withheld text; the
// formal plan keeps none of its private members. No gift of the companion shows before it is given,
// and the counts count what is shown; the lantern shows later versions only in the layer its
// document names, and a version node keeps no text unless it is available; a plant link hidden
// by its sharing never shows. Picks either fail with one of their sentences or
// are rebuilt as at most three titled picks within limits.
#include "fuzz_target.h"

#include "common/text.h"
#include "features/drawers/home_drawer_scrub.h"
#include "features/drawers/long_companionship_scrub.h"
#include "features/drawers/longterm_request.h"
#include "features/drawers/outing_places_scrub.h"
#include "features/drawers/outing_request.h"
#include "features/drawers/partner_picks_request.h"
#include "features/drawers/pocket_suggestions_request.h"
#include "features/drawers/slow_letter_request.h"
#include "features/drawers/view/delivered_text.h"
#include "features/drawers/view/drawer_scrub.h"
#include "features/drawers/wardrobe_pocket_scrub.h"
#include "features/drawers/window_keepsake_routes.h"
#include "features/drawers/work_revisit.h"

#include <algorithm>
#include <initializer_list>
#include <set>
#include <string>

namespace velkin {
namespace {

// A value that is no object answers false instead of throwing, so checkWithout passes it in
// silence while checkStamp fails it. Callers that need an object must test that themselves.
bool has(const Json& object, const char* key) { return object.is_object() && object.contains(key); }

// The member must exist and equal the value. With value null this demands a key that is present
// and holds null; an absent key fails. The presence test comes first because reading a missing key
// of a const Json through [] is undefined.
void checkStamp(const Json& out, const char* what, const char* key, const Json& value) {
  FUZZ_CHECK(has(out, key) && out[key] == value, "{}: {} is not {}", what, key, value.dump());
}

// Every object entry of a member list of the result.
template <typename Check>
void eachEntry(const Json& object, const char* key, Check check) {
  // A list that is absent or no array passes without a call to check. Where a document must carry
  // the list, the caller tests that separately, as checkOutingDocuments does for routes.
  const Json* list = jsonMember(object, key);
  if (list == nullptr || !list->is_array()) return;
  for (const Json& entry : *list) {
    // Tested before the callback runs, because the callbacks index the entry by key and so need an
    // object.
    FUZZ_CHECK(entry.is_object(), "{}: a non-object entry stayed", key);
    check(entry);
  }
}

// Tests the key and not its value, so a member that was blanked to null still counts as kept.
// Members that should stay as null belong in checkStamp instead.
void checkWithout(const Json& entry, const char* what, std::initializer_list<const char*> keys) {
  for (const char* key : keys) FUZZ_CHECK(!has(entry, key), "{} kept {}", what, key);
}

// Takes the list itself, so the same rule serves the drafts scrubber's direct result and the lists
// found inside keepsakes, letters and write answers. An empty list passes; null or an object does
// not.
void checkOwnDrafts(const Json& drafts) {
  FUZZ_CHECK(drafts.is_array(), "own drafts are not a list: {}", fuzz::excerpt(drafts.dump()));
  // The full set of keys a draft may carry. A draft may lack some of them, but a key outside the
  // set fails, so a new draft member has to be added here as well as in the scrubber.
  static const std::set<std::string> record = {"draft_id", "title", "body", "text", "postmark_place", "status",
                                               "drafted_at", "updated_at", "cools_until", "cooling_hours",
                                               "remaining_cooling_seconds", "ready_to_post", "revision_count",
                                               "author_side"};
  for (const Json& draft : drafts) {
    // is_object is tested first because value() throws on anything but an object. A draft without
    // author_side reads as an empty string and fails like one from the other side.
    FUZZ_CHECK(draft.is_object() && draft.value("author_side", "") == "partner", "an own draft is not the partner's");
    for (const auto& [key, value] : draft.items()) FUZZ_CHECK(record.count(key), "an own draft kept {}", fuzz::excerpt(key));
  }
}

// Looks at the names of the object's own members and does not descend. What counts as a draft key
// is decided by isSubjectSlowLetterDraftKey, so this check follows that rule when it changes.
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
  // The sections of the document are optional: an input without shares or tomorrow gives nothing
  // to check here, while the three stamps above are required for any object.
  if (const Json* shares = jsonObject(out, "shares")) {
    eachEntry(*shares, "retained", [](const Json& share) {
      // A retained share may stay in the list as an entry, but its wording and the reasons for
      // holding it back must be gone, and text_withheld must say so.
      checkWithout(share, "a retained share", {"text", "title", "body", "defer_condition", "dropped_reason"});
      checkStamp(share, "a retained share", "text_withheld", true);
    });
  }
  if (const Json* tomorrow = jsonObject(out, "tomorrow")) {
    eachEntry(*tomorrow, "items", [](const Json& note) { checkWithout(note, "a bedside note", {"title", "text", "body"}); });
  }
}

// Besides the texts, the draft counters must be gone too, since a number alone would tell the
// partner that unshared drafts exist.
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
    // These members go from every pin, delivered or not; text, summary and text_chars depend on
    // the delivery rule tested next.
    checkWithout(pin, "a pin", {"title", "defer_condition", "dropped_reason", "path", "sha256"});
    // The rule is asked about the scrubbed pin, not the input's. A scrubber that kept the text but
    // dropped the members the rule reads would therefore fail here.
    if (!isTextDeliveredToPartner(pin, DeliveryGate::StatusAvailable)) {
      checkWithout(pin, "a withheld pin", {"text", "summary", "text_chars"});
      checkStamp(pin, "a withheld pin", "text_withheld", true);
    }
  });
  // Exactly four members: a missing one fails as well as an extra one.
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
    // The key must stay in the letter with the value null, so dropping letter_type altogether
    // fails.
    checkStamp(letter, "a letter", "letter_type", nullptr);
    // Judged on the scrubbed letter, as for pins but with the letter gate. A withheld letter keeps
    // its text member as null, where a withheld pin loses the key, which is why text is tested by
    // checkStamp and is not in the list for checkWithout.
    if (!isTextDeliveredToPartner(letter, DeliveryGate::LetterDelivered)) {
      checkWithout(letter, "a withheld letter", {"summary", "text_chars"});
      checkStamp(letter, "a withheld letter", "text", nullptr);
    }
  });
  if (const Json* own = jsonMember(out, "own_slow_letter_drafts")) checkOwnDrafts(*own);
}

// Checks one text of a rebuilt slow-letter request. An optional text may be absent or empty; a
// required one may be neither. The limit counts runes, not bytes, so 120 Chinese characters fit a
// limit of 120 although they take 360 bytes in UTF-8.
void checkText(const Json& sent, const char* key, std::size_t limit, bool oneLine, bool required) {
  const Json* value = jsonMember(sent, key);
  if (value == nullptr) {
    FUZZ_CHECK(!required, "the request lacks {}", key);
    return;
  }
  FUZZ_CHECK(value->is_string(), "{} is no string", key);
  const std::string& text = value->get_ref<const std::string&>();
  // A NUL is refused in every text, also in those that may have several lines; line breaks are
  // refused only where oneLine is set.
  FUZZ_CHECK(runeCount(text) <= limit && text.find('\0') == std::string::npos, "{} sent as {}", key, fuzz::excerpt(text));
  FUZZ_CHECK(!oneLine || text.find_first_of("\r\n") == std::string::npos, "{} sent with lines", key);
  FUZZ_CHECK(!required || !text.empty(), "{} sent empty", key);
}

void checkRequest(const Json& doc) {
  if (!doc.is_object()) return;
  const Result<Json> got = rebuildSlowLetterRequest(doc);
  // A refusal must be one of these codes, compared whole. A new code in rebuildSlowLetterRequest
  // has to be added here, or the first input that reaches it fails.
  static const std::set<std::string> codes = {"INVALID_FIELDS", "MISSING_ACTION", "UNKNOWN_ACTION", "INVALID_TITLE",
                                              "INVALID_BODY", "INVALID_POSTMARK_PLACE", "MISSING_DRAFT_ID",
                                              "MISSING_REQUIRED_FIELDS", "INVALID_DELAY_HOURS"};
  if (!got.ok()) {
    FUZZ_CHECK(codes.count(got.error()), "refused as {}", got.error());
    return;
  }
  const Json& sent = *got;
  const std::string action = sent.value("action", "");
  // Saving creates a draft, so it needs a body and may lack a draft_id. The other three actions
  // work on an existing draft: they need the draft_id and may lack the body. The two required
  // flags below are this one value and its opposite.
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
    // The bounds are inclusive: 1 and 168 (seven days of 24 hours) pass, 0 and 169 fail. The
    // integer test comes first so that 1.5 is refused although it lies in the range.
    FUZZ_CHECK(delay->is_number_integer() && *delay >= 1 && *delay <= 168, "sent the delay {}", delay->dump());
  }
  // Members are rebuilt, not copied through, so a key of the input outside these seven must not
  // reach the request.
  for (const auto& [key, value] : sent.items()) {
    FUZZ_CHECK(key == "action" || key == "operation_key" || key == "draft_id" || key == "title" || key == "body" ||
                   key == "postmark_place" || key == "delay_hours",
               "sent {}", fuzz::excerpt(key));
  }
}

// Plays the input as the day service's answer, once as a success and once as a refusal. The
// reply's status need not match the one put in, but must be one of the two.
void checkWriteAnswer(const Json& doc) {
  if (!doc.is_object()) return;
  for (const int status : {200, 403}) {
    const SlowLetterReply reply = slowLetterWriteReply(PhoneReply{doc, status, std::nullopt});
    FUZZ_CHECK(reply.status == 200 || reply.status == 403, "answered {}", reply.status);
    // A reply that is not ok is examined no further. In an ok reply the own drafts may sit under
    // data or at the top, so both places are checked.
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
  // The size and the membership test work together: keys of an object are unique, so ten keys that
  // all lie in this set of ten are exactly the set. Either test alone would miss a dropped or a
  // swapped key.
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
  // The partner's own side is theirs to see, so it must equal the input's whole, whatever its
  // type. The companion's side below is cut pick by pick.
  if (const Json* partner = jsonMember(doc, "partner")) FUZZ_CHECK(out["partner"] == *partner, "the partner's side changed");
  if (const Json* her = jsonObject(out, "her")) {
    eachEntry(*her, "picks", [](const Json& pick) {
      checkWithout(pick, "a subject pick", {"title", "source_ref", "source_artifact_id", "defer_condition", "dropped_reason"});
      checkStamp(pick, "a subject pick", "source_text_included", false);
      // Title and sources go from each pick in any case; the text, its summary and its length may
      // stay only when the scrubbed pick itself passes the delivery rule.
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
  // Only an arrangements member that is an object is examined. The stamps above must hold whether
  // or not there is a formal plan.
  if (const Json* formal = jsonObject(out, "arrangements")) {
    checkWithout(*formal, "the formal plan", {"plan_titles", "plans_detail", "source_refs", "resume_point", "memo", "work_refs"});
  }
}

// Takes the raw text, since decodePartnerPicks does its own parsing. A body it cannot decode ends
// the check; one it decodes must be either refused with a known sentence or rebuilt.
void checkPicks(std::string_view body) {
  const auto picks = decodePartnerPicks(body);
  if (!picks) return;
  const Result<Json> got = rebuildPartnerPicksRequest(*picks);
  // The refusals name the limits tested below: at most 3 picks, a name for each, 40 characters for
  // the name and 120 for the description. They are compared whole, so a reworded sentence must be
  // changed here too.
  static const std::set<std::string> sentences = {"交换匣最多放入 3 样喜欢的小东西", "每张交换小卡都需要填一个简短名称",
                                                  "小卡名称请控制在 40 字以内", "小卡说明请控制在 120 字以内"};
  if (!got.ok()) {
    FUZZ_CHECK(sentences.count(got.error()), "picks refused as {}", got.error());
    return;
  }
  // Counts the picks that came in, not those sent: a fourth pick has to be refused, and cutting
  // the list to three would fail here.
  FUZZ_CHECK(picks->size() <= 3, "{} picks passed", picks->size());
  FUZZ_CHECK(got->size() == 2 && (*got)["action"] == "set_partner_picks", "sent {}", fuzz::excerpt(got->dump()));
  for (const Json& pick : (*got)["partner_picks"]) {
    FUZZ_CHECK(pick.size() == 2, "a pick sent with {} members", pick.size());
    // Both members must be present in a sent pick, with size 2 ruling out a third. The description
    // may be an empty string but may not be left out.
    for (const auto& [key, limit] : {std::pair{"title", 40u}, {"description", 120u}}) {
      const Json* value = jsonMember(pick, key);
      FUZZ_CHECK(value != nullptr && value->is_string(), "a pick's {} is no text", key);
      const std::string& text = value->get_ref<const std::string&>();
      // The text must already be trimmed. Together with the test for an empty title below, this
      // means that a title made of blanks alone must have been refused.
      FUZZ_CHECK(runeCount(text) <= limit && text == trimmed(text), "a pick's {} sent as {}", key, fuzz::excerpt(text));
    }
    FUZZ_CHECK(!pick["title"].get_ref<const std::string&>().empty(), "a pick sent without a title");
  }
}

// ---- wardrobe, pocket lists and work revisit ----

// A text of a rebuilt request: a string within its limit, not empty when required.
void checkSentText(const Json& sent, const char* key, std::size_t limit, bool required) {
  // The plainer counterpart of checkText for the later requests: it tests type, length in runes
  // and presence, but sets no rule for line breaks.
  const Json* value = jsonMember(sent, key);
  if (value == nullptr) {
    FUZZ_CHECK(!required, "the request lacks {}", key);
    return;
  }
  // is_string stands first because get_ref throws when the value has another type.
  FUZZ_CHECK(value->is_string() && runeCount(value->get_ref<const std::string&>()) <= limit, "{} sent as {}", key,
             fuzz::excerpt(value->dump()));
  FUZZ_CHECK(!required || !value->get_ref<const std::string&>().empty(), "{} sent empty", key);
}

void checkWardrobe(const Json& doc) {
  const Json out = scrubPartnerWardrobe(doc);
  if (!doc.is_object()) {
    FUZZ_CHECK(out.is_null(), "wardrobe of a non-object");
    return;
  }
  // The note is blanked, not removed: the key must be there with null, whatever the input held.
  checkStamp(out, "wardrobe", "pairing_note", nullptr);
  checkStamp(out, "wardrobe", "private_text_included", false);
  // item_instance_id must go in both places where items show, the worn slots here and the related
  // items below. An empty slot or a missing group has nothing to check.
  for (const char* group : {"outfit", "accessories"}) {
    const Json* slots = jsonObject(out, group);
    if (slots == nullptr) continue;
    for (const auto& [name, slot] : slots->items()) {
      if (const Json* item = jsonObject(slot, "item")) checkWithout(*item, "a slot's item", {"item_instance_id"});
    }
  }
  eachEntry(out, "related_owned_items", [](const Json& item) { checkWithout(item, "an owned item", {"item_instance_id"}); });
}

void checkPocketLists(const Json& doc) {
  const Json out = scrubPartnerPocketLists(doc);
  if (!doc.is_object()) {
    FUZZ_CHECK(out.is_null(), "pocket lists of a non-object");
    return;
  }
  checkStamp(out, "pocket lists", "private_text_included", false);
  const Json* lists = jsonObject(out, "lists");
  const Json* counts = jsonObject(out, "counts");
  // Holds for any object, even an empty one: all three lists and their counts must be made up when
  // the input lacks them. The pointers are tested here because the loop reads through both.
  FUZZ_CHECK(lists && counts && lists->size() == 3 && counts->size() == 3, "lists or counts are not the three lists");
  for (const auto& [name, entries] : lists->items()) {
    // The count is that of the entries shown. With two shared entries and one unshared, it must be
    // 2; 3 would betray the hidden one.
    FUZZ_CHECK(entries.is_array() && (*counts)[name] == entries.size(), "{} is not counted", name);
    for (const Json& entry : entries) {
      // Three members, with shared, title and status all read by name, leave no room for another
      // one.
      FUZZ_CHECK(entry.size() == 3 && entry["shared"] == true && entry["title"].is_string() && entry["status"].is_string(),
                 "an entry of {} kept {}", name, fuzz::excerpt(entry.dump()));
    }
  }
}

// Used for the scrubbed document and again for the revisit inside a route answer, so both keep the
// same rule. A revisit without versions passes.
void checkRevisitSides(const Json& revisit, const char* what) {
  const Json* versions = jsonObject(revisit, "versions");
  if (versions == nullptr) return;
  for (const auto& [name, side] : versions->items()) {
    FUZZ_CHECK(name == "left" || name == "right", "{} kept the side {}", what, fuzz::excerpt(name));
    checkStamp(side, what, "source_work_body_included", false);
    // There are two states only: whatever is not available must say withheld, with a null excerpt
    // and a length of 0, since the length of a hidden text would tell something about it.
    if (jsonString(side, "status") != "available") {
      FUZZ_CHECK(jsonString(side, "status") == "withheld" && side["excerpt"].is_null() && side["excerpt_chars"] == 0,
                 "{} kept a withheld side's text", what);
    } else {
      // An available side must name the delivered share as the basis of its excerpt; text taken
      // from the work itself would not qualify.
      FUZZ_CHECK(jsonString(side, "excerpt_basis") == "delivered_share_text", "{} showed an undelivered side", what);
    }
  }
}

void checkWorkRevisit(const Json& doc) {
  const Json out = scrubPartnerWorkRevisit(doc);
  if (!doc.is_object()) {
    FUZZ_CHECK(out.is_null(), "a revisit of a non-object");
    return;
  }
  checkStamp(out, "a revisit", "view", "partner_default");
  checkRevisitSides(out, "a revisit");
  // The input serves as the day service's body under a success, a not-found and a server error.
  // For each, the answer is either ok with a revisit or a refusal with a non-empty reason, and has
  // two members in both cases.
  for (const int status : {200, 404, 500}) {
    const Json answer = workRevisitAnswer(PhoneReply{doc, status, std::nullopt});
    if (!jsonBool(answer, "ok")) {
      FUZZ_CHECK(answer.size() == 2 && answer["reason"].is_string() && !answer["reason"].get_ref<const std::string&>().empty(),
                 "a revisit refusal without its reason");
      continue;
    }
    FUZZ_CHECK(answer.size() == 2 && answer.contains("revisit"), "a revisit answer of {}", fuzz::excerpt(answer.dump()));
    // An ok answer may carry a revisit that is no object; there are then no sides to check.
    if (answer["revisit"].is_object()) checkRevisitSides(answer["revisit"], "a revisit answer");
  }
}

// Unlike the scrubbers, this gives a list for any input, so null or a number must yield an array
// and not null.
void checkRevisitableWorks(const Json& doc) {
  const Json works = collectRevisitableDeliveredWorks(doc);
  FUZZ_CHECK(works.is_array(), "the works are not a list");
  std::set<std::string> artifacts;
  for (const Json& work : works) {
    // insert returns false in second for a value already in the set, which is how a repeated
    // artifact, and below a repeated version of one work, is found.
    FUZZ_CHECK(artifacts.insert(work["artifact_id"].get<std::string>()).second, "a work listed twice");
    const Json& versions = work["versions"];
    FUZZ_CHECK(versions.size() >= 2 && work["version_count"] == versions.size(), "a work of {} versions", versions.size());
    std::set<std::string> ids;
    for (std::size_t i = 0; i < versions.size(); ++i) {
      FUZZ_CHECK(ids.insert(versions[i]["version_id"].get<std::string>()).second, "a version listed twice");
      // Times are compared as strings, and equal ones may stand side by side. The test for i == 0
      // comes first because the first version has none before it.
      FUZZ_CHECK(i == 0 || versions[i - 1]["delivered_at"].get<std::string>() <= versions[i]["delivered_at"].get<std::string>(),
                 "versions out of order");
    }
    // The list is in time order, so its ends are the earliest and the latest. With at least two
    // versions and no id repeated, left and right are different versions.
    FUZZ_CHECK(work["left_version_id"] == versions.front()["version_id"] && work["right_version_id"] == versions.back()["version_id"],
               "left and right are not the earliest and latest");
    FUZZ_CHECK(!work["label"].get_ref<const std::string&>().empty(), "a work without a label");
  }
}

void checkSuggestions(std::string_view text) {
  const auto cards = decodePocketSuggestions(text);
  if (!cards) return;
  const Result<Json> got = rebuildPocketSuggestionsRequest(*cards);
  // The limits the sentences name are the ones tested below: 3 cards, 60 characters for a title,
  // 120 for a note, and a title for each card.
  static const std::set<std::string> sentences = {"共同想试的小建议最多保留 3 张卡片", "每张想试小建议都需要填写一个简短标题",
                                                  "建议标题请控制在 60 字以内", "建议备注请控制在 120 字以内"};
  if (!got.ok()) {
    FUZZ_CHECK(sentences.count(got.error()), "refused as {}", got.error());
    return;
  }
  FUZZ_CHECK(got->size() == 2 && (*got)["action"] == "set_partner_suggestions", "sent {}", fuzz::excerpt(got->dump()));
  const Json& sent = (*got)["suggestions"];
  // Fewer cards may be sent than were decoded, so a card may be dropped on the way, unlike the
  // picks, where the number decoded is itself bounded.
  FUZZ_CHECK(sent.size() <= 3 && sent.size() <= cards->size(), "sent {} cards of {}", sent.size(), cards->size());
  for (const Json& card : sent) {
    checkSentText(card, "title", 60, true);
    checkSentText(card, "note", 120, false);
    // An empty note is left out of the card, so a card with a title alone has one member and one
    // with a note has two.
    FUZZ_CHECK(!card.contains("note") || !card["note"].get_ref<const std::string&>().empty(), "an empty note sent");
    FUZZ_CHECK(card.size() <= 2, "a card sent with {}", fuzz::excerpt(card.dump()));
  }
}

// ---- outing places ----

void checkSharedEntries(const Json& parent, const char* key, std::size_t members) {
  // The exact member count is the guard against a new private member slipping through. When a
  // scrubber gains or loses a member, the number its caller passes here must change with it.
  eachEntry(parent, key, [&](const Json& entry) {
    FUZZ_CHECK(entry.size() == members && entry["shared"] == true, "{} kept {}", key, fuzz::excerpt(entry.dump()));
  });
}

void checkOutingDocuments(const Json& doc) {
  const Json bench = scrubPartnerBenchBookstore(doc);
  const Json market = scrubPartnerRoutesMarket(doc);
  const Json gallery = scrubPartnerGalleryBlueprint(doc);
  if (!doc.is_object()) {
    FUZZ_CHECK(bench.is_null() && market.is_null() && gallery.is_null(), "outing documents of a non-object");
    return;
  }
  for (const Json* out : {&bench, &market, &gallery}) {
    checkStamp(*out, "an outing document", "view", "partner_default");
    checkStamp(*out, "an outing document", "private_text_included", false);
  }
  if (const Json* b = jsonObject(bench, "bench")) checkSharedEntries(*b, "visits", 6);
  if (const Json* w = jsonObject(bench, "bookstore_window")) checkSharedEntries(*w, "her_bookmarks", 4);
  // Any object must give a routes list, even one that has none; bench, window, market and gallery
  // are examined only when present.
  FUZZ_CHECK(market["routes"].is_array(), "routes are not a list");
  checkSharedEntries(market, "routes", 7);
  if (const Json* m = jsonObject(market, "festival_market")) {
    checkStamp(*m, "the market", "real_money_involved", false);
    checkSharedEntries(*m, "her_wishes", 6);
  }
  if (const Json* g = jsonObject(gallery, "gallery")) {
    // Counted here from the exhibits shown, to be compared with the document's own counts after
    // the loop.
    std::size_t available = 0;
    eachEntry(*g, "exhibits", [&](const Json& exhibit) {
      if (exhibit["status"] == "available") {
        ++available;
        FUZZ_CHECK(exhibit.size() == 12, "an available exhibit kept {}", fuzz::excerpt(exhibit.dump()));
      } else {
        // A withheld exhibit is a shorter record of 7 members, against 12 for an available one:
        // the excerpt and caption stay as null and a reason code must say why.
        FUZZ_CHECK(exhibit.size() == 7 && exhibit["excerpt"].is_null() && exhibit["wall_caption"].is_null() &&
                       !exhibit["reason_code"].get_ref<const std::string&>().empty(),
                   "a withheld exhibit kept {}", fuzz::excerpt(exhibit.dump()));
      }
    });
    // With three exhibits of which two are available, available_count must be 2 and withheld_count
    // 1. The second equation ties withheld_count to the list, so no further hidden exhibit can be
    // counted in it.
    FUZZ_CHECK((*g)["available_count"] == available && (*g)["available_count"].get<std::size_t>() +
                   (*g)["withheld_count"].get<std::size_t>() == (*g)["exhibits"].size(),
               "the gallery miscounts");
  }
}

// Reads the raw text as a write body. Text that does not decode and an unknown op end the check,
// so what follows runs only for operations the program knows.
void checkOutingRequest(std::string_view text) {
  OutingWriteBody body;
  if (!decodeRecord(text, body).ok()) return;
  const std::optional<OutingOp> op = outingOperation(body.op);
  if (!op) return;
  const Result<OutingPost> got = rebuildOutingRequest(*op, body);
  if (!got.ok()) {
    // outingOperation has already accepted the op, so a refusal for an unknown one would mean that
    // the two functions disagree on the list of operations.
    FUZZ_CHECK(!got.error().empty() && got.error() != "UNKNOWN_OUTING_OP", "refused as {}", got.error());
    return;
  }
  const Json& sent = got->body;
  const std::string action = sent.value("action", "");
  // rfind with position 0 looks at the start only, so this asks whether the path begins with the
  // prefix.
  FUZZ_CHECK(got->phonePath.rfind("/api/phone/outing/", 0) == 0, "posted to {}", got->phonePath);
  FUZZ_CHECK(!sent.contains("operation_key"), "an operation key sent");
  const bool blueprint = action == "upsert_blueprint" || action == "archive_blueprint";
  // Compares two truths, so it fails both ways: a blueprint action without the partner's stamp,
  // and any other action that carries it.
  FUZZ_CHECK(blueprint == (sent.value("author_side", "") == "partner"), "{} stamped {}", action, fuzz::excerpt(sent.dump()));
  // Clearing needs nothing but its action, so a note or slot from the body must not ride along.
  if (action.rfind("clear_", 0) == 0) FUZZ_CHECK(sent.size() == 1, "{} sent {}", action, fuzz::excerpt(sent.dump()));
  if (const Json* slot = jsonMember(sent, "slot_index")) {
    FUZZ_CHECK(slot->is_number_integer() && *slot >= 0 && *slot <= 2, "sent the slot {}", slot->dump());
  }
  // A field is required for the action that writes it and may be absent for the others, but where
  // it is sent its limit holds for any action.
  checkSentText(sent, "note", 120, action == "set_partner_window_note");
  checkSentText(sent, "tip", 120, action == "set_partner_market_tip");
  checkSentText(sent, "title", 40, action == "upsert_blueprint");
  checkSentText(sent, "sketch_note", 160, action == "upsert_blueprint");
  checkSentText(sent, "intended_use", 120, action == "upsert_blueprint");
}

// ---- long companionship ----

void checkVersionNode(const Json& node, const char* what) {
  // Used for the version node itself and for the snapshots and remakes of the lantern, so a node
  // is held to one rule wherever it shows.
  FUZZ_CHECK(node.is_object(), "{} is no object", what);
  if (node["status"] == "available") {
    // An available node has no reason code. The span of 8 to 10 members allows for those that not
    // every node carries.
    FUZZ_CHECK(node["reason_code"].is_null() && node.size() >= 8 && node.size() <= 10, "{} kept {}", what, fuzz::excerpt(node.dump()));
    return;
  }
  // A withheld node keeps title, excerpt and creation time as null members and must name a reason.
  // A status other than the two fails here as well.
  FUZZ_CHECK(node["status"] == "withheld" && node["title"].is_null() && node["excerpt"].is_null() && node["created_at"].is_null() &&
                 node["reason_code"].is_string() && !node["reason_code"].get_ref<const std::string&>().empty(),
             "{} kept {}", what, fuzz::excerpt(node.dump()));
  // These two may be missing from a node, so both an absent key and a null pass; only a value
  // fails.
  for (const char* key : {"purpose", "taken_at"}) {
    FUZZ_CHECK(!node.contains(key) || node[key].is_null(), "{} kept its {}", what, key);
  }
}

void checkLongCompanionship(const Json& doc) {
  const Json room = scrubPartnerFirstRoomHabits(doc);
  const Json gifts = scrubPartnerGiftsLantern(doc);
  const Json hub = scrubPartnerResumeHub(doc);
  const Json node = scrubPartnerVersionNode(doc);
  if (!doc.is_object()) {
    FUZZ_CHECK(room.is_null() && gifts.is_null() && hub.is_null() && node.is_null(), "long companionship of a non-object");
    return;
  }
  for (const Json* out : {&room, &gifts, &hub}) checkStamp(*out, "a long-companionship document", "private_text_included", false);
  checkStamp(hub, "the resume hub", "read_only", true);
  // Runs for any object, so an input that describes no version at all must still come out as a
  // proper node, available or withheld with its reason.
  checkVersionNode(node, "a version node");
  if (const Json* first = jsonObject(room, "first_room")) checkWithout(*first, "the first room", {"album_artifact_id", "note"});
  if (const Json* links = jsonObject(room, "plant_sketch_links")) {
    // The count must match the links shown, so that links hidden by their sharing leave no trace
    // in it.
    FUZZ_CHECK((*links)["visible_count"] == (*links)["items"].size(), "the plant links miscount");
    eachEntry(*links, "items", [](const Json& link) {
      FUZZ_CHECK(!link.contains("shared") && link.size() >= 7 && link.size() <= 8, "a plant link kept {}", fuzz::excerpt(link.dump()));
      // Reads as a condition: if the link carries a target id, its target must be an available
      // project. For other targets the id has to be left out, not set to null.
      FUZZ_CHECK(!link.contains("target_artifact_id") || (link["target_kind"] == "project" && link["target_status"] == "available"),
                 "a plant link kept the id of {}", fuzz::excerpt(link.dump()));
    });
  }
  if (const Json* box = jsonObject(gifts, "shared_gifts")) {
    // Either number would tell the partner of gifts that are being prepared, even with the gifts
    // themselves left out.
    checkWithout(*box, "the gifts", {"hidden_count", "her_draft_count"});
    std::size_t given = 0;
    eachEntry(*box, "gifts", [&given](const Json& gift) {
      // Binds the companion's gifts alone: the partner's own may show at an earlier stage.
      FUZZ_CHECK(gift["author_side"] != "her" || gift["stage"] == "gifted", "a gift of the companion showed before it was given");
      FUZZ_CHECK(gift["linked_work_status"] == "available" || gift["linked_work_excerpt"].is_null(), "an excerpt of a withheld work");
      given += gift["stage"] == "gifted" ? 1 : 0;
    });
    // With one wrapped gift of the partner and two given ones, visible_count must be 3 and
    // gifted_count 2.
    FUZZ_CHECK((*box)["visible_count"] == (*box)["gifts"].size() && (*box)["gifted_count"] == given, "the gifts miscount");
  }
  if (const Json* lantern = jsonObject(gifts, "memory_lantern")) {
    const bool later = (*lantern)["layer"] == "with_later_context";
    // The layer is compared with the input's own, so the scrubber can neither open the later layer
    // by itself nor close it. A lantern in the output presupposes one in the input, which is read
    // back here.
    FUZZ_CHECK(later == (jsonString(*jsonMember(doc, "memory_lantern"), "layer") == "with_later_context"),
               "the lantern's layer is not its document's");
    FUZZ_CHECK((*lantern)["entry_count"] == (*lantern)["entries"].size(), "the lantern miscounts");
    eachEntry(*lantern, "entries", [later](const Json& entry) {
      FUZZ_CHECK(entry.size() == 4, "a lantern entry kept {}", fuzz::excerpt(entry.dump()));
      // An entry may have no snapshot, shown as null; one that is there must keep the rule for
      // version nodes.
      if (!entry["then_snapshot"].is_null()) checkVersionNode(entry["then_snapshot"], "a snapshot");
      // Outside the later layer both members stay in the entry but are empty: no remakes in the
      // list and a null reflection.
      FUZZ_CHECK(later || (entry["later_remakes"].empty() && entry["later_reflection"].is_null()), "the first layer showed later work");
      for (const Json& remake : entry["later_remakes"]) checkVersionNode(remake, "a remake");
    });
  }
  if (const Json* closed = jsonObject(hub, "closed_projects")) FUZZ_CHECK(closed->size() == 3, "closed projects kept more");
  if (const Json* reading = jsonObject(hub, "reading_cue")) checkWithout(*reading, "the reading cue", {"title"});
}

void checkLongtermRequest(std::string_view text) {
  LongtermWriteBody body;
  if (!decodeRecord(text, body).ok()) return;
  const std::optional<LongtermOp> op = longtermOperation(body.op);
  if (!op) return;
  const Result<LongtermPost> got = rebuildLongtermRequest(*op, body);
  if (!got.ok()) {
    FUZZ_CHECK(!got.error().empty() && got.error() != "UNKNOWN_LONGTERM_OP", "refused as {}", got.error());
    return;
  }
  const Json& sent = got->body;
  const std::string action = sent.value("action", "");
  FUZZ_CHECK(got->phonePath.rfind("/api/phone/longterm/", 0) == 0, "posted to {}", got->phonePath);
  // Here each request carries the partner's stamp, whatever its action, where the outing requests
  // stamp blueprints alone.
  FUZZ_CHECK(sent.value("author_side", "") == "partner" && !sent.contains("operation_key"), "sent {}", fuzz::excerpt(sent.dump()));
  // The request can set a gift to draft or wrapped. The stage gifted cannot be written this way;
  // sending has an action of its own, send_gift.
  if (const Json* stage = jsonMember(sent, "stage")) FUZZ_CHECK(*stage == "draft" || *stage == "wrapped", "sent the stage {}", stage->dump());
  for (const auto& [key, value] : sent.items()) {
    // Empty optional texts must be left out of the request, since an empty string under any key
    // fails.
    FUZZ_CHECK(value.is_string() && !value.get_ref<const std::string&>().empty(), "{} sent empty", fuzz::excerpt(key));
  }
  checkSentText(sent, "title", 40, action == "upsert_habit" || action == "upsert_gift");
  checkSentText(sent, "habit_text", 160, action == "upsert_habit");
  checkSentText(sent, "revised_reason", 120, false);
  checkSentText(sent, "retired_reason", 120, false);
  // The limit of 1,048,576 runes is there because checkSentText asks for one; what matters for the
  // two ids is that they are present for the action that names an existing habit or gift.
  checkSentText(sent, "habit_id", 1u << 20, action == "retire_habit");
  checkSentText(sent, "gift_id", 1u << 20, action == "send_gift");
  checkSentText(sent, "draft_seed_note", 180, action == "upsert_gift");
  checkSentText(sent, "finished_note", 180, false);
}

}  // namespace
}  // namespace velkin

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace velkin;
  // Runs before the parse and on the raw text, so inputs that are no JSON document still reach the
  // picks decoder.
  checkPicks(fuzz::asText(data, size));
  const Result<Json> parsed = parseJson(fuzz::asText(data, size));
  if (!parsed.ok()) return 0;
  const Json& doc = *parsed;
  // A deep copy taken before the first check and compared once after the last. A difference shows
  // that some check changed the input but not which one, so a new check belongs between the two.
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
  checkWardrobe(doc);
  checkPocketLists(doc);
  checkWorkRevisit(doc);
  checkRevisitableWorks(doc);
  checkOutingDocuments(doc);
  checkSuggestions(fuzz::asText(data, size));
  checkOutingRequest(fuzz::asText(data, size));
  checkLongCompanionship(doc);
  checkLongtermRequest(fuzz::asText(data, size));
  FUZZ_CHECK(doc == before, "an input changed");
  return 0;
}
