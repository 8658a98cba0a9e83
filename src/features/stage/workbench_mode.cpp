/*
 * Keeps a workbench state in the room stage and serves it over one route. Entering parks a
 * bookmark of the current book, leaving hands it back with an optional summary, and a check tells
 * whether a topic may be raised now on a given channel. Each request first merges its refused
 * topics and deferred flag into the state, so a check already sees what it brought along. All
 * access goes through workbenchLocked while the stage lock is held.
 */
#include "features/stage/workbench_mode.h"

#include "common/text.h"
#include "features/stage/room_stage.h"
#include "features/stage/stage_mode_request.h"
#include "living/kit/privacy_filter.h"
#include "living/kit/route_registry.h"
#include "server/desktop.h"

#include <array>
#include <optional>
#include <vector>

namespace velkin {

namespace {

// One request shape for all three actions; a field the body lacks keeps the default given here.
struct WorkbenchRequest {
  std::string action;
  std::string bookTitle;
  int bookPage = 0;
  std::string summaryCN;
  std::string topicID;
  std::string channel;
  bool requiresInRoom = false;
  // Optional so that a request without the key leaves the stored flag alone, while an explicit
  // false clears it.
  std::optional<bool> deferredHoursActive;
  std::vector<std::string> refusedFirmTopics;
};

void bindFields(RecordFields& fields, WorkbenchRequest& r) {
  fields.add("action", r.action)
      .add("book_title", r.bookTitle)
      .add("book_page", r.bookPage)
      .add("summary_cn", r.summaryCN)
      .add("topic_id", r.topicID)
      .add("channel", r.channel)
      .add("requires_in_room", r.requiresInRoom)
      .add("deferred_hours_active", r.deferredHoursActive)
      .add("refused_firm_topics", r.refusedFirmTopics);
}

Json bookmark(const std::string& title, int page) { return {{"title", title}, {"page", page}}; }

// The refused topics are left out of this view; a caller learns of them only through a check's
// answer.
Json stateView(const WorkbenchState& s) {
  return {{"ok", true},
          {"workbench_mode", s.workbenchMode},
          {"active_book_title", s.activeBookTitle},
          {"active_book_page", s.activeBookPage},
          {"parked_book_title", s.parkedBookTitle},
          {"parked_book_page", s.parkedBookPage},
          {"deferred_hours_active", s.deferredHours},
          {"last_summary_cn", s.lastSummaryCN}};
}

// Creates the state on first use, so reads work before any action. The reference points into the
// stage and must not be used after held is released.
WorkbenchState& workbenchLocked(RoomStage& stage, const StageLock& held) {
  std::optional<WorkbenchState>& slot = stage.workbench(held);
  if (!slot) slot.emplace();
  return *slot;
}

// Title and page are merged separately: a blank title or a page of 0 or less keeps the stored one.
// With page 12 of a book active, a bare enter parks that book at page 12. The active book is
// parked after the merge, so the bookmark names the book just sent.
Json enterWorkbench(WorkbenchState& s, const WorkbenchRequest& req) {
  if (!trimSpace(req.bookTitle).empty()) s.activeBookTitle = trimmed(req.bookTitle);
  if (req.bookPage > 0) s.activeBookPage = req.bookPage;
  s.parkedBookTitle = s.activeBookTitle;
  s.parkedBookPage = s.activeBookPage;
  s.workbenchMode = true;
  return {{"ok", true},
          {"workbench_mode", true},
          {"parked_bookmark", bookmark(s.parkedBookTitle, s.parkedBookPage)},
          {"bypass_idle_deferral", true},
          {"private_drafts_exposed", false}};
}

Json exitWorkbench(WorkbenchState& s, const std::string& summary) {
  // Taken before the parked fields are cleared, or the reply would carry an empty bookmark. A
  // second exit in a row does return an empty title and page 0.
  const Json resumed = bookmark(s.parkedBookTitle, s.parkedBookPage);
  s.workbenchMode = false;
  s.parkedBookTitle.clear();
  s.parkedBookPage = 0;
  // An empty summary keeps the last stored one, though the reply still echoes the empty text.
  if (!summary.empty()) s.lastSummaryCN = summary;
  return {{"ok", true}, {"workbench_mode", false}, {"resumed_bookmark", resumed}, {"logged_summary_cn", summary}};
}

// The order of the tests decides the reason given. A firmly refused topic stays refused in every
// mode, and one that needs presence is refused on a remote channel even at the workbench;
// workbench mode lifts only the deferral.
Json checkTopic(const WorkbenchState& s, const WorkbenchRequest& req) {
  const std::string channel = classifyDesktopChannel(req.channel);
  const auto refused = [](const char* reason) { return Json{{"ok", true}, {"allowed", false}, {"reason", reason}}; };
  // Trimmed just as the topics were when stored, so blanks around an id do not matter; upper and
  // lower case do.
  if (s.refusedFirmTopics.count(trimmed(req.topicID)) != 0) return refused("REFUSED_FIRM_NON_CAPITULATION");
  if (channel == "REMOTE_PHONE_MESSAGE" && req.requiresInRoom) return refused("REQUIRES_IN_ROOM_PRESENCE");
  if (!s.deferredHours || s.workbenchMode) {
    return {{"ok", true}, {"allowed", true}, {"reason", "OK"}, {"channel", channel}};
  }
  return refused("DEFERRED_IN_PHONE_BOX");
}

// Topics and the deferred flag merge first, whatever the action; a refused exit keeps them.
void actOnWorkbench(RoomStage& stage, const StageLock& held, const WorkbenchRequest& req, ReplyWriter& w) {
  WorkbenchState& s = workbenchLocked(stage, held);
  for (const std::string& topic : req.refusedFirmTopics) {
    if (!trimSpace(topic).empty()) s.refusedFirmTopics.insert(trimmed(topic));
  }
  if (req.deferredHoursActive) s.deferredHours = *req.deferredHoursActive;
  // Trimmed and lowercased, so " Enter " is accepted.
  const std::string action = toLowerUnicode(trimSpace(req.action));
  if (action == "enter") return writePartnerV07JSON(w, 200, enterWorkbench(s, req));
  if (action == "check") return writePartnerV07JSON(w, 200, checkTopic(s, req));
  if (action != "exit") return writeStageModeRefusal(w, "UNKNOWN_ACTION");
  const std::string summary = trimmed(req.summaryCN);
  // Checked before exitWorkbench runs, so a refused summary leaves workbench mode on and the
  // bookmark still parked.
  if (isForbiddenWorkbenchSummary(summary)) return writeStageModeRefusal(w, "SENSITIVE_WORKSPACE_PATH_OR_SECRET_FORBIDDEN");
  writePartnerV07JSON(w, 200, exitWorkbench(s, summary));
}

// Hands the shared route helper a view and an action callback; both receive the stage lock as an
// argument.
void handleV05StageWorkbenchMode(Desktop& desk, const Request& r, ReplyWriter& w) {
  serveStageModeRoute<WorkbenchRequest>(
      desk, r, w,
      [](RoomStage& stage, const StageLock& held) { return stateView(workbenchLocked(stage, held)); }, actOnWorkbench);
}

}  // namespace

// Looks for a marker anywhere in the lowercased name, so "WeChat-2" counts as remote. Markers must
// be lowercase to match at all. Any other name, the empty one included, counts as in the room.
std::string classifyDesktopChannel(std::string_view channel) {
  static constexpr std::array<std::string_view, 5> kRemoteMarkers = {"weixin", "qqbot", "telegram", "wechat", "remote"};
  const std::string lowered = toLowerUnicode(trimSpace(channel));
  for (std::string_view marker : kRemoteMarkers) {
    if (lowered.find(marker) != std::string::npos) return "REMOTE_PHONE_MESSAGE";
  }
  return "IN_ROOM_TOGETHER";
}

// Refuses either kind of slash and the word in any letter case, wherever they occur: "src/main",
// "1/2" and "Secretary" are all refused. An empty summary passes, so an exit needs none.
bool isForbiddenWorkbenchSummary(std::string_view summary) {
  return summary.find('/') != std::string_view::npos || summary.find('\\') != std::string_view::npos ||
         toUpperUnicode(summary).find("SECRET") != std::string::npos;
}

void bindWorkbenchModeRoute(PartnerRouteBindings& bindings) {
  bindings.bind("/api/v05-stage/workbench-mode", handleV05StageWorkbenchMode);
}

}  // namespace velkin
