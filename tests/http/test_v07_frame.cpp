// The /api/v07 partner frame over HTTP against the stand-in day service: one test family per
// reading-and-writing pair, mounted through Listen's test hook, and a route on the kit's
// upstream-result writer. Each case is one scenario and one request; the stand-in's journal shows
// what reached the day service.
#include "conversation/identity/identity_file.h"
#include "common/config_store.h"
#include "common/text.h"
#include "living/kit/partner_envelope.h"
#include "living/kit/phone_client.h"
#include "living/kit/v07_frame.h"
#include "server/request_helpers.h"
#include "support/desktop_fixture.h"
#include "support/partner_exchange.h"
#include "support/raw_http.h"
#include "support/sim_fixture.h"

#include <gtest/gtest.h>

namespace velkin {
namespace {

using namespace std::chrono_literals;

// Serves as both the route's cap and the one handed to serveV07Family. The drawer's over-the-cap
// case pads a note with this many characters, so the JSON around it takes the body past 4096
// bytes.
constexpr std::size_t kTestCap = 4096;

// Marks objects alone; lists, text and null come back unchanged. It adds a member and removes
// none, so members such as diary_excerpt that are absent from the expected replies were dropped by
// the code under test, not here. The mark goes on the top level: a nested object such as b in the
// drawer's second read gets none.
Json stampView(const Json& value) {
  Json out = value;
  if (out.is_object()) out["view"] = "partner_default";
  return out;
}

// Rebuilds a refused withdraw in its earlier shape, so stipend_id "s-1" goes out as id "s-1" under
// withdraw_v1. A null result means there is nothing to resend, and the first refusal then stands.
Json olderWithdraw(const Json& rebuilt) {
  if (!rebuilt.contains("stipend_id")) return nullptr;
  return Json{{"action", "withdraw_v1"}, {"id", rebuilt["stipend_id"]}};
}

// Drawer reading and writing.
const V07Family kDrawer = {
    .pattern = "/api/test/drawer",
    .tag = "TEST_DRAWER",
    .member = "main",
    .scrub = stampView,
    .read = {.phonePath = "/api/phone/test/main",
             .sections = {{"extra", "/api/phone/test/extra", stampView}}},
    .write = V07DrawerWrite{.phonePath = "/api/phone/test/main",
                            .ops = {{.name = "propose",
                                     .fields = {v07Text("title", 6, v07Sentence("请写下想约的小事"))
                                                    .refusingLonger(v07Sentence("标题请控制在 6 字以内")),
                                                v07Text("note", 20, v07Code("X")).optional()},
                                     .actorKey = "proposer"},
                                    {.name = "tag",
                                     .fields = {v07Enum("note", {"warm", "cool"}, v07Code("INVALID_NOTE"))},
                                     .phonePath = "/api/phone/test/extra"}},
                            .record = {"kind", "title", "note"},
                            .selector = "kind",
                            .offline = "日常服务尚未启动，暂时无法保存",
                            .notDeployed = "当前运行环境尚未启用该测试接口",
                            .failed = "保存失败，请稍后重试",
                            .reasons = {{"SUBJECT_BUSY", "{p}正在忙，等{p}空下来吧"}}},
};

// Two older forms of one operation, each with its trigger.
Json olderLoudAnswer(const Json& rebuilt) {
  // Upper-cases the decision and leaves ref out: yes with ref r-1 is resent as YES alone.
  return Json{{"action", "answer"}, {"decision", toUpperUnicode(rebuilt.value("decision", ""))}};
}
// Without a ref the rebuilt body would equal the one just refused, so the function gives null and
// no second request is made.
Json olderAnswerWithoutRef(const Json& rebuilt) {
  if (!rebuilt.contains("ref")) return nullptr;
  return Json{{"action", "answer"}, {"decision", rebuilt["decision"]}};
}

// v0.3/v0.4 reading and writing.
const V07Family kLiving = {
    .pattern = "/api/test/living",
    .tag = "V04_TEST",
    .member = "yard",
    .scrub = stampView,
    .read = {.codes = V07UnavailableReadCode{},
             .phonePath = "/api/phone/v04/test",
             .wholeDocumentWhenNoData = true,
             .alsoAsData = true},
    .write = V07V03V04Write{.phonePath = "/api/phone/v04/test",
                            .ops = {{.name = "set_local_weather",
                                     .fields = {v07Enum("weather", {"rain", "clear"}, v07Code("INVALID_WEATHER")),
                                                v07Enum("airflow", {"weak", "medium"}, v07Code("INVALID_AIRFLOW")).orDefault("medium")}},
                                    {.name = "start_journey", .fields = {v07Text("to", 20, v07Code("EMPTY_DESTINATION"))}},
                                    {.name = "withdraw",
                                     .fields = {v07Text("stipend_id", 96, v07Code("MISSING_STIPEND_ID"))},
                                     .olderForms = {{.triggers = {"INVALID_FIELDS"}, .form = olderWithdraw}}},
                                    {.name = "answer",
                                     .fields = {v07Text("decision", 10, v07Code("X")), v07Text("ref", 10, v07Code("X")).optional()},
                                     .olderForms = {{.triggers = {"DECISION"}, .form = olderLoudAnswer},
                                                    {.triggers = {"INVALID_FIELDS"}, .form = olderAnswerWithoutRef}}}},
                            .subjectOnly = {"cut_paper", "inscribe_card"},
                            .subjectOnlyRefusal = {.code = "SUBJECT_V04_TEST_FORBIDDEN",
                                                   .detail = "私人铭写属于{p}自己的动作，伴侣端不代为写入"},
                            .keyPrefix = "v04t-",
                            .notDeployed = "当前运行环境尚未部署或暂不可达 0.4 测试接口",
                            .reasons = {{"SICK_CARE_COOLDOWN", "先让{p}安静歇一会儿吧"}}},
};

// The same reading, with writes refused outright or not served at all.
V07Family withWrite(const V07Family& base, const char* pattern, V07Write write) {
  // Works on a copy, so the base family keeps its own pattern and write. The base must be defined
  // above its variants in this file, because namespace-scope objects in one source file are
  // initialized in order of definition.
  V07Family family = base;
  family.pattern = pattern;
  family.write = std::move(write);
  return family;
}
// Reads exactly as kLiving does. A POST is answered with 403 and the detail before its body
// matters: text that is no JSON gets the same reply as an object does.
const V07Family kReadOnly = withWrite(kLiving, "/api/test/read-only",
                                      V07Refused{.code = "SUBJECT_CLOCK_AUTONOMY_FORBIDDEN",
                                                 .detail = "时钟推进属{p}与后台物理时钟域，伴侣端仅作零写入观察"});
// With V07GetOnly a POST falls in with the unsupported methods and gets 405, although the body
// would be a plausible drawer write.
const V07Family kGetOnly = withWrite(kDrawer, "/api/test/get-only", V07GetOnly{});

// Inner writing: an object body, a check of the whole body, a retry with several triggers.
Json moveInstead(const Json& rebuilt) { return Json{{"action", "move"}, {"box", rebuilt.value("box", "")}}; }

// nullopt lets the call go on. An absent minutes passes, 5 passes, and "5" is refused with 400; a
// null member is present but no number, so it is refused as well. The refusal sets error beside
// reason, which the refusals for a bad field or an unknown operation do not.
std::optional<PartnerRefusal> minutesAreNumbers(const V07Call& call) {
  const auto it = call.body.find("minutes");
  if (it == call.body.end() || it->is_number()) return std::nullopt;
  return PartnerRefusal{.status = 400, .reason = "时长要写数字", .error = "BAD_MINUTES"};
}

// Triggers are looked for inside the reason code without regard to case, so unknown_Action sets
// off ACTION and a refused place is resent as move. The success reply then carries fallback
// "move", which tells the page that the older form was used. The reasons table, by contrast, needs
// an exact code. The successMembers entry brings reason_code into success replies, as null when
// the day service gave none.
const V07Family kInner = {
    .pattern = "/api/test/inner",
    .tag = "TEST_INNER",
    .member = "desk",
    .scrub = stampView,
    .read = {.phonePath = "/api/phone/test/inner"},
    .write = V07InnerWrite{.phonePath = "/api/phone/test/inner",
                           .ops = {{.name = "place",
                                    .fields = {v07Text("box", 8, v07Sentence("请选一个盒子"))},
                                    .actorKey = "actor",
                                    .olderForm = {.triggers = {"ACTION", "INVALID"}, .form = moveInstead},
                                    .olderFormFallback = "move"},
                                   {.name = "tap"}},
                           .subjectOnly = {"carve"},
                           .subjectOnlyRefusal = {.code = "SUBJECT_TEST_FORBIDDEN",
                                                  .detail = "雕刻是{p}自己的事"},
                           .offline = "日常后台未启动",
                           .notDeployed = "当前运行环境尚未部署测试接口",
                           .failed = "同步失败，请稍后重试",
                           .reasons = {{"BOX_FULL", "{p}的盒子满了"}},
                           .bodyCheck = minutesAreNumbers,
                           .successMembers = {"reason_code"}},
};

// Inner writing from a typed record: the probe first, the operation from op alone.
struct TestRecord {
  std::string op;
  // Optional so that an absent count stays distinct from a count of 0: a missing one is left out
  // of the rebuilt object rather than sent on as zero.
  std::optional<std::int64_t> count;
};
// Ties the wire names to the record's members before decoding, which then fills the record through
// these bindings; the record must therefore outlive the fields. Names match regardless of case, as
// the counted case shows by sending OP.
void bindFields(RecordFields& fields, TestRecord& record) { fields.add("op", record.op).add("count", record.count); }

// Decodes into the typed record and then builds a fresh object from it, so members the record does
// not name never reach the operation. A body that fails to decode, such as count given as the text
// "2", yields nullopt, and the caller sees 400 BAD_JSON.
std::optional<Json> readTestRecord(ReplyWriter& w, const Request& r, std::size_t cap) {
  TestRecord record;
  RecordFields fields;
  bindFields(fields, record);
  if (!decodeJSONObjectBody(w, r, static_cast<std::int64_t>(cap), false, fields)) return std::nullopt;
  // op is set even when it was absent, as empty text. A body with just an action therefore arrives
  // with an empty op and ends as UNKNOWN_TEST_INNER_OP.
  Json object{{"op", record.op}};
  if (record.count) object["count"] = *record.count;
  return object;
}

// Builds a family around one operation from the inner one. The tag stays the same, so the variants
// still answer UNKNOWN_TEST_INNER_OP, and the sentences, the day-service path and the subject-only
// list carry over too. The adjust parameter is a plain function pointer, so the lambdas passed to
// it cannot capture.
V07Family innerVariant(const char* pattern, V07InnerOp op, void (*adjust)(V07InnerWrite& write)) {
  V07Family family = kInner;
  family.pattern = pattern;
  // Refers into the local copy, not into kInner, so the changes below stay with the variant.
  // std::get throws if the variant holds another write kind, so kInner has to keep a
  // V07InnerWrite.
  auto& write = std::get<V07InnerWrite>(family.write);
  write.ops = {std::move(op)};
  write.bodyCheck = nullptr;
  // Runs last so that an adjustment has the final word over the operation list and the cleared
  // body check.
  adjust(write);
  return family;
}
// The integer field accepts 1 to 5 and goes upstream as a number: count 3 is posted as 3.
const V07Family kInnerRecord =
    innerVariant("/api/test/inner-record", {.name = "count", .fields = {v07Integer("count", 1, 5, v07Code("BAD_COUNT"))}},
                 [](V07InnerWrite& write) {
                   // Setting a record reader also changes the order of checks: the offline probe
                   // now comes before the body is read, so even text that is no JSON gets the
                   // offline sentence.
                   write.readRecord = readTestRecord;
                   // Turns off the fallback to action that kInner has when op is empty.
                   write.opSource = V07OpSource::OpOnly;
                 });
// Blanks around the operation are still trimmed, but case now counts: " Tap " is accepted and tap
// is unknown.
const V07Family kInnerCase =
    innerVariant("/api/test/inner-case", {.name = "Tap"}, [](V07InnerWrite& write) { write.opKeepsCase = true; });

// Handed to the server as its extra routes, so these families are served beside the real ones.
void mountTestRoutes(RouteTable& table) {
  for (const V07Family* family : {&kDrawer, &kLiving, &kReadOnly, &kGetOnly, &kInner, &kInnerRecord, &kInnerCase}) {
    // The lambda keeps a pointer, not a copy of the family. That holds because the families are
    // namespace-scope constants, which outlive the servers built inside the tests; a family local
    // to this function would leave the pointer dangling.
    table.add(std::string(family->pattern), [family](Desktop& desk, const Request& r, ReplyWriter& w) {
      serveV07Family(desk, r, w, *family, kTestCap);
    }, kTestCap);
  }
  // Goes round the families and feeds the phone client's result straight into the kit's writer.
  // The data appears in the reply twice, as data and under the name given here, "thing".
  table.add("/api/test/kit", [](Desktop& desk, const Request&, ReplyWriter& w) {
    v02WriteUpstreamResult(w, desk.phone().phoneGetJSON("/api/phone/test/kit", 3s), "测试模块暂未连接", stampView,
                           "thing");
  });
}

// One case: the stand-in's rules, whether its port is closed, the request, the reply.
struct Case {
  const char* name = "";
  Json rules = Json::array();
  bool offline = false;
  std::string body = "";
  // 200 is the default because many refusals here travel as 200 with ok false; a case names a
  // status just where it departs from that.
  int status = 200;
  Json reply{};
};

class V07FrameTest : public ::testing::Test {
 protected:
  // Runs the case; hands back the bodies that reached the day service meanwhile.
  std::vector<Json> run(const Case& c, const std::string& method, const std::string& target) {
    const PartnerExchange got = partnerExchange(srv, sim, {{"rules", c.rules}}, c.offline, method, target, c.body);
    // EXPECT rather than ASSERT: gtest's fatal assertions return without a value, which a function
    // returning a vector cannot do. A wrong reply therefore still hands back the posts, and the
    // caller's checks go on.
    EXPECT_EQ(got.status, c.status) << c.name << ": " << got.reply.dump();
    EXPECT_EQ(got.reply, c.reply) << c.name;
    return got.posts;
  }

