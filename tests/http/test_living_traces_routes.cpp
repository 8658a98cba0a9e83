// /api/v08/living-traces over HTTP against the stand-in day service: one table of bodies, each
// with the reply it gets and the request that reached the day service (or none); then the room as
// GET shows it, before and after the accepted actions, and the day service's own refusals.
#include "support/desktop_fixture.h"
#include "support/sim_fixture.h"

#include <gtest/gtest.h>

#include <regex>

namespace velkin {
namespace {

constexpr const char* kRoute = "/api/v08/living-traces";
constexpr const char* kPhone = "/api/phone/v08/living-traces";
constexpr const char* kUnavailable = "房间动态痕迹模块暂未连接";

// With exceptions off, malformed text gives a discarded value, so a comparison with the expected
// document fails instead of the parse throwing.
Json parsed(const std::string& text) { return Json::parse(text, nullptr, false); }
Json refused(const char* reason) { return {{"ok", false}, {"reason", reason}}; }
// Faults of the request itself carry their code twice, as error and as reason; refused() builds
// the shape for a rejected field or action, which has no error member.
Json coded(const char* code) { return {{"ok", false}, {"error", code}, {"reason", code}}; }
// Appends whole strings, so a multi-byte character is never cut: 61 times 茶 is 61 characters but
// 183 bytes of UTF-8, which lets the rows test limits counted in characters.
std::string repeated(const char* text, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += text;
  return out;
}

// An aggregate filled by position, so a new member belongs at the end or the tables shift. A row
// that stops after reply leaves sent null and thereby claims that nothing was forwarded.
struct Row {
  const char* name = "";
  std::string body{};
  int status = 400;
  Json reply{};                     // null: the partner envelope
  Json sent{};                      // null: nothing reaches the day service; else the body without its key
  const char* keyPrefix = nullptr;  // the operation key's prefix; none: the body carries no key
};

class LivingTracesRoutesTest : public ::testing::Test {
 protected:
  // The desktop's own limits (5 s a read, 8 s a write) decide; on a loaded machine an exchange
  // within them took longer than the client's default 5 s, and the next read came before the write.
  LivingTracesRoutesTest() { srv.setReplyTimeout(std::chrono::seconds(30)); }

  void expectRow(const Row& row) {
    SCOPED_TRACE(row.name);
    // The journal keeps growing over the rows of a test, so what counts is the difference:
    // unchanged for a refusal, exactly one more for a forwarded action.
    const std::size_t before = sim.journal(kPhone).size();
    const RawResponse r = srv.request("POST", kRoute, {{"Content-Type", "application/json"}}, row.body);
    EXPECT_EQ(r.status, row.status) << r.body;
    const Json reply = parsed(r.body);
    // A null reply asks only for the marks of the envelope, not its content, because the room
    // inside changes from row to row. The same data has to appear under both living_traces and
    // data.
    if (!row.reply.is_null()) {
      EXPECT_EQ(reply, row.reply);
    } else {
      EXPECT_EQ(reply.value("ok", false), true) << r.body;
      EXPECT_EQ(reply.value("view", ""), "partner_default");
      EXPECT_EQ(reply["living_traces"], reply["data"]);
    }
    const std::vector<Json> journal = sim.journal(kPhone);
    if (row.sent.is_null()) {
      EXPECT_EQ(journal.size(), before) << "nothing may reach the day service";
      return;
    }
    // Has to be an assertion: with no new entry, back() below would read an older request, or an
    // empty vector.
    ASSERT_EQ(journal.size(), before + 1);
    Json sent = parsed(journal.back()["body"].get<std::string>());
    // Previews carry no operation key, even if the caller supplied one, so a forwarded "mine"
    // would fail here.
    if (row.keyPrefix == nullptr) {
      EXPECT_FALSE(sent.contains("operation_key")) << sent;
    } else {
      // The key is the prefix, 13 digits and 20 lowercase hex digits, joined by hyphens. Its
      // variable part cannot be written in a table, so the pattern is checked first and the member
      // then erased, leaving the rest to be compared exactly.
      const std::regex key("^" + std::string(row.keyPrefix) + R"(-\d{13}-[0-9a-f]{20}$)");
      EXPECT_TRUE(std::regex_match(sent.value("operation_key", ""), key)) << sent;
      sent.erase("operation_key");
    }
    EXPECT_EQ(sent, row.sent);
  }

