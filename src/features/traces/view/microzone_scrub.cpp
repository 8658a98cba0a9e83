/*
 * Builds the partner's copy from an empty object, so a member passes only when its name is listed
 * here; spots alone keep the source's own names as keys. putCut and putBooleans copy with a type
 * check, for the top level and, in putCut's case, for each spot too. scrubV08MicrozoneEcology adds
 * the open members first and those gated by sharedWithPartner last, and only reads its source.
 */
#include "features/traces/view/microzone_scrub.h"

#include "common/text.h"
#include "living/kit/partner_field_checks.h"
#include "living/kit/privacy_filter.h"

#include <initializer_list>
#include <string_view>
#include <utility>

namespace velkin {

namespace {

struct CutMember {
  std::string_view key;
  std::size_t runes;
};

// The listed string members that are not blank, each cut to its length.
void putCut(Json& out, const Json& source, std::initializer_list<CutMember> members) {
  for (const CutMember& m : members) {
    const Json* value = jsonMember(source, m.key);
    if (value == nullptr) continue;
    if (auto text = v08NonBlankCut(*value, m.runes)) out[std::string(m.key)] = std::move(*text);
  }
}

// A number 1 or a string "true" is skipped, not converted.
void putBooleans(Json& out, const Json& source, std::initializer_list<std::string_view> keys) {
  for (const std::string_view key : keys) {
    if (const Json* value = jsonMember(source, key); value != nullptr && value->is_boolean()) {
      out[std::string(key)] = *value;
    }
  }
}

Json spots(const Json& source) {
  Json out = Json::object();
  for (const auto& [name, spot] : source.items()) {
    if (!spot.is_object()) continue;
    Json kept = Json::object();
    putCut(kept, spot, {{"light_quality", 32}, {"draft_state", 32}, {"shelter_exposure", 32}, {"label_cn", 60}});
    // A spot with no listed text left goes, name included; when that empties the map, the caller
    // adds no spots member.
    if (!kept.empty()) out[name] = std::move(kept);
  }
  return out;
}

// Both tests must pass: " Shared " counts after trimming and lower-casing, yet an entry
// v08IsPrivateEntry marks private stays withheld.
bool sharedWithPartner(const Json& source) {
  return toLowerUnicode(trimSpace(jsonString(source, "visibility"))) == "shared" && !v08IsPrivateEntry(source);
}

}  // namespace

std::optional<Json> scrubV08MicrozoneEcology(const Json& value) {
  if (!value.is_object()) return std::nullopt;
  Json out = Json::object();
  putCut(out, value,
         {{"weather", 40}, {"window_state", 16}, {"lamp_angle", 24}, {"aroma_cue_cn", 60}, {"sound_cue_cn", 60}});
  putBooleans(out, value, {"lamp_on", "is_quiet_background"});
  if (const Json* reasons = jsonMember(value, "salient_reasons")) {
    if (std::vector<std::string> kept = v08PreviewEffects(*reasons); !kept.empty()) out["salient_reasons"] = kept;
  }
  if (const Json* given = jsonObject(value, "spots")) {
    if (Json kept = spots(*given); !kept.empty()) out["spots"] = std::move(kept);
  }
  if (sharedWithPartner(value)) {
    putCut(out, value, {{"preserved_work_ref", 96}, {"preserved_breakpoint_cn", 120}});
    putBooleans(out, value, {"continuity_preserved"});
  }
  if (out.empty()) return std::nullopt;
  return out;
}

}  // namespace velkin