  DaySim sim;
  DesktopServer srv{{.dayPort = sim.port(), .extraRoutes = mountTestRoutes}};
};

constexpr auto rule = phoneRule;
// Scripts raw text instead of a document, which is how a case makes the day service answer
// something that does not parse.
constexpr auto textRule = phoneTextRule;

// A failed read is still HTTP 200 with ok true; supported false and the reason code carry the
// failure. The first read decides the outcome, while trouble in the second merely leaves extra
// null.
TEST_F(V07FrameTest, DrawerReading) {
  const Json failed = {{"ok", true}, {"supported", false}, {"main", nullptr}, {"extra", nullptr}};
  // Copies the shared failure body and adds the code, so the cases differ in their reason_code
  // alone.
  const auto failure = [&failed](const char* code) {
    Json f = failed;
    f["reason_code"] = code;
    return f;
  };
  // A 404 counts as not deployed whatever its body says, yet a 500 with ok true is read as a
  // success. ok must be the boolean: the text "true" is a refusal, and since its reason_code is
  // empty the reply falls back to the tag, TEST_DRAWER_REFUSED. Data that is no object, be it the
  // list [1] or the text "x", shows as null while the read still counts as supported.
  const Case cases[] = {
      {.name = "port closed", .offline = true, .reply = failure("DAY_PORT_OFFLINE")},
      {.name = "404 even with ok true",
       .rules = {rule("GET", "/api/phone/test/main", 404, {{"ok", true}})},
       .reply = failure("TEST_DRAWER_API_NOT_DEPLOYED")},
      {.name = "not JSON",
       .rules = {textRule("GET", "/api/phone/test/main", 200, "<html>busy</html>")},
       .reply = failure("TEST_DRAWER_UNREACHABLE")},
      {.name = "refusal with a code",
       .rules = {rule("GET", "/api/phone/test/main", 200, {{"ok", false}, {"reason_code", "NOT_READY"}})},
       .reply = failure("NOT_READY")},
      {.name = "refusal without a code",
       .rules = {rule("GET", "/api/phone/test/main", 200, {{"ok", "true"}, {"reason_code", ""}})},
       .reply = failure("TEST_DRAWER_REFUSED")},
      {.name = "500 with ok true reads; the secondary read fails alone",
       .rules = {rule("GET", "/api/phone/test/main", 500, {{"ok", true}, {"data", {{"a", 1}, {"diary_excerpt", "x"}}}}),
                 rule("GET", "/api/phone/test/extra", 200, {{"ok", true}, {"data", Json::array({1})}})},
       .reply = {{"ok", true}, {"supported", true}, {"reason_code", nullptr},
                 {"main", {{"a", 1}, {"view", "partner_default"}}}, {"extra", nullptr}}},
      {.name = "secondary read counted",
       .rules = {rule("GET", "/api/phone/test/main", 200, {{"ok", true}, {"data", {{"a", 1}}}}),
                 rule("GET", "/api/phone/test/extra", 200,
                      {{"ok", true}, {"data", {{"b", {{"raw_body", 1}, {"c", 2}}}}}})},
       .reply = {{"ok", true}, {"supported", true}, {"reason_code", nullptr},
                 {"main", {{"a", 1}, {"view", "partner_default"}}},
                 {"extra", {{"b", {{"c", 2}}}, {"view", "partner_default"}}}}},
      {.name = "no data object",
       .rules = {rule("GET", "/api/phone/test/main", 200, {{"ok", true}, {"data", "x"}})},
       .reply = {{"ok", true}, {"supported", true}, {"reason_code", nullptr}, {"main", nullptr}, {"extra", nullptr}}},
  };
  // Reading must not write: the exchange may leave no posted body behind.
  for (const Case& c : cases) EXPECT_TRUE(run(c, "GET", "/api/test/drawer").empty()) << c.name;
}

// With V07UnavailableReadCode, a closed port, a 404, an unreadable answer and a refusal without a
// code share one code, where the drawer tells them apart. A code sent by the day service, such as
// YARD_NOT_READY, still comes through.
TEST_F(V07FrameTest, V03V04Reading) {
  const auto failure = [](const char* code) {
    return Json{{"ok", true}, {"supported", false}, {"yard", nullptr}, {"reason_code", code}};
  };
  // The two success cases differ in where the value is found. A data object is shown by itself;
  // without one the whole document is shown, its ok member included. Either way the same value
  // appears under yard and under data, because the family sets alsoAsData.
  const Case cases[] = {
      {.name = "port closed", .offline = true, .reply = failure("V04_TEST_UNAVAILABLE")},
      {.name = "404", .rules = {rule("GET", "/api/phone/v04/test", 404, {{"ok", true}})},
       .reply = failure("V04_TEST_UNAVAILABLE")},
      {.name = "not JSON", .rules = {textRule("GET", "/api/phone/v04/test", 502, "bad gateway")},
       .reply = failure("V04_TEST_UNAVAILABLE")},
      {.name = "refusal with a code",
       .rules = {rule("GET", "/api/phone/v04/test", 200, {{"ok", false}, {"reason_code", "YARD_NOT_READY"}})},
       .reply = failure("YARD_NOT_READY")},
      {.name = "refusal without a code", .rules = {rule("GET", "/api/phone/v04/test", 200, {{"ok", false}})},
       .reply = failure("V04_TEST_UNAVAILABLE")},
      {.name = "data object",
       .rules = {rule("GET", "/api/phone/v04/test", 200, {{"ok", true}, {"data", {{"w", "rain"}, {"secret_note", 1}}}})},
       .reply = {{"ok", true}, {"supported", true}, {"reason_code", nullptr},
                 {"yard", {{"w", "rain"}, {"view", "partner_default"}}},
                 {"data", {{"w", "rain"}, {"view", "partner_default"}}}}},
      {.name = "the whole document when data is no object",
       .rules = {rule("GET", "/api/phone/v04/test", 200, {{"ok", true}, {"w", "clear"}})},
       .reply = {{"ok", true}, {"supported", true}, {"reason_code", nullptr},
                 {"yard", {{"ok", true}, {"w", "clear"}, {"view", "partner_default"}}},
                 {"data", {{"ok", true}, {"w", "clear"}, {"view", "partner_default"}}}}},
  };
  for (const Case& c : cases) run(c, "GET", "/api/test/living");
}

// Drawer writes check that the day service is up before they look up the kind, so an unknown kind
// while offline gets the offline sentence. The v0.3/v0.4 and plain inner writes do it the other
// way round.
TEST_F(V07FrameTest, DrawerWriting) {
  const Json badJSON = {{"ok", false}, {"error", "BAD_JSON"}, {"reason", "BAD_JSON"}};
  const auto refused = [](const char* reason) { return Json{{"ok", false}, {"reason", reason}}; };
  // Blanks around the kind are trimmed, though its case is kept. The caller's operation_key is not
  // forwarded, and its proposer "subject" is replaced by "partner", so a client cannot write in
  // the companion's name.
  const std::string propose = R"({"kind":" propose ","title":"晚饭","operation_key":"k","proposer":"subject"})";
  // How a field refusal is declared sets its status: a v07Sentence goes out at 200, a v07Code at
  // 400. A title of 7 characters passes the limit of 6 and gets the separate sentence from
  // refusingLonger. Day-service refusals stay at 200 even when they arrived as 403. One without a
  // reason_code becomes TEST_DRAWER_REJECTED; its plain reason "x" is not used.
  const Case cases[] = {
      {.name = "array", .body = "[1]", .status = 400, .reply = badJSON},
      {.name = "trailing data", .body = R"({"kind":"propose"} {})", .status = 400, .reply = badJSON},
      {.name = "a record field of another type", .body = R"({"kind":"propose","title":5})", .status = 400,
       .reply = badJSON},
      {.name = "over the cap", .body = R"({"kind":"propose","note":")" + std::string(kTestCap, 'x') + "\"}",
       .status = 400, .reply = badJSON},
      {.name = "empty", .body = "", .status = 400, .reply = badJSON},
      {.name = "offline before the unknown kind", .offline = true, .body = R"({"kind":"nope"})",
       .reply = refused("日常服务尚未启动，暂时无法保存")},
      {.name = "kinds keep their case", .body = R"({"kind":"Propose","title":"a"})", .status = 400,
       .reply = refused("UNKNOWN_TEST_DRAWER_OP")},
      {.name = "missing text: a sentence at 200", .body = R"({"kind":"propose","title":"  "})",
       .reply = refused("请写下想约的小事")},
      {.name = "long text: a sentence at 200", .body = R"({"kind":"propose","title":"一二三四五六七"})",
       .reply = refused("标题请控制在 6 字以内")},
      {.name = "enumeration: a code at 400", .body = R"({"kind":"tag","note":"hot"})", .status = 400,
       .reply = refused("INVALID_NOTE")},
      {.name = "404", .rules = {rule("POST", "/api/phone/test/main", 404, {{"ok", true}})}, .body = propose,
       .reply = refused("当前运行环境尚未启用该测试接口")},
      {.name = "no usable answer", .rules = {textRule("POST", "/api/phone/test/main", 200, "oops")}, .body = propose,
       .reply = refused("保存失败，请稍后重试")},
      {.name = "rejection with a known code names the companion",
       .rules = {rule("POST", "/api/phone/test/main", 200, {{"ok", false}, {"reason_code", "SUBJECT_BUSY"}})},
       .body = propose, .reply = refused("TA正在忙，等TA空下来吧")},
      {.name = "rejection with another code, 403 not passed on",
       .rules = {rule("POST", "/api/phone/test/main", 403, {{"ok", false}, {"reason_code", "PLAN_FULL"}})},
       .body = propose, .reply = refused("PLAN_FULL")},
      {.name = "rejection without a code", .rules = {rule("POST", "/api/phone/test/main", 200, {{"reason", "x"}})},
       .body = propose, .reply = refused("TEST_DRAWER_REJECTED")},
  };
  for (const Case& c : cases) {
    const std::vector<Json> posted = run(c, "POST", "/api/test/drawer");
    // A case with rules is taken to reach the day service and one without to be refused earlier.
    // Since the check below expects one fixed body, a new case with rules has to send propose.
    const bool reached = !c.rules.empty();
    EXPECT_EQ(posted.size(), reached ? 1u : 0u) << c.name;
    // EXPECT_EQ does not stop the test, so the emptiness check keeps posted[0] from indexing an
    // empty vector.
    if (reached && !posted.empty()) {
      EXPECT_EQ(posted[0], (Json{{"action", "propose"}, {"title", "晚饭"}, {"proposer", "partner"}})) << c.name;
    }
  }