  Json room() {
    const RawResponse r = srv.request("GET", kRoute);
    EXPECT_EQ(r.status, 200) << r.body;
    return parsed(r.body);
  }

  // Declared before srv because the server takes its port from it; swapping the two would read the
  // port of an object not yet constructed.
  DaySim sim;
  DesktopServer srv{{.dayPort = sim.port()}};
};

TEST_F(LivingTracesRoutesTest, EveryRefusalSendsNothing) {
  const std::string id97(97, 'o');
  // "private-" has 8 characters and 73 more make 81. The text would also fail as a private place,
  // so the reply MISSING_REQUIRED_FIELDS shows that the length is checked first.
  const std::string target81 = "private-" + std::string(73, 's');
  // Many bodies have more than one fault, and the expected reason fixes which check comes first. A
  // bring lacking kind, label and target reports the kind; one to a hidden shelf without a label
  // reports the target, as does a move to a private place without an object. A padded " Visibility
  // " beats the unknown action beside it. Reordering the checks changes these replies even where
  // the body stays refused.
  const Row rows[] = {
      {"an empty body", "", 400, coded("BAD_JSON")},
      {"a numeric action", R"({"action": 3})", 400, coded("MISSING_ACTION")},
      {"a padded visibility on an unknown action", R"({"action": "peek", " Visibility ": "shared"})", 400,
       coded("INVALID_FIELDS")},
      {"an action in another case", R"({"action": "Preview_Placement", "target_parent_id": "home_fridge"})", 403,
       refused("FORBIDDEN_PARTNER_ACTION")},
      {"a companion-only member, even null",
       R"({"action": "adjust_microzone_comfort", "window_state": "open", "posture_cn": null})", 403,
       {{"ok", false}, {"reason", "FORBIDDEN_PARTNER_ACTION"}, {"reason_code", "FORBIDDEN_PARTNER_ACTION"}}},
      {"a preview without a target, whatever else it has",
       R"({"action": "preview_placement", "item_kind": "rock", "paper_like": 1})", 400, refused("MISSING_REQUIRED_FIELDS")},
      {"a preview of the private drawer", R"({"action": "preview_placement", "target_parent_id": " Subject_Private_Drawer "})",
       400, refused("INVALID_TARGET")},
      {"a 97-character object id",
       R"({"action": "preview_placement", "target_parent_id": "home_fridge", "object_id": ")" + id97 + "\"}", 400,
       refused("INVALID_OBJECT_ID")},
      {"a 61-character label",
       R"({"action": "preview_placement", "target_parent_id": "home_fridge", "label_cn": ")" + repeated("茶", 61) + "\"}",
       400, refused("INVALID_LABEL")},
      {"a blank item kind", R"({"action": "preview_placement", "target_parent_id": "home_fridge", "item_kind": "  "})", 400,
       refused("INVALID_ITEM_KIND")},
      {"paper_like as text", R"({"action": "preview_placement", "target_parent_id": "home_fridge", "paper_like": "yes"})",
       400, refused("INVALID_PAPER_LIKE")},
      {"a shelf life of 0", R"({"action": "preview_placement", "target_parent_id": "home_fridge", "shelf_life_hours": 0})",
       400, refused("INVALID_SHELF_LIFE")},
      {"a shelf life as text", R"({"action": "preview_placement", "target_parent_id": "home_fridge", "shelf_life_hours": "2"})",
       400, refused("INVALID_SHELF_LIFE")},
      {"a bring without a kind, label or target", R"({"action": "partner_bring_item"})", 400,
       refused("INVALID_ITEM_KIND")},
      {"a bring to a hidden shelf without a label",
       R"({"action": "partner_bring_item", "item_kind": "drink", "target_parent_id": "my-HIDDEN-shelf"})", 400,
       refused("INVALID_TARGET")},
      {"a target over 80 characters, whatever it holds",
       R"({"action": "partner_bring_item", "item_kind": "drink", "label_cn": "茶", "target_parent_id": ")" + target81 + "\"}",
       400, refused("MISSING_REQUIRED_FIELDS")},
      {"13 portions",
       R"({"action": "partner_bring_item", "item_kind": "drink", "label_cn": "茶", "target_parent_id": "home_fridge", "portions": 13})",
       400, refused("INVALID_PORTIONS")},
      {"a cook state outside its set",
       R"({"action": "partner_bring_item", "item_kind": "drink", "label_cn": "茶", "target_parent_id": "home_fridge", "cook_state": "burnt"})",
       400, refused("INVALID_COOK_STATE")},
      {"a thermal state outside its set",
       R"({"action": "partner_bring_item", "item_kind": "drink", "label_cn": "茶", "target_parent_id": "home_fridge", "thermal": "lava"})",
       400, refused("INVALID_THERMAL")},
      {"lent_to_subject as text",
       R"({"action": "partner_bring_item", "item_kind": "drink", "label_cn": "茶", "target_parent_id": "home_fridge", "lent_to_subject": "true"})",
       400, refused("INVALID_LENT_TO_SUBJECT")},
      {"a 121-character inscription",
       R"({"action": "partner_bring_item", "item_kind": "paper", "label_cn": "纸", "target_parent_id": "home_bookshelf", "inscribed_text_cn": ")" +
           repeated("字", 121) + "\"}",
       400, refused("INVALID_INSCRIBED_TEXT")},
      {"material units as text",
       R"({"action": "partner_bring_item", "item_kind": "tool", "label_cn": "木片", "target_parent_id": "home_bookshelf", "material_units": "3"})",
       400, refused("INVALID_MATERIAL_UNITS")},
      {"25 material units",
       R"({"action": "partner_bring_item", "item_kind": "tool", "label_cn": "木片", "target_parent_id": "home_bookshelf", "material_units": 25})",
       400, refused("INVALID_MATERIAL_UNITS")},
      {"an assembly role outside its set",
       R"({"action": "partner_bring_item", "item_kind": "tool", "label_cn": "木片", "target_parent_id": "home_bookshelf", "assembly_role": "glue"})",
       400, refused("INVALID_ASSEMBLY_ROLE")},
      {"a move to a private place without an object",
       R"({"action": "partner_move_shared_object", "target_parent_id": "attic_private"})", 400, refused("INVALID_TARGET")},
      {"a move without an object", R"({"action": "partner_move_shared_object", "target_parent_id": "home_fridge"})", 400,
       refused("MISSING_REQUIRED_FIELDS")},
      {"a proposal without its use", R"({"action": "partner_propose_use", "object_id": "desk_cup"})", 400,
       refused("MISSING_REQUIRED_FIELDS")},
      {"a sticker without its text", R"({"action": "leave_partner_trace", "object_id": "desk_cup", "gesture_cn": "挪近"})",
       400, refused("MISSING_REQUIRED_FIELDS")},
      {"a fade mode outside the two",
       R"({"action": "leave_partner_trace", "object_id": "desk_cup", "gesture_cn": "挪近", "state_sticker_cn": "近了", "fade_mode": "slow"})",
       400, refused("INVALID_FADE_MODE")},
      {"until_touched still checks its minutes",
       R"({"action": "leave_partner_trace", "object_id": "desk_cup", "gesture_cn": "挪近", "state_sticker_cn": "近了", "fade_mode": "until_touched", "ttl_minutes": 3})",
       400, refused("INVALID_TTL")},
      {"a clear without its trace", R"({"action": "clear_partner_trace", "trace_id": "  "})", 400,
       refused("MISSING_REQUIRED_FIELDS")},
      {"a window state outside its set", R"({"action": "adjust_microzone_comfort", "window_state": "wide"})", 400,
       refused("INVALID_WINDOW_STATE")},
      {"lamp_on null", R"({"action": "adjust_microzone_comfort", "window_state": "open", "lamp_on": null})", 400,
       refused("INVALID_LAMP_ON")},
      {"a lamp angle outside its set", R"({"action": "adjust_microzone_comfort", "lamp_angle": "up"})", 400,
       refused("INVALID_LAMP_ANGLE")},
      {"only a note", R"({"action": "adjust_microzone_comfort", "note_cn": "冷"})", 400, refused("MISSING_REQUIRED_FIELDS")},
      {"an 81-character note", R"({"action": "adjust_microzone_comfort", "lamp_on": true, "note_cn": ")" + repeated("冷", 81) + "\"}",
       400, refused("INVALID_NOTE")},
  };
  for (const Row& row : rows) expectRow(row);
  // The body is valid JSON, so the refusal comes from the method alone. It uses the doubled error
  // and reason shape.
  const RawResponse put = srv.request("PUT", kRoute, {}, "{}");
  EXPECT_EQ(put.status, 405);
  EXPECT_EQ(parsed(put.body), coded("METHOD_NOT_ALLOWED"));
}

