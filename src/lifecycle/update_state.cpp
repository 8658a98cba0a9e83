/*
 * Moves the updater's one record from phase to phase, each method holding the mutex for its whole
 * body, so two requests cannot both start a download or an install. beginCheck hands out a
 * generation number that the progress and finishing calls pass back, and a call whose number has
 * been overtaken changes nothing. finishCheck stores the result that tryBeginDownload copies into
 * its ticket, and finishDownload stores the path that tryBeginInstall hands out.
 */
#include "lifecycle/update_state.h"

#include "common/error_text.h"
#include "lifecycle/update_rules.h"

namespace velkin {

std::uint64_t UpdateState::beginCheck() {
  std::lock_guard lock(mu_);
  phase_ = "checking";
  detail_ = "正在检查…";
  // The increment is what makes running work stale: if a download holds generation 3, this check
  // gets 4 and finishDownload(3, ...) returns false.
  return ++generation_;
}

void UpdateState::finishCheck(std::uint64_t generation, const UpdateStatus& result) {
  std::lock_guard lock(mu_);
  if (generation != generation_) return;
  last_ = result;
  error_ = result.error;
  filePath_.clear();
  progress_ = 0;
  // The order of the tests matters: an empty source wins over an error, and an error wins over
  // availability.
  if (result.source.empty()) {
    phase_ = "unconfigured";
    detail_ = "未配置更新源";
  } else if (!result.error.empty()) {
    phase_ = "error";
    detail_ = result.error;
  } else if (result.available) {
    phase_ = "available";
    detail_ = "有新版本 " + result.latest;
  } else {
    phase_ = "uptodate";
    detail_ = "已是最新版本";
  }
}

std::variant<DownloadTicket, std::string> UpdateState::tryBeginDownload() {
  std::lock_guard lock(mu_);
  if (phase_ == "downloading" || phase_ == "installing") return std::string("正在进行中");
  // This tests the last check's result and not the phase, so a download can be started again after
  // "error" or "ready".
  if (!last_.available) return std::string("没有可用更新，请先检查");
  phase_ = "downloading";
  progress_ = 0;
  detail_ = "正在下载…";
  error_.clear();
  doneBytes_ = 0;
  totalBytes_ = 0;
  return DownloadTicket{generation_, last_};
}

bool UpdateState::downloadProgress(std::uint64_t generation, std::int64_t done, std::int64_t expected) {
  std::lock_guard lock(mu_);
  if (generation != generation_) return false;
  doneBytes_ = done;
  totalBytes_ = expected;
  // The namespace is needed because the member function has the same name. Without a positive
  // length the percentage stays as it was and only the byte counts move.
  if (expected > 0) progress_ = velkin::downloadProgress(done, expected);
  return true;
}

bool UpdateState::isCurrent(std::uint64_t generation) const {
  std::lock_guard lock(mu_);
  return generation == generation_;
}

bool UpdateState::finishDownload(std::uint64_t generation, const std::string& path, const std::string& error) {
  std::lock_guard lock(mu_);
  if (generation != generation_) return false;
  if (!error.empty()) {
    phase_ = "error";
    error_ = shortErr(error);
    detail_ = "下载或校验失败";
    filePath_.clear();
  } else {
    phase_ = "ready";
    progress_ = 100;
    detail_ = "已下载并校验通过";
    filePath_ = path;
  }
  return true;
}

std::string UpdateState::heldFile() const {
  std::lock_guard lock(mu_);
  return filePath_;
}

std::optional<std::string> UpdateState::tryBeginInstall() {
  std::lock_guard lock(mu_);
  // The first caller changes the phase, so a second one gets nullopt and cannot start the same
  // installer again.
  if (phase_ != "ready" || filePath_.empty()) return std::nullopt;
  phase_ = "installing";
  detail_ = "正在安装，程序会自动重启…";
  return filePath_;
}

void UpdateState::installFailed(const std::string& error) {
  std::lock_guard lock(mu_);
  phase_ = "error";
  error_ = shortErr(error);
}

Json UpdateState::toJson() const {
  std::lock_guard lock(mu_);
  return Json{{"phase", phase_},         {"current", last_.current},     {"latest", last_.latest},
              {"available", last_.available}, {"mandatory", last_.mandatory}, {"notes", last_.notes},
              {"source", last_.source},  {"progress", progress_},        {"detail", detail_},
              {"error", error_},         {"ready", !filePath_.empty()},  {"done_bytes", doneBytes_},
              {"total_bytes", totalBytes_}};
}

}  // namespace velkin
