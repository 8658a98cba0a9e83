// Seeding a day service with the companion's identity: a day service whose character pack was
// never set (revision 0 or none) learns the name and pronoun of the identity file.
#pragma once

#include "common/config.h"
#include "living/kit/subject_identity.h"
#include "living/runtime/day_timings.h"

namespace velkin {

// When the day port answers a probe and the identity (read then from the source) comes from an
// identity file or names the companion: reads
// GET /api/phone/character/pack and, when its pack (its "data" object, else the document) has no
// revision or revision 0, posts {"action": "update_identity", "display_name", "pronouns"}. The
// calls go through a phone client of its own, bound to these settings with an empty CSRF-token
// cache, so the desktop's cached token is never touched. Every failure ends it silently.
void seedDayServiceIdentity(const Config& cfg, const SubjectIdentitySource& source, const DayTimings& timings);

}  // namespace velkin
