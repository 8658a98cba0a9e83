// The companion stores: the future questions and the shared-phrase book that the desktop keeps in
// the profile's tavik folder (through the host's file share), and the action receipts the backend
// appends there. Records and file form: companion_records.h.
//
// One lock guards all three files (lockStores). Every list, upsert, answer and delete takes it
// from the read of its file to the end of its write; trimming, cutting and the clock come before.
// The *Unlocked readers are for callers that hold it already. Nothing is cached: every operation
// reads its file again. Lists are never null, and keep file order (newest first, as written).
//
// Reading a file: missing, blank or null is an empty list. A file that exists but cannot be read
// lists as empty, and a write of that store then fails with the read's error (nothing is
// written). A file that reads but does not decode lists as empty; the next write first sets it
// aside as <name>.damaged (unique; logged), then writes. The receipts file is only ever read.
//
// Writing a file: the tavik folder is made when missing (0700), the whole file is written
// through the share's whole-or-nothing write (0600); a failed write leaves the old file and is the
// operation's error.
//
// The works also keep one lock that guards no file of these: the reading material's import lock
// (lockReadingImports). An import holds it from its first read of the material to its reply, so
// that two imports never both bind a reading artifact and restart the day service; the second
// waits, then finds the binding and imports a revision. It is never taken together with the
// store lock.
#pragma once

#include "common/clock.h"
#include "common/result.h"
#include "living/stores/companion_records.h"

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace velkin {

class ConfigStore;
class WslHost;

// The prefix, "_" and 10 lower-case hex digits from 5 random bytes ("fq_…", "phr_…").
std::string mintShortHex(std::string_view prefix);

// Writes the value as a store file (two-space indent, final line feed) after making the folder
// (0700): whole or not at all, mode 0600.
[[nodiscard]] Status writeAtomicCompanionJSON(WslHost& host, const std::string& folder, const std::string& path,
                                              const OrderedJson& value);

// What an upsert of a future question is given (texts as sent; the store trims and cuts them).
struct FutureQuestionUpsert {
  std::string id{};
  std::string artifactID{};
  std::string artifactTitle{};
  std::string versionID{};
  std::int64_t versionNumber = 0;
  std::string question{};
};

inline constexpr std::size_t kMaxFutureQuestions = 120;
inline constexpr std::size_t kMaxSharedPhrases = 64;
inline constexpr std::int64_t kMaxReceiptRows = 80;
inline constexpr std::int64_t kDefaultReceiptRows = 20;

class CompanionStores {
 public:
  using Clock = std::function<SystemTime()>;

  // `now` gives the stores' times (the system clock when empty).
  CompanionStores(WslHost& host, const ConfigStore& config, Clock now = {});
  CompanionStores(const CompanionStores&) = delete;
  CompanionStores& operator=(const CompanionStores&) = delete;

  // The one lock of the three files.
  [[nodiscard]] std::unique_lock<std::mutex> lockStores();
  // One reading-material import at a time (see above).
  [[nodiscard]] std::unique_lock<std::mutex> lockReadingImports() { return std::unique_lock(readingImportMu_); }

  // <profile>/tavik/<name> as the share names it.
  std::string tavikStoreFile(std::string_view name) const;

  // ---- the shared-phrase book (at most 64, newest first) ----
  std::vector<SharedPhraseEntry> listSharedPhrases();
  std::vector<SharedPhraseEntry> readSharedPhrasesUnlocked();
  // A phrase equal to a stored one without regard to case, or an entry of that id, is edited in
  // place (the phrase takes the new case); otherwise a new entry comes first. Errors: the two
  // Chinese refusals (blank phrase or meaning; a full book) and a failed write.
  Result<SharedPhraseEntry> upsertSharedPhrase(std::string_view id, std::string_view phrase, std::string_view meaning,
                                               std::string_view origin);
  // Removes every entry whose id is the key, or whose phrase is the key without regard to case.
  // False when nothing matched or the rewrite failed (then the file is as it was).
  bool deleteSharedPhrase(std::string_view key);

  // ---- the future questions (at most 120, newest first) ----
  std::vector<FutureQuestionEntry> readFutureQuestionsUnlocked();
  // All questions for a blank artifact id, else those of exactly that (trimmed) id.
  std::vector<FutureQuestionEntry> listFutureQuestions(std::string_view artifactID);
  // Edits the entry of the id, or (without an id but with a version id) the entry of the same
  // artifact, version and question; otherwise a new entry comes first and the oldest beyond 120
  // fall off.
  Result<FutureQuestionEntry> upsertFutureQuestion(const FutureQuestionUpsert& upsert);
  // Sets the reflection (an empty one reopens the question).
  Result<FutureQuestionEntry> answerFutureQuestion(std::string_view id, std::string_view reflection);
  // False when no question has the id or the rewrite failed.
  bool deleteFutureQuestion(std::string_view id);

  // ---- the action receipts ----
  // The receipts with a label and, when sinceMs > 0, an epoch_ms of at least sinceMs, in file
  // order, at most `limit` (20 when limit <= 0, never more than 80).
  std::vector<ActionReceiptEntry> listActionReceipts(std::int64_t sinceMs, std::int64_t limit);

 private:
  template <class Entry>
  struct Loaded;
  template <class Entry>
  Loaded<Entry> load(std::string_view name) const;
  template <class Entry>
  Status save(std::string_view name, std::string_view schema, const Loaded<Entry>& before,
              const std::vector<Entry>& items);
  // Removes the rows `doomed` picks and writes the rest; false when none matched or the write
  // failed.
  template <class Entry>
  bool removeRows(std::string_view name, std::string_view schema, const std::function<bool(const Entry&)>& doomed);
  std::string now() const;

  WslHost& host_;
  const ConfigStore& config_;
  Clock clock_;
  std::mutex mu_;  // the store lock: the three files
  std::mutex readingImportMu_;  // the reading material's import lock
};

}  // namespace velkin
