// The delivered-text rule of the everyday drawers: an entry's text reaches the partner only once
// the day service has marked it delivered into the partner's local inbox. An entry passes when
//   - its `state` is exactly "LOCAL_DELIVERED",
//   - the gate of its kind holds (below), and
//   - its `text_withheld` is not boolean true (missing counts as not true).
// Scrubbers test each entry of a list and, for an entry that fails, leave its text out
// (withholdPartnerText). The room stage and the proactive outreach apply the same rule through
// the drawer scrubbers they reuse.
#pragma once

#include "common/json.h"

namespace velkin {

enum class DeliveryGate {
  StatusAvailable,  // fridge pins, trio picks: `status` is "available"
  LetterDelivered,  // slow letters: `delivered` is true and `status` is not "withheld"
  Delivered,        // revisitable works: `delivered` is true
};

// Whether the entry's text may reach the partner. Anything but an object never passes.
bool isTextDeliveredToPartner(const Json& entry, DeliveryGate gate);

// Leaves out `text`, `summary` and `text_chars` and sets `text_withheld` true.
void withholdPartnerText(Json& entry);

}  // namespace velkin
