// The actions the companion keeps to herself: a page that posts one of them to a deep route is
// refused 403 FORBIDDEN_PARTNER_ACTION before any of its fields is looked at. Names are compared
// trimmed and lower-cased, so no spelling of a reserved name gets through.
#pragma once

#include <string_view>

namespace velkin {

// The 16 closure actions (placing memory cues, future capsules, device presence leases, ...).
// The common-ground route refuses these.
bool isV02ClosureSubjectOnlyAction(std::string_view action);

// The closure actions, the 8 runtime actions (skill releases, standard revisions, drift
// snapshots, ...) and the 5 further ones (proactive messages, self claims, representation
// leases, ...). The agency-depth, cross-modal and runtime routes refuse these.
bool isV02DeepSubjectOnlyAction(std::string_view action);

}  // namespace velkin
