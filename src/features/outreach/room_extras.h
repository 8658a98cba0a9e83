// The room display's four extra sections, from reads the handler already made: the day's
// footprints (today's story, else the decisions, else the local action receipts), the workbench
// corner, the palettes shared with the room and the keepsakes. Pure apart from the receipts, which
// the caller hands in as a function so that the store is read only when nothing else qualified.
//
// A section whose read failed keeps its start value (`workbench` {}) or becomes an empty list.
#pragma once

#include "common/json.h"
#include "living/kit/phone_types.h"
#include "living/stores/companion_records.h"

#include <functional>
#include <set>
#include <string>
#include <vector>

namespace velkin {

// The day's footprints of one request, with the keys already taken.
struct DayFootprints {
  Json items = Json::array();
  std::set<std::string> seen;
};

// Offers a story or decision footprint: refused when ten are listed, when it has neither a summary
// (or action) nor a rationale (or reason), or when its summary and time, lower-cased, were taken
// already. An entry with neither summary nor time is always taken.
void addDayFootprint(DayFootprints& list, Json footprint);

struct RoomExtrasReads {
  const PhoneReply& todayStory;
  const PhoneReply& decisions;
  const PhoneReply& workbench;
  const PhoneReply& crossmodal;
  const PhoneReply& keepsakes;
};

// The palettes of a cross-modal partner view that are shared with the room, from the first of
// `palette_studies`, `palettes`, `studies` that has one.
Json sharedPalettesOf(const Json& crossmodalView);

// Sets `day_footprints`, `shared_palettes` and `keepsakes` on the reply, and `workbench` when its
// read gave a document.
void populateRoomDisplayExtras(Json& reply, const RoomExtrasReads& reads, DayFootprints& footprints,
                               const std::function<std::vector<ActionReceiptEntry>()>& receipts);

}  // namespace velkin
