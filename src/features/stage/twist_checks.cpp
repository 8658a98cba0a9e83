/*
 * Both checks stop at the first answer: the receipt is sought at the top level before data, and
 * the skin must pass the marker tests before its layers are looked for.
 */
#include "features/stage/twist_checks.h"

#include "common/text.h"
#include "features/stage/stage_lookup.h"

#include <array>

namespace velkin {

namespace {

// Must be lower case, as they are sought in a lowered copy: OnLoad= matches onload=.
constexpr std::array<std::string_view, 6> kForbiddenSkinMarkers = {"<script",  "onload=",     "onerror=",
                                                                   "onclick=", "javascript:", "<foreignobject"};
constexpr std::array<std::string_view, 5> kSkinLayers = {"sky-outside", "window-glass", "room-base", "lamp-glow",
                                                         "spots"};

std::string receiptIn(const Json* doc) {
  return stageStr(stageObject(doc, {"antipuppet_scorecard"}), {"plain_chinese_receipt"});
}

}  // namespace

std::string extractPlainChineseReceipt(const Json* doc) {
  std::string receipt = receiptIn(doc);
  if (receipt.empty()) receipt = receiptIn(stageObject(doc, {"data"}));
  return receipt;
}

SkinVerdict validateSVGRoomSkinGo(std::string_view svg) {
  const std::string lower = toLowerUnicode(svg);
  for (std::string_view marker : kForbiddenSkinMarkers) {
    if (lower.find(marker) != std::string::npos) return {false, "FORBIDDEN_SVG_SCRIPT_OR_EVENT"};
  }
  for (std::string_view layer : kSkinLayers) {
    // Searched in the original text, so case matters: Sky-Outside does not count as sky-outside.
    if (svg.find(layer) == std::string_view::npos) return {false, "MISSING_LAYER:" + std::string(layer)};
  }
  return {true, "OK"};
}

}  // namespace velkin
