/*
 * Records draws in a bounded JSON log. paperLotDraw shapes one entry, and appendV05PaperLotLog
 * locks the file, loads the earlier draws, adds the entry, trims and rewrites the whole file.
 * loggedDraws decides whether rewriting may go ahead: an empty list means start afresh, while
 * nothing means stop and leave the file alone. Decoding accepts two layouts, but writing uses only
 * the object form.
 */
#include "features/stage/paper_lots.h"

#include "common/files.h"
#include "common/json.h"
#include "common/log.h"
#include "common/record_decode.h"
#include "common/text.h"

#include <utility>

namespace velkin {

namespace {

constexpr char kFileName[] = ".velkin-v05-paper-lots.json";

struct PaperLotFile {
  std::vector<V05PaperLotEntry> draws;
  std::string updatedAt;
};

void bindFields(RecordFields& fields, PaperLotFile& file) {
  fields.add("draws", file.draws).add("updated_at", file.updatedAt);
}

// The draws already logged; nothing when the file is there but cannot be read (then nothing is
// written). An undecodable file is set aside first.
std::optional<std::vector<V05PaperLotEntry>> loggedDraws(const std::string& path) {
  const FileRead file = readFile(path);
  // A first draw has no file yet, which is an empty log and not a failure.
  if (file.state == ReadState::missing) return std::vector<V05PaperLotEntry>{};
  if (!file.ok()) {
    logf("paper lots: cannot read {}: {}", baseName(path), file.error);
    return std::nullopt;
  }
  if (auto draws = decodePaperLots(file.bytes)) return draws;
  // The copy must exist before an empty list is returned, because the caller then overwrites the
  // path. If the copy fails, returning nothing stops that write.
  const Result<std::string> aside = setAsideDamagedLocalFile(path, file.bytes);
  if (!aside.ok()) {
    logf("paper lots: {} could not be decoded nor kept aside: {}", baseName(path), aside.error());
    return std::nullopt;
  }
  logf("paper lots: {} could not be decoded; kept as {}", baseName(path), baseName(*aside));
  return std::vector<V05PaperLotEntry>{};
}

}  // namespace

void bindFields(RecordFields& fields, V05PaperLotEntry& entry) {
  fields.add("drawn_option", entry.drawnOption)
      .add("other_option", entry.otherOption)
      .add("chosen", entry.chosen)
      .add("mode", entry.mode)
      .add("user_tore_ticket", entry.userToreTicket)
      .add("drawn_at", entry.drawnAt);
}

V05PaperLotEntry paperLotDraw(std::string_view drawn, std::string_view other, bool tore, SystemTime now) {
  std::string drawnOption = trimmed(drawn);
  std::string otherOption = trimmed(other);
  // Copied from one of the two options before both are moved below. With "tea" drawn, "walk" as
  // the other and the ticket torn, chosen is "walk".
  std::string chosen = tore ? otherOption : drawnOption;
  return {.drawnOption = std::move(drawnOption),
          .otherOption = std::move(otherOption),
          .chosen = std::move(chosen),
          .mode = tore ? "TORN_TICKET_TRUE_WISH" : "ACCEPTED_LOT",
          .userToreTicket = tore,
          .drawnAt = rfc3339Local(now)};
}

std::string v05PaperLotsPath(const std::string& appDataDir) { return joinPath(appDataDir, kFileName); }

std::optional<std::vector<V05PaperLotEntry>> decodePaperLots(std::string_view bytes) {
  PaperLotFile file;
  if (decodeRecord(bytes, file).ok()) return std::move(file.draws);
  // The bare-list form: read as the draws of an object that holds it.
  const Result<Json> list = parseJson(bytes);
  if (!list.ok() || !list->is_array()) return std::nullopt;
  // Wrapping the list under "draws" lets the same field bindings check both layouts; a list whose
  // entries do not fit is refused as well.
  RecordFields fields;
  bindFields(fields, file);
  if (!fields.apply(membersOf(Json{{"draws", *list}})).ok()) return std::nullopt;
  return std::move(file.draws);
}

bool appendV05PaperLotLog(const std::string& appDataDir, const V05PaperLotEntry& entry, SystemTime now) {
  const std::string path = v05PaperLotsPath(appDataDir);
  // Held until the function returns, covering the read as well as the write; locking only the
  // write would let two callers append to the same old list.
  const auto lock = lockFile(path);
  (void)makeDirs(appDataDir, 0700);  // a failure shows in what follows
  std::optional<std::vector<V05PaperLotEntry>> draws = loggedDraws(path);
  if (!draws) return false;
  draws->push_back(entry);
  // The oldest entries go from the front: 21 draws lose the first one, and a longer file holding
  // 25 after the append loses five.
  if (draws->size() > kPaperLotsKept) draws->erase(draws->begin(), draws->end() - kPaperLotsKept);
  const PaperLotFile file{std::move(*draws), rfc3339Local(now)};
  const Status written = writeFileAtomic(path, dumpJson(recordJson(file), 2), 0600);
  // The failure is logged and also returned as false, so the caller knows the draw was not kept.
  if (!written.ok()) logf("paper lots: cannot write {}: {}", baseName(path), written.error());
  return written.ok();
}

}  // namespace velkin
