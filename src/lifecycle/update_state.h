// The self-updater's state: one record per process (Lifecycle holds it), every field behind one
// mutex, read by GET /api/update/state as one consistent snapshot.
//
// Phases: "idle" until the first check; a check moves to "checking" and ends in "unconfigured",
// "error", "available" or "uptodate"; from "available" a download moves to "downloading" and
// ends in "ready" or "error"; from "ready" an install moves to "installing", and the process
// ends or the phase falls to "error".
//
// Every check starts a new generation. A check or download that a later check has overtaken
// ends without touching the state (its caller deletes what it downloaded), so "ready" always
// holds the file of the last check.
#pragma once

#include "common/json.h"

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <variant>

namespace velkin {

// One check's result.
struct UpdateStatus {
  std::string current;
  std::string latest;
  bool available = false;
  bool mandatory = false;
  std::string notes;
  std::string url;
  std::string sha256;
  std::int64_t size = 0;  // the installer's declared size (0: none)
  bool checked = false;  // a manifest was read and parsed
  std::string error;
  std::string source;  // the manifest location ("" when none)
};

// What a download that may start is given.
struct DownloadTicket {
  std::uint64_t generation = 0;
  UpdateStatus status;
};

class UpdateState {
 public:
  // Phase "checking"; the generation the check reports with.
  std::uint64_t beginCheck();
  // The check's outcome, unless a later check began meanwhile.
  void finishCheck(std::uint64_t generation, const UpdateStatus& result);

  // The busy test and the switch to "downloading" under one hold: the ticket, or the refusal's
  // reason ("正在进行中", "没有可用更新，请先检查").
  std::variant<DownloadTicket, std::string> tryBeginDownload();
  // False when the download is stale (a later check began): it should stop.
  bool downloadProgress(std::uint64_t generation, std::int64_t done, std::int64_t expected);
  // Whether no later check has begun since the generation's.
  bool isCurrent(std::uint64_t generation) const;
  // The download's outcome: a path ("ready") or an error ("error"). False when stale, and nothing
  // was changed.
  bool finishDownload(std::uint64_t generation, const std::string& path, const std::string& error);

  // The downloaded installer that is held ("ready" or "installing"), else "".
  std::string heldFile() const;

  // Phase "ready" with a file: switches to "installing" and gives the file.
  std::optional<std::string> tryBeginInstall();
  void installFailed(const std::string& error);

  // The thirteen members of /api/update/state.
  Json toJson() const;

 private:
  mutable std::mutex mu_;
  std::uint64_t generation_ = 0;
  std::string phase_ = "idle";
  UpdateStatus last_;
  int progress_ = 0;
  std::string detail_;
  std::string error_;
  std::string filePath_;
  std::int64_t doneBytes_ = 0;
  std::int64_t totalBytes_ = 0;
};

}  // namespace velkin