TEST_F(LivingTracesRoutesTest, TheRoomAsThePartnerSeesIt) {
  const Json view = room();
  EXPECT_EQ(view["ok"], true);
  EXPECT_EQ(view["status"], "ready");
  const Json& data = view["living_traces"];
  EXPECT_EQ(view["data"], data);
  EXPECT_EQ(data["view"], "partner_default");
  // The boundary states may name private zones, as zone-attic below shows, so they are taken out
  // of a copy before the search. Searching the full document would report those permitted names as
  // leaks.
  Json outsideBoundaries = data;
  outsideBoundaries.erase("zone_boundary_states");
  const std::string shown = outsideBoundaries.dump();
  // The search covers the serialised text, so it catches a name at any depth, as key or value. It
  // is case-sensitive, which is why one zone is listed in both spellings. The path literal stands
  // for two backslashes, the way dump() writes a single one; Chinese text is written unescaped and
  // can be searched as it is.
  for (const char* gone : {"zone-attic", "zone-hidden-nook", "ZONE-HIDDEN-NOOK", "zone-under-drawer", "zone-letter-tin",
                           "obj-keepsake-box", "obj-old-photo", "obj-hairpin", "obj-diary", "obj-nook-lamp", "act-2", "act-3",
                           "act-4", "arr-attic", "arr-mixed", "trace-103", "hidden_", "private_mood", "private_margin_note", "raw_sensor",
                           "subject_last_seen_parent", "operation_key", "只给自己的睡前仪式", "秘密基地", "只在心里这么叫",
                           "C:\\\\Users", "下午三点半"}) {
    EXPECT_EQ(shown.find(gone), std::string::npos) << gone;
  }
  EXPECT_EQ(data["zone_boundary_states"]["subject_private_drawer"],
            (Json{{"storage_status", "PRIVATE"}, {"zone_id", "subject_private_drawer"}, {"label_cn", "私人抽屉"},
                  {"item_count", nullptr}}))
      << "the private zone stays visible as a boundary state, its count withheld";
  // A null count says that the number is withheld, which differs from 0 for an empty zone. The
  // place stays known while its contents do not.
  EXPECT_EQ(data["zone_boundary_states"]["zone-attic"]["item_count"], nullptr);
  EXPECT_EQ(data["matter_space_read_status"], "OK");
  const Json& space = data["matter_space"];
  EXPECT_EQ(space["matter_space_read_status"], "READY");
  EXPECT_EQ(space["zones"].size(), 5u);
  EXPECT_EQ(space["objects"].size(), 10u);
  EXPECT_EQ(space["staging_corner"]["occupied_slots"], 2) << "made from the zone and the two shared objects in it";
  EXPECT_EQ(space["active_arrangements"].size(), 1u);
  EXPECT_EQ(space["recent_acts"].size(), 2u);
  EXPECT_EQ(data["microzone_ecology"]["preserved_work_ref"], "work-tide-notes");
  EXPECT_EQ(data["inscriptions_by_object"].size(), 2u);
}

