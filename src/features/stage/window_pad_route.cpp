/*
 * Serves the window pad: a GET returns the stored pad, and a POST saves a draft, folds a note into
 * the room or takes it back. A fold works in three stages: it reads a snapshot, asks the day
 * service, and then applies its changes to a freshly loaded pad. Until the service accepts,
 * nothing is written, and the refusals that carry a pad show that snapshot. The changing actions
 * end in the same load-change-save step and the same reply shape.
 */
#include "features/stage/window_pad_route.h"

#include "common/clock.h"
#include "common/config_store.h"
#include "common/text.h"
#include "features/stage/plain_text_check.h"
#include "features/stage/room_stage.h"
#include "features/stage/window_roof_request.h"
#include "features/stage/window_roof_store.h"
#include "living/kit/phone_client.h"
#include "living/kit/phone_paths.h"
#include "living/kit/privacy_filter.h"
#include "living/kit/proxy_kit.h"
#include "server/desktop.h"
#include "server/local_deployer.h"
#include "server/request_helpers.h"

#include <array>
#include <chrono>
#include <set>

namespace velkin {

namespace {

using namespace std::chrono_literals;

constexpr char kDefaultTraceObject[] = "home_desk";
constexpr auto kObjectChoiceLimit = 3s;
constexpr auto kTraceWriteLimit = 5s;


// zeroWrite tells the page whether the request left the file alone: true for a GET, false after a
// save.
Json padReply(const v05WindowPadState& pad, bool zeroWrite) {
  return {{"ok", true}, {"zero_write", zeroWrite}, {"llm_calls", 0}, {"pad", Json(recordJson(pad))}};
}

// The HTTP status is 200 although ok is false, so a caller has to look at ok or reason_code to
// notice that the note did not reach the room.
void writeOfflinePadReply(ReplyWriter& w, const v05WindowPadState& pad, std::string_view reason) {
  writePartnerV07JSON(w, 200, {{"ok", false},
                               {"available", false},
                               {"status", "unavailable"},
                               {"reason_code", "UPSTREAM_UNAVAILABLE"},
                               {"reason", reason},
                               {"llm_calls", 0},
                               {"pad", Json(recordJson(pad))}});
}

v05WindowPadState loadPad(Desktop& desk) {
  // Released on return, so the pad handed back is a copy that another request may since have
  // outdated.
  const StageLock held = desk.feature<RoomStage>().lockPadStore();
  return loadWindowPadStateZeroWrite(desk.appDataDir());
}

// Load, change and save under the pad-store lock; the saved state or the save's error.
Result<v05WindowPadState> changePad(Desktop& desk, const std::function<void(v05WindowPadState&)>& change) {
  const StageLock held = desk.feature<RoomStage>().lockPadStore();
  auto loaded = loadWindowPadForChange(desk.appDataDir());
  change(loaded.state);
  // The damaged bytes are put aside before the save replaces the file. If that fails, the function
  // returns without saving, so the only copy is not overwritten.
  if (loaded.damagedBytes) {
    if (Status kept = keepDamagedStateFile(windowPadPath(desk.appDataDir()), *loaded.damagedBytes); !kept.ok()) {
      return Error{kept.error()};
    }
  }
  if (Status saved = saveWindowPadStateAtomic(desk.appDataDir(), loaded.state); !saved.ok()) {
    return Error{saved.error()};
  }
  return loaded.state;
}

// The extra fields are merged last and at the top level, beside pad and not inside it; a key that
// padReply also sets would be replaced.
void answerChanged(ReplyWriter& w, const Result<v05WindowPadState>& saved, Json extra = Json::object()) {
  if (!saved.ok()) return writePartnerRefusal(w, roofRefusal(500, "PERSIST_FAILED", saved.error()));
  Json reply = padReply(saved.value(), false);
  reply.update(extra);
  writePartnerV07JSON(w, 200, std::move(reply));
}

// Strict on purpose of type: a missing ok, the number 1 or the string "true" all count as not ok.
bool isOkTrue(const Json& doc) {
  const Json* ok = jsonMember(doc, "ok");
  return ok && ok->is_boolean() && ok->get<bool>();
}

void saveOuterDraft(Desktop& desk, const Json& body, const RoofMoment& now, ReplyWriter& w) {
  const Json* text = jsonMember(body, "text");
  if (!text || !text->is_string()) return writePartnerRefusal(w, roofRefusal(400, "INVALID_FIELDS", "缺少字符串字段 text"));
  // Line ends are unified before counting, so the limit applies to the text as it is stored. The
  // count is in characters, not bytes: 600 pass, 601 are refused.
  const std::string draft = toLFLineEnds(text->get<std::string>());
  if (runeCount(draft) > kMaxPadDraftChars) {
    return writePartnerRefusal(w, roofRefusal(400, "PAD_DRAFT_TOO_LONG", "窗沿草稿最多保留 600 字", "PAD_DRAFT_TOO_LONG"));
  }
  if (containsDisallowedEmojiOrControl(draft, true)) {
    return writePartnerRefusal(w, roofRefusal(400, "INVALID_FIELDS", "窗沿便签仅支持纯文本内容"));
  }
  answerChanged(w, changePad(desk, [&](v05WindowPadState& pad) {
                  pad.outer_text = draft;
                  pad.updated_at = now.stamp;
                }));
}

// The refusal of a fold the day service turned down, with its own status.
void writeUpstreamRefusal(ReplyWriter& w, const PhoneReply& reply, const v05WindowPadState& snapshot) {
  // A reply without a document is read as an empty object, so the lookups below find nothing and
  // the code falls back to UPSTREAM_REJECTED.
  const Json doc = reply.doc ? reply.doc->members() : Json::object();
  std::string code = v05Str(doc, {"reason_code", "error_code", "reason"});
  if (code.empty()) code = "UPSTREAM_REJECTED";
  // The service's status is passed through as it came, so a 200 whose ok is not true is answered
  // as 200 with ok false.
  writePartnerV07JSON(w, reply.status, {{"ok", false},
                                        {"error", code},
                                        {"reason_code", code},
                                        {"reason", v05Str(doc, {"detail", "reason", "reason_code"})},
                                        {"llm_calls", 0},
                                        {"pad", Json(recordJson(snapshot))}});
}

// The checks run from local to remote: text type, emptiness, length and characters are settled
// before the day service is probed, so a bad note gets its 400 even while the service is down.
void foldIntoRoom(Desktop& desk, const Json& body, const RoofMoment& now, ReplyWriter& w) {
  const v05WindowPadState snapshot = loadPad(desk);
  std::string note = snapshot.outer_text;
  // A text in the body takes precedence over the saved draft; an absent or null text folds the
  // draft. An empty string does not fall back to the draft and is refused below as empty.
  if (const Json* text = jsonMember(body, "text"); text && !text->is_null()) {
    if (!text->is_string()) return writePartnerRefusal(w, roofRefusal(400, "INVALID_FIELDS", "text 必须为字符串"));
    note = text->get<std::string>();
  }
  // Flattened before it is measured, so outer blanks do not count towards the 80 characters and a
  // draft of several lines can still be folded as one.
  note = oneLinePlainText(note);
  if (note.empty()) return writePartnerRefusal(w, roofRefusal(400, "INVALID_FIELDS", "请先写一句简短留话，再折角压进书桌镇纸下"));
  if (runeCount(note) > kMaxPadNoteChars) {
    return writePartnerRefusal(w, roofRefusal(400, "PAD_NOTE_TOO_LONG_FOR_PAPERWEIGHT",
                            "折进镇纸下的留话请精简在 80 字以内；长草稿可继续朝外平铺保存在本机",
                            "PAD_NOTE_TOO_LONG_FOR_PAPERWEIGHT"));
  }
  if (containsDisallowedEmojiOrControl(note, false)) {
    return writePartnerRefusal(w, roofRefusal(400, "INVALID_FIELDS", "留话内容不支持表情符号或控制字符"));
  }
  if (!desk.phone().dayServiceUp(kDayProbeLimit)) return writeOfflinePadReply(w, snapshot, "本地生活后台暂未连接，便签暂保留在本机窗沿");

  const std::string objectID = resolveWindowPadTraceObjectID(desk);
  // The operation key is built from the nanosecond clock on each call, so a repeated fold carries
  // a new key.
  const Json fold{{"action", "leave_partner_trace"},
                  {"object_id", objectID},
                  {"gesture_cn", "把窗沿便签折角压进书桌镇纸底下"},
                  {"state_sticker_cn", note},
                  {"fade_mode", "until_touched"},
                  {"operation_key", "op_v05pad_fold_" + std::to_string(unixNanos())}};
  const PhoneReply reply = desk.phone().phonePostJSON(kV08LivingTracesPath, fold, kTraceWriteLimit);
  // No usable answer is treated like a service that is down; an object that arrived but does not
  // confirm the fold goes on to the refusal below.
  if (reply.failed() || !reply.doc || !reply.doc->members().is_object()) {
    return writeOfflinePadReply(w, snapshot, "生活后台响应超时，便签暂保留在本机窗沿");
  }
  if (reply.status != 200 || !isOkTrue(reply.doc->members())) return writeUpstreamRefusal(w, reply, snapshot);

  const std::string traceID = extractLivingTraceID(reply.doc->members());
  answerChanged(w,
                changePad(desk,
                          [&](v05WindowPadState& pad) {
                            pad.outer_text = note;
                            pad.folded_in = true;
                            pad.folded_trace_id = traceID;
                            pad.folded_object_id = objectID;
                            pad.folded_at = now.stamp;
                            pad.updated_at = now.stamp;
                          }),
                {{"trace_id", traceID}, {"object_id", objectID}});
}

void retractFromRoom(Desktop& desk, const RoofMoment& now, ReplyWriter& w) {
  const std::string traceID = trimmed(loadPad(desk).folded_trace_id);
  bool cleared = false;
  // Without a stored trace id there is nothing to name to the service, so no call is made and
  // upstream_cleared is false.
  if (!traceID.empty() && desk.phone().dayServiceUp(kDayProbeLimit)) {
    const Json retract{{"action", "clear_partner_trace"},
                       {"trace_id", traceID},
                       {"operation_key", "op_v05pad_retract_" + std::to_string(unixNanos())}};
    const PhoneReply reply = desk.phone().phonePostJSON(kV08LivingTracesPath, retract, kTraceWriteLimit);
    cleared = !reply.failed() && reply.status == 200 && reply.doc && isOkTrue(reply.doc->members());
  }
  // Not conditional on cleared: the pad is unfolded locally in either case, and upstream_cleared
  // tells the page which case it was. The draft text stays.
  answerChanged(w,
                changePad(desk,
                          [&](v05WindowPadState& pad) {
                            pad.folded_in = false;
                            pad.folded_trace_id.clear();
                            pad.folded_object_id.clear();
                            pad.folded_at.clear();
                            pad.updated_at = now.stamp;
                          }),
                {{"upstream_cleared", cleared}});
}

}  // namespace

std::string extractLivingTraceID(const Json& reply) {
  // A blank id at the top level does not end the search; data is still tried.
  if (const Json* id = jsonMember(reply, "trace_id"); id && id->is_string() && !trimSpace(id->get<std::string>()).empty()) {
    return trimmed(id->get<std::string>());
  }
  if (const Json* data = jsonObject(reply, "data")) {
    if (const Json* id = jsonMember(*data, "trace_id"); id && id->is_string()) return trimmed(id->get<std::string>());
  }
  return "";
}

// One pass over the list notes the offered ids and the first candidate of each kind; the ranking
// comes afterwards, so a preferred id wins wherever it stands. With study_table before home_shelf
// the answer is home_shelf; with study_table alone it is study_table.
std::string chooseWindowPadTraceObject(const Json& livingTraces) {
  const Json* list = jsonMember(livingTraces, "reachable_objects");
  // An empty top-level list also falls through to the one inside data.
  if (!list || !list->is_array() || list->empty()) {
    const Json* data = jsonObject(livingTraces, "data");
    list = data ? jsonMember(*data, "reachable_objects") : nullptr;
    if (list && !list->is_array()) list = nullptr;
  }
  if (!list) return kDefaultTraceObject;
  std::set<std::string, std::less<>> offered;
  std::string indoor, desk, first;
  for (const Json& item : *list) {
    if (!item.is_object()) continue;
    const Json* idValue = jsonMember(item, "object_id");
    if (!idValue || !idValue->is_string()) continue;
    const std::string id = trimmed(idValue->get<std::string>());
    if (id.empty()) continue;
    offered.insert(id);
    const Json* outdoor = jsonMember(item, "is_outdoor");
    // Only an explicit boolean true marks an object as outdoor; one without the flag counts as
    // indoor.
    if (indoor.empty() && !(outdoor && outdoor->is_boolean() && outdoor->get<bool>())) indoor = id;
    const std::string lower = toLowerUnicode(id);
    // Matches parts of the lower-cased id, while the id returned keeps its own spelling.
    if (desk.empty() && (lower.find("paperweight") != std::string::npos || lower.find("desk") != std::string::npos ||
                         lower.find("table") != std::string::npos)) {
      desk = id;
    }
    if (first.empty()) first = id;
  }
  for (const char* preferred : {"desk_paperweight", "home_desk", "home_shelf", "home_window"}) {
    if (offered.contains(preferred)) return preferred;
  }
  for (const std::string* candidate : {&desk, &indoor, &first}) {
    if (!candidate->empty()) return *candidate;
  }
  // Reached when the list is empty or none of its entries has a usable id.
  return kDefaultTraceObject;
}

std::string resolveWindowPadTraceObjectID(Desktop& desk) {
  if (!desk.phone().dayServiceUp(kDayProbeLimit)) return kDefaultTraceObject;
  const PhoneReply reply = desk.phone().phoneGetJSON(kV08LivingTracesPath, kObjectChoiceLimit);
  if (reply.failed() || reply.status != 200 || !reply.doc) return kDefaultTraceObject;
  return chooseWindowPadTraceObject(reply.doc->members());
}

void handleV05WindowRoofPad(Desktop& desk, const Request& r, ReplyWriter& w) {
  if (!requireMethod(r, w, {"GET", "POST"}, MethodRefusal::withError)) return;
  if (r.method == "GET") {
    if (!requireLocalDeployer(desk, w, r)) return;
    return writePartnerV07JSON(w, 200, padReply(loadPad(desk), true));
  }
  // The order matters: a failed CSRF check has already written its refusal, and the short circuit
  // keeps the second check from running after it.
  if (!checkRoofCSRF(desk, w, r) || !requireLocalDeployer(desk, w, r)) return;
  const std::optional<RoofAction> read = readRoofAction(w, r);
  if (!read) return;
  // Taken once, so folded_at and updated_at of one fold are equal.
  const RoofMoment now = roofMomentNow();
  if (read->action == "save_outer_draft") return saveOuterDraft(desk, read->body, now, w);
  if (read->action == "fold_into_room") return foldIntoRoom(desk, read->body, now, w);
  if (read->action == "retract_from_room") return retractFromRoom(desk, now, w);
  writePartnerRefusal(w, roofRefusal(400, "UNSUPPORTED_ACTION", "不支持的窗沿便签动作"));
}

}  // namespace velkin
