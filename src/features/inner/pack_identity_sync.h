// After a character pack is applied or imported, the companion takes its name, pronoun and persona
// on the desktop too: the identity file and the pack block of SOUL.md are rewritten, the window is
// retitled and the gateway is reconfigured in the background, so that it speaks as the character.
#pragma once

#include "common/json.h"

namespace velkin {

class Desktop;

// requestPack: the pack the request carried (an object, possibly empty); appliedPack: the partner's
// view of the day service's pack data after the change, or nullptr.
//  1. The request pack, with each non-null member of appliedPack's active_pack written over it
//     (an empty persona object does not replace a non-null one), goes to
//     SyncCharacterPackToIdentityAndSOUL, unless it is empty.
//  2. When that fails or did not run and the active pack names a display_name or pronouns (else
//     its identity object does), WriteIdentity with them, the missing one taken from the local
//     identity.
// Whichever succeeds puts the IdentityView into reply as `identity`, retitles the window with the
// name and reconfigures the gateway with the current settings, unawaited. Failures leave the reply
// as it was.
void v07SyncAppliedPackIdentity(Desktop& desk, const Json& requestPack, const Json* appliedPack, Json& reply);

}  // namespace velkin
