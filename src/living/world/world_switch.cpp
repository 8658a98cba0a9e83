/*
 * Moves the day service from one town to another. The slug and the day root are checked first,
 * then a read-only script looks up the target, and only after that is the service stopped and the
 * switch program run with the directory that the check found. The service is started again whether
 * the move worked or not. One copy of the settings serves all steps, and a script's own reason for
 * refusing takes precedence over the fixed text.
 */
#include "living/world/world_switch.h"

#include "common/config_store.h"
#include "common/error_text.h"
#include "common/text.h"
#include "living/kit/phone_client.h"
#include "living/runtime/day_runtime.h"
#include "living/world/town_move.h"
#include "living/world/town_paths.h"
#include "living/world/town_snippets.h"
#include "living/world/world_editor.h"
#include "living/world/world_package.h"
#include "platform/py_worker.h"
#include "platform/wsl_env.h"
#include "server/desktop.h"

#include <stdexcept>

namespace velkin {

namespace {

constexpr const char* kBadSlug = "无效的小镇代号";
constexpr const char* kNoDayRoot = "尚未配置 DayRoot 目录";
constexpr const char* kBadDayRoot = "DayRoot 路径格式无效";
constexpr const char* kCheckFailed = "检查目标小镇失败：";
constexpr const char* kCheckUnreadable = "解析目标小镇信息失败";
constexpr const char* kNoPackage = "找不到指定的小镇世界包";
constexpr const char* kSwitchFailed = "切换小镇存档失败：";
constexpr const char* kSwitchUnreadable = "解析小镇切换回执失败";
constexpr const char* kSwitchRefused = "切换小镇失败";

// An error of a script's printed object: its reason, else the fallback.
Error refusal(const Json& reply, std::string_view fallback) {
  const std::string reason = jsonString(reply, "reason");
  return Error{reason.empty() ? std::string(fallback) : reason};
}

// A day root that a move may take: a clean absolute path other than "/".
bool movableDayRoot(std::string_view dayRoot) {
  // The archive lies beside the day root, and "/" has nothing beside it.
  return validateWSLPosixPath(dayRoot).ok() && dayRoot != "/";
}

// Keeps three failures apart: the script gave an error, its output held no object, or the object
// has no true "ok". The object is passed on whole, as later steps take name, already_active and
// target_dir from it.
Result<Json> checkTown(Desktop& desk, const Config& cfg, const std::string& slug) {
  const Json input{{"root", cfg.root},          {"day_root", cfg.dayRoot},         {"profile", cfg.profile},
                   {"slug", slug},              {"worlds_dir", userWorldsDir(cfg)}, {"archive_dir", townArchiveDir(cfg)}};
  const Result<std::string> out = pyExec(desk.py(), pyScriptWithInput(townCheckSnippet(), input), SnippetKind::read,
                                         desk.dayRuntime().timings().townCheckLimit, cfg);
  if (!out.ok()) return Error{kCheckFailed + shortErr(out.error())};
  std::optional<Json> reply = outputObject(*out);
  if (!reply) return Error{kCheckUnreadable};
  if (!jsonBool(*reply, "ok")) return refusal(*reply, kNoPackage);
  return std::move(*reply);
}

// The switch program's outcome (its printed object), or why there is none.
Result<Json> runSwitch(Desktop& desk, const Config& cfg, const std::string& slug, const Json& check) {
  const DayTimings& t = desk.dayRuntime().timings();
  const Json input{{"root", cfg.root},
                   {"day_root", cfg.dayRoot},
                   {"slug", slug},
                   {"target_dir", jsonString(check, "target_dir")},
                   {"archive_dir", townArchiveDir(cfg)},
                   {"journal", townMoveJournalPath(cfg)},
                   {"init_limit_s", std::chrono::duration<double>(t.townInitLimit).count()}};
  // Kept in a variable because the error path needs the same text again, to take the input out of
  // the message.
  const std::string snippet = pyScriptWithInput(townSwitchSnippet(), input);
  const Result<std::string> out = runPyOnce(desk.wsl(), snippet, t.townSwitchLimit, cfg);
  if (!out.ok()) return Error{kSwitchFailed + shortErr(redactSnippetInput(out.error(), snippet))};
  std::optional<Json> reply = outputObject(*out);
  if (!reply) return Error{kSwitchUnreadable};
  if (!jsonBool(*reply, "ok")) return refusal(*reply, kSwitchRefused);
  return std::move(*reply);
}

// Stop, move, (recover,) start: one hold of the runtime, so nothing else starts the day service
// on a day root in the middle of a move.
Result<Json> moveTowns(Desktop& desk, const Config& cfg, const std::string& slug, const Json& check) {
  DayRuntime& runtime = desk.dayRuntime();
  DayRuntime::Hold hold = runtime.hold();
  hold.stop(nullptr, cfg);
  Result<Json> moved = Error{""};
  // A journal left by an earlier move is dealt with before a new move begins; if that fails, no
  // switch is tried.
  const Status before = recoverTownMove(desk.wsl(), cfg, runtime.timings().townRecoveryLimit);
  if (!before.ok()) {
    moved = Error{kSwitchFailed + shortErr(before.error())};
  } else {
    moved = runSwitch(desk, cfg, slug, check);
    // The switch's own error is what gets reported, so the outcome of this recovery is dropped.
    if (!moved.ok()) (void)recoverTownMove(desk.wsl(), cfg, runtime.timings().townRecoveryLimit);
  }
  // Must follow the recovery, or the service would start on a half-moved day root.
  hold.start(nullptr, cfg);
  return moved;
}

// Towns take turns at the same day root path, so what was cached before may belong to the previous
// town.
void forgetTownCaches(Desktop& desk) {
  desk.worldPackages().invalidateWorldPackageCache();
  desk.phone().invalidatePhoneCSRF();
}

}  // namespace

Result<Json> switchWorldPackage(Desktop& desk, std::string_view requested, const std::unique_lock<std::mutex>& towns) {
  if (!towns.owns_lock()) throw std::logic_error("switchWorldPackage without the town lock");
  const std::string slug = toLowerUnicode(trimSpace(requested));
  if (!isTownSlug(slug)) return Error{kBadSlug};
  Config cfg = desk.config().current();
  cfg.dayRoot = std::string(trimSpace(cfg.dayRoot));
  if (cfg.dayRoot.empty()) return Error{kNoDayRoot};
  if (!movableDayRoot(cfg.dayRoot)) return Error{kBadDayRoot};

  Result<Json> check = checkTown(desk, cfg, slug);
  if (!check.ok()) return Error{check.error()};
  const std::string name = jsonString(*check, "name", slug);
  const DayTimings& t = desk.dayRuntime().timings();
  // Nothing has to move, yet the caches are dropped and the runtime is ensured, so asking again
  // for the active town is not a mere no-op.
  if (jsonBool(*check, "already_active")) {
    forgetTownCaches(desk);
    desk.dayRuntime().ensureV05Runtime(nullptr, cfg);
    return Json{{"ok", true},          {"switched", true}, {"already_active", true},
                {"slug", slug},        {"active_world", slug}, {"name", name},
                {"day_online", desk.phone().dayServiceUp(t.probe)}};
  }

  // Asked before the move, so that only an editor that was open beforehand is started again.
  const bool editorWasRunning = editorRunning(desk);
  Result<Json> moved = moveTowns(desk, cfg, slug, *check);
  // Comes before the error return, because a failed move has also stopped and restarted the
  // service and may have shifted files.
  forgetTownCaches(desk);
  if (!moved.ok()) return Error{moved.error()};
  // A service that does not answer, or an editor that does not come back, leaves the switch
  // successful and shows only in these two flags.
  const bool dayOnline = desk.phone().dayServiceUp(t.probe);
  const bool editorReloaded = editorWasRunning && ensureWorldEditorRunningOpts(desk, true).error.empty();
  return Json{{"ok", true},
              {"switched", true},
              {"slug", slug},
              {"active_world", slug},
              {"name", name},
              {"old_slug", jsonString(*moved, "old_slug")},
              {"restored", jsonBool(*moved, "restored")},
              {"package_dir", jsonString(*moved, "package_dir")},
              {"day_online", dayOnline},
              {"editor_reloaded", editorReloaded}};
}

}  // namespace velkin
