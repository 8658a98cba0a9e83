/*
 * Turns a loosely formed body for a slow-letter action into a strict request object, or into the
 * code of the first check that fails. rebuildSlowLetterRequest screens the member names, settles
 * the action, looks it up in a table and hands the body to that action's field check, which writes
 * normalised values into the new object. The texts go through normaliseDraftText, which reports
 * presence and validity separately, so each action decides for itself what a missing text means.
 */
#include "features/drawers/slow_letter_request.h"

#include "common/text.h"
#include "living/kit/action_lookup.h"
#include "living/kit/proxy_kit.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace velkin {

namespace {

constexpr std::array<std::string_view, 8> kAllowedMembers = {"action", "op", "operation_key", "draft_id",
                                                             "title", "body", "postmark_place", "delay_hours"};
constexpr std::size_t kDraftIdChars = 96;
constexpr std::size_t kTitleChars = 120;
constexpr std::size_t kBodyChars = 1000;
constexpr std::size_t kPostmarkChars = 80;
constexpr std::int64_t kDelayHoursMin = 1;
constexpr std::int64_t kDelayHoursMax = 168;

// The pointer leads into `body`, so it holds only while the body lives and is not changed.
const Json* memberOf(const Json& body, const char* key) {
  const auto it = body.find(key);
  return it == body.end() ? nullptr : &*it;
}

bool presentAndNotNull(const Json& body, const char* key) {
  const Json* value = memberOf(body, key);
  return value != nullptr && !value->is_null();
}

// An empty object passes, because all_of holds when there is nothing to test, and is then refused
// for its missing action.
bool onlyAllowedMembers(const Json& body) {
  return std::all_of(body.items().begin(), body.items().end(), [](const auto& item) {
    const std::string name = toLowerUnicode(trimSpace(item.key()));
    return std::find(kAllowedMembers.begin(), kAllowedMembers.end(), name) != kAllowedMembers.end();
  });
}

const std::string* stringMember(const Json& body, const char* key) {
  const Json* value = memberOf(body, key);
  return value != nullptr && value->is_string() ? &value->get_ref<const std::string&>() : nullptr;
}

std::string requestedAction(const Json& body) {
  const std::string* chosen = stringMember(body, "action");
  // `op` steps in when `action` is missing, not a string or blank: {"action": " ", "op": "
  // Post_Drafted_Slow_Letter "} gives "post_drafted_slow_letter".
  if (chosen == nullptr || trimSpace(*chosen).empty()) chosen = stringMember(body, "op");
  return chosen ? toLowerUnicode(trimSpace(*chosen)) : std::string();
}

Error code(const char* text) { return Error{text}; }

// The draft id every action but saving names: one line, 96 characters, not empty.
Result<std::string> requiredDraftId(const Json& body) {
  const DraftText id = normaliseDraftText(memberOf(body, "draft_id"), kDraftIdChars, true);
  // Absent, null and blank ids come back valid with empty text, hence the second test. An id that
  // is too long or not a string gets the same code as a missing one.
  if (!id.valid || id.text.empty()) return code("MISSING_DRAFT_ID");
  return id.text;
}

struct Letter {
  DraftText title, body, postmark;
};

// The three texts of a letter, checked in order: title, body, postmark place.
Result<Letter> letterTexts(const Json& body, bool bodyRequired) {
  Letter letter{normaliseDraftText(memberOf(body, "title"), kTitleChars, true),
                normaliseDraftText(memberOf(body, "body"), kBodyChars, false),
                normaliseDraftText(memberOf(body, "postmark_place"), kPostmarkChars, true)};
  if (!letter.title.valid) return code("INVALID_TITLE");
  // A body that was sent but is blank after trimming is refused even where it is optional: a
  // revision with body "  " fails, one without a body passes. Title and postmark place may be
  // blank.
  const bool emptyBody = letter.body.text.empty() && (bodyRequired || letter.body.present);
  if (!letter.body.valid || emptyBody) return code("INVALID_BODY");
  if (!letter.postmark.valid) return code("INVALID_POSTMARK_PLACE");
  return letter;
}

Status saveFields(const Json& body, Json& upstream) {
  // A non-null id or delay is refused here rather than ignored; a null one counts as not sent.
  if (presentAndNotNull(body, "draft_id") || presentAndNotNull(body, "delay_hours")) return code("INVALID_FIELDS");
  const Result<Letter> letter = letterTexts(body, true);
  if (!letter.ok()) return Error{letter.error()};
  upstream["title"] = letter->title.text;
  upstream["body"] = letter->body.text;
  // An empty postmark place is left out, while an empty title is still written as "".
  if (!letter->postmark.text.empty()) upstream["postmark_place"] = letter->postmark.text;
  return Status::success();
}

Status reviseFields(const Json& body, Json& upstream) {
  if (presentAndNotNull(body, "delay_hours")) return code("INVALID_FIELDS");
  const Result<std::string> id = requiredDraftId(body);
  if (!id.ok()) return Error{id.error()};
  const Result<Letter> letter = letterTexts(body, false);
  if (!letter.ok()) return Error{letter.error()};
  // Null counts as absent, so a draft_id with nothing but {"title": null} beside it ends here.
  if (!letter->title.present && !letter->body.present && !letter->postmark.present) {
    return code("MISSING_REQUIRED_FIELDS");
  }
  upstream["draft_id"] = *id;
  // The test is presence, not content as in saveFields: a blank title or postmark place travels as
  // "", and a missing one is not mentioned at all.
  if (letter->title.present) upstream["title"] = letter->title.text;
  if (letter->body.present) upstream["body"] = letter->body.text;
  if (letter->postmark.present) upstream["postmark_place"] = letter->postmark.text;
  return Status::success();
}

// Title, body and postmark_place pass the name check but are not read for this action, so they do
// not reach the request. Without a delay the request has no delay_hours member.
Status postFields(const Json& body, Json& upstream) {
  const Result<std::string> id = requiredDraftId(body);
  if (!id.ok()) return Error{id.error()};
  upstream["draft_id"] = *id;
  if (presentAndNotNull(body, "delay_hours")) {
    // The dereference relies on presentAndNotNull having just found the member. The bounds allow 1
    // to 168.
    const auto hours = v02StrictIntRange(*memberOf(body, "delay_hours"), kDelayHoursMin, kDelayHoursMax);
    if (!hours) return code("INVALID_DELAY_HOURS");
    upstream["delay_hours"] = *hours;
  }
  return Status::success();
}

Status discardFields(const Json& body, Json& upstream) {
  const Result<std::string> id = requiredDraftId(body);
  if (!id.ok()) return Error{id.error()};
  upstream["draft_id"] = *id;
  return Status::success();
}

using FieldCheck = Status (*)(const Json& body, Json& upstream);

// `name` is in lower case, the form requestedAction produces. `fields` receives an object that
// already holds the action and the operation key, and adds to it.
struct SlowLetterAction {
  std::string_view name;
  FieldCheck fields;
};

constexpr std::array<SlowLetterAction, 4> kActions = {{
    {"save_slow_letter_draft", saveFields},
    {"revise_slow_letter_draft", reviseFields},
    {"post_drafted_slow_letter", postFields},
    {"discard_slow_letter_draft", discardFields},
}};

}  // namespace

