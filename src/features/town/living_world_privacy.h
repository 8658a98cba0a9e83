// The living world's two walks: what of the day service's living-world documents the partner may
// see, and whether a partner's body names raw text. Pure functions over JSON values; nothing
// here keeps state, and the key tables below are the whole of their rules.
//
// Key names are compared trimmed (Unicode white space) and lower-cased (Unicode); a member that
// survives keeps its key exactly as it came (padding and case included).
#pragma once

#include "common/json.h"

#include <array>
#include <string_view>

namespace velkin {

// Members the privacy walk leaves out wherever they stand.
inline constexpr std::array<std::string_view, 6> kV05DroppedKeys = {
    "private_desires", "unshared_dream", "private_notes", "api_key", "secret_key", "access_token",
};

// Keys that carry raw text; a key equal to one of these is forbidden where raw text may not go.
inline constexpr std::array<std::string_view, 19> kV05ForbiddenRawTextKeys = {
    "text",     "content", "body",  "note",     "note_cn",  "draft", "raw_text",
    "message",  "snippet", "quote", "summary",  "summary_cn", "title", "title_cn",
    "html",     "markdown", "file", "data",     "base64",
};

// A key that merely contains one of these is forbidden too ("note_text", "partner_note",
// "slip_note_cn"); "action" and "disposal_kind" are not.
inline constexpr std::array<std::string_view, 5> kV05ForbiddenRawTextKeyParts = {
    "text", "content", "body", "note", "draft",
};

// Containers nested deeper than this below the value handed to the guard are not looked into.
inline constexpr int kV05RawTextGuardMaxDepth = 64;

// The living-world privacy walk: a new value in which
//  - every object has lost its members whose key is one of kV05DroppedKeys;
//  - every list has lost its elements that are objects with a member named exactly "shared" or
//    "shared_with_partner" whose value is the boolean false (other values, "false" as a string
//    included, keep the element);
//  - everything else is as it came, in its order.
// It recurses once per level, with no limit of its own: documents from outside are bounded by the
// parser's nesting limit (kMaxJsonDepth) before they reach it.
Json v05DeepSanitize(const Json& value);

// True when an object anywhere in the value, at levels 0 to kV05RawTextGuardMaxDepth (the value
// handed in being at `depth`; each member value or list element one level below its container),
// has a member whose key is a forbidden raw-text key or contains a forbidden part. Callers start
// at depth 0.
bool v05HasForbiddenRawTextKeyDepth(const Json& value, int depth);

}  // namespace velkin
