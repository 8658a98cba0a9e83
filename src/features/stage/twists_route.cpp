/*
 * Answers the stage's twists route: GET gathers the day's derived values into one JSON reply, and
 * POST runs one of four named actions. A GET computes the local values first and then probes the
 * day service; when it is down, fixed lines fill the rest, otherwise four documents are read at
 * the same time, unwrapped and handed to the derivations. A POST decodes its body into a
 * TwistRequest and dispatches on its action. The ink dial links the two: POST saves it under the
 * app data directory and GET loads it from there.
 */
#include "features/stage/twists_route.h"

#include "common/config_store.h"
#include "common/error_text.h"
#include "common/record_decode.h"
#include "common/text.h"
#include "features/neighbourhood/view/neighbourhood_scrub.h"
#include "features/stage/ink_dial.h"
#include "features/stage/lunar_phase.h"
#include "features/stage/paper_lots.h"
#include "features/stage/room_stage.h"
#include "features/stage/season_model.h"
#include "features/stage/shortwave_callsign.h"
#include "features/stage/stage_lookup.h"
#include "features/stage/stage_sources.h"
#include "features/stage/street_twists.h"
#include "features/stage/twist_checks.h"
#include "living/kit/op_key.h"
#include "living/kit/partner_refusal.h"
#include "living/kit/phone_client.h"
#include "living/kit/phone_paths.h"
#include "living/kit/privacy_filter.h"
#include "living/kit/route_registry.h"
#include "server/desktop.h"
#include "server/request_helpers.h"

#include <array>
#include <future>

