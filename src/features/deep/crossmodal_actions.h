// The cross-modal route's partner actions: colour swatches tried on the trial pad, a palette read
// from an image or an album photo, the pad cleared, a half-understood passage marked, the shared
// collection curated and an audio note recorded by its description. The pieces below have rules
// of their own; the route's table (deep_actions.h) binds them with the plain field rules.
#pragma once

#include "common/json.h"
#include "features/deep/deep_fields.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace velkin {

// The largest image text passed on, in bytes (the route's body cap).
inline constexpr std::size_t kV02ImageTextCap = 6291456;

// The image text of a palette request, moved out of value (a string value is left empty): NULs
// removed and trimmed; with a data prefix ("data:" in any case, then ";base64," exactly) only
// what follows the marker, trimmed again. Empty when value is not a string or the result is
// empty or longer than kV02ImageTextCap. The text is neither copied nor decoded.
std::string v02CleanImageBase64(Json& value);

// An album id: [A-Za-z0-9][A-Za-z0-9_.:-]{0,127} without "..".
bool v02IsPaletteAlbumID(std::string_view id);

// The audio note, described only (no audio is taken or sent): title_cn and duration_seconds
// (400 MISSING_REQUIRED_FIELDS), audio_format, source_kind and sha256_hex (their own codes), then
// transcript_cn, ambient_tag_cn and shared (400 INVALID_FIELDS); format, source and shared are
// always sent, with their defaults voice_memo, ambient_memo and true.
DeepBuild buildV02IngestAudioNotePayload(const Json& request);

}  // namespace velkin
