// The co-reading book on the room's desk: one text read page by page, with notes tucked between
// the pages. A note for a later page stays hidden until the reader gets there, so the view never
// spoils what is ahead. One book per process, in memory only (RoomStage, under the stage mode
// lock); the day service is not involved.
//
// Route /api/v05-stage/co-reading (body cap 262,144): GET answers the view; POST {"action": load |
// next | prev | turn | tuck_note, "title", "text", "page", "target_page", "kind", "note_cn"}
// changes the book and answers the view. Pages are clamped to the book, never refused. An
// undecodable body is 400 INVALID_JSON, another action 400 UNKNOWN_ACTION, another method 405.
#pragma once

#include "common/json.h"
#include "common/record_decode.h"
#include "features/stage/room_stage.h"

#include <string>
#include <string_view>
#include <vector>

namespace velkin {

class PartnerRouteBindings;

inline constexpr int kCoReadingRunesPerPage = 1000;

struct CoReadingRequest {
  std::string action{};
  std::string title{};
  std::string text{};
  int page = 0;
  int targetPage = 0;
  std::string kind{};
  std::string noteCN{};
};
void bindFields(RecordFields& fields, CoReadingRequest& request);

// The text trimmed and cut into consecutive pieces of perPage code points (1,000 when perPage <=
// 0), the last one shorter; an empty text gives one empty page.
std::vector<std::string> paginateCoReadingRunes(std::string_view text, int perPage);
// The view of the book: the current page, the notes up to it, and how many lie ahead.
Json buildZeroSpoilerCoReadingView(const CoReadingState& state);
// Applies one POST action (trimmed, lower-cased) to the book and keeps its page in range; false
// for an action it does not know (the book is unchanged).
bool applyCoReadingAction(CoReadingState& book, const CoReadingRequest& request);
// The built-in seaside sketch-book.
CoReadingState builtInCoReadingBook();
// The book, created and repaired (pages, current page in range); the caller holds the stage mode
// lock.
CoReadingState& getCoReadingStateLocked(RoomStage& stage, const StageLock& held);

void bindCoReadingRoute(PartnerRouteBindings& bindings);

}  // namespace velkin
