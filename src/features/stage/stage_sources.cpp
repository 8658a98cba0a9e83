/*
 * Turns the raw service reads into the filtered StageSources. filterStageReads unwraps each reply,
 * applies the document's own scrubber where it has one, then the privacy filtering; a step that
 * yields no object leaves that document absent without stopping the others. The microzone document
 * can fall back on the traces, which ties the order of those two.
 */
#include "features/stage/stage_sources.h"

#include "features/drawers/view/drawer_scrub.h"
#include "features/neighbourhood/view/everyday_town_scrub.h"
#include "features/neighbourhood/view/neighbourhood_scrub.h"
#include "features/stage/stage_privacy.h"
#include "features/traces/view/living_traces_scrub.h"
#include "features/traces/view/microzone_scrub.h"
#include "living/kit/privacy_filter.h"

namespace velkin {

namespace {

std::optional<Json> objectOnly(Json value) {
  if (!value.is_object()) return std::nullopt;
  return value;
}

// The result points into doc and must not outlive it.
const Json* nestedMicrozone(const std::optional<Json>& doc) {
  if (!doc) return nullptr;
  const auto it = doc->find("microzone_ecology");
  return it != doc->end() && it->is_object() ? &*it : nullptr;
}

std::optional<Json> scrubbedThenPassed(const std::optional<Json>& doc, const std::function<Json(const Json&)>& scrub) {
  if (!doc) return std::nullopt;
  const Json scrubbed = scrub(*doc);
  if (!scrubbed.is_object()) return std::nullopt;
  return stagePrivacyPasses(scrubbed);
}

std::optional<Json> filteredTraces(const std::optional<Json>& doc, const StageScrubbers& scrubbers) {
  if (!doc) return std::nullopt;
  const Json scrubbed = scrubbers.livingTraces(*doc);
  if (!scrubbed.is_object()) return std::nullopt;
  return objectOnly(scrubStageExtraPrivacyDepth(scrubbed, 0));
}

// Tries up to three places. A dedicated microzone document wins over the one nested in the raw
// traces; if scrubbing the source itself yields no object, the one under its own microzone_ecology
// gets a try. When none of this passes, the copy inside the filtered traces is taken as it is,
// having been through the traces' filtering.
std::optional<Json> filteredMicrozone(const std::optional<Json>& microzones, const std::optional<Json>& rawTraces,
                                      const std::optional<Json>& traces, const StageScrubbers& scrubbers) {
  const Json* source = microzones ? &*microzones : nestedMicrozone(rawTraces);
  if (source != nullptr) {
    std::optional<Json> result = scrubbers.microzone(*source);
    if (!result || !result->is_object()) {
      const auto nested = source->find("microzone_ecology");
      result = nested != source->end() && nested->is_object() ? scrubbers.microzone(*nested) : std::nullopt;
    }
    if (result && result->is_object()) {
      if (auto passed = stagePrivacyPasses(*result)) return passed;
    }
  }
  if (const Json* kept = nestedMicrozone(traces)) return *kept;
  return std::nullopt;
}

std::optional<Json> filteredDesk(const std::optional<Json>& doc, const StageScrubbers& scrubbers) {
  if (!doc) return std::nullopt;
  Json scrubbed = scrubbers.deskNotes(*doc);
  if (!scrubbed.is_object()) return std::nullopt;
  const auto notes = scrubbed.find("notes");
  // The nested notes object is scrubbed again in its own right, after the outer scrub and before
  // the privacy passes.
  if (notes != scrubbed.end() && notes->is_object()) *notes = scrubbers.deskNotes(*notes);
  return stagePrivacyPasses(scrubbed);
}

}  // namespace

bool stageReadSucceeded(const PhoneReply& read) {
  // The order matters: the document is dereferenced only once it is known to be there.
  return !read.failed() && read.status == 200 && read.doc && read.doc->members().is_object();
}

std::optional<Json> unwrapStageRead(const PhoneReply& read) {
  if (!stageReadSucceeded(read)) return std::nullopt;
  const Json& doc = read.doc->members();
  const auto ok = doc.find("ok");
  // Only a boolean false refuses; a missing ok or one of another type lets the document through.
  if (ok != doc.end() && ok->is_boolean() && !ok->get<bool>()) return std::nullopt;
  const auto data = doc.find("data");
  // {"ok":true,"data":{"a":1}} yields {"a":1}, while a data that is a list leaves the whole
  // document, ok included, as the result.
  if (data != doc.end() && data->is_object()) return *data;
  return doc;
}

std::optional<Json> stagePrivacyPasses(const Json& value) {
  Json partnerView = scrubPartnerSubjectPrivacyDeepDepth(value, 0);
  if (!partnerView.is_object()) return std::nullopt;
  return objectOnly(scrubStageExtraPrivacyDepth(partnerView, 0));
}

StageScrubbers partnerStageScrubbers() {
  return {.livingTraces = scrubPartnerV08LivingTraces,
          .microzone = scrubV08MicrozoneEcology,
          .deskNotes = scrubPartnerDeskNotes,
          .neighborhood = scrubPartnerV04Neighborhood,
          .ecology = scrubPartnerV03Ecology};
}

StageSources filterStageReads(const StageReads& reads, const StageScrubbers& scrubbers) {
  const auto doc = [&reads](StageRead which) { return unwrapStageRead(reads[static_cast<std::size_t>(which)]); };
  // Kept in its unfiltered form because the microzone filter searches it as well.
  const std::optional<Json> rawTraces = doc(StageRead::livingTraces);
  const std::optional<Json> living = doc(StageRead::living);
  const std::optional<Json> homeWindow = doc(StageRead::homeWindow);
  StageSources sources;
  sources.living = living ? stagePrivacyPasses(*living) : std::nullopt;
  sources.livingTraces = filteredTraces(rawTraces, scrubbers);
  // Needs sources.livingTraces filled first; run earlier, it would lose its last fallback.
  sources.microzones = filteredMicrozone(doc(StageRead::microzones), rawTraces, sources.livingTraces, scrubbers);
  sources.deskPresence = filteredDesk(doc(StageRead::deskPresence), scrubbers);
  sources.neighborhood = scrubbedThenPassed(doc(StageRead::neighborhood), scrubbers.neighborhood);
  sources.ecology = scrubbedThenPassed(doc(StageRead::ecology), scrubbers.ecology);
  sources.homeWindow = homeWindow ? stagePrivacyPasses(*homeWindow) : std::nullopt;
  return sources;
}

}  // namespace velkin