DraftText normaliseDraftText(const Json* value, std::size_t limit, bool oneLine) {
  if (value == nullptr || value->is_null()) return {"", false, true};
  if (!value->is_string()) return {"", true, false};
  // NULs go before anything is measured, so a string of nothing but NULs ends as present, valid
  // and empty.
  std::string text = removeNul(value->get_ref<const std::string&>());
  if (oneLine) {
    std::replace_if(text.begin(), text.end(), [](char c) { return c == '\r' || c == '\n'; }, ' ');
    text = collapseWhiteSpace(text);
  } else {
    text = trimmed(toLFLineEnds(text));
  }
  // The limit applies to the normalised text, and a long text is refused, not cut. A title of 120
  // characters with ten blanks behind it passes; one of 121 characters fails.
  if (runeCount(text) > limit) return {"", true, false};
  return {std::move(text), true, true};
}

Result<Json> rebuildSlowLetterRequest(const Json& body) {
  if (!onlyAllowedMembers(body)) return code("INVALID_FIELDS");
  const std::string action = requestedAction(body);
  if (action.empty()) return code("MISSING_ACTION");
  const SlowLetterAction* known = findActionNamed(kActions, action);
  if (known == nullptr) return code("UNKNOWN_ACTION");
  // Built after the lookup, so the prefix handed to v04OperationKey holds a known name, such as
  // "wk-discard_slow_letter_draft".
  Json upstream{{"action", action}, {"operation_key", v04OperationKey(body, "wk-" + action)}};
  // A field check may already have written some members when it fails, as postFields does with the
  // id before it tests the delay. Returning the error drops that half-filled object.
  if (const Status checked = known->fields(body, upstream); !checked.ok()) return Error{checked.error()};
  return upstream;
}

}  // namespace velkin