  // The tag operation has a phonePath of its own, so the rule sits on the extra path. The
  // enumeration trims and lower-cases " Warm " to warm, and title is dropped because tag does not
  // list it, although the record knows it.
  const Case accepted = {
      .name = "accepted",
      .rules = {rule("POST", "/api/phone/test/extra", 200,
                     {{"ok", true}, {"status", "tagged"}, {"data", {{"n", 1}, {"internal_note", "x"}}}})},
      .body = R"({"kind":"tag","note":" Warm ","title":"ignored"})",
      // The write's data as the same route's read shows it (its view mark too).
      .reply = {{"ok", true}, {"status", "tagged"}, {"data", {{"n", 1}, {"view", "partner_default"}}}}};
  EXPECT_EQ(run(accepted, "POST", "/api/test/drawer"), (std::vector<Json>{{{"action", "tag"}, {"note", "warm"}}}));
}

// Here the operation and its fields are checked before the day service matters: offline, an
// unknown op, a subject-only op and a bad weather value get the same refusals as they would
// online, and a valid call alone reports unavailability.
TEST_F(V07FrameTest, V03V04Writing) {
  const Json badJSON = {{"ok", false}, {"error", "BAD_JSON"}, {"reason", "BAD_JSON"}};
  // The operation_key inside data must not come back to the partner; shown below is this same
  // answer without it and with the view mark.
  const Json accepted = {{"ok", true}, {"status", "done"}, {"data", {{"a", 1}, {"operation_key", "k"}}}};
  const Json shown = {{"ok", true}, {"status", "done"},
                      {"yard", {{"a", 1}, {"view", "partner_default"}}}, {"data", {{"a", 1}, {"view", "partner_default"}}}};
  // Has no times limit, so it can follow a rule with times 1: the first post meets the refusal and
  // the retry falls through to this success.
  const Json okRule = rule("POST", "/api/phone/v04/test", 200, accepted);
  // The reply for a 404. A closed port gives the same code with a different sentence, so that case
  // spells its reply out.
  const Json unavailable = {{"ok", false}, {"supported", false}, {"reason_code", "V04_TEST_UNAVAILABLE"},
                            {"reason", "当前运行环境尚未部署或暂不可达 0.4 测试接口"}};
  // Refusals decided before the day service is asked carry a reason alone. Those that come from
  // the day service also have reason_code, null if it sent none.
  const auto code = [](const char* reason) { return Json{{"ok", false}, {"reason", reason}}; };

  struct WriteCase {
    Case c;
    std::vector<Json> posted;  // the bodies the day service received (operation keys checked apart)
  };
  // An empty op gives way to action, but a blank one does not, so the fallback is decided before
  // trimming. Older forms are tried in list order: "invalid_fields: bad decision" holds both
  // triggers, and DECISION wins because it is listed first. For the sentence lookup a code is
  // trimmed and its case ignored, so " sick_care_cooldown" finds its sentence while reason_code
  // returns it untouched. 403 is passed on as the status; 409 becomes 200.
  const WriteCase cases[] = {
      {{.name = "not an object", .body = "null", .status = 400, .reply = badJSON}, {}},
      {{.name = "op in mixed case with blanks", .rules = {okRule},
        .body = R"({"op":" Set_Local_Weather ","weather":"Rain","note":"dropped"})", .reply = shown},
       {{{"action", "set_local_weather"}, {"weather", "rain"}, {"airflow", "medium"}}}},
      {{.name = "empty op falls back to action", .rules = {okRule},
        .body = R"({"op":"","action":"start_journey","to":" 河边 "})", .reply = shown},
       {{{"action", "start_journey"}, {"to", "河边"}}}},
      {{.name = "blank op does not fall back", .body = R"({"op":"  ","action":"start_journey","to":"x"})",
        .status = 400, .reply = code("UNKNOWN_V04_TEST_OP")},
       {}},
      {{.name = "subject-only while offline", .offline = true, .body = R"({"op":"Cut_Paper"})", .status = 403,
        .reply = {{"ok", false}, {"reason", "SUBJECT_V04_TEST_FORBIDDEN"},
                  {"detail", "私人铭写属于TA自己的动作，伴侣端不代为写入"}}},
       {}},
      {{.name = "unknown while offline", .offline = true, .body = R"({"op":"fly"})", .status = 400,
        .reply = code("UNKNOWN_V04_TEST_OP")},
       {}},
      {{.name = "bad field while offline", .offline = true, .body = R"({"op":"set_local_weather","weather":"snow"})",
        .status = 400, .reply = code("INVALID_WEATHER")},
       {}},
      {{.name = "valid while offline", .offline = true, .body = R"({"op":"set_local_weather","weather":"clear"})",
        .reply = {{"ok", false}, {"supported", false}, {"reason_code", "V04_TEST_UNAVAILABLE"},
                  {"reason", "日常后台尚未就绪，请稍后再试"}}},
       {}},
      {{.name = "older form after a field refusal",
        .rules = {{{"method", "POST"}, {"path", "/api/phone/v04/test"}, {"times", 1},
                   {"json", {{"ok", false}, {"reason_code", "bad_invalid_fields"}}}},
                  okRule},
        .body = R"({"op":"withdraw","stipend_id":"s-1"})", .reply = shown},
       {{{"action", "withdraw"}, {"stipend_id", "s-1"}}, {{"action", "withdraw_v1"}, {"id", "s-1"}}}},
      {{.name = "several older forms: the first whose trigger the code holds",
        .rules = {{{"method", "POST"}, {"path", "/api/phone/v04/test"}, {"times", 1},
                   {"json", {{"ok", false}, {"reason_code", "invalid_fields: bad decision"}}}},
                  okRule},
        .body = R"({"op":"answer","decision":"yes","ref":"r-1"})", .reply = shown},
       {{{"action", "answer"}, {"decision", "yes"}, {"ref", "r-1"}}, {{"action", "answer"}, {"decision", "YES"}}}},
      {{.name = "several older forms: a later trigger",
        .rules = {{{"method", "POST"}, {"path", "/api/phone/v04/test"}, {"times", 1},
                   {"json", {{"ok", false}, {"reason_code", "INVALID_FIELDS"}}}},
                  okRule},
        .body = R"({"op":"answer","decision":"yes","ref":"r-1"})", .reply = shown},
       {{{"action", "answer"}, {"decision", "yes"}, {"ref", "r-1"}}, {{"action", "answer"}, {"decision", "yes"}}}},
      {{.name = "several older forms: a form that has nothing to send",
        .rules = {rule("POST", "/api/phone/v04/test", 200, {{"ok", false}, {"reason_code", "INVALID_FIELDS"}})},
        .body = R"({"op":"answer","decision":"yes"})",
        .reply = {{"ok", false}, {"reason", "INVALID_FIELDS"}, {"reason_code", "INVALID_FIELDS"}}},
       {{{"action", "answer"}, {"decision", "yes"}}}},
      {{.name = "other refusals are not retried",
        .rules = {rule("POST", "/api/phone/v04/test", 200, {{"ok", false}, {"reason_code", "NO_STIPEND"}})},
        .body = R"({"op":"withdraw","stipend_id":"s-1"})",
        .reply = {{"ok", false}, {"reason", "NO_STIPEND"}, {"reason_code", "NO_STIPEND"}}},
       {{{"action", "withdraw"}, {"stipend_id", "s-1"}}}},
      {{.name = "upstream 403 passed on",
        .rules = {rule("POST", "/api/phone/v04/test", 403, {{"ok", false}, {"reason_code", "NOPE"}})},
        .body = R"({"op":"start_journey","to":"x"})", .status = 403,
        .reply = {{"ok", false}, {"reason", "NOPE"}, {"reason_code", "NOPE"}}},
       {{{"action", "start_journey"}, {"to", "x"}}}},
      {{.name = "a known code becomes a sentence, the code as it came",
        .rules = {rule("POST", "/api/phone/v04/test", 409, {{"ok", false}, {"reason_code", " sick_care_cooldown"}})},
        .body = R"({"op":"start_journey","to":"x"})",
        .reply = {{"ok", false}, {"reason", "先让TA安静歇一会儿吧"}, {"reason_code", " sick_care_cooldown"}}},
       {{{"action", "start_journey"}, {"to", "x"}}}},
      {{.name = "refusal with a reason only",
        .rules = {rule("POST", "/api/phone/v04/test", 200, {{"ok", false}, {"reason", "路滑"}})},
        .body = R"({"op":"start_journey","to":"x"})",
        .reply = {{"ok", false}, {"reason", "路滑"}, {"reason_code", nullptr}}},
       {{{"action", "start_journey"}, {"to", "x"}}}},
      {{.name = "refusal with nothing", .rules = {rule("POST", "/api/phone/v04/test", 200, Json::object())},
        .body = R"({"op":"start_journey","to":"x"})",
        .reply = {{"ok", false}, {"reason", "V04_TEST_REJECTED"}, {"reason_code", nullptr}}},
       {{{"action", "start_journey"}, {"to", "x"}}}},
      {{.name = "404", .rules = {rule("POST", "/api/phone/v04/test", 404, {{"ok", true}})},
        .body = R"({"op":"start_journey","to":"x"})", .reply = unavailable},
       {{{"action", "start_journey"}, {"to", "x"}}}},
      {{.name = "success without data", .rules = {rule("POST", "/api/phone/v04/test", 200, {{"ok", true}})},
        .body = R"({"op":"start_journey","to":"x"})",
        .reply = {{"ok", true}, {"status", nullptr}, {"yard", nullptr}, {"data", nullptr}}},
       {{{"action", "start_journey"}, {"to", "x"}}}},
  };
  for (const WriteCase& wc : cases) {
    std::vector<Json> posted = run(wc.c, "POST", "/api/test/living");
    // ASSERT, because the loop below indexes wc.posted by the same count; a mismatch has to end
    // the test before that.
    ASSERT_EQ(posted.size(), wc.posted.size()) << wc.c.name;
    for (std::size_t i = 0; i < posted.size(); ++i) {
      // The first post has a generated key whose ending cannot be predicted, so its start is
      // checked, for example desk-v04t-start_journey-, and the key is then removed. A retry is
      // compared whole, which means that the older form must go out without an operation_key.
      if (i == 0) {
        // The default makes a missing key fail the prefix check instead of throwing.
        const std::string key = posted[i].value("operation_key", "");
        EXPECT_TRUE(key.starts_with("desk-v04t-" + posted[i]["action"].get<std::string>() + "-")) << wc.c.name << key;
        posted[i].erase("operation_key");
      }
      EXPECT_EQ(posted[i], wc.posted[i]) << wc.c.name;
    }
  }

  // A key supplied by the partner replaces the generated one: it is trimmed from " ui-7 " to ui-7
  // and gets no prefix.
  const Case ownKey = {.name = "the partner's own key", .rules = {okRule},
                       .body = R"({"op":"start_journey","to":"x","operation_key":" ui-7 "})", .reply = shown};
  EXPECT_EQ(run(ownKey, "POST", "/api/test/living")[0]["operation_key"], "ui-7");
}

// The checks run in this order: body, whole-body check, operation, fields, and last whether the
// day service is up. The offline cases pin this down, since each earlier refusal wins over the
// offline sentence.
TEST_F(V07FrameTest, InnerWriting) {
  const Json badJSON = {{"ok", false}, {"error", "BAD_JSON"}, {"reason", "BAD_JSON"}};
  const auto refused = [](const char* reason) { return Json{{"ok", false}, {"reason", reason}}; };
  const char* path = "/api/phone/test/inner";
  // The trimmed box plus the actor that actorKey adds. Posts are compared whole, so an
  // operation_key in an inner write would fail the cases.
  const Json placed = {{"action", "place"}, {"box", "tin"}, {"actor", "partner"}};
  const std::string place = R"({"op":"place","box":" tin "})";
  // Wraps the rule in an explicit array, so that one rule stays a list of one.
  const auto answer = [path](Json doc, int status = 200) { return Json::array({rule("POST", path, status, std::move(doc))}); };

  struct WriteCase {
    Case c;
    std::vector<Json> posted;
  };
  // Unlike the v0.3/v0.4 writes, codes must match exactly: BOX_FULL finds its sentence, while "
  // box_full" is returned as it came, and at 200 despite the upstream 403. A reason_code of 4 is
  // no text and gives way to TEST_INNER_REJECTED. The list [1] survives in data because stampView
  // marks objects alone.
  const WriteCase cases[] = {
      {{.name = "a bad body, day service down", .offline = true, .body = "[1]", .status = 400, .reply = badJSON}, {}},
      {{.name = "the body check before the operation", .offline = true, .body = R"({"op":"nope","minutes":"5"})",
        .status = 400, .reply = {{"ok", false}, {"error", "BAD_MINUTES"}, {"reason", "时长要写数字"}}},
       {}},
      {{.name = "subject-only while offline", .offline = true, .body = R"({"op":" Carve "})", .status = 403,
        .reply = {{"ok", false}, {"reason", "SUBJECT_TEST_FORBIDDEN"}, {"detail", "雕刻是TA自己的事"}}},
       {}},
      {{.name = "unknown while offline", .offline = true, .body = R"({"op":"fly"})", .status = 400,
        .reply = refused("UNKNOWN_TEST_INNER_OP")},
       {}},
      {{.name = "a field refusal while offline", .offline = true, .body = R"({"op":"place"})", .reply = refused("请选一个盒子")},
       {}},
      {{.name = "valid while offline", .offline = true, .body = place, .reply = refused("日常后台未启动")}, {}},
      {{.name = "an empty op falls back to action", .rules = answer({{"ok", true}}), .body = R"({"op":"","action":"tap"})",
        .reply = {{"ok", true}, {"status", nullptr}, {"reason_code", nullptr}, {"data", nullptr}}},
       {{{"action", "tap"}}}},
      {{.name = "the older form after any trigger, with its fallback",
        .rules = {{{"method", "POST"}, {"path", path}, {"times", 1}, {"json", {{"ok", false}, {"reason_code", "unknown_Action"}}}},
                  rule("POST", path, 200, {{"ok", true}, {"status", "moved"}, {"reason_code", "R"}, {"data", {{"a", 1}}}})},
        .body = place,
        .reply = {{"ok", true}, {"status", "moved"}, {"reason_code", "R"},
                  {"data", {{"a", 1}, {"view", "partner_default"}}}, {"fallback", "move"}}},
       {placed, {{"action", "move"}, {"box", "tin"}}}},
      {{.name = "a known code names the companion", .rules = answer({{"ok", false}, {"reason_code", "BOX_FULL"}}),
        .body = place, .reply = refused("TA的盒子满了")},
       {placed}},
      {{.name = "codes match exactly; 403 not passed on",
        .rules = answer({{"ok", false}, {"reason_code", " box_full"}}, 403), .body = place, .reply = refused(" box_full")},
       {placed}},
      {{.name = "a code that is no text", .rules = answer({{"ok", false}, {"reason_code", 4}}), .body = place,
        .reply = refused("TEST_INNER_REJECTED")},
       {placed}},
      {{.name = "404 with ok true", .rules = answer({{"ok", true}}, 404), .body = place,
        .reply = refused("当前运行环境尚未部署测试接口")},
       {placed}},
      {{.name = "no usable answer", .rules = {textRule("POST", path, 200, "oops")}, .body = place,
        .reply = refused("同步失败，请稍后重试")},
       {placed}},
      {{.name = "data as a list passes as it came", .rules = answer({{"ok", true}, {"data", {1}}}), .body = place,
        .reply = {{"ok", true}, {"status", nullptr}, {"reason_code", nullptr}, {"data", {1}}}},
       {placed}},
  };
  // Comparing whole vectors checks the number and order of posts too: place before move for the
  // retry, and none for the refusals made at the desk.
  for (const WriteCase& wc : cases) EXPECT_EQ(run(wc.c, "POST", "/api/test/inner"), wc.posted) << wc.c.name;

  // The first case pairs an open fault in the body with a closed port to show which is noticed
  // first; the other two run with the port open and still post nothing.
  const Case record[] = {
      {.name = "the probe before the body", .offline = true, .body = "not json", .reply = refused("日常后台未启动")},
      {.name = "a record member of another type", .body = R"({"op":"count","count":"2"})", .status = 400, .reply = badJSON},
      {.name = "action is never read", .body = R"({"action":"count","count":2})", .status = 400,
       .reply = refused("UNKNOWN_TEST_INNER_OP")},
  };
  for (const Case& c : record) EXPECT_TRUE(run(c, "POST", "/api/test/inner-record").empty()) << c.name;
  // The member name arrives as OP and the value as " COUNT "; both are matched without regard to
  // case, and the value is trimmed to count.
  const Case counted = {.name = "counted", .rules = answer({{"ok", true}}), .body = R"({"OP":" COUNT ","count":3})",
                        .reply = {{"ok", true}, {"status", nullptr}, {"reason_code", nullptr}, {"data", nullptr}}};
  EXPECT_EQ(run(counted, "POST", "/api/test/inner-record"), (std::vector<Json>{{{"action", "count"}, {"count", 3}}}));

  // Reuses the operation that kInner accepts in lower case, so the refusal here comes from
  // opKeepsCase.
  const Case lowerCase = {.name = "the case kept", .body = R"({"op":"tap"})", .status = 400,
                          .reply = refused("UNKNOWN_TEST_INNER_OP")};
  EXPECT_TRUE(run(lowerCase, "POST", "/api/test/inner-case").empty());
  const Case sameCase = {.name = "the same case", .rules = answer({{"ok", true}}), .body = R"({"op":" Tap "})",
                         .reply = {{"ok", true}, {"status", nullptr}, {"reason_code", nullptr}, {"data", nullptr}}};
  EXPECT_EQ(run(sameCase, "POST", "/api/test/inner-case"), (std::vector<Json>{{{"action", "Tap"}}}));
}

// Unsupported methods are turned away by the frame itself with 405, before a body is looked at or
// the day service is called.
TEST_F(V07FrameTest, OtherMethods) {
  const Json notAllowed = {{"ok", false}, {"reason", "METHOD_NOT_ALLOWED"}};
  for (const char* path : {"/api/test/drawer", "/api/test/living"}) {
    for (const char* method : {"PUT", "DELETE", "HEAD"}) {
      // HEAD goes out without a body, and its reply is not parsed below, since HTTP replies to
      // HEAD carry none.
      const RawResponse r = srv.request(method, path, {}, std::string(method) == "HEAD" ? "" : "{}");
      EXPECT_EQ(r.status, 405) << method << " " << path;
      if (std::string(method) != "HEAD") {
        EXPECT_EQ(Json::parse(r.body), notAllowed) << method << " " << path;
      }
    }
  }
  // The living family reads and writes through this one path, so an empty journal rules out both a
  // stray read and a stray write.
  EXPECT_TRUE(sim.journal("/api/phone/v04/test").empty());

  const Json refusedWrite = {{"ok", false}, {"reason", "SUBJECT_CLOCK_AUTONOMY_FORBIDDEN"},
                             {"detail", "时钟推进属TA与后台物理时钟域，伴侣端仅作零写入观察"}};
  // A malformed body and a closed port change nothing in the reply, which shows that the refusal
  // depends on neither.
  const Case readOnly[] = {
      {.name = "any body", .body = R"({"op":"advance"})", .status = 403, .reply = refusedWrite},
      {.name = "no JSON at all, day service down", .offline = true, .body = "not json", .status = 403,
       .reply = refusedWrite},
  };
  for (const Case& c : readOnly) EXPECT_TRUE(run(c, "POST", "/api/test/read-only").empty()) << c.name;
  const Case getOnly = {.name = "GET only", .body = R"({"kind":"propose"})", .status = 405, .reply = notAllowed};
  EXPECT_TRUE(run(getOnly, "POST", "/api/test/get-only").empty());
}

// The sentences name the companion by the identity file's pronoun, read anew for each sentence.
TEST(V07FrameIdentity, SentencesUseTheCompanionsPronoun) {
  // Needs a laid-out backend to hold the identity file. The day port can stay closed because a
  // subject-only refusal is given before the day service is needed.
  DesktopServer srv({.dayPort = closedLoopbackPort(), .extraRoutes = mountTestRoutes, .layOutBackend = true});
  // Sends a new request at each call, so a pronoun written in between has to show up in the next
  // detail without a restart.
  const auto detail = [&srv] {
    const RawResponse r = srv.request("POST", "/api/test/living", {}, R"({"op":"inscribe_card"})");
    EXPECT_EQ(r.status, 403);
    return Json::parse(r.body).value("detail", "");
  };
  const auto writePronoun = [&srv](const char* pronoun) {
    // A failed ASSERT inside a lambda leaves the lambda, not the test; the detail check after it
    // would then fail as well.
    ASSERT_TRUE(writeIdentityFile(srv.desk().wsl(), srv.desk().config().current(), {"岚", pronoun, ""}).ok());
  };
  EXPECT_EQ(detail(), "私人铭写属于TA自己的动作，伴侣端不代为写入") << "no identity file yet";
  // Blanks around the pronoun are trimmed before it goes into the sentence. A pronoun of blanks
  // alone, as written further down, counts as none and brings TA back.
  writePronoun(" 她 ");
  EXPECT_EQ(detail(), "私人铭写属于她自己的动作，伴侣端不代为写入");
  writePronoun("  ");
  EXPECT_EQ(detail(), "私人铭写属于TA自己的动作，伴侣端不代为写入");
}

// The kit writer treats an unreachable day service and a 404 alike, as unavailable at 200, but
// passes a 409 on as the HTTP status so that the page can tell a conflict apart.
TEST_F(V07FrameTest, KitWriterRoute) {
  const Json unavailable = {{"ok", false}, {"unavailable", true}, {"supported", false}, {"reason", "测试模块暂未连接"}};
  // The refusal and the envelope bear the view mark at the top level, and in the envelope data
  // bears it too. The status " ready " is trimmed, capability_token is dropped from data, and
  // thing repeats the cleaned data rather than the raw one.
  const Case cases[] = {
      {.name = "day service down", .offline = true, .reply = unavailable},
      {.name = "the stand-in's own 404 for a missing route", .reply = unavailable},
      {.name = "409 passed on",
       .rules = {rule("GET", "/api/phone/test/kit", 409, {{"ok", false}, {"reason_code", "REVISION_CONFLICT"}})},
       .status = 409,
       .reply = {{"ok", false}, {"reason", "REVISION_CONFLICT"}, {"reason_code", "REVISION_CONFLICT"},
                 {"view", "partner_default"}}},
      {.name = "envelope",
       .rules = {rule("GET", "/api/phone/test/kit", 200,
                      {{"ok", true}, {"status", " ready "}, {"data", {{"a", 1}, {"capability_token", "t"}}}})},
       .reply = {{"ok", true}, {"unavailable", false}, {"supported", true}, {"view", "partner_default"},
                 {"status", "ready"}, {"data", {{"a", 1}, {"view", "partner_default"}}},
                 {"thing", {{"a", 1}, {"view", "partner_default"}}}}},
  };
  for (const Case& c : cases) run(c, "GET", "/api/test/kit");
}

}  // namespace
}  // namespace velkin
