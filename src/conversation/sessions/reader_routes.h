// The routes of the backend readers (no method check; replies 200, read from the backend's files
// and stores of the current settings):
//   /api/snapshot                       the status snapshot, with the companion's name and pronoun
//   /api/evidence?limit=N               the memory notes (N 1 to 500, else 100)
//   /api/history?session=ID&limit=N     the chat history of a session (N 1 to 300, else 80); a
//                                       missing or invalid id means the current session
// Query values out of range fall back to the defaults rather than being refused.
#pragma once

#include <optional>
#include <string_view>

namespace velkin {

class RouteTable;

void registerReaderRoutes(RouteTable& table);

// A query's limit: the integer when it is one within [low, high], else the fallback.
int limitWithin(std::optional<std::string_view> value, int low, int high, int fallback);

}  // namespace velkin
