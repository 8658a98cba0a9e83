// /api/v07/v04-builder-trylive: the partner proxy of the builder's try-live bench on the
// v0.3/v0.4 frame. The day service does the work: it audits the town's street network (islands,
// one-way traps, doors without keys; a detour around blocked edges), looks for nouns of a line of
// scene prose that have no interactive object, runs a one-hour trial stay of the companion in a
// sandbox copy with disturbances injected, tells why an object changed (the builder's truth beside
// the companion's view) and previews what a change to the world would break.
//
//   GET   {ok: true, supported: true, builder, data}: the partner view of the document's data
//         (scrubPartnerV04BuilderTryLive), or of the whole document when its data is no object;
//         no reason_code on success. Otherwise {ok: true, supported: false, builder: null,
//         reason_code: V04_BUILDER_TRYLIVE_UNAVAILABLE or the day service's own code}.
//   POST  one of five operations, named by `op` else `action`: run_trylive_hour,
//         inspect_why_changed, check_scene_prose_gaps, audit_routes_or_rehearse,
//         preview_world_modification. Each request is rebuilt from its checked fields with the
//         partner's operation_key (cut to 96), else "desk-v04bt-<op>-<ns>", and posted with a 5 s
//         limit. Field refusals and unknown operations answer 400 before the day service is
//         asked; an upstream 403 stays 403; every other day-service problem answers 200.
#pragma once

namespace velkin {

struct V07Family;

const V07Family& builderTryLiveFamily();

}  // namespace velkin
