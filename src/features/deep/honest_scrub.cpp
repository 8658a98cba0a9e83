/*
 * Builds the partner's copies of the honest-UX and wave-B documents with one recursive walk that
 * leaves out private keys and withheld objects. A WalkRules value tells the walk which of the two
 * documents it serves. The honest-UX view then makes its own top-level changes, and both views
 * finish in stampedAndScrubbed. The input is never altered, since each step works on the new
 * value.
 */
#include "features/deep/honest_scrub.h"

#include "common/text.h"
#include "features/deep/view/closure_scrub.h"
#include "living/kit/privacy_filter.h"

#include <algorithm>
#include <array>

namespace velkin {

namespace {

// The name tables below are in lower case, so a key has to pass through here before oneOf: "
// Lease_Token " becomes "lease_token".
std::string normalKey(std::string_view key) { return toLowerUnicode(trimSpace(key)); }

template <std::size_t N>
bool oneOf(const std::array<std::string_view, N>& names, std::string_view key) {
  return std::find(names.begin(), names.end(), key) != names.end();
}

constexpr std::array<std::string_view, 14> kHonestPrivateNames = {
    "lease_token",      "secret_text",     "matched_quote",   "original_text",     "private_drafts",
    "private_scraps",   "raw_secret_text", "unshared_scraps", "deleted_excerpt",   "private_periods",
    "unshared_periods", "sensitive_content", "tombstone_plaintext", "internal_lease_token"};

// Lists under these keys are kept by opt-in: an object in them needs a sharing mark, while
// elsewhere an object goes only when it is withheld.
constexpr std::array<std::string_view, 8> kSharedOnlyKeys = {
    "scraps", "periods", "p12_periods", "work_scraps", "personal_tools", "salvaged_scraps", "period_snapshots",
    "salvaged_scrap_folder"};

// Seven of these are also in kHonestPrivateNames and so are dropped by the walk at every depth.
// active_unknown_reservation_ids is not, so this list is what takes it off the top level.
constexpr std::array<std::string_view, 8> kHonestTopLevelRemovals = {
    "private_drafts", "raw_secret_text", "internal_lease_token", "unshared_periods",
    "unshared_scraps", "private_periods", "private_scraps",      "active_unknown_reservation_ids"};

constexpr std::array<std::string_view, 8> kCrashCounts = {
    "total_actions",     "unknown_actions", "quiesced_unresolved",      "pending_actions",
    "succeeded_actions", "failed_actions",  "partial_compound_actions", "active_writer_epoch"};

constexpr std::array<std::string_view, 15> kWaveBPrivateNames = {
    "api_key",        "raw_path",           "file_path",          "local_path",           "secret_key",
    "backup_path",    "access_token",       "storage_path",       "unshared_items",       "private_body_notes",
    "regret_reflections", "internal_backup_path", "private_observations", "private_meaning_notes",
    "unshared_lineage_notes"};

// Expects a key that normalKey has already treated. The substring tests reach past the table:
// "old_lease_token_id" is private without being listed.
bool isHonestPrivateNormal(std::string_view key) {
  return oneOf(kHonestPrivateNames, key) || key.ends_with("_lease_token") || key.ends_with("_secret_text") ||
         key.find("lease_token") != std::string_view::npos || key.find("raw_secret") != std::string_view::npos;
}

// Null past the depth limit; the caller drops an object member or element that became null.
bool pastDepth(int depth) { return depth > kV02ScrubMaxDepth; }

// A member or element that began as an object and came back null is left out.
bool droppedObject(const Json& before, const Json& after) { return before.is_object() && after.is_null(); }

// A withheld document arrives here as null and becomes an empty object, so it is stamped too. The
// stamps overwrite any values the document brought under those two keys.
Json stampedAndScrubbed(Json walked) {
  if (!walked.is_object()) walked = Json::object();
  walked["view"] = "partner_default";
  walked["private_text_included"] = false;
  return scrubPartnerMapDeep(std::move(walked));
}

// Takes nothing from the real summary; perspective_redacted tells the reader that the zeros are
// not real counts.
Json redactedCrashSummary() {
  Json summary{{"perspective_redacted", true}, {"db_exists", false}};
  for (std::string_view count : kCrashCounts) summary[std::string(count)] = 0;
  return summary;
}

// What sets the two walks apart: their private keys, and whether the shared-only keys apply.
struct WalkRules {
  // Gets the key as the document spells it; the predicate normalizes it itself.
  bool (*isPrivateKey)(std::string_view);
  bool sharedOnlyKeys;
};

// Null stands both for a dropped object and for a real null; the caller tells them apart with
// droppedObject, which looks at the child as it was before the walk. Each object member and each
// list element adds one level of depth.
Json walk(const Json& value, const WalkRules& rules, bool sharedOnly, int depth) {
  if (value.is_null() || pastDepth(depth)) return nullptr;
  if (value.is_object()) {
    if (isV02Withheld(value)) return nullptr;
    Json out = Json::object();
    for (const auto& [key, child] : value.items()) {
      if (rules.isPrivateKey(key)) continue;
      // The flag is inherited, so in {"scraps": {"week": [...]}} the list under week is filtered
      // as well.
      const bool childSharedOnly = sharedOnly || (rules.sharedOnlyKeys && oneOf(kSharedOnlyKeys, normalKey(key)));
      Json walked = walk(child, rules, childSharedOnly, depth + 1);
      if (droppedObject(child, walked)) continue;
      out[key] = std::move(walked);
    }
    return out;
  }
  if (value.is_array()) {
    Json out = Json::array();
    for (const Json& element : value) {
      // The shared test replaces the withheld test here because it already includes it.
      if (element.is_object() && (sharedOnly ? !isV02HonestUXItemShared(element) : isV02Withheld(element))) continue;
      Json walked = walk(element, rules, false, depth + 1);
      if (droppedObject(element, walked)) continue;
      out.push_back(std::move(walked));
    }
    return out;
  }
  return value;
}

}  // namespace

bool isV02HonestUXPrivateKey(std::string_view key) {
  const std::string k = normalKey(key);
  if (k.empty()) return false;
  return isV02ClosureSensitiveKey(key, true, true) || isHonestPrivateNormal(k);
}

// A boolean shared settles the matter: {"shared": false, "shared_with_partner": true} is not
// shared.
bool isV02HonestUXItemShared(const Json& item) {
  if (!item.is_object() || isV02Withheld(item)) return false;
  const auto shared = item.find("shared");
  if (shared != item.end() && shared->is_boolean()) return shared->get<bool>();
  return jsonBool(item, "shared_with_partner");
}

Json scrubV02HonestUXValue(const Json& value, bool sharedOnly, int depth) {
  return walk(value, {isV02HonestUXPrivateKey, true}, sharedOnly, depth);
}

Json scrubPartnerV02HonestUX(const Json& value) {
  if (value.is_null()) return nullptr;
  Json walked = scrubV02HonestUXValue(value, false, 0);
  if (!walked.is_object()) walked = Json::object();
  for (std::string_view key : kHonestTopLevelRemovals) walked.erase(std::string(key));
  // Replaces whatever the key holds, even null, but does not add the key to a document without it.
  if (walked.contains("crash_reconciler_summary")) walked["crash_reconciler_summary"] = redactedCrashSummary();
  return stampedAndScrubbed(std::move(walked));
}

bool isV02WaveBPrivateKey(std::string_view key) {
  const std::string k = normalKey(key);
  // The exception has to come first, because the honest-UX test below runs with path keys on.
  if (k.empty() || k == "step_kinds_path") return false;
  return isV02HonestUXPrivateKey(key) || oneOf(kWaveBPrivateNames, k);
}

Json scrubV02WaveBValue(const Json& value, int depth) {
  return walk(value, {isV02WaveBPrivateKey, false}, false, depth);
}

Json scrubPartnerV02WaveB(const Json& value) {
  if (value.is_null()) return nullptr;
  return stampedAndScrubbed(scrubV02WaveBValue(value, 0));
}

}  // namespace velkin
