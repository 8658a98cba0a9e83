/*
 * Turns a partner's request body into the payload for one ecology or lineage action, or into a
 * refusal. Each of the two entry points normalises the action name, refuses the companion's own
 * actions and hands the body to the function of the action that matches. There a WaveBPayload
 * collects the checked fields in a chain, keeps the first refusal and ignores what follows, and
 * result() gives out the one or the other. The field checkers only read the body, so running one
 * after a refusal changes nothing.
 */
#include "features/deep/wave_b_payloads.h"

#include "common/text.h"
#include "living/kit/op_key.h"

#include <set>

namespace velkin {

namespace {

using Words = std::set<std::string, std::less<>>;

// These names get the same 403 as an unknown action, so a name missing here is still refused as
// long as no branch of the builder matches it.
const Words& companionEcologyActions() {
  static const Words words{"snapshot_room_expectations", "record_absence_observation", "record_ecology_chain_link",
                           "record_practice_standard_evolution"};
  return words;
}
const Words& companionLineageActions() {
  static const Words words{"record_body_history_entry", "record_meaning_version", "record_lineage_branch"};
  return words;
}
const Words& linkedKinds() {
  static const Words words{"reading", "inquiry", "craft", "outing", "share"};
  return words;
}
const Words& sourceKinds() {
  static const Words words{"article", "book", "website", "person_note", "rss"};
  return words;
}
const Words& trustTiers() {
  static const Words words{"PRIMARY_RECORD", "TRUSTED_REFERENCE", "UNVERIFIED_HEARSAY"};
  return words;
}
const Words& carrierKinds() {
  static const Words words{"desktop_gui", "pocket_web", "headless_cli", "mobile_bridge"};
  return words;
}
// LOCAL_WORLD_NEWS is not in the set because recordLayeredNewsItem answers it earlier with a 403;
// other names outside the set get a 400.
const Words& partnerNewsLayers() {
  static const Words words{"EXTERNAL_REAL_FACT", "UNVERIFIED_HEARSAY"};
  return words;
}
constexpr std::string_view kCarrierFlags[] = {"visual_preview", "audio_output", "desk_stage", "camera_input"};

// The text stays empty, so a caller has to ask failed() before it reads an empty text as an absent
// field.
WaveBField refusedField(std::string_view code) { return {.refusal = honestRefusal(400, code)}; }

// The common checks of the three helpers; blank means "" with no refusal yet.
WaveBField checkedText(const Json& body, std::string_view key, int maxRunes) {
  const Json* value = jsonMember(body, key);
  if (value == nullptr || value->is_null()) return {};
  if (!value->is_string()) return refusedField("INVALID_FIELDS");
  std::string text = trimmed(value->get_ref<const std::string&>());
  // Measured after trimming and in characters, not bytes: 80 Chinese characters take 240 bytes in
  // UTF-8 and still fit a limit of 80.
  if (runeCount(text) > static_cast<std::size_t>(maxRunes)) return refusedField("INVALID_FIELDS");
  return {.text = std::move(text)};
}

enum class Fold { lower, upper };

// Builds one payload field by field; after the first refusal the later checks do nothing.
class WaveBPayload {
 public:
  // Keeps a reference to the body, which therefore has to outlive the builder. The operation key
  // is minted before a single field is checked, so a refused request has one minted too.
  WaveBPayload(const Json& body, std::string_view action, std::string_view keyPrefix)
      : body_(body), payload_{{"action", action}, {"operation_key", mintOpKey(keyPrefix)}} {}