TEST_F(LivingTracesRoutesTest, AcceptedActionsReachTheRoomRebuilt) {
  // The sent column shows that the body is built anew rather than passed through. Unknown members,
  // a null paper_like and a blank note disappear; text is trimmed, and fixed choices such as "
  // DRINK " become lower case. Numbers differ by member: portions "3" and minutes "90" arrive as 3
  // and 90, although material units as text are refused. A sticker without a mode gets timed and
  // 60 minutes, while until_touched checks its minutes and then leaves them out.
  const Row rows[] = {
      {"a preview without a key",
       R"({"action": " preview_placement ", "target_parent_id": " home_fridge ", "label_cn": " 热茶 ", "item_kind": " DRINK ",
           "paper_like": null, "shelf_life_hours": 0.5, "operation_key": "mine", "note": "ignored"})",
       200, nullptr,
       {{"action", "preview_placement"}, {"target_parent_id", "home_fridge"}, {"label_cn", "热茶"}, {"item_kind", "drink"},
        {"shelf_life_hours", 0.5}}},
      {"a bring with every member",
       R"({"action": "partner_bring_item", "item_kind": " Prepared_Food ", "label_cn": "杏仁饼干", "target_parent_id": "home_kitchen_counter",
           "portions": "3", "cook_state": "Cooked", "thermal": " warm ", "lent_to_subject": false, "inscribed_text_cn": "  给你的 ",
           "material_units": 2, "assembly_role": "none"})",
       200, nullptr,
       {{"action", "partner_bring_item"}, {"item_kind", "prepared_food"}, {"label_cn", "杏仁饼干"},
        {"target_parent_id", "home_kitchen_counter"}, {"portions", 3}, {"cook_state", "cooked"}, {"thermal", "warm"},
        {"lent_to_subject", false}, {"inscribed_text_cn", "给你的"}, {"material_units", 2}, {"assembly_role", "none"}},
       "desk-v08mat"},
      {"a move", R"({"action": "partner_move_shared_object", "object_id": "obj-mint-pot", "target_parent_id": "home_bookshelf"})",
       200, nullptr,
       {{"action", "partner_move_shared_object"}, {"object_id", "obj-mint-pot"}, {"target_parent_id", "home_bookshelf"}},
       "desk-v08mat"},
      {"a proposal", R"({"action": "partner_propose_use", "object_id": "desk_cup", "proposed_use_cn": " 当笔筒 "})", 200, nullptr,
       {{"action", "partner_propose_use"}, {"object_id", "desk_cup"}, {"proposed_use_cn", "当笔筒"}}, "desk-v08mat"},
      {"a sticker with the defaults",
       R"({"action": "leave_partner_trace", "object_id": "desk_cup", "gesture_cn": "挪近一点", "state_sticker_cn": "杯子近了"})", 200,
       nullptr,
       {{"action", "leave_partner_trace"}, {"object_id", "desk_cup"}, {"gesture_cn", "挪近一点"}, {"state_sticker_cn", "杯子近了"},
        {"fade_mode", "timed"}, {"ttl_minutes", 60}},
       "desk-v08lt"},
      {"until_touched with 30 sends no minutes",
       R"({"action": "leave_partner_trace", "object_id": "east_window", "gesture_cn": "擦亮窗角", "state_sticker_cn": "亮了",
           "fade_mode": " Until_Touched ", "ttl_minutes": 30})",
       200, nullptr,
       {{"action", "leave_partner_trace"}, {"object_id", "east_window"}, {"gesture_cn", "擦亮窗角"}, {"state_sticker_cn", "亮了"},
        {"fade_mode", "until_touched"}},
       "desk-v08lt"},
      {"minutes as text",
       R"({"action": "leave_partner_trace", "object_id": "obj-tide-book", "gesture_cn": "夹书签", "state_sticker_cn": "夹好了",
           "ttl_minutes": "90"})",
       200, nullptr,
       {{"action", "leave_partner_trace"}, {"object_id", "obj-tide-book"}, {"gesture_cn", "夹书签"}, {"state_sticker_cn", "夹好了"},
        {"fade_mode", "timed"}, {"ttl_minutes", 90}},
       "desk-v08lt"},
      {"clearing the partner's own sticker", R"({"action": "clear_partner_trace", "trace_id": " trace-102 "})", 200, nullptr,
       {{"action", "clear_partner_trace"}, {"trace_id", "trace-102"}}, "desk-v08lt"},
      {"window and lamp, a blank note left out",
       R"({"action": "adjust_microzone_comfort", "window_state": " AJAR ", "lamp_on": true, "lamp_angle": "Soft_Side", "note_cn": "  "})",
       200, nullptr,
       {{"action", "adjust_microzone_comfort"}, {"window_state", "ajar"}, {"lamp_on", true}, {"lamp_angle", "soft_side"}},
       "desk-v08mz"},
      {"the companion's own sticker is the day service's refusal", R"({"action": "clear_partner_trace", "trace_id": "trace-101"})",
       200, {{"ok", false}, {"reason", "这张贴纸不是你留的"}, {"reason_code", "TRACE_NOT_PARTNERS"}},
       {{"action", "clear_partner_trace"}, {"trace_id", "trace-101"}}, "desk-v08lt"},
  };
  for (const Row& row : rows) expectRow(row);

  // Read only after the rows have run, and copied, since room() returns a temporary. The
  // references below point into this copy.
  const Json data = room()["data"];
  const Json& objects = data["matter_space"]["objects"];
  // Returns a copy of the first match, or null if there is none. Calling value() on that null
  // throws, so a missing object ends the test with an error instead of passing unnoticed.
  const auto find = [&objects](const char* key, const char* value) {
    const auto it = std::find_if(objects.begin(), objects.end(), [&](const Json& o) { return o.value(key, "") == value; });
    return it == objects.end() ? Json() : *it;
  };
  const Json brought = find("label_cn", "杏仁饼干");
  EXPECT_EQ(brought.value("parent_id", ""), "home_kitchen_counter") << objects.dump();
  EXPECT_EQ(brought.value("material_units", 0), 2);
  EXPECT_EQ(find("object_id", "obj-mint-pot").value("parent_id", ""), "home_bookshelf");
  EXPECT_EQ(find("object_id", "desk_cup")["proposed_use"]["proposed_use_cn"], "当笔筒");
  const Json& traces = data["active_traces"];
  // The rows add three stickers and take away trace-102, a net gain of two. The refused clearing
  // of trace-101 must not lower the number.
  ASSERT_EQ(traces.size(), 4u) << traces.dump();
  // The last sticker the rows left stands first, so the newest trace leads the list. Its 90
  // minutes were sent as text and are stored as a number.
  EXPECT_EQ(traces[0]["gesture_cn"], "夹书签");
  EXPECT_EQ(traces[0]["ttl_minutes"], 90);
  EXPECT_EQ(traces.dump().find("trace-102"), std::string::npos);
  EXPECT_EQ(data["microzone_ecology"]["window_state"], "ajar");
  EXPECT_EQ(data["microzone_ecology"]["lamp_on"], true);
  // The biscuits brought above are among the two counted here. A shared zone shows its number,
  // where a private one shows null.
  EXPECT_EQ(data["zone_boundary_states"]["home_kitchen_counter"]["item_count"], 2);
}

