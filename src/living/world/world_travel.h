// What the world actions read of a world document (GET /api/phone/world, or a world action's
// reply), and travel settling: a walk still under way is made due at once, through the backend's
// own travel and timeline modules, so that the day service completes it on its next world read.
#pragma once

#include "common/json.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velkin {

class Desktop;

// A place the companion can walk to and the place ids along the way (usually without the place
// where the walk starts; a route that begins there is accepted too).
struct ReachablePlace {
  std::string id;
  Json route;  // as the document gives it
};

// The world view of a document is its "data" object when it has one, else the document.
struct WorldLocation {
  std::string place;  // location.place_id, else location.location_id; trimmed
  std::string area;   // location.area_id, trimmed
  std::vector<ReachablePlace> places;  // destinations.places when a non-empty list, else places
};

WorldLocation extractWorldLocAndRoutes(const Json& doc);

// True when the document's status is "in_progress" or "traveling", or its "travel" or
// "data.travel" object is active, in progress, or has the status "in_progress", "moving" or
// "traveling" (statuses in any case).
bool isWorldTravelInProgress(const Json& doc);

// True when the destination id is the current place, or place "/" area.
bool worldLocationMatches(const WorldLocation& loc, std::string_view destination);

// The first hop towards the destination: the first element of the matching place's route (the
// second when the first is the current place), else the destination itself.
std::string planNextWorldHop(const WorldLocation& loc, const std::string& destination);

// Makes a walk under way due at once (best effort; a blank day root or root does nothing), then
// reads the world up to 14 times, 85 ms apart, until no walk shows. The first document without a
// walk, else the last one read, else nothing.
std::optional<Json> settleActiveWorldTravel(Desktop& desk);

// The snippet that moves a walk's times (input: {"root", "day_root"}).
extern const std::string_view kSettleWorldTravelSnippet;

}  // namespace velkin
