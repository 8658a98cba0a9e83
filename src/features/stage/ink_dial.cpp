/*
 * Ties the dial's three modes to budget modes and to the small JSON file that keeps the choice.
 * Loading and saving both check a mode against kBudgetModes through inkDialBudgetMode, so that
 * table alone decides which modes exist. Loading decodes the file's bytes into remembered_ and
 * answers from there. Saving goes the other way, from the checked mode to the file and then to
 * remembered_, under the same lock.
 */
#include "features/stage/ink_dial.h"

#include "common/files.h"
#include "common/json.h"
#include "common/record_decode.h"
#include "common/text.h"

#include <array>
#include <utility>

namespace velkin {

namespace {

constexpr char kFileName[] = ".velkin-v05-ink-dial.json";

// The left column is the exact spelling accepted and stored, so renaming an entry makes files that
// hold the old word count as unknown.
constexpr std::array<std::pair<std::string_view, std::string_view>, 3> kBudgetModes = {{
    {"offline_zero", "DORMANT_NO_COGNITION"},
    {"micro_amber", "LOW_BUDGET_CONSERVATION"},
    {"local_small_model", "NORMAL"},
}};

struct InkDialFile {
  std::string mode;
  std::string updatedAt;
};

void bindFields(RecordFields& fields, InkDialFile& file) {
  fields.add("mode", file.mode).add("updated_at", file.updatedAt);
}

}  // namespace

std::string v05InkDialConfigPath(const std::string& appDataDir) { return joinPath(appDataDir, kFileName); }

std::optional<std::string> inkDialBudgetMode(std::string_view mode) {
  for (const auto& [dial, budget] : kBudgetModes) {
    if (mode == dial) return std::string(budget);
  }
  return std::nullopt;
}

std::optional<std::string> inkDialFileMode(std::string_view bytes) {
  InkDialFile file;
  if (!decodeRecord(bytes, file).ok()) return std::nullopt;
  std::string mode = trimmed(file.mode);
  // The table is searched after trimming: " micro_amber " yields "micro_amber", while
  // "Micro_Amber" yields nothing.
  if (!inkDialBudgetMode(mode)) return std::nullopt;
  return mode;
}

std::string inkDialFileBytes(std::string_view mode, SystemTime now) {
  return dumpJson(recordJson(InkDialFile{std::string(mode), rfc3339Local(now)}), 2);
}

std::string InkDial::loadV05InkDialMode(const std::string& appDataDir) {
  const std::lock_guard lock(mu_);
  const FileRead file = readFile(v05InkDialConfigPath(appDataDir));
  if (file.ok()) {
    // Bytes that name no known mode leave remembered_ as it was.
    if (std::optional<std::string> mode = inkDialFileMode(file.bytes)) remembered_ = std::move(*mode);
  }
  if (!inkDialBudgetMode(remembered_)) remembered_ = kInkDialOfflineZero;
  return remembered_;
}

Status InkDial::saveV05InkDialMode(const std::string& appDataDir, std::string_view mode, SystemTime now) {
  const std::string dial = trimmed(mode);
  if (!inkDialBudgetMode(dial)) return Error{"invalid ink dial mode: " + dial};
  // Held over both the write and the assignment, so a load cannot run between them.
  const std::lock_guard lock(mu_);
  (void)makeDirs(appDataDir, 0700);  // a failure shows in the write
  if (Status written = writeFileAtomic(v05InkDialConfigPath(appDataDir), inkDialFileBytes(dial, now), 0600);
      !written.ok()) {
    return written;
  }
  remembered_ = dial;
  return {};
}

}  // namespace velkin