  WaveBPayload& required(std::string_view key, int maxRunes) {
    return take(key, v02WaveBRequiredStr(body_, key, maxRunes));
  }
  WaveBPayload& optional(std::string_view key, int maxRunes) { return take(key, v02WaveBOptStr(body_, key, maxRunes)); }
  WaveBPayload& safeID(std::string_view key, int maxRunes, bool required) {
    return take(key, v02WaveBSafeID(body_, key, maxRunes, required));
  }
  // A text of a fixed set, case-normalised; missing only refused when required.
  WaveBPayload& word(std::string_view key, int maxRunes, bool required, Fold fold, const Words& words,
                     std::string_view code) {
    if (failed()) return *this;
    WaveBField field = required ? v02WaveBRequiredStr(body_, key, maxRunes) : v02WaveBOptStr(body_, key, maxRunes);
    // The set is consulted only for a text that is there; a blank optional one passes as empty and
    // take leaves it out. For linked_kind, " Craft " is trimmed, folded to "craft", found and sent
    // in that form, while "song" is refused with the given code.
    if (!field.failed() && !field.text.empty()) {
      field.text = fold == Fold::lower ? toLowerUnicode(field.text) : toUpperUnicode(field.text);
      if (!words.contains(field.text)) field = refusedField(code);
    }
    return take(key, std::move(field));
  }
  // A flag given as a boolean is sent as it is; absent or null is not sent.
  WaveBPayload& flag(std::string_view key) {
    const Json* value = jsonMember(body_, key);
    if (failed() || value == nullptr || value->is_null()) return *this;
    if (!value->is_boolean()) return refuse(honestRefusal(400, "INVALID_FIELDS"));
    // A false is sent as well, which keeps a flag switched off distinct from one not given.
    payload_[std::string(key)] = value->get<bool>();
    return *this;
  }
  WaveBPayload& refuse(HonestBuild refusal) {
    // The first refusal stays, which lets a chain run on to its end and still answer for the
    // earliest bad field.
    if (!failed()) refusal_ = std::move(refusal);
    return *this;
  }
  bool failed() const { return refusal_.refused(); }
  const Json& payload() const { return payload_; }
  // Moves the payload or the refusal out of the builder, so call it once, at the end of the chain.
  HonestBuild result() { return failed() ? std::move(refusal_) : honestBuilt(std::move(payload_)); }

 private:
  WaveBPayload& take(std::string_view key, WaveBField field) {
    if (failed()) return *this;
    if (field.failed()) return refuse(std::move(field.refusal));
    // An empty text leaves no member at all, so contains() on the payload tells whether an
    // optional field was given.
    if (!field.text.empty()) payload_[std::string(key)] = std::move(field.text);
    return *this;
  }

