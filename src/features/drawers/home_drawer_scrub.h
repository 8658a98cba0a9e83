// The partner's cuts of the home drawers' documents: the workbench tray, the trio exchange box and
// the tentative plans. Each stands on its own:
//  - no object in, no object out: anything but an object (null included) gives null;
//  - the result is a fresh object; the input is never changed;
//  - the stamps below are set in every object result, whatever the day service sent.
// Names are compared exactly. Members not named here pass through; the partner-safe writer
// (privacy_filter.h) still drops subject-private members when the reply is written.
#pragma once

#include "common/json.h"

namespace velkin {

// The workbench tray as the partner sees it: exactly schema, state, has_materials, counts, status
// and updated_at copied (null where missing, whatever their type), with read_only true, view
// "partner_default", no_obligation true and local_only true. Nothing else of the tray (its notes,
// the names of what lies on it) is copied.
Json projectPartnerWorkbench(const Json& workbench);

// The trio exchange box: every member copied, no_obligation and partner_contributed set true.
// When `her` (the companion's side) is an object, its `picks` list is rebuilt: non-object entries
// are dropped; each object entry loses title, source_ref, source_artifact_id, defer_condition and
// dropped_reason, gets source_text_included false, and follows the delivered-text rule with the
// gate "available" (a withheld pick loses text, summary, text_chars and gets text_withheld true).
// The partner's own side `partner` passes as it came.
Json scrubPartnerTrioExchange(const Json& trio);

// The tentative plans: every member copied (the list tentative_plans as it came), view
// "partner_default", auto_hijack_activity false, no_obligation true. When `arrangements` (the
// companion's formal plan for the day) is an object, it loses plan_titles, plans_detail,
// source_refs, resume_point, memo and work_refs; its counts and status pass.
Json scrubPartnerTentativePlans(const Json& plans);

}  // namespace velkin