TEST_F(LivingTracesRoutesTest, TheDayServicesAnswersAreNeverShownAsSuccessUnlessTheyAreOne) {
  const std::string body = R"({"action": "clear_partner_trace", "trace_id": "trace-102"})";
  const Json sent = {{"action", "clear_partner_trace"}, {"trace_id", "trace-102"}};
  const Json unavailable = {{"ok", false}, {"unavailable", true}, {"supported", false}, {"reason", kUnavailable}};
  // Both the status and the body have to signal success: 422 and 502 are no success even with ok
  // true. A 409 keeps its code, trimmed from " TRACE_BUSY " and reused as the reason because none
  // was given. A 404 without a code and a 502 count as an unreachable service.
  const struct {
    const char* name;
    int status;
    Json answer;
    Json reply;
  } cases[] = {
      {"422 with ok true", 422, {{"ok", true}, {"data", {{"active_traces", Json::array()}}}}, refused("操作未完成")},
      {"409 with a padded code", 409, {{"ok", false}, {"reason_code", " TRACE_BUSY "}},
       {{"ok", false}, {"reason", "TRACE_BUSY"}, {"reason_code", "TRACE_BUSY"}}},
      {"404 without a code", 404, {{"ok", false}}, unavailable},
      {"502", 502, {{"ok", true}}, unavailable},
  };
  for (const auto& c : cases) {
    sim.setScenario({{"rules", Json::array({{{"method", "POST"}, {"path", kPhone}, {"status", c.status}, {"json", c.answer}}})}});
    // The desktop answers 200 whatever the day service's status was, so a client has to read ok.
    // The sent body shows that the request did go out and that the reply stems from the service's
    // answer.
    expectRow({c.name, body, 200, c.reply, sent, "desk-v08lt"});
  }
  sim.setScenario({{"rules", Json::array({{{"method", "GET"}, {"path", kPhone}, {"status", 409},
                                           {"json", {{"ok", false}, {"reason", "正在整理"}, {"hidden_why", "x"}}}}})}});
  const RawResponse got = srv.request("GET", kRoute);
  // Reads differ from actions here: the 409 itself is passed on, where a refused POST comes back
  // as 200. The reply still gains the view marks and loses hidden_why.
  EXPECT_EQ(got.status, 409);
  EXPECT_EQ(parsed(got.body), (Json{{"ok", false}, {"reason", "正在整理"}, {"view", "partner_default"},
                                    {"private_text_included", false}}))
      << "a refused read passes the scrubber";

  // Comes last because later requests would find no service. The same unavailable document serves
  // both read and action, with status 200, and the journal must stay as it was because the request
  // cannot arrive.
  sim.stop();
  EXPECT_EQ(room(), unavailable);
  expectRow({"a closed port", body, 200, unavailable, nullptr});
}

}  // namespace
}  // namespace velkin
