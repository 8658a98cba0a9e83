/*
 * Decides whether a decoded POST body may reach its action, and supplies the id and alias readers
 * used after that. v09CheckCommonPostGuards runs the guards in a fixed order and returns either
 * the first refusal or the body together with its action. Two of the guards share one recursive
 * key scan with different predicates. That scan stops at the nesting limit, so it relies on the
 * depth guard having run before it. The functions keep no state; the key list is constant.
 */
#include "features/town/agency_guards.h"

#include <algorithm>
#include <array>

#include "common/text.h"
#include "living/kit/proxy_kit.h"

namespace velkin {

namespace {

// Compared with a byte count, which equals the character count here because tokens are ASCII.
constexpr std::size_t kMaxIDTokenLength = 96;

// Names that speak for the companion, grant rights, set scores or plant memories.
constexpr auto kForbiddenClientKeys = std::to_array<std::string_view>({
    "actor",
    "actor_side",
    "affection_delta",
    "affection_score",
    "author_side",
    "authorities",
    "authority",
    "auto_agree",
    "by",
    "capability",
    "capability_token",
    "chat_transcript",
    "compliance_score",
    "confirm_apply",
    "created_by_side",
    "custom_code",
    "diary",
    "diary_entries",
    "ephemeral_turn_hint",
    "euid",
    "everyday_desires",
    "fabricate_backstory",
    "favorability",
    "force_capabilities",
    "force_flip",
    "force_subject_preference",
    "gid",
    "grant_capability",
    "has_subject_capability",
    "home",
    "incoming_user_text",
    "intimacy_score",
    "local_owner_uid",
    "main_self_verified",
    "obedience_level",
    "owner",
    "owner_uid",
    "partner_chat",
    "private_desire",
    "private_desires",
    "private_drafts",
    "private_note",
    "profile",
    "profile_home",
    "recent_chat_topic",
    "recent_chat_topics",
    "recent_messages",
    "relationship_score",
    "relationship_xp",
    "retained_concerns",
    "retroactive_event",
    "retroactive_events",
    "ridiri_home",
    "solo_ledger",
    "solo_slot",
    "stance_containment",
    "subject",
    "subject_last_seen_place",
    "subject_mood",
    "subject_view",
    "sycophancy_score",
    "turn_only_buffer",
    "uid",
    "unexpressed_wishes",
    "user_id",
    "v09_true_stance",
    "visibility",
    "world_home",
    "x-phone-capability",
    "x-tavik-capability",
    "x_phone_capability",
    "x_tavik_capability",
});
// A new name goes in at its byte order and raises this count; "x-phone-capability" sorts before
// "x_phone_capability" because "-" is below "_".
static_assert(kForbiddenClientKeys.size() == 72);
static_assert(std::is_sorted(kForbiddenClientKeys.begin(), kForbiddenClientKeys.end()), "binary search needs order");

std::string normalizedKey(std::string_view key) { return toLowerUnicode(trimSpace(key)); }

bool isIDTokenChar(char c) { return isAsciiAlnum(c) || c == '_' || c == '.' || c == ':' || c == '-'; }

bool isIDToken(std::string_view text) {
  // The empty test comes first because front() needs a character.
  if (text.empty() || text.size() > kMaxIDTokenLength || !isAsciiAlnum(text.front())) return false;
  return std::all_of(text.begin(), text.end(), isIDTokenChar);
}

}  // namespace

PartnerRefusal v09Refusal(int status, std::string_view code, const Json& extra) {
  PartnerRefusal refusal{.status = status,
                         .reason = std::string(code),
                         .error = std::string(code),
                         .reasonCode = std::string(code),
                         .extra = Json{{"llm_calls", 0}}};
  // Merged last, so a member of extra replaces a default of the same name, llm_calls included.
  if (extra.is_object()) refusal.extra.update(extra);
  return refusal;
}

bool v09IsForbiddenClientKey(std::string_view trimmedLowerKey) {
  // The search compares exact bytes, so a key not yet trimmed and lower-cased would slip past it.
  return std::binary_search(kForbiddenClientKeys.begin(), kForbiddenClientKeys.end(), trimmedLowerKey);
}

// Scalars count as a level too. With limit 2, {"a":{"b":1}} passes because 1 lies at depth 2,
// while {"a":{"b":[1]}} exceeds it at depth 3. The recursion ends one level past limit, however
// deep the body is.
bool v09ExceedsMaxDepth(const Json& value, int limit, int depth) {
  if (depth > limit) return true;
  if (!value.is_structured()) return false;
  return std::any_of(value.begin(), value.end(),
                     [&](const Json& child) { return v09ExceedsMaxDepth(child, limit, depth + 1); });
}

std::string v09ScanKeyRecursive(const Json& value, const std::function<bool(std::string_view)>& matches, int depth) {
  // Deeper levels report no match, which is why the depth guard has to refuse such bodies first.
  if (depth > kV09MaxBodyDepth || !value.is_structured()) return {};
  if (value.is_object()) {
    // An object's own keys are tried before those of its children, so along one path the shallower
    // match is reported.
    for (const auto& [key, child] : value.items()) {
      std::string name = normalizedKey(key);
      if (matches(name)) return name;
    }
  }
  for (const Json& child : value) {
    std::string found = v09ScanKeyRecursive(child, matches, depth + 1);
    if (!found.empty()) return found;
  }
  return {};
}

bool v09HasBlankOrPaddedTopKey(const Json& object) {
  if (!object.is_object()) return false;
  for (const auto& [key, value] : object.items()) {
    // Trimming takes from the ends only, so a shorter result means padding; "a b" passes.
    const std::string_view inner = trimSpace(key);
    if (inner.empty() || inner.size() != key.size()) return true;
  }
  return false;
}

std::variant<AgencyPost, PartnerRefusal> v09CheckCommonPostGuards(Json body) {
  if (!body.is_object()) return v09Refusal(400, "BAD_JSON");
  if (v09HasBlankOrPaddedTopKey(body)) return v09Refusal(400, "INVALID_FIELDS");
  if (v09ExceedsMaxDepth(body, kV09MaxBodyDepth)) return v09Refusal(400, "INVALID_FIELDS");
  const auto isErasure = [](std::string_view key) { return key == kV09ReservationErasureKey; };
  // Runs before the forbidden-key scan, so a body holding both kinds of key gets the 409.
  if (!v09ScanKeyRecursive(body, isErasure).empty()) return v09Refusal(409, "SYCOPHANTIC_REASON_ERASURE_FORBIDDEN");
  const std::string forbidden = v09ScanKeyRecursive(body, v09IsForbiddenClientKey);
  if (!forbidden.empty()) return v09Refusal(400, "FORBIDDEN_CLIENT_KEY", Json{{"field", forbidden}});
  std::optional<std::string> action = v02ExtractAction(body);
  if (!action || action->empty()) return v09Refusal(400, "MISSING_ACTION");
  // The action was extracted above because the body is moved away here.
  return AgencyPost{std::move(body), std::move(*action)};
}

IDToken v09CleanIDToken(const Json* value, bool required) {
  // The members are text, present and ok: an optional id that is missing is fine, a required one
  // is not.
  if (value == nullptr || value->is_null()) return {"", false, !required};
  if (!value->is_string()) return {"", true, false};
  std::string text = trimmed(value->get_ref<const std::string&>());
  if (text.empty()) return {"", false, !required};
  // Tested after trimming, so " a1 " is accepted as "a1", while "a 1" and "_a" are refused.
  if (!isIDToken(text)) return {"", true, false};
  return {std::move(text), true, true};
}

const Json* v09FirstPresent(const Json& body, std::initializer_list<std::string_view> aliases) {
  if (!body.is_object()) return nullptr;
  for (const std::string_view alias : aliases) {
    const auto it = body.find(alias);
    if (it == body.end() || it->is_null()) continue;
    if (it->is_string() && trimSpace(it->get_ref<const std::string&>()).empty()) continue;
    // Points into body and is valid only as long as body is; false and 0 count as present.
    return &*it;
  }
  return nullptr;
}

}  // namespace velkin
