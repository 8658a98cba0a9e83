// Hatching a first small world from one opening sentence about where the companion lives and up
// to two starter objects: a terrain base, a climate bias, an outdoor drying place and seven places
// in three rings around home, the outer ones locked unless an older save is being upgraded. Rules
// only: nothing is stored and no model is called.
//
// Route /api/v05-stage/hatch-world (POST only, body cap 65,536): {"opening_sentence_cn",
// "starter_objects", "is_legacy_upgrade"} -> the hatched world. Undecodable bodies are 400
// INVALID_JSON, other methods 405 METHOD_NOT_ALLOWED.
#pragma once

#include "common/json.h"
#include "common/record_decode.h"

#include <string>
#include <string_view>
#include <vector>

namespace velkin {

class PartnerRouteBindings;

struct HatchWorldRequest {
  std::string openingSentenceCN;
  std::vector<std::string> starterObjects;
  bool isLegacyUpgrade = false;
};
void bindFields(RecordFields& fields, HatchWorldRequest& request);

// The terrain base and the climate bias of an opening sentence (trimmed or not).
std::string hatchTerrainBase(std::string_view sentence);
std::string hatchClimateBias(std::string_view sentence);
// The first two non-blank starter objects, trimmed; the two built-in ones when there is none.
std::vector<std::string> hatchStarterObjects(const std::vector<std::string>& objects);
// The route's reply for a request.
Json hatchFirstWorld(const HatchWorldRequest& request);

void bindHatchWorldRoute(PartnerRouteBindings& bindings);

}  // namespace velkin
