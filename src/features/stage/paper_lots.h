// The paper-lot log: the user's two-option draws (follow the lot, or tear the ticket and take the
// other side), the last 20 kept oldest first in the app-data folder's
// ".velkin-v05-paper-lots.json" ({draws, updated_at}, two-space indentation, 0600 in a 0700
// folder). Nothing is drawn at random here: the page says which option the lot showed.
//
// A draw is read, appended and written under the file's lock (lockFile), so concurrent draws never
// lose one another. A bare JSON list of draws is read as the draws. A file that exists but cannot
// be read is left alone and the draw is not recorded; one that cannot be decoded is first kept as
// "<name>.damaged" (made unique), then replaced by a log holding the new draw. The file is written
// whole (a temporary file, then a rename).
#pragma once

#include "common/clock.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velkin {

class RecordFields;

inline constexpr std::size_t kPaperLotsKept = 20;

struct V05PaperLotEntry {
  std::string drawnOption;
  std::string otherOption;
  std::string chosen;
  std::string mode;
  bool userToreTicket = false;
  std::string drawnAt;
};
void bindFields(RecordFields& fields, V05PaperLotEntry& entry);

// A draw as the twists route records it: the options trimmed, the other one chosen when the
// ticket was torn.
V05PaperLotEntry paperLotDraw(std::string_view drawn, std::string_view other, bool tore, SystemTime now);

std::string v05PaperLotsPath(const std::string& appDataDir);

// The draws a file's bytes hold (object or bare-list form), or nothing when they decode as neither.
std::optional<std::vector<V05PaperLotEntry>> decodePaperLots(std::string_view bytes);

// Whether the log was written with the entry appended.
bool appendV05PaperLotLog(const std::string& appDataDir, const V05PaperLotEntry& entry, SystemTime now);

}  // namespace velkin