  const Json& body_;
  Json payload_;
  HonestBuild refusal_;
};

HonestBuild suggestEcologySpark(const Json& body) {
  return WaveBPayload(body, "suggest_ecology_spark", "desk-v02eco")
      .required("theme_cn", 80)
      .required("spark_text_cn", 240)
      .word("linked_kind", 32, false, Fold::lower, linkedKinds(), "INVALID_LINKED_KIND")
      .result();
}

HonestBuild acknowledgeAbsenceObservation(const Json& body) {
  return WaveBPayload(body, "acknowledge_absence_observation", "desk-v02eco")
      .safeID("observation_id", 96, true)
      .optional("note_cn", 240)
      .result();
}

HonestBuild proposeMeaningNote(const Json& body) {
  return WaveBPayload(body, "propose_meaning_note", "desk-v02wl")
      .required("subject_title_cn", 120)
      .required("note_cn", 240)
      .safeID("subject_ref", 96, false)
      .result();
}

HonestBuild recordLayeredNewsItem(const Json& body) {
  WaveBPayload payload(body, "record_layered_news_item", "desk-v02wl");
  // Checked ahead of the other fields and outside the builder, since LOCAL_WORLD_NEWS needs a 403
  // and word() refuses a text outside its set with 400.
  const WaveBField layer = v02WaveBRequiredStr(body, "layer", 48);
  if (layer.failed()) return layer.refusal;
  const std::string name = toUpperUnicode(layer.text);
  if (name == "LOCAL_WORLD_NEWS") return honestRefusal(403, "FORBIDDEN_PARTNER_ACTION");
  if (!partnerNewsLayers().contains(name)) return honestRefusal(400, "INVALID_NEWS_LAYER");
  payload.required("title_cn", 120).required("summary_cn", 300).optional("source_ref", 240).safeID("source_id", 96, false);
  // Relies on take skipping blanks: a source_ref of spaces does not count as a source.
  // UNVERIFIED_HEARSAY passes with neither member.
  const bool sourced = payload.payload().contains("source_ref") || payload.payload().contains("source_id");
  if (name == "EXTERNAL_REAL_FACT" && !sourced) {
    HonestBuild missing = honestRefusal(400, "MISSING_FACT_SOURCE");
    missing.refusal["reason_code"] = "MISSING_FACT_SOURCE";
    // Has no effect once a field has been refused: a real fact with source_id "a/b" and no
    // source_ref answers INVALID_FIELDS, not MISSING_FACT_SOURCE.
    payload.refuse(std::move(missing));
  }
  HonestBuild built = payload.result();
  // The layer did not go through the builder, so it is added here, in its upper-cased form and
  // only to a payload that was built.
  if (!built.refused()) built.payload["layer"] = name;
  return built;
}

HonestBuild registerExternalFactSource(const Json& body) {
  return WaveBPayload(body, "register_external_fact_source", "desk-v02wl")
      .required("title_cn", 120)
      .word("source_kind", 32, true, Fold::lower, sourceKinds(), "INVALID_SOURCE_KIND")
      .required("source_ref", 240)
      .word("trust_tier", 32, false, Fold::upper, trustTiers(), "INVALID_TRUST_TIER")
      .result();
}

HonestBuild syncCarrierProfile(const Json& body) {
  WaveBPayload payload(body, "sync_carrier_profile_and_adapt_habits", "desk-v02wl");
  payload.word("carrier_kind", 32, true, Fold::lower, carrierKinds(), "INVALID_CARRIER_KIND");
  for (std::string_view flag : kCarrierFlags) payload.flag(flag);
  return payload.result();
}

}  // namespace

WaveBField v02WaveBRequiredStr(const Json& body, std::string_view key, int maxRunes) {
  WaveBField field = checkedText(body, key, maxRunes);
  // checkedText has trimmed the text, so one made of spaces counts as missing here.
  if (!field.failed() && field.text.empty()) return refusedField("MISSING_REQUIRED_FIELDS");
  return field;
}

WaveBField v02WaveBOptStr(const Json& body, std::string_view key, int maxRunes) {
  return checkedText(body, key, maxRunes);
}

WaveBField v02WaveBSafeID(const Json& body, std::string_view key, int maxRunes, bool required) {
  WaveBField field = required ? v02WaveBRequiredStr(body, key, maxRunes) : v02WaveBOptStr(body, key, maxRunes);
  if (field.failed()) return field;
  // Refused wherever they stand in the id: "a..b" fails and "a.b" passes. An empty optional id
  // holds none of them and passes too.
  if (field.text.find("..") != std::string::npos || field.text.find_first_of("/\\") != std::string::npos) {
    return refusedField("INVALID_FIELDS");
  }
  return field;
}

HonestBuild buildV02EcologyGrowthPartnerPayload(std::string_view action, const Json& body) {
  // Normalised first, so that the set and the comparisons below can match exactly.
  const std::string name = honestActionName(action);
  if (companionEcologyActions().contains(name)) return honestRefusal(403, "FORBIDDEN_PARTNER_ACTION");
  if (name == "suggest_ecology_spark") return suggestEcologySpark(body);
  if (name == "acknowledge_absence_observation") return acknowledgeAbsenceObservation(body);
  return honestRefusal(403, "FORBIDDEN_PARTNER_ACTION");
}

HonestBuild buildV02WorldLineagePartnerPayload(std::string_view action, const Json& body) {
  const std::string name = honestActionName(action);
  if (companionLineageActions().contains(name)) return honestRefusal(403, "FORBIDDEN_PARTNER_ACTION");
  if (name == "propose_meaning_note") return proposeMeaningNote(body);
  if (name == "record_layered_news_item") return recordLayeredNewsItem(body);
  if (name == "register_external_fact_source") return registerExternalFactSource(body);
  if (name == "sync_carrier_profile_and_adapt_habits") return syncCarrierProfile(body);
  // Reached by names that are neither the companion's nor matched above; a new partner action
  // needs its branch before this line.
  return honestRefusal(403, "FORBIDDEN_PARTNER_ACTION");
}

}  // namespace velkin
