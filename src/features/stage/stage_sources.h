// The seven day-service reads of the stage snapshot and how each becomes a document the partner
// may see (stage_payload.h's StageSources).
//
// A read counts only without a transport error, with status 200 and a JSON object. It is then
// unwrapped: an `ok` of false drops it, an object `data` stands for it, else the whole document is
// used (an `ok` that is missing or no boolean counts as success). Each is then filtered:
//  - living, home window: the two privacy passes (the partner filter, then the stage's own);
//  - living traces: the traces scrubber, then the stage pass alone;
//  - microzones: the microzone scrubber on the microzones document, or, when that read is absent,
//    on the living traces' own microzone_ecology; when that yields nothing, on the source's nested
//    microzone_ecology; a result takes the two passes. Failing all that, the filtered living
//    traces' microzone_ecology as it stands;
//  - desk presence: the desk-notes scrubber on the document and again on its notes; two passes;
//  - neighbourhood, ecology: their family scrubbers; two passes.
// A filter or pass that yields anything but an object leaves the document absent, so nothing
// reaches the page unscrubbed. The scrubbers are passed in, so tests run the chain with fakes.
#pragma once

#include "common/json.h"
#include "features/stage/stage_payload.h"
#include "living/kit/phone_paths.h"
#include "living/kit/phone_types.h"

#include <array>
#include <functional>
#include <optional>

namespace velkin {

// The reads, in the order they start.
enum class StageRead { living, livingTraces, microzones, deskPresence, neighborhood, ecology, homeWindow };
inline constexpr std::size_t kStageReadCount = 7;
inline constexpr std::array<const char*, kStageReadCount> kStageReadPaths = {
    kLivingPath,          kV08LivingTracesPath, kV08MicrozonesPath, kDeskPresencePath,
    kV04NeighborhoodPath, kV03EcologyPath,      kHomeWindowPath};

using StageReads = std::array<PhoneReply, kStageReadCount>;

struct StageScrubbers {
  std::function<Json(const Json&)> livingTraces;
  std::function<std::optional<Json>(const Json&)> microzone;
  std::function<Json(const Json&)> deskNotes;
  std::function<Json(const Json&)> neighborhood;
  std::function<Json(const Json&)> ecology;
};

// The family scrubbers, from the views of the traces, drawers and neighbourhood features.
StageScrubbers partnerStageScrubbers();

StageSources filterStageReads(const StageReads& reads, const StageScrubbers& scrubbers);

// Whether a read counts: no transport error, status 200, a JSON object.
bool stageReadSucceeded(const PhoneReply& read);
// The document a read stands for, unwrapped as above; nothing when it failed or was refused.
std::optional<Json> unwrapStageRead(const PhoneReply& read);

// The partner filter and then the stage pass, from level 0; nothing unless both give an object.
std::optional<Json> stagePrivacyPasses(const Json& value);

}  // namespace velkin
