// The pure pieces of the character pack transfer: finding the pack an import body carries,
// cleaning a pack for export, and the export's file name. None of them changes its input.
#pragma once

#include "common/json.h"
#include "common/result.h"

#include <string>
#include <string_view>

namespace velkin {

inline constexpr std::string_view kCharacterPackKind = "proposed.character_pack.v1";

// The extraction's two failures (the route answers both as INVALID_PACK_JSON).
inline constexpr std::string_view kInvalidPackJSON = "INVALID_PACK_JSON";  // a text that gives no non-empty object
inline constexpr std::string_view kEmptyPackJSON = "EMPTY_PACK_JSON";      // no pack anywhere

// The first of, in this order: pack as an object with members; pack as a non-blank text, parsed
// (it must give an object with members, else INVALID_PACK_JSON); pack_json the same two ways; the
// body itself without op and action when it has a non-null kind, persona or pack_id. Otherwise
// EMPTY_PACK_JSON.
Result<Json> v07ExtractImportPack(const Json& body);

// A new object without the top-level members named (trimmed, lower-cased) adult_gate, state_head,
// updated_at, attestation, attested_by, private_note, partner_limits, adult_confirmed,
// private_memories, deployer_attestation; kind kCharacterPackKind and fictional true added where
// there is no member of that name (null counts as one). Nested objects stay as they are. Anything
// that is not an object gives null.
Json v07ExportablePack(const Json& pack);

// The suggestion trimmed, when it ends in ".pack.json" (any case) and is a bare file name (no "/",
// "\" or control character). Otherwise from the pack's pack_id, else id (non-blank texts), else
// display_name: only A-Z, a-z, 0-9, "-", "_" and U+4E00 to U+9FFF kept, "-" and "_" trimmed from
// both ends, "character" when nothing is left; then ".pack.json".
std::string v07PackExportFileName(const Json& pack, std::string_view suggested);

}  // namespace velkin
