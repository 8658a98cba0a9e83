// Partner scrubbers whose own route families are not part of this build yet. Each keeps the
// signature its family will give it and yields nothing, so whatever reads through it shows
// nothing of the document until the family replaces the stand-in with the real cut (and removes
// it from this list).
#pragma once

#include "common/json.h"

namespace velkin {

// The common ground's partner view: null for every document until the deep routes land, so the
// proactive outbox lists no common-ground question.
Json scrubPartnerV02CommonGround(const Json& doc);

}  // namespace velkin
