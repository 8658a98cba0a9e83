// The partner's view of the world-commitments document (agency_scrubbers.h).
#include <string>

#include "common/text.h"
#include "features/town/agency_redaction.h"
#include "features/town/agency_scrubbers.h"
#include "living/kit/privacy_filter.h"

namespace velkin {

namespace {

// Upper bounds handed to v09RedactedText for the three free texts of the generator status.
constexpr std::size_t kProviderMax = 80;
constexpr std::size_t kModelNameMax = 120;
constexpr std::size_t kSourceMax = 40;

Json strip(const Json& value) { return v09StripSensitiveKeysDeep(value, 0); }

// Only the boolean false hides an entry; a missing flag or the string "false" leaves it visible.
bool isNotObservedByPartner(const Json& entry) {
  const Json* observed = jsonMember(entry, "observed_by_partner");
  return observed != nullptr && observed->is_boolean() && !observed->get<bool>();
}

}  // namespace

// The flags are read from the entry before strip runs on it. A withheld entry yields null, a kept
// one its stripped copy.
Json v09ScrubPublicWorldList(const Json& value, bool requireObserved) {
  return v09ScrubObjectList(value, [requireObserved](const Json& entry) {
    if (v08IsPrivateEntry(entry) || (requireObserved && isNotObservedByPartner(entry))) return Json();
    return strip(entry);
  });
}

Json v09ScrubLLMGeneratorStatus(const Json& value) {
  if (!value.is_object()) return nullptr;
  // Anything but "llm" is reported as "offline": " LLM " becomes "llm", while "auto" or a missing
  // mode becomes "offline".
  const std::string mode = toLowerUnicode(trimSpace(jsonString(value, "default_generation_mode")));
  std::string source = toLowerUnicode(v09RedactedText(value, "source", kSourceMax));
  if (source.empty()) source = "none";
  // Built from named fields, so any other member of the status is left out. For the key, only
  // whether one is present is told.
  return Json{
      {"configured", jsonBool(value, "configured", false)},
      {"provider", v09RedactedText(value, "provider", kProviderMax)},
      {"model_name", v09RedactedText(value, "model_name", kModelNameMax)},
      {"endpoint_host", v09ScrubEndpointHost(jsonString(value, "endpoint_host"))},
      {"api_key_present", jsonBool(value, "api_key_present", false)},
      {"stale_bridge_detected", jsonBool(value, "stale_bridge_detected", false)},
      {"default_generation_mode", mode == "llm" ? "llm" : "offline"},
      {"source", source},
  };
}

Json v09ScrubWorldCommitmentsReceipt(const Json& value) {
  if (!value.is_object() || v08IsPrivateEntry(value)) return nullptr;
  Json receipt = strip(value);
  // `usage` is replaced by its rebuilt form; when the rebuild yields nothing the member goes,
  // rather than staying as it came.
  if (receipt.contains("usage")) {
    if (std::optional<Json> usage = v09ScrubTokenUsage(receipt["usage"])) {
      receipt["usage"] = std::move(*usage);
    } else {
      receipt.erase("usage");
    }
  }
  return scrubPartnerMapDeep(v09ScrubSecretsInValue(receipt));
}

Json scrubPartnerV09WorldCommitments(const Json& document) {
  if (!document.is_object()) return nullptr;
  // The bridge's status is rebuilt from the document as it came, and entries are judged by their
  // own flags before the strip takes names such as private_only away: each rewritten member is
  // read from the document as it came and stripped as it is kept.
  const Json* generator = jsonMember(document, "llm_generator_status");
  Json out = strip(document);
  // Erased before the test below, so a status that is not an object leaves no member at all.
  out.erase("llm_generator_status");
  if (generator != nullptr && generator->is_object()) {
    out["llm_generator_status"] = v09ScrubLLMGeneratorStatus(*generator);
  }
  if (const Json* catalog = jsonObject(document, "dynamic_catalog")) {
    // Starts from the stripped catalogue, which keeps its other members, and then overwrites items
    // and events with lists filtered from the unstripped one. `llm_calls` is set to 0 whatever the
    // document said.
    Json kept = out["dynamic_catalog"];
    kept["items"] = v09ScrubPublicWorldList(jsonMemberOrNull(*catalog, "items"), false);
    kept["events"] = v09ScrubPublicWorldList(jsonMemberOrNull(*catalog, "events"), false);
    kept["llm_calls"] = 0;
    out["dynamic_catalog"] = std::move(kept);
  }
  for (const char* list : {"npcs", "commitments", "active_commitments"}) {
    // Assigned even when the document has no such list, so the member is there in every view.
    out[list] = v09ScrubPublicWorldList(jsonMemberOrNull(document, list), false);
  }
  // Notices are the only lists here that must also pass the observed test.
  for (const char* list : {"venue_notices", "observed_venue_notices"}) {
    out[list] = v09ScrubPublicWorldList(jsonMemberOrNull(document, list), true);
  }
  v09RescrubMember(out, document, "action_receipt", v09ScrubWorldCommitmentsReceipt);
  // Has to stay last, so that it covers the members rewritten above.
  return v09FinishPartnerDocument(out);
}

}  // namespace velkin
