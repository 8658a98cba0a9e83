/*
 * Serves reads and single-action changes of the window roof's saved state. A POST passes its
 * checks, then its action name picks a handler from a table. The handler edits a freshly loaded
 * state in memory and returns either a refusal or the follow-up it wants; changeRoofState does the
 * saving and holds the roof-store lock from load to save, so two changes made here cannot
 * overwrite each other. Tint and optics reach the window only after a successful save, with the
 * lock released. A GET loads under the same lock and answers in the same reply shape.
 */
#include "features/stage/plain_text_check.h"
#include "features/stage/tin_memo_due.h"
#include "features/stage/window_optics.h"
#include "features/stage/window_pad_route.h"
#include "features/stage/window_roof_request.h"
#include "features/stage/window_roof_routes.h"
#include "features/stage/window_roof_store.h"

#include "common/text.h"
#include "living/kit/partner_safe_writer.h"
#include "living/kit/route_registry.h"
#include "living/kit/privacy_filter.h"
#include "server/desktop.h"
#include "server/local_deployer.h"
#include "server/request_helpers.h"
#include "server/route_table.h"

#include <set>
#include <variant>

namespace velkin {

namespace {

// Applies to the memo after oneLinePlainText, so trimmed blanks do not count towards it; the cup
// limit below is applied after trimming too.
constexpr std::size_t kMaxMemoChars = 160;
constexpr std::size_t kMaxCupSigChars = 160;

// What an accepted action asks for after the save.
struct RoofChange {
  // Empty leaves the window's tint alone, while false switches it off; a plain bool could not tell
  // the two apart.
  std::optional<bool> tint;
  // Set when the change alters what the optics are computed from, so the web view gets them at
  // once rather than only in this reply.
  bool pushOptics = false;
};

using RoofOutcome = std::variant<RoofChange, PartnerRefusal>;

PartnerRefusal invalidFields(std::string_view reason) { return roofRefusal(400, "INVALID_FIELDS", reason); }

// Names from roofActions that need requireLocalDeployer as well. The two lists are matched by
// string alone: an action added to the table but not here is open to every session that can reach
// the route.
const std::set<std::string, std::less<>>& localOnlyActions() {
  static const std::set<std::string, std::less<>> actions{"sync_bedtime_dwm", "set_bedtime_alarm",
                                                          "toggle_ceiling_cord"};
  return actions;
}

// The member, or nothing when it is absent or null.
const Json* member(const Json& body, std::string_view key) {
  const Json* value = jsonMember(body, key);
  return value && !value->is_null() ? value : nullptr;
}

// Records the sip by replacing the whole cup record, so nothing of the previous sip survives. The
// initialiser relies on the member order of v05ReunionCupState; both times take the same unixMs,
// so the cup and its water ring start together.
RoofOutcome sipSillCup(v05WindowRoofPersisted& s, const Json& body, const RoofMoment& now) {
  const Json* sig = member(body, "drink_sig");
  const std::string text = sig && sig->is_string() ? trimmed(sig->get<std::string>()) : "";
  if (text.empty() || runeCount(text) > kMaxCupSigChars) return invalidFields("缺少有效的 drink_sig");
  s.reunion_cup = {text, now.unixMs, now.unixMs};
  return RoofChange{};
}

// Demands a real boolean: a missing, null or string value is refused rather than read as false,
// which would silently release the lock.
RoofOutcome setLightLock(v05WindowRoofPersisted& s, const Json& body, const RoofMoment&) {
  const Json* lock = member(body, "lock_default_light");
  if (!lock || !lock->is_boolean()) return invalidFields("缺少布尔字段 lock_default_light");
  s.lock_default_light = lock->get<bool>();
  return RoofChange{.tint = std::nullopt, .pushOptics = true};
}

// Adds one memo at the end of the tin box. The text is normalised first and checked afterwards, so
// a line break or tab becomes a space instead of being refused as a control character.
RoofOutcome storeTinMemo(v05WindowRoofPersisted& s, const Json& body, const RoofMoment& now) {
  const Json* text = member(body, "text");
  if (!text || !text->is_string()) return roofRefusal(400, "INVALID_MEMO_TEXT", "请填写 1-160 字的短事备忘");
  const std::string memoText = oneLinePlainText(text->get<std::string>());
  const std::size_t chars = runeCount(memoText);
  if (chars < 1 || chars > kMaxMemoChars || containsDisallowedEmojiOrControl(memoText, false)) {
    return roofRefusal(400, "INVALID_MEMO_TEXT", "铁皮盒短事需为 1-160 字纯文本，且不包含表情符号或控制字符");
  }
  auto& memos = s.tin_box.memos;
  // The counter is saved and does not go back on a dismissal: with next_memo_seq 5, dismissing
  // tm_5 still makes the next one tm_6. A file without the counter reads as 0; with 3 memos in it,
  // number starts at 1, 3 >= 1 holds, and the new memo becomes tm_4.
  std::int64_t number = s.next_memo_seq + 1;
  const auto stored = static_cast<std::int64_t>(memos.size());
  if (stored >= number) number = stored + 1;
  s.next_memo_seq = number;
  // Worked out against the same moment that stamps created_at. is_due is only a first value, since
  // each load recomputes it from due_at_iso when that can be read.
  const TinMemoDue due = parseTinMemoDueTime(memoText, now.at);
  memos.push_back({"tm_" + std::to_string(number), memoText, due.dueHHMM, due.dueAtISO, due.isDue, now.stamp});
  // Drops from the front, where the oldest memos are: a 13th memo erases exactly the first. A
  // longer list from the file is cut to the limit here as well.
  if (memos.size() > kMaxTinBoxMemos) memos.erase(memos.begin(), memos.end() - kMaxTinBoxMemos);
  return RoofChange{};
}

// Removes every memo with this id. An id that matches nothing still succeeds and still saves, so
// repeating a dismissal is no error.
RoofOutcome dismissTinMemo(v05WindowRoofPersisted& s, const Json& body, const RoofMoment&) {
  const Json* id = member(body, "memo_id");
  const std::string memoID = id && id->is_string() ? trimmed(id->get<std::string>()) : "";
  if (memoID.empty()) return invalidFields("缺少 memo_id");
  std::erase_if(s.tin_box.memos, [&](const v05TinBoxMemo& m) { return m.memo_id == memoID; });
  return RoofChange{};
}

RoofOutcome syncBedtimeDwm(v05WindowRoofPersisted& s, const Json& body, const RoofMoment&) {
  const Json* active = member(body, "active");
  if (!active || !active->is_boolean()) return invalidFields("缺少布尔字段 active");
  // Stays empty when the mark is absent, null or blank, and the stored water date is then kept. A
  // mark that is not a string, or is not a real date, refuses the whole action.
  std::string waterDate;
  if (const Json* mark = member(body, "mark_water_date")) {
    waterDate = mark->is_string() ? trimmed(mark->get<std::string>()) : "";
    if (!mark->is_string() || (!waterDate.empty() && !isValidISODate(waterDate))) {
      return invalidFields("mark_water_date 必须为 YYYY-MM-DD");
    }
  }
  if (!waterDate.empty()) s.bedtime_alarm.last_bedtime_water_date = waterDate;
  s.bedtime_alarm.dwm_tint_active = active->get<bool>();
  // The same value goes to the stored flag and to the window, which keeps the two in step.
  return RoofChange{.tint = active->get<bool>()};
}

// Sets the alarm and ends any override for tonight. Enabling leaves the tint flag and the window
// as they are; disabling clears both.
RoofOutcome setBedtimeAlarm(v05WindowRoofPersisted& s, const Json& body, const RoofMoment&) {
  const Json* enabled = member(body, "enabled");
  if (!enabled || !enabled->is_boolean()) return invalidFields("缺少布尔字段 enabled");
  v05BedtimeAlarmState& alarm = s.bedtime_alarm;
  // Starting value for a request without bedtime_hhmm: the stored time, or 01:00 if that is not
  // valid. A null counts as absent and so keeps the stored time.
  std::string bedtime = isValidHHMM(alarm.bedtime_hhmm) ? alarm.bedtime_hhmm : kDefaultBedtimeHHMM;
  if (const Json* hhmm = member(body, "bedtime_hhmm")) {
    if (!hhmm->is_string() || !isValidHHMM(hhmm->get<std::string>())) {
      return roofRefusal(400, "INVALID_TIME_HHMM", "bedtime_hhmm 必须为 00:00 至 23:59 的 HH:MM 格式",
                         "INVALID_TIME_HHMM");
    }
    bedtime = hhmm->get<std::string>();
  }
  alarm.enabled = enabled->get<bool>();
  // isValidHHMM accepts surrounding blanks, so " 23:30 " gets this far and must be trimmed before
  // it is stored.
  alarm.bedtime_hhmm = trimmed(bedtime);
  alarm.tonight_override_bright = false;
  alarm.override_date.clear();
  RoofChange change;
  if (!alarm.enabled) {
    alarm.dwm_tint_active = false;
    change.tint = false;
  }
  return change;
}

// Sets the override to override_bright, or flips it when no boolean is given. With the alarm
// enabled and no override, one pull stores today's local date and turns the tint off; the next
// clears the date and turns it back on. With the alarm disabled the tint stays off either way.
RoofOutcome toggleCeilingCord(v05WindowRoofPersisted& s, const Json& body, const RoofMoment& now) {
  v05BedtimeAlarmState& alarm = s.bedtime_alarm;
  const Json* wanted = member(body, "override_bright");
  const bool bright = wanted && wanted->is_boolean() ? wanted->get<bool>() : !alarm.tonight_override_bright;
  alarm.tonight_override_bright = bright;
  alarm.override_date = bright ? now.localDate : "";
  alarm.dwm_tint_active = bright ? false : alarm.enabled;
  return RoofChange{.tint = alarm.dwm_tint_active};
}

using RoofAct = RoofOutcome (*)(v05WindowRoofPersisted&, const Json&, const RoofMoment&);

// Every handler shares one signature, so a new action needs only a function and a row here, plus
// an entry in localOnlyActions if it is restricted.
const std::map<std::string, RoofAct, std::less<>>& roofActions() {
  static const std::map<std::string, RoofAct, std::less<>> actions{
      {"sip_sill_cup", sipSillCup},         {"set_light_lock", setLightLock},
      {"store_tin_memo", storeTinMemo},     {"dismiss_tin_memo", dismissTinMemo},
      {"sync_bedtime_dwm", syncBedtimeDwm}, {"set_bedtime_alarm", setBedtimeAlarm},
      {"toggle_ceiling_cord", toggleCeilingCord},
  };
  return actions;
}

// zeroWrite tells the caller whether the request was a pure read: true from GET, false after a
// saved POST. The records go out under the same keys as in the state file.
Json roofStateReply(const v05WindowRoofPersisted& s, const v05WindowRoofOptics& optics, bool zeroWrite) {
  return {{"ok", true},
          {"zero_write", zeroWrite},
          {"llm_calls", 0},
          {"optics", Json(recordJson(optics))},
          {"bedtime_alarm", Json(recordJson(s.bedtime_alarm))},
          {"tin_box", Json(recordJson(s.tin_box))},
          {"reunion_cup", Json(recordJson(s.reunion_cup))}};
}

// The load-change-save under the roof-store lock; the refusal or the saved state.
std::variant<v05WindowRoofPersisted, PartnerRefusal, Status> changeRoofState(Desktop& desk, RoofAct act,
                                                                                const Json& body, RoofChange& change) {
  // Held until return, so no other holder of this lock can save between the load and the save
  // below.
  const StageLock held = desk.feature<RoomStage>().lockRoofStore();
  const RoofMoment now = roofMomentNow();
  auto loaded = loadWindowRoofForChange(desk.appDataDir(), now.at);
  RoofOutcome outcome = act(loaded.state, body, now);
  // The handler may have edited loaded.state already, but that copy is dropped here, so a refusal
  // changes nothing on disk.
  if (auto* refused = std::get_if<PartnerRefusal>(&outcome)) return std::move(*refused);
  change = std::get<RoofChange>(outcome);
  loaded.state.updated_at = now.stamp;
  // The damaged bytes are put aside before the save replaces their file. If that copy fails, the
  // change is given up and the original stays in place.
  if (loaded.damagedBytes) {
    if (Status kept = keepDamagedStateFile(windowRoofPath(desk.appDataDir()), *loaded.damagedBytes); !kept.ok()) {
      return kept;
    }
  }
  if (Status saved = saveWindowRoofStateAtomic(desk.appDataDir(), loaded.state); !saved.ok()) return saved;
  return loaded.state;
}

void postWindowRoof(Desktop& desk, const Request& r, ReplyWriter& w) {
  if (!checkRoofCSRF(desk, w, r)) return;
  const std::optional<RoofAction> read = readRoofAction(w, r);
  if (!read) return;
  // Needs the action name, hence after the body read. An unknown action is not in the local-only
  // set and goes on to the 400 below.
  if (localOnlyActions().contains(read->action) && !requireLocalDeployer(desk, w, r)) return;
  const auto act = roofActions().find(read->action);
  if (act == roofActions().end()) return writePartnerRefusal(w, roofRefusal(400, "UNSUPPORTED_ACTION", "不支持的屋顶状态动作"));

  RoofChange change;
  auto result = changeRoofState(desk, act->second, read->body, change);
  if (auto* refused = std::get_if<PartnerRefusal>(&result)) return writePartnerRefusal(w, *refused);
  if (auto* failed = std::get_if<Status>(&result)) return writePartnerRefusal(w, roofRefusal(500, "PERSIST_FAILED", failed->error()));
  const auto& state = std::get<v05WindowRoofPersisted>(result);
  // changeRoofState has returned, so the lock is free and the state is on disk; a failed save
  // never reaches the window.
  if (change.tint) applyBedtimeTintSafe(desk, *change.tint);
  const v05WindowRoofOptics optics =
      computeOwnWindowRoofOptics(desk.feature<RoomStage>(), desk.window(), state.lock_default_light);
  if (change.pushOptics) dispatchWindowOpticsToWebView(desk.window(), optics);
  writePartnerV07JSON(w, 200, roofStateReply(state, optics, false));
}

void handleV05WindowRoof(Desktop& desk, const Request& r, ReplyWriter& w) {
  if (!requireMethod(r, w, {"GET", "POST"}, MethodRefusal::withError)) return;
  if (r.method == "POST") return postWindowRoof(desk, r, w);
  v05WindowRoofPersisted state;
  {
    const StageLock held = desk.feature<RoomStage>().lockRoofStore();
    state = loadWindowRoofStateZeroWrite(desk.appDataDir(), std::chrono::system_clock::now());
  }
  const v05WindowRoofOptics optics =
      computeOwnWindowRoofOptics(desk.feature<RoomStage>(), desk.window(), state.lock_default_light);
  writePartnerV07JSON(w, 200, roofStateReply(state, optics, true));
}

}  // namespace

void registerV05WindowRoofRoutes(RouteTable& table) {
  mountPartnerSideRoute(table, "/api/v05/window-roof", handleV05WindowRoof);
  mountPartnerSideRoute(table, "/api/v05/window-roof/pad", handleV05WindowRoofPad);
}

}  // namespace velkin
