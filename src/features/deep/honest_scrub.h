// The partner's view of the honest-UX document and of the two wave-B documents (ecology growth,
// world lineage). Pure functions over decoded JSON; they build new values and hold no state.
//
// Both walks share these rules:
//  - A withheld object (unshared, isV02MapUnshared, or a private entry, v08IsPrivateEntry) never
//    reaches the partner: as a member it is dropped, as a list element it is left out.
//  - Keys are tested trimmed and lower-cased; surviving keys keep their spelling.
//  - The walk stops below level 64 (the top object is level 0): an object there disappears with
//    its key, any other value there becomes null.
//  - A member whose object was dropped is left out; a member that was null stays null.
//  - The result is stamped view "partner_default" and private_text_included false, and then
//    passes the program-wide walk (scrubPartnerMapDeep).
#pragma once

#include "common/json.h"

#include <string_view>

namespace velkin {

// Honest-UX private keys: closure-sensitive keys with chat and path keys on, lease tokens and
// secret texts under any name that holds "lease_token" or "raw_secret" or ends in "_secret_text",
// and the named drafts, scraps, periods, quotes and tombstones the companion keeps. Blank is not.
bool isV02HonestUXPrivateKey(std::string_view key);

// An item of a shared-only list: not withheld, and shared true, or (when shared is not a
// boolean) shared_with_partner true. A missing marker is not shared.
bool isV02HonestUXItemShared(const Json& item);

// The walk. Under scraps, periods, personal tools and their kin the shared-only flag switches on
// and stays on through nested objects: a list met with it on keeps only shared items. List
// elements themselves are walked with the flag off.
Json scrubV02HonestUXValue(const Json& value, bool sharedOnly, int depth);

// The honest-UX view: the walk, the companion's private top-level lists removed, the crash
// reconciler's summary replaced by a redacted one with zero counts, the stamps, the program walk.
// Null for a null input; an object for anything else.
Json scrubPartnerV02HonestUX(const Json& value);

// Wave-B private keys: every honest-UX private key except step_kinds_path (an activity chain's
// steps, not a file), and the keys, paths and private notes of the lineage and ecology documents.
bool isV02WaveBPrivateKey(std::string_view key);

// The wave-B walk: withheld objects out, private keys out; no shared-only lists.
Json scrubV02WaveBValue(const Json& value, int depth);

// The wave-B view: the walk, the stamps, the program walk. Null for a null input.
Json scrubPartnerV02WaveB(const Json& value);

}  // namespace velkin
