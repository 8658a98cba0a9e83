// The partner's view of the encounters document: the old things the companion meets again, the
// materials the partner laid at its hand, and the neighbours' errands and hearsay. Private entries
// and hidden counters go (the v0.8 filter), withdrawn materials leave the list, subject-private
// keys go everywhere (scrubPartnerMapDeep); every other member passes through, ok, reason and
// reason_code included. Stamped view "partner_default", private_text_included false.
#pragma once

#include "common/json.h"

namespace velkin {

// null gives null; a value that is not an object gives the bare stamped view.
Json scrubPartnerV03Encounters(const Json& payload);

}  // namespace velkin
