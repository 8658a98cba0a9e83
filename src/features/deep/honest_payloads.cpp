/*
 * Turns one partner request into either a newly built payload or a refusal with an HTTP status.
 * The builder at the end normalises the action name and hands the body to that action's function.
 * Each of these functions checks its fields one after another, returns at the first failure, and
 * only then starts a payload and copies the cleaned values in. Members of the body that a function
 * does not read therefore never reach the payload. The code keeps nothing between calls except
 * constant word sets.
 */
#include "features/deep/honest_payloads.h"

#include "common/text.h"
#include "living/kit/op_key.h"
#include "living/kit/proxy_kit.h"

#include <cstdint>
#include <optional>
#include <set>
#include <variant>

namespace velkin {

namespace {

constexpr int kIdRunes = 96;
constexpr int kScopeHintRunes = 64;
constexpr int kTitleRunes = 160;
constexpr int kNoteRunes = 200;
constexpr int kHeadHashRunes = 128;
constexpr std::int64_t kMaxWindowMinutes = 1440;

using Words = std::set<std::string, std::less<>>;

// Like the other word sets below, this one is built on the first call and handed out by reference
// afterwards, so callers must not keep a modified view of it.
const Words& companionOnlyActions() {
  static const Words words{"explicit_import_representation", "approve_pending_forget_hold", "record_period_snapshot",
                           "salvage_work_scrap", "simplify_personal_tool"};
  return words;
}
const Words& forgetScopeChoices() {
  static const Words words{"last_turn",    "single_turn", "current_topic",           "whole_topic",
                           "session_segment", "time_window", "all_related_derivations", "cancel_hold"};
  return words;
}
// Both pause spellings must stay listed: the membership test in scaleModeField runs before
// paused_no_debt is rewritten.
const Words& scaleModes() {
  static const Words words{"light_relay",        "co_presence",    "async_checkin",
                           "pause_without_debt", "paused_no_debt", "quiet_checkin"};
  return words;
}
const Words& targetDomains() {
  static const Words words{"episode", "period", "draft", "conversation", "all_derived", "unsure"};
  return words;
}
// These words are upper case, unlike the other sets, so the caller has to upper-case its input
// before the lookup.
const Words& representationStates() {
  static const Words words{"CURRENT", "MISSING", "DIVERGED", "UNBOUND"};
  return words;
}

// Folds an explicit null into absence, so {"note_cn": null} is treated like a body without note_cn
// instead of failing the type checks that follow.
const Json* given(const Json& body, std::string_view key) {
  const Json* value = jsonMember(body, key);
  return value != nullptr && !value->is_null() ? value : nullptr;
}

// The refusal of a required text: a value of the wrong type is invalid, anything else missing.
std::string_view requiredFailure(const Json& body, std::string_view key) {
  // Called only once a request is already being refused. For case_id, the number 5 gives
  // INVALID_FIELDS, while null, no member at all, or a string the cleaner turned down gives
  // MISSING_REQUIRED_FIELDS.
  const Json* value = given(body, key);
  return value != nullptr && !value->is_string() ? "INVALID_FIELDS" : "MISSING_REQUIRED_FIELDS";
}

// An empty result does not say why the text failed; callers ask requiredFailure for the code.
std::optional<std::string> requiredText(const Json& body, std::string_view key, int max) {
  const Json* value = given(body, key);
  return value ? v08CleanRequiredStr(*value, 1, max) : std::nullopt;
}

// The payload every honest action starts from.
Json basePayload(std::string_view action) {
  // Mints a new operation key on every call. The action functions call this after their last
  // check, so a refused request never uses up a key.
  return {{"action", action}, {"actor_side", "partner"}, {"operation_key", mintOpKey("desk-v02hux")}};
}

// An optional note: absent or null sends nothing; any other non-string is refused.
struct Note {
  std::string text{};
  bool ok = true;
};
Note noteField(const Json& body) {
  const Json* value = given(body, "note_cn");
  if (value == nullptr) return {};
  if (!value->is_string()) return {.ok = false};
  // The text may come out empty; callers then leave note_cn out of the payload.
  return {v04TruncateRunes(value->get_ref<const std::string&>(), kNoteRunes)};
}

// scale_mode: absent or null is light_relay; the paused spelling is sent as the current one.
std::variant<std::string, HonestBuild> scaleModeField(const Json& body) {
  const Json* value = given(body, "scale_mode");
  if (value == nullptr) return std::string("light_relay");
  if (!value->is_string()) return honestRefusal(400, "INVALID_FIELDS");
  const std::string mode = toLowerUnicode(trimSpace(value->get_ref<const std::string&>()));
  if (!scaleModes().contains(mode)) return honestRefusal(400, "INVALID_SCALE_MODE");
  // For example, " Paused_No_Debt " is trimmed and lower-cased, found in the set, and returned as
  // pause_without_debt.
  return mode == "paused_no_debt" ? std::string("pause_without_debt") : mode;
}

HonestBuild clarifyForgetScope(const Json& body) {
  const std::optional<std::string> caseID = requiredText(body, "case_id", kIdRunes);
  const Json* scope = given(body, "scope_choice");
  // One test covers both required fields. When case_id is fine and only scope_choice is absent,
  // requiredFailure sees a string in case_id and answers MISSING_REQUIRED_FIELDS, which fits the
  // absent field too.
  if (!caseID || scope == nullptr) return honestRefusal(400, requiredFailure(body, "case_id"));
  if (!scope->is_string()) return honestRefusal(400, "INVALID_FIELDS");
  const std::string choice = toLowerUnicode(trimSpace(scope->get_ref<const std::string&>()));
  if (choice.empty()) return honestRefusal(400, "MISSING_REQUIRED_FIELDS");
  if (!forgetScopeChoices().contains(choice)) return honestRefusal(400, "INVALID_SCOPE_CHOICE");
  std::optional<std::int64_t> window;
  if (const Json* minutes = given(body, "window_minutes")) {
    // A value outside the range is refused, not clamped: 1441 gives INVALID_WINDOW_MINUTES.
    window = v02StrictIntRange(*minutes, 1, kMaxWindowMinutes);
    if (!window) return honestRefusal(400, "INVALID_WINDOW_MINUTES");
  }
  Json payload = basePayload("clarify_forget_scope");
  payload["case_id"] = *caseID;
  payload["scope_choice"] = choice;
  payload["no_echo"] = true;
  if (window) payload["window_minutes"] = *window;
  return honestBuilt(std::move(payload));
}

HonestBuild requestForgetScopeHold(const Json& body) {
  const std::optional<std::string> hint = requiredText(body, "scope_hint", kScopeHintRunes);
  if (!hint) return honestRefusal(400, requiredFailure(body, "scope_hint"));
  std::optional<std::string> caseID;
  if (const Json* value = given(body, "case_id")) {
    caseID = v08CleanRequiredStr(*value, 1, kIdRunes);
    if (!caseID) return honestRefusal(400, "INVALID_FIELDS");
  }
  // Passes the raw member because the cleaner handles null itself. The ok flag is tested first,
  // and present later decides whether the id is sent.
  const HonestSafeID conversation = v02HonestUXCleanSafeID(jsonMember(body, "conversation_id"), kIdRunes);
  if (!conversation.ok) return honestRefusal(400, "INVALID_FIELDS");
  std::optional<std::string> domain;
  if (const Json* value = given(body, "target_domain")) {
    if (!value->is_string()) return honestRefusal(400, "INVALID_FIELDS");
    domain = toLowerUnicode(trimSpace(value->get_ref<const std::string&>()));
    if (!targetDomains().contains(*domain)) return honestRefusal(400, "INVALID_TARGET_DOMAIN");
  }
  Json payload = basePayload("request_forget_scope_hold");
  payload["scope_hint"] = *hint;
  // Set here and never read from the body, so a request cannot switch hold_only off.
  payload["hold_only"] = true;
  payload["no_echo"] = true;
  if (caseID) payload["case_id"] = *caseID;
  if (conversation.present) payload["conversation_id"] = conversation.id;
  if (domain) payload["target_domain"] = *domain;
  return honestBuilt(std::move(payload));
}

HonestBuild confirmRescaledCopractice(const Json& body) {
  const Json* id = given(body, "practice_id");
  // The second name is tried only when practice_id is absent or null. A practice_id of the wrong
  // type is refused even if copractice_id is valid.
  if (id == nullptr) id = given(body, "copractice_id");
  if (id == nullptr) return honestRefusal(400, "MISSING_REQUIRED_FIELDS");
  const std::optional<std::string> practice = v08CleanRequiredStr(*id, 1, kIdRunes);
  if (!practice) return honestRefusal(400, "INVALID_FIELDS");
  auto mode = scaleModeField(body);
  if (auto* refused = std::get_if<HonestBuild>(&mode)) return std::move(*refused);
  // Leaving the field out confirms; an explicit false is passed on as false, and a string such as
  // "true" is refused.
  bool confirmed = true;
  if (const Json* value = given(body, "confirmed")) {
    if (!value->is_boolean()) return honestRefusal(400, "INVALID_FIELDS");
    confirmed = value->get<bool>();
  }
  const Note note = noteField(body);
  if (!note.ok) return honestRefusal(400, "INVALID_FIELDS");
  Json payload = basePayload("confirm_rescaled_copractice");
  payload["practice_id"] = *practice;
  payload["scale_mode"] = std::get<std::string>(mode);
  payload["confirmed"] = confirmed;
  if (!note.text.empty()) payload["note_cn"] = note.text;
  return honestBuilt(std::move(payload));
}

HonestBuild proposeRescaledCopractice(const Json& body) {
  const std::optional<std::string> title = requiredText(body, "title", kTitleRunes);
  if (!title) return honestRefusal(400, requiredFailure(body, "title"));
  auto mode = scaleModeField(body);
  if (auto* refused = std::get_if<HonestBuild>(&mode)) return std::move(*refused);
  // Optional here, unlike in confirmRescaledCopractice: a blank id counts as absent and the
  // proposal goes out without it.
  const HonestSafeID practice = v02HonestUXCleanSafeID(jsonMember(body, "practice_id"), kIdRunes);
  if (!practice.ok) return honestRefusal(400, "INVALID_FIELDS");
  const Note note = noteField(body);
  if (!note.ok) return honestRefusal(400, "INVALID_FIELDS");
  Json payload = basePayload("propose_rescaled_copractice");
  payload["title"] = *title;
  payload["scale_mode"] = std::get<std::string>(mode);
  if (practice.present) payload["practice_id"] = practice.id;
  if (!note.text.empty()) payload["note_cn"] = note.text;
  return honestBuilt(std::move(payload));
}

HonestBuild markRepresentationDivergenceSeen(const Json& body) {
  const HonestSafeID artifact = v02HonestUXCleanSafeID(jsonMember(body, "artifact_id"), kIdRunes);
  // Presence has to be tested as well as ok, because an absent id reports ok true with empty text.
  // A number is present but not ok, so it gets INVALID_ARTIFACT_ID.
  if (!artifact.present) return honestRefusal(400, "MISSING_REQUIRED_FIELDS");
  if (!artifact.ok) return honestRefusal(400, "INVALID_ARTIFACT_ID");
  std::optional<std::string> head;
  if (const Json* value = given(body, "observed_head_hash")) {
    head = v08CleanRequiredStr(*value, 1, kHeadHashRunes);
    if (!head) return honestRefusal(400, "INVALID_FIELDS");
  }
  std::optional<std::string> state;
  if (const Json* value = given(body, "representation_state")) {
    if (!value->is_string()) return honestRefusal(400, "INVALID_FIELDS");
    // " diverged " becomes DIVERGED, matches the set, and is sent in that form.
    state = toUpperUnicode(trimSpace(value->get_ref<const std::string&>()));
    if (!representationStates().contains(*state)) return honestRefusal(400, "INVALID_REPRESENTATION_STATE");
  }
  Json payload = basePayload("mark_representation_divergence_seen");
  payload["artifact_id"] = artifact.id;
  if (head) payload["observed_head_hash"] = *head;
  if (state) payload["representation_state"] = *state;
  return honestBuilt(std::move(payload));
}

}  // namespace

HonestBuild honestBuilt(Json payload) { return {.payload = std::move(payload)}; }

// The non-null refusal object is what makes refused() true; the payload stays null.
HonestBuild honestRefusal(int status, std::string_view code) {
  return {.status = status, .refusal = Json{{"ok", false}, {"reason", code}}};
}

std::string honestActionName(std::string_view action) { return toLowerUnicode(trimSpace(action)); }

HonestSafeID v02HonestUXCleanSafeID(const Json* value, int max) {
  if (value == nullptr || value->is_null()) return {};
  if (!value->is_string()) return {.present = true, .ok = false};
  std::string id = v04TruncateRunes(value->get_ref<const std::string&>(), max);
  if (id.empty()) return {};
  // Runs on the text after cutting, so it judges exactly what would be sent. "a/b" and "a..b" come
  // back present but not ok, while "a.b" passes.
  const bool ok = id.find("..") == std::string::npos && id.find_first_of("/\\") == std::string::npos;
  return {std::move(id), true, ok};
}

HonestBuild buildV02HonestUXPartnerPayload(std::string_view action, const Json& body) {
  const std::string name = honestActionName(action);
  // Gives the same answer as the final return, so its effect is to keep these names refused even
  // if a branch for one of them is added below.
  if (companionOnlyActions().contains(name)) return honestRefusal(403, "FORBIDDEN_PARTNER_ACTION");
  if (name == "clarify_forget_scope") return clarifyForgetScope(body);
  if (name == "request_forget_scope_hold") return requestForgetScopeHold(body);
  if (name == "confirm_rescaled_copractice") return confirmRescaledCopractice(body);
  if (name == "propose_rescaled_copractice") return proposeRescaledCopractice(body);
  if (name == "mark_representation_divergence_seen") return markRepresentationDivergenceSeen(body);
  return honestRefusal(403, "FORBIDDEN_PARTNER_ACTION");
}

}  // namespace velkin
