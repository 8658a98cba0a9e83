/*
 * Answers reads and writes of the companionship drawer by talking to the day service and replying
 * as v07 JSON. A read settles the layer, probes the service, then fetches one main document whose
 * failure decides the whole reply, and two further ones that may each fall back to null. A write
 * is decoded into a record, matched to an operation, rebuilt from checked values and posted. Both
 * sides lean on one constant table for their scrubbers, and bad input is answered before any
 * document is fetched or posted.
 */
#include "features/drawers/long_companionship_routes.h"

#include "common/url_encoding.h"
#include "features/drawers/long_companionship_scrub.h"
#include "features/drawers/longterm_request.h"
#include "living/kit/partner_route_table.h"
#include "living/kit/phone_client.h"
#include "living/kit/phone_paths.h"
#include "living/kit/privacy_filter.h"
#include "living/kit/route_registry.h"
#include "living/kit/v07_frame.h"
#include "server/desktop.h"
#include "server/request_helpers.h"

#include <chrono>

namespace velkin {

namespace {

using namespace std::chrono_literals;

// Limits each document read separately. A GET makes up to three of them one after another, so the
// reads alone can take about 9 s before the reply goes out.
constexpr auto kReadLimit = 3s;

// The family: its documents with their scrubbers (the read below is its own, for its layer; a
// write's data passes the scrubber of the document it went to), its sentences and the day
// service's codes it translates.
const V07Family kLongCompanionship = {
    .pattern = "/api/v07/long-companionship",
    .tag = "LONGTERM",
    .member = "first_room_habits",
    .scrub = scrubPartnerFirstRoomHabits,
    .read = {.phonePath = kLongtermFirstRoomHabitsPath,
             .sections = {{"gifts_lantern", kLongtermGiftsLanternPath, scrubPartnerGiftsLantern},
                          {"resume_hub", kLongtermResumeHubPath, scrubPartnerResumeHub}}},
    .write = V07DrawerWrite{.limit = 4s,
                            .rejectedCode = "LONGTERM_COMPANIONSHIP_REJECTED",
                            .offline = "日常服务尚未启动，暂时无法保存长久相处互动",
                            .notDeployed = "当前运行环境尚未启用长久相处接口",
                            .failed = "保存长久相处互动失败，请稍后重试",
                            .reasons = {{"AUTHOR_MISMATCH", "这条记录是{p}亲手写下的那一页，伴侣只能修改或送出自己署名的内容哦"},
                                        {"GIFT_ALREADY_SENT", "这份礼物已经正式送出，草稿与成品心意已永久留存"},
                                        {"SHARED_GIFTS_FULL", "共同礼物匣已满 12 件"},
                                        {"ACTIVE_HABITS_FULL", "活跃共同习惯已满 12 条，可以先温和收起一条旧习惯再添新的"},
                                        {"HABIT_ALREADY_RETIRED", "这条习惯已经温和收起，留在历史轨迹里啦"}}},
};

// ---- reading ----

Json readReply(std::string_view layer, bool supported, const Json& reasonCode) {
  // ok is true here even when supported is false, so a caller must look at supported and
  // reason_code to tell a failed read. The three documents start as null and a success fills them
  // in, which gives both outcomes the same members.
  return Json{{"ok", true}, {"supported", supported}, {"reason_code", reasonCode}, {"layer", layer},
              {"first_room_habits", nullptr}, {"gifts_lantern", nullptr}, {"resume_hub", nullptr}};
}

void writeReadFailure(ReplyWriter& w, std::string_view layer, std::string_view code) {
  writePartnerV07JSON(w, 200, readReply(layer, false, code));
}

// A further document: its scrubbed data when the read counts, else null. The lantern is read in
// the layer asked for.
Json sectionOf(Desktop& desk, const V07Section& section, std::string_view layer) {
  std::string path(section.phonePath);
  // The resume hub goes up without a query. The lantern gets one on each read, ?layer=then_only
  // when the request named no layer.
  if (section.phonePath == kLongtermGiftsLanternPath) path += "?" + formEncode({{"layer", layer}});
  const PhoneReply got = desk.phone().phoneGetJSON(path, kReadLimit);
  // A failure here costs just this member: supported stays true and the other documents are still
  // shown.
  const Json* data = okDataObject(got);
  return data != nullptr ? applyPartnerScrub(section.scrub, *data) : Json(nullptr);
}

void serveLongtermRead(Desktop& desk, const Request& r, ReplyWriter& w) {
  const std::optional<std::string_view> layer = lanternLayerOf(r.queryValue("layer"));
  if (!layer) return writePartnerV07JSON(w, 400, Json{{"ok", false}, {"reason", "INVALID_LANTERN_LAYER"}});
  if (!desk.phone().dayServiceUp(kDayProbeLimit)) return writeReadFailure(w, *layer, "DAY_PORT_OFFLINE");
  const PhoneReply got = desk.phone().phoneGetJSON(kLongtermFirstRoomHabitsPath, kReadLimit);
  // Tested ahead of failed(), so a 404 keeps its own code and is not reported as unreachable.
  if (got.status == 404) return writeReadFailure(w, *layer, "LONGTERM_API_NOT_DEPLOYED");
  if (got.failed() || !got.doc) return writeReadFailure(w, *layer, "LONGTERM_UNREACHABLE");
  if (!jsonBool(got.doc->members(), "ok")) {
    const std::string code = jsonString(got.doc->members(), "reason_code");
    return writeReadFailure(w, *layer, code.empty() ? "LONGTERM_REFUSED" : code);
  }
  Json reply = readReply(*layer, true, nullptr);
  // Without a data object the reply still says supported true, and first_room_habits stays null.
  if (const Json* data = jsonObject(got.doc->members(), "data")) {
    reply[std::string(kLongCompanionship.member)] = applyPartnerScrub(kLongCompanionship.scrub, *data);
  }
  for (const V07Section& section : kLongCompanionship.read.sections) {
    reply[std::string(section.member)] = sectionOf(desk, section, *layer);
  }
  writePartnerV07JSON(w, 200, reply);
}

// ---- writing ----

void serveLongtermWrite(Desktop& desk, const Request& r, ReplyWriter& w, std::size_t cap) {
  // False means the helper has already written the refusal, so nothing more may go to w.
  if (!v07DrawerServiceUp(desk, w, kLongCompanionship)) return;
  LongtermWriteBody body;
  RecordFields fields;
  bindFields(fields, body);
  // Fields the body leaves out stay empty strings for rebuildLongtermRequest to judge: a body with
  // just the op send_gift decodes, then fails there on its empty gift id.
  if (!decodeJSONObjectBody(w, r, static_cast<std::int64_t>(cap), false, fields)) {
    return writePartnerV07JSON(w, 400, Json{{"ok", false}, {"error", "BAD_JSON"}, {"reason", "BAD_JSON"}});
  }
  const std::optional<LongtermOp> op = longtermOperation(body.op);
  if (!op) return writePartnerV07JSON(w, 400, Json{{"ok", false}, {"reason", "UNKNOWN_LONGTERM_OP"}});
  const Result<LongtermPost> write = rebuildLongtermRequest(*op, body);
  if (!write.ok()) return writePartnerV07JSON(w, 200, Json{{"ok", false}, {"reason", write.error()}});
  postV07DrawerWrite(desk, w, kLongCompanionship, write->phonePath, write->body);
}

}  // namespace

void bindLongCompanionshipRoute(PartnerRouteBindings& bindings) {
  // Looked up once at binding and copied into the handler, which outlives this function.
  const std::size_t cap = partnerRouteBodyCap(kLongCompanionship.pattern);
  bindings.bind(kLongCompanionship.pattern, [cap](Desktop& desk, const Request& r, ReplyWriter& w) {
    if (!requireMethod(r, w, {"GET", "POST"}, MethodRefusal::named)) return;
    if (r.method == "GET") return serveLongtermRead(desk, r, w);
    serveLongtermWrite(desk, r, w, cap);
  });
}

}  // namespace velkin
