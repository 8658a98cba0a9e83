// Applying a character pack to the companion's identity and persona file: the pack's name and
// pronoun replace the current ones, and its persona core and speaking habits become the pack
// block of SOUL.md. Called by the character routes and by a suitcase import, which restart the
// gateway themselves.
#pragma once

#include "common/json.h"
#include "common/result.h"
#include "conversation/identity/identity_store.h"

namespace velkin {

struct Config;
class WslHost;

// A generated, missing SOUL.md is regenerated for the new identity with the new block (its hash
// stored); a customised one keeps its text with the old block replaced and its title line
// renamed. The result is cut to 8000 characters and a newline. A document that is not an object
// changes nothing. Errors: SOUL.md unreadable or not written (the identity file is then left as
// it was); a failure to write the identity file is ignored.
Result<IdentityView> SyncCharacterPackToIdentityAndSOUL(WslHost& host, const Config& cfg, const Json& pack);

}  // namespace velkin
