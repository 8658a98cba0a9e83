// Two checks behind the stage twists: the runtime's plain-Chinese realism receipt, picked out of
// its runtime-migration document, and the verdict on a user's external SVG room skin. Pure; the
// skin is neither stored nor rendered.
//
// The receipt is antipuppet_scorecard.plain_chinese_receipt at the document's top level, else
// under its data object; a blank one is passed over.
//
// The skin check lower-cases the text and refuses any of the markers "<script", "onload=",
// "onerror=", "onclick=", "javascript:", "<foreignobject" (FORBIDDEN_SVG_SCRIPT_OR_EVENT); then it
// wants each of the five layers "sky-outside", "window-glass", "room-base", "lamp-glow", "spots"
// somewhere in the text as received ("MISSING_LAYER:" and the first one missing). Plain substring
// tests: a layer counts wherever its name occurs.
#pragma once

#include "common/json.h"

#include <string>
#include <string_view>

namespace velkin {

// The trimmed receipt, or "" (doc nullptr: none).
std::string extractPlainChineseReceipt(const Json* doc);

struct SkinVerdict {
  bool valid = false;
  std::string reason;  // "OK", "FORBIDDEN_SVG_SCRIPT_OR_EVENT" or "MISSING_LAYER:<layer>"
  bool operator==(const SkinVerdict&) const = default;
};

SkinVerdict validateSVGRoomSkinGo(std::string_view svg);

}  // namespace velkin
