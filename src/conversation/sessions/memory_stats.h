// The memory counts of the status snapshot: how many evidence events, episodes, understandings,
// recall evaluations and memory controls the engine's stores under <profile>/tavik/state/ hold,
// with the newest evidence event and the last segment decision. Read by one snippet over five
// SQLite files; the result is cached for 1.5 s, since the status view and the diagnostics ask
// often.
#pragma once

#include "common/clock.h"

#include <mutex>
#include <optional>
#include <string>

namespace velkin {

class Paths;
class RecordFields;

struct MemoryStats {
  int evidence = 0;
  int episodes = 0;
  int understandings = 0;
  int recall = 0;
  int controls = 0;
  int openEpisodes = 0;
  int closedEpisodes = 0;
  std::string lastDecision;
  std::string lastAt;
  std::string lastText;  // the newest event's text without the turn envelope, 200 characters at most
  std::string dbError;   // the class name of a failure of the evidence store, the bridge's error, "解析失败"
};

// {evidence, episodes, understandings, recall, controls, open_episodes, closed_episodes,
//  last_decision, last_at, last_text, db_error}
void bindFields(RecordFields& fields, MemoryStats& m);

// The one cache entry of the process: a key (distribution "|" profile), the moment it was read
// and the counts. Its mutex is held only to look up and to store, never while a snippet runs.
class MemoryStatsCache {
 public:
  static constexpr std::chrono::milliseconds kFreshFor{1500};

  // The cached counts when the key matches and they are younger than kFreshFor at `now` (a
  // moment before the reading counts as young).
  std::optional<MemoryStats> find(const std::string& key, SystemTime now) const;
  void store(std::string key, SystemTime at, MemoryStats stats);

 private:
  mutable std::mutex mu_;
  std::optional<std::string> key_;
  SystemTime at_{};
  MemoryStats stats_;
};

// The counts of the paths' profile: from the cache when fresh; else one snippet run (25 s). A run
// that fails gives zeros with the bridge's error (shortErr) and one whose output does not decode
// zeros with "解析失败"; neither is cached.
MemoryStats readMemory(const Paths& paths);

}  // namespace velkin