namespace velkin {

namespace {

using std::chrono::milliseconds;

constexpr char kRoute[] = "/api/v05-stage/twists";
constexpr milliseconds kReadLimit{1500};
constexpr milliseconds kFallbackReadLimit{300};
constexpr milliseconds kBudgetPostLimit{2000};
constexpr int kCallsignTheme = 1;

constexpr char kOfflineSceneCN[] = "离线模式：未连接生活后台，暂无法读取实时街景。";
constexpr char kOfflineReceiptCN[] = "当前未连接本地生活后台，暂无法核对真实度回执。";
constexpr char kReceiptMissingCN[] = "真实度回执读取超时，请稍后再试";
constexpr char kDialNotSavedCN[] = "烟火档位未能保存：";

const DinerChalkboard kOfflineChalkboard{"离线模式：街角餐馆黑板待联网同步", 0, "离线模式：待连接生活后台后同步"};

// ---- GET ----

// The values every GET answers whether or not the day service is up.
struct TwistClock {
  SystemTime now;
  int dayOfMonth = 1;
  int hourSlot = 0;  // the local hour mod 6: the callsign's spot
};

TwistClock twistClock(SystemTime now) {
  const std::tm local = localTm(now);
  // At 20:00 the slot is 20 % 6 = 2, so it runs from 0 to 5.
  return {now, local.tm_mday, local.tm_hour % 6};
}

std::optional<std::int64_t> pulseTermIdx(const Json& pulse) {
  return stageNumber(stageObject(&pulse, {"solar_term"}), {"solar_term_idx"});
}

Json twistsReply(const TwistClock& clock, Json pulse, const DinerChalkboard& board, std::string scene,
                 std::string callsign, std::string receipt, std::string dialMode) {
  return {{"ok", true},
          {"lunar_phase", lunarPhaseJson(clock.now)},
          {"season_solar", std::move(pulse)},
          {"diner_chalkboard", dinerChalkboardJson(board)},
          {"street_scene_cn", std::move(scene)},
          {"shortwave_callsign", std::move(callsign)},
          {"scorecard_receipt", std::move(receipt)},
          {"ink_dial_mode", std::move(dialMode)},
          {"llm_calls", 0}};
}

// The four documents of an online GET, each absent when its read (and its fallback) failed.
enum TwistRead : std::size_t { runtimeRead, worldRead, neighborhoodRead, homeRead, twistReadCount };
using TwistReads = std::array<PhoneReply, twistReadCount>;

PhoneReply readWithFallback(PhoneClient& phone, const char* path, const char* fallbackPath) {
  // The fallback starts after the first read has failed, so by these limits one document can take
  // up to 1500 + 300 = 1800 ms.
  PhoneReply first = phone.phoneGetJSON(path, kReadLimit);
  if (stageReadSucceeded(first) || fallbackPath == nullptr) return first;
  return phone.phoneGetJSON(fallbackPath, kFallbackReadLimit);
}

// Every read runs as a task of its own and owns its slot; the slots are read once all are done.
TwistReads readTwistDocuments(PhoneClient& phone) {
  // The rows follow the order of TwistRead, since the same index picks the path, the task and the
  // reply. Reordering one without the other would hand a document to the wrong reader.
  const std::array<std::pair<const char*, const char*>, twistReadCount> paths = {{
      {kV02RuntimeMigrationPath, nullptr},
      {kWorldPath, nullptr},
      {kV04NeighborhoodPath, kNeighborhoodPath},
      {kHomePath, kHomeWindowPath},
  }};
  std::array<std::future<PhoneReply>, twistReadCount> tasks;
  for (std::size_t i = 0; i < twistReadCount; ++i) {
    // The path pair is copied into the task while phone is shared by reference. The get() below
    // waits for each task, and a future from std::async also waits in its destructor, so no task
    // outlives this call.
    tasks[i] = std::async(std::launch::async, [&phone, path = paths[i]] {
      return readWithFallback(phone, path.first, path.second);
    });
  }
  TwistReads reads;
  // Waiting in turn costs about as long as the slowest read, not the sum, as all four are already
  // running.
  for (std::size_t i = 0; i < twistReadCount; ++i) reads[i] = tasks[i].get();
  return reads;
}

// The neighbourhood as the partner may see it: its family scrubber, then the two privacy passes.
std::optional<Json> partnerNeighborhood(const std::optional<Json>& doc) {
  if (!doc) return std::nullopt;
  const Json scrubbed = scrubPartnerV04Neighborhood(*doc);
  if (!scrubbed.is_object()) return std::nullopt;
  return stagePrivacyPasses(scrubbed);
}

// The pointer refers into the optional, so it holds only while that optional lives unchanged.
const Json* present(const std::optional<Json>& doc) { return doc ? &*doc : nullptr; }

void answerTwistsRead(Desktop& desk, ReplyWriter& w, SystemTime now) {
  const TwistClock clock = twistClock(now);
  // Computed before the probe because it serves both ways: offline it is the pulse that goes out,
  // online its term stands in when the live pulse names none.
  Json offlinePulse = computeSeasonSolarPulseGo(now, "", "");
  const std::int64_t offlineTerm = pulseTermIdx(offlinePulse).value_or(0);
  std::string dialMode = desk.feature<RoomStage>().inkDial().loadV05InkDialMode(desk.appDataDir());
  if (!desk.phone().dayServiceUp(kDayProbeLimit)) {
    // The mask keeps the term within 0 to 31. With no weather to read, the day of the month stands
    // in: the 14th gives 14 % 4 = 2.
    std::string callsign = computeShortwaveCallsignGo(kCallsignTheme, static_cast<int>(offlineTerm & 31),
                                                      clock.dayOfMonth % 4, clock.hourSlot);
    writePartnerV07JSON(w, 200, twistsReply(clock, std::move(offlinePulse), kOfflineChalkboard, kOfflineSceneCN,
                                            std::move(callsign), kOfflineReceiptCN, std::move(dialMode)));
    return;
  }
  const TwistReads reads = readTwistDocuments(desk.phone());
  const PhoneReply& runtime = reads[runtimeRead];
  // The runtime document is passed whole, not unwrapped, as extractPlainChineseReceipt looks at
  // the top level and then under data itself.
  std::string receipt =
      extractPlainChineseReceipt(stageReadSucceeded(runtime) ? &runtime.doc->members() : nullptr);
  if (receipt.empty()) receipt = kReceiptMissingCN;
  const std::optional<Json> world = unwrapStageRead(reads[worldRead]);
  const std::optional<Json> neighborhood = partnerNeighborhood(unwrapStageRead(reads[neighborhoodRead]));
  const std::optional<Json> home = unwrapStageRead(reads[homeRead]);

  // Both the pulse and the callsign use this word, with the neighbourhood asked first; the street
  // scene makes its own search, world first.
  std::string weather = stageStr(present(neighborhood), {"weather"});
  if (weather.empty()) weather = stageStr(present(world), {"weather"});
  Json pulse = resolveStageSeasonPulse(now, present(neighborhood), weather);
  const std::int64_t term = pulseTermIdx(pulse).value_or(offlineTerm);
  std::string callsign = computeShortwaveCallsignGo(kCallsignTheme, static_cast<int>(term & 31),
                                                    shortwaveWeatherIdxGo(weather, clock.dayOfMonth), clock.hourSlot);
  const DinerChalkboard board = deriveLiveDinerChalkboard(present(world), present(neighborhood), present(home));
  std::string scene = deriveLiveStreetSceneCN(present(world), present(neighborhood), present(home));
  // A failed read does not fail the reply: its document is absent, the derivations fall back, and
  // the status stays 200.
  writePartnerV07JSON(w, 200, twistsReply(clock, std::move(pulse), board, std::move(scene), std::move(callsign),
                                          std::move(receipt), std::move(dialMode)));
}

// ---- POST ----

struct TwistRequest {
  std::string action;
  std::string drawnOption;
  std::string otherOption;
  bool userToreTicket = false;
  std::string svgText;
  std::string mode;
  std::string callsign;
};

// The fields write straight into the request, so it must outlive the decoding.
void bindFields(RecordFields& fields, TwistRequest& request) {
  fields.add("action", request.action)
      .add("drawn_option", request.drawnOption)
      .add("other_option", request.otherOption)
      .add("user_tore_ticket", request.userToreTicket)
      .add("svg_text", request.svgText)
      .add("mode", request.mode)
      .add("callsign", request.callsign);
}

void writeRefusal(ReplyWriter& w, const char* reason) {
  writePartnerRefusal(w, partnerRefusal(400, reason));
}

void drawPaperLot(Desktop& desk, const TwistRequest& request, ReplyWriter& w, SystemTime now) {
  const V05PaperLotEntry entry = paperLotDraw(request.drawnOption, request.otherOption, request.userToreTicket, now);
  // The draw is answered even when it could not be logged; recorded tells the two cases apart.
  const bool recorded = appendV05PaperLotLog(desk.appDataDir(), entry, now);
  writePartnerV07JSON(w, 200, {{"ok", true}, {"chosen", entry.chosen}, {"mode", entry.mode}, {"recorded", recorded}});
}

// Whether the day service took the budget mode: ok true in a 200 object.
bool sendBudgetMode(PhoneClient& phone, const std::string& budgetMode) {
  const Json body = {{"action", "set_budget_mode"}, {"mode", budgetMode}, {"operation_key", mintOpKey("desk-v05dial")}};
  const PhoneReply reply = phone.phonePostJSON(kV02RuntimeMigrationPath, body, kBudgetPostLimit);
  // Stricter than unwrapStageRead, where a missing ok counts as success: here the service must say
  // true.
  return stageReadSucceeded(reply) && jsonBool(reply.doc->members(), "ok");
}

void setInkDial(Desktop& desk, const TwistRequest& request, ReplyWriter& w, SystemTime now) {
  const std::string mode = trimmed(request.mode);
  // Checked before saving, so that an unknown mode is neither stored nor sent.
  const std::optional<std::string> budgetMode = inkDialBudgetMode(mode);
  if (!budgetMode) {
    writeRefusal(w, "INVALID_INK_DIAL");
    return;
  }
  // Only a saved dial counts as set: a failed write is told, and nothing goes upstream.
  InkDial& dial = desk.feature<RoomStage>().inkDial();
  if (const Status saved = dial.saveV05InkDialMode(desk.appDataDir(), mode, now); !saved.ok()) {
    writePartnerV07JSON(w, 200, {{"ok", false}, {"reason", kDialNotSavedCN + shortErr(saved.error())}});
    return;
  }
  // The saved dial stands whether or not the service hears of it: the reply keeps ok true and
  // budget_synced reports the rest. When the probe fails, no post is tried.
  const bool synced =
      desk.phone().dayServiceUp(kDayProbeLimit) && sendBudgetMode(desk.phone(), *budgetMode);
  writePartnerV07JSON(w, 200,
                      {{"ok", true}, {"ink_dial_mode", mode}, {"budget_mode", *budgetMode}, {"budget_synced", synced}});
}

void decodeCallsign(const TwistRequest& request, ReplyWriter& w) {
  const std::optional<ShortwaveCallsign> decoded = decodeShortwaveCallsignGo(request.callsign);
  if (!decoded) {
    writeRefusal(w, "CALLSIGN_CRC_OR_FORMAT_ERROR");
    return;
  }
  writePartnerV07JSON(w, 200, {{"ok", true},
                               {"decoded",
                                {{"theme_idx", decoded->themeIdx},
                                 {"solar_term_idx", decoded->solarTermIdx},
                                 {"weather_idx", decoded->weatherIdx},
                                 {"spot_idx", decoded->spotIdx}}}});
}

void checkRoomSkin(const TwistRequest& request, ReplyWriter& w) {
  // A refused skin is a normal answer with status 200 and ok false; the 400 refusals are for
  // requests that cannot be carried out.
  const SkinVerdict verdict = validateSVGRoomSkinGo(request.svgText);
  writePartnerV07JSON(w, 200, {{"ok", verdict.valid}, {"valid", verdict.valid}, {"reason", verdict.reason}});
}

void answerTwistsAction(Desktop& desk, const Request& r, ReplyWriter& w, SystemTime now) {
  TwistRequest request;
  RecordFields fields;
  bindFields(fields, request);
  if (!decodeFirstJSONValue(w, r, r.bodyCap, fields, WrongType::failsDecode, OverCapBody::readsWithinCap)) {
    writeRefusal(w, "INVALID_JSON");
    return;
  }
  // Trimmed and lowered, so " Paper_Lot " selects paper_lot; an empty action ends as
  // UNKNOWN_ACTION.
  const std::string action = toLowerUnicode(trimSpace(request.action));
  if (action == "paper_lot") return drawPaperLot(desk, request, w, now);
  if (action == "set_ink_dial") return setInkDial(desk, request, w, now);
  if (action == "decode_callsign") return decodeCallsign(request, w);
  if (action == "validate_svg_skin") return checkRoomSkin(request, w);
  writeRefusal(w, "UNKNOWN_ACTION");
}

void handleV05StageTwists(Desktop& desk, const Request& r, ReplyWriter& w) {
  // Reads the clock once, so the whole answer rests on a single moment; handleV05StageTwistsAt
  // takes that moment as an argument and can be run for a chosen time.
  handleV05StageTwistsAt(desk, r, w, std::chrono::system_clock::now());
}

}  // namespace

void handleV05StageTwistsAt(Desktop& desk, const Request& r, ReplyWriter& w, SystemTime now) {
  // A refused method ends here; past this line anything but GET is a POST.
  if (!requireMethod(r, w, {"GET", "POST"}, MethodRefusal::named)) return;
  if (r.method == "GET") return answerTwistsRead(desk, w, now);
  answerTwistsAction(desk, r, w, now);
}

void bindStageTwistsRoute(PartnerRouteBindings& bindings) { bindings.bind(kRoute, handleV05StageTwists); }

}  // namespace velkin
