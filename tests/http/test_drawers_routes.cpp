// The everyday drawers over HTTP against the stand-in day service (sim/phone_desk_keepsake.py):
// the desk and the window keepsakes read and scrubbed, their failures, and the partner's
// slow-letter drafts written through the stand-in, whose journal shows what reached it.
#include "support/desktop_fixture.h"
#include "support/sim_fixture.h"

#include <gtest/gtest.h>

namespace velkin {
namespace {

constexpr const char* kDesk = "/api/v07/desk";
constexpr const char* kKeepsake = "/api/v07/window-keepsake";
constexpr const char* kPhoneKeepsakes = "/api/phone/home/keepsakes";

// Drafts as two reads show them: the seconds left to cool are counted at each read, so reads that
// straddle a second differ there alone.
Json withoutSecondsLeft(Json drafts) {
  // The list is taken by value, so the caller's copy keeps the member. Erasing a key that is
  // absent does nothing.
  for (Json& draft : drafts) draft.erase("remaining_cooling_seconds");
  return drafts;
}

Json rule(const char* method, const char* path, int status, Json json) {
  return {{"method", method}, {"path", path}, {"status", status}, {"json", std::move(json)}};
}

class DrawersRoutes : public ::testing::Test {
 protected:
  struct Reply {
    int status = 0;
    Json body;
  };

  Reply call(const std::string& method, const std::string& target, const std::string& body = "") {
    const RawResponse r = srv.request(method, target, {{"Content-Type", "application/json"}}, body);
    // A body that is not JSON becomes a discarded value rather than an exception, so the status is
    // still there to be checked.
    return {r.status, Json::parse(r.body, nullptr, false)};
  }
  Reply post(const Json& body) { return call("POST", kKeepsake, body.dump()); }

  // The bodies the stand-in received on its keepsakes path so far.
  std::vector<Json> posted() const {
    std::vector<Json> bodies;
    for (const Json& entry : sim.journal(kPhoneKeepsakes)) {
      // Reads of the same path are journalled too, hence the filter on the method. The journal
      // keeps each body as text, so it needs a parse of its own.
      if (entry["method"] == "POST") bodies.push_back(Json::parse(entry["body"].get<std::string>()));
    }
    return bodies;
  }

  // A day root whose day service has the world's reading bound, so the desk holds a book.
  static std::string withReading(const std::string& dayRoot) {
    initDayRoot(dayRoot, true);
    return dayRoot;
  }

  // The order of these three matters: sim needs the folder's path and srv needs the port sim
  // listens on. Destruction runs the other way, so the desktop stops before its day service and
  // the folder goes last.
  TempDir dayRoot;
  DaySim sim{withReading(dayRoot.path())};
  DesktopServer srv{{.dayPort = sim.port()}};
};

TEST_F(DrawersRoutes, TheDeskShowsTheDoorAndNotesWithoutTheUnsentTexts) {
  // The raw text is searched before any parsing, so a private text is found wherever in the reply
  // it might turn up, not just in the members checked below.
  const RawResponse raw = srv.request("GET", kDesk);
  ASSERT_EQ(raw.status, 200);
  EXPECT_EQ(raw.body.find("海边的云像一只猫"), std::string::npos) << "a retained share's text reached the partner";
  EXPECT_EQ(raw.body.find("去码头买新鲜的鱼"), std::string::npos) << "a bedside note's title reached the partner";
  const Json reply = Json::parse(raw.body);
  EXPECT_EQ(reply["ok"], true);
  EXPECT_EQ(reply["supported"], true);
  EXPECT_FALSE(reply.contains("reason_code"));
  EXPECT_EQ(reply["door_sign"], "FOCUSED_WORK");
  EXPECT_EQ(reply["door_status"], "ok");
  EXPECT_EQ(reply["door_reason_code"], "FOREGROUND_ACTIVITY_CANONICAL");
  EXPECT_EQ(reply["presence"]["desk"]["reading"]["bookmark_page"], sim.world()["reading"]["bookmark_page"]);
  EXPECT_FALSE(reply["presence"].contains("private_reason_trace"));
  const Json& notes = reply["notes"];
  EXPECT_EQ(notes["view"], "partner_default");
  EXPECT_EQ(notes["private_text_included"], false);
  EXPECT_FALSE(notes.contains("diary_excerpt"));
  EXPECT_EQ(notes["shares"]["counts"]["DEFERRED"], 1);
  // The whole object is compared, so a single extra member, such as the withheld text, would fail
  // this. The same goes for the bedside note below.
  EXPECT_EQ(notes["shares"]["retained"][0], (Json{{"share_id", "sh-draft-1"}, {"status", "DRAFT"},
                                                  {"body_withheld", true}, {"text_withheld", true}}));
  EXPECT_EQ(notes["tomorrow"]["items"][1], (Json{{"note_id", "tn-2"}, {"title_withheld", true},
                                                 {"private_text_included", false}}));
  // State requests are left out of the comparison. What remains must be exactly two reads,
  // presence before notes, so a repeated or additional read shows up here.
  std::vector<std::string> paths;
  for (const Json& entry : sim.journal()) {
    if (entry["path"] != "/api/phone/state") paths.push_back(entry["path"]);
  }
  EXPECT_EQ(paths, (std::vector<std::string>{"/api/phone/desk/presence", "/api/phone/desk/notes"}));
}

TEST_F(DrawersRoutes, TheDesksReadOutcomes) {
  // The shape shared by the failures: the HTTP status is still 200 and ok is still true, while
  // supported is false and the contents are null. Just the reason code differs from case to case.
  const Json failed = {{"ok", true}, {"supported", false}, {"door_sign", nullptr}, {"door_status", "unavailable"},
                       {"presence", nullptr}, {"notes", nullptr}};
  const auto failure = [&failed](const char* code) {
    // Works on a copy, so each case gets its own reply and the shared one keeps its shape.
    Json f = failed;
    f["door_reason_code"] = code;
    return f;
  };
  // The cases settle what counts as a failed read. A 404 is one even when its body says ok true,
  // whereas a 503 with ok true is read as usual. A refusal with an empty reason code gets a
  // general one. A 404 for the notes costs just the notes and leaves the door sign readable.
  const struct {
    const char* name;
    Json rules;
    bool offline = false;
    Json reply;  // the whole reply, or only the members that matter for a success
  } cases[] = {
      {"day service stopped", Json::array(), true, failure("DAY_PORT_OFFLINE")},
      {"404 even with ok true", {rule("GET", "/api/phone/desk/presence", 404, {{"ok", true}})}, false,
       failure("DESK_API_NOT_DEPLOYED")},
      {"refusal with a code", {rule("GET", "/api/phone/desk/presence", 200, {{"ok", false}, {"reason_code", "LOCATION_UNSETTLED"}})},
       false, failure("LOCATION_UNSETTLED")},
      {"refusal without a code", {rule("GET", "/api/phone/desk/presence", 200, {{"ok", false}, {"reason_code", ""}})}, false,
       failure("DESK_PRESENCE_REFUSED")},
      {"503 with ok true reads",
       {rule("GET", "/api/phone/desk/presence", 503,
             {{"ok", true}, {"data", {{"door_sign", "RESTING"}, {"door_status", "ok"}, {"door_reason_code", 7}}}})},
       false, {{"supported", true}, {"door_sign", "RESTING"}, {"door_reason_code", 7}}},
      {"no data: the whole document",
       {rule("GET", "/api/phone/desk/presence", 200, {{"ok", true}, {"door_sign", "OUT_IN_TOWN"}})}, false,
       {{"supported", true}, {"door_sign", "OUT_IN_TOWN"}, {"door_status", nullptr},
        {"presence", {{"ok", true}, {"door_sign", "OUT_IN_TOWN"}}}}},
      {"notes 404: notes null",
       {rule("GET", "/api/phone/desk/notes", 404, {{"ok", true}, {"data", {{"a", 1}}}})}, false,
       {{"supported", true}, {"door_sign", "FOCUSED_WORK"}, {"notes", nullptr}}},
  };
  for (const auto& c : cases) {
    // The rules are set for each case, even to an empty list, so that the answers of one case do
    // not reach the next.
    sim.setScenario({{"rules", c.rules}});
    // The port is set each time as well, since the first case points the desktop at a closed one.
    srv.setDayPort(c.offline ? closedLoopbackPort() : sim.port());
    const Reply got = call("GET", kDesk);
    EXPECT_EQ(got.status, 200) << c.name;
    // Each case must name supported: subscripting a const JSON object with a missing key is
    // undefined. It also picks the comparison, the whole reply for a failure and just the listed
    // members for a success.
    if (!c.reply["supported"].get<bool>()) {
      EXPECT_EQ(got.body, c.reply) << c.name;
      continue;
    }
    EXPECT_EQ(got.body["ok"], true) << c.name;
    for (const auto& [key, value] : c.reply.items()) EXPECT_EQ(got.body[key], value) << c.name << ": " << key;
  }
}

TEST_F(DrawersRoutes, TheWindowKeepsakesAndLettersCutForThePartner) {
  // Saves a draft of the partner's own first, so the comparisons of own drafts below have
  // something to compare.
  ASSERT_EQ(post({{"action", "save_slow_letter_draft"}, {"body", "海风很轻"}}).body["ok"], true);
  const RawResponse raw = srv.request("GET", kKeepsake);
  ASSERT_EQ(raw.status, 200);
  // Texts that must not occur anywhere in the reply, so the raw body is searched and not
  // particular members.
  for (const char* hidden : {"已撤回的一张便签", "还在路上的分享", "还没想好怎么说", "还差一个结尾", "只给自己看的备注"}) {
    EXPECT_EQ(raw.body.find(hidden), std::string::npos) << hidden;
  }
  const Json reply = Json::parse(raw.body);
  EXPECT_EQ(reply["supported"], true);
  EXPECT_EQ(reply["reason_code"], nullptr);
  EXPECT_EQ(reply["window"]["plants"].size(), 3u);
  const Json& keepsakes = reply["keepsakes"];
  EXPECT_EQ(keepsakes["fridge_pins"][0]["text"], "一起看过的那场海边烟火");
  EXPECT_FALSE(keepsakes["fridge_pins"][0].contains("path"));
  EXPECT_EQ(keepsakes["fridge_pins"][1]["text_withheld"], true);
  EXPECT_EQ(keepsakes["lockscreen"].size(), 4u);
  // The other side's drafts must be gone, and so must their counts, from the keepsakes and the
  // letters alike.
  for (const char* key : {"subject_slow_letter_drafts", "subject_draft_count", "hidden_draft_count"}) {
    EXPECT_FALSE(keepsakes.contains(key)) << key;
    EXPECT_FALSE(reply["letters"].contains(key)) << key;
  }
  const Json& letters = reply["letters"];
  EXPECT_EQ(letters["letters"][0]["text"], "这几天一直下雨，我把想对你说的话分三天写完了。");
  // A letter may be listed with its text held back: the entry stays and the text is null.
  EXPECT_EQ(letters["letters"][1]["text"], nullptr);
  ASSERT_EQ(letters["own_slow_letter_drafts"].size(), 1u) << "the letters show the keepsakes' own drafts";
  // Both lists come from one reply, yet the seconds left may differ between them, so they are
  // removed before comparing.
  EXPECT_EQ(withoutSecondsLeft(letters["own_slow_letter_drafts"]), withoutSecondsLeft(keepsakes["own_slow_letter_drafts"]));

  // Just the letters read is overridden here; the keepsakes are read as before. The letters part
  // then shrinks to the partner's own drafts and two fixed members.
  sim.setScenario({{"rules", {rule("GET", "/api/phone/home/letters", 500, {{"ok", true}})}}});
  // Not const, because the seconds left have to be taken out of it before the whole object can be
  // compared.
  Json lettersFailed = call("GET", kKeepsake).body["letters"];
  lettersFailed["own_slow_letter_drafts"] = withoutSecondsLeft(lettersFailed["own_slow_letter_drafts"]);
  EXPECT_EQ(lettersFailed, (Json{{"own_slow_letter_drafts", withoutSecondsLeft(keepsakes["own_slow_letter_drafts"])},
                                 {"view", "partner_default"}, {"letter_type_is_not_a_store", true}}));
}

TEST_F(DrawersRoutes, ASaveReachesTheDayServiceAsTheRebuiltBody) {
  // Each member tests one step of the rebuilding. The title loses its outer blanks, the body gets
  // plain newlines and loses its trailing blank, the empty postmark and the null draft id are
  // dropped, and the operation key goes through unchanged.
  const Reply got = post({{"action", "save_slow_letter_draft"}, {"title", " 给你 "}, {"body", "海风\r\n很轻 "},
                          {"postmark_place", ""}, {"draft_id", nullptr}, {"operation_key", "ui-slowsave-1714000000000"}});
  ASSERT_EQ(got.status, 200) << got.body.dump();
  // Comparing the whole list shows that one request arrived and that it carried no member beyond
  // these four.
  EXPECT_EQ(posted(), (std::vector<Json>{{{"action", "save_slow_letter_draft"}, {"operation_key", "ui-slowsave-1714000000000"},
                                          {"title", "给你"}, {"body", "海风\n很轻"}}}));
  EXPECT_EQ(got.body["ok"], true);
  EXPECT_EQ(got.body["status"], "saved");
  EXPECT_EQ(got.body["draft"]["author_side"], "partner");
  const Json& own = got.body["own_slow_letter_drafts"];
  ASSERT_EQ(own.size(), 1u);
  EXPECT_EQ(own[0]["ready_to_post"], false);
  // Cooling takes 72 hours, or 259200 seconds. Asking for more than 71 hours, 255600 seconds,
  // leaves an hour of slack for a slow run.
  EXPECT_GT(own[0]["remaining_cooling_seconds"].get<int>(), 71 * 3600);
  const Json& data = got.body["data"];
  // The reply carries the draft list twice, at the top and inside data, and the two must agree.
  // The data part must also be free of the other side's drafts and counts.
  EXPECT_EQ(data["own_slow_letter_drafts"], own);
  for (const char* key : {"subject_slow_letter_drafts", "subject_draft_count", "hidden_draft_count"}) {
    EXPECT_FALSE(data.contains(key)) << key;
  }
}

TEST_F(DrawersRoutes, ADraftCoolsIsPostedAndArrivesAmongTheLetters) {
  const Reply saved = post({{"action", "save_slow_letter_draft"}, {"title", "潮汐"}, {"body", "慢慢写给你"}});
  // This id follows the draft through the rest of the test: refused, posted, then no longer found.
  const std::string id = saved.body["draft"]["draft_id"];

  const Reply early = post({{"action", "post_drafted_slow_letter"}, {"draft_id", id}});
  EXPECT_EQ(early.status, 403) << "the day service's refusal is passed on";
  EXPECT_EQ(early.body["ok"], false);
  EXPECT_EQ(early.body["reason_code"], "SLOW_LETTER_STILL_COOLING");
  EXPECT_EQ(early.body["reason"], "这封慢信草稿还在静置，满 72 小时后才能投递");

  // Shortening the wait to zero frees the draft that is already saved, so the same id can be sent
  // again without waiting.
  sim.setScenario({{"slow_letter_cooling_seconds", 0}});
  const Reply sent = post({{"action", "post_drafted_slow_letter"}, {"draft_id", id}});
  EXPECT_EQ(sent.status, 200);
  EXPECT_EQ(sent.body["status"], "posted");
  const Json read = call("GET", kKeepsake).body;
  // Posting moves the draft: it leaves the list of drafts and turns up as the last of the letters.
  EXPECT_EQ(read["keepsakes"]["own_slow_letter_drafts"], Json::array());
  const Json& letter = read["letters"]["letters"].back();
  EXPECT_EQ(letter["text"], "慢慢写给你");
  EXPECT_EQ(letter["delivered"], true);

  // The draft is gone once posted, so discarding it is refused. Unlike the 403 above, this refusal
  // does not keep its status.
  const Reply gone = post({{"action", "discard_slow_letter_draft"}, {"draft_id", id}});
  EXPECT_EQ(gone.status, 200) << "a 409 refusal is answered with 200";
  EXPECT_EQ(gone.body, (Json{{"ok", false}, {"reason", "no such draft"}, {"reason_code", "SLOW_LETTER_DRAFT_NOT_FOUND"}}));
}

TEST_F(DrawersRoutes, RefusedRequestsNeverReachTheDayService) {
  // The first two cases fix the order of the checks: the body is examined before the day service's
  // port, so an invalid save gets 400 even when the service is down, and a valid one then gets 200
  // with the offline reason. A body of blanks counts as empty. An oversized body is reported just
  // like malformed JSON.
  const struct {
    const char* name;
    bool offline;
    // Kept as text because some of these bodies, such as the one with trailing data, cannot be
    // expressed as a JSON value. The last case has 32768 letters in its body member alone, and the
    // JSON around them adds more.
    std::string body;
    int status;
    Json reply;
  } cases[] = {
      {"an invalid save while the day service is stopped", true,
       R"({"action":"save_slow_letter_draft","body":"  "})", 400,
       {{"ok", false}, {"error", "INVALID_BODY"}, {"reason", "INVALID_BODY"}}},
      {"a valid save while it is stopped", true, R"({"action":"save_slow_letter_draft","body":"b"})", 200,
       {{"ok", false}, {"supported", false}, {"reason_code", "DAY_PORT_OFFLINE"},
        {"reason", "日常服务尚未启动，暂时无法操作慢信草稿"}}},
      {"an unlisted member", false, R"({"action":"save_slow_letter_draft","body":"b","ready_to_post":true})", 400,
       {{"ok", false}, {"error", "INVALID_FIELDS"}, {"reason", "INVALID_FIELDS"}}},
      {"trailing data", false, R"({"action":"save_slow_letter_draft","body":"b"} {})", 400,
       {{"ok", false}, {"error", "BAD_JSON"}, {"reason", "BAD_JSON"}}},
      {"a list", false, R"([1])", 400, {{"ok", false}, {"error", "BAD_JSON"}, {"reason", "BAD_JSON"}}},
      {"over the cap", false, R"({"action":"save_slow_letter_draft","body":")" + std::string(32768, 'x') + R"("})",
       400, {{"ok", false}, {"error", "BAD_JSON"}, {"reason", "BAD_JSON"}}},
  };
  for (const auto& c : cases) {
    srv.setDayPort(c.offline ? closedLoopbackPort() : sim.port());
    const Reply got = call("POST", kKeepsake, c.body);
    EXPECT_EQ(got.status, c.status) << c.name;
    EXPECT_EQ(got.body, c.reply) << c.name;
  }
  // The journal covers all the cases above, including those in which the day service was running
  // and could have been reached.
  EXPECT_TRUE(posted().empty());
}

TEST_F(DrawersRoutes, OtherMethodsAreNotAllowed) {
  const Json refusal = {{"ok", false}, {"reason", "METHOD_NOT_ALLOWED"}};
  // POST is missing for the keepsakes because that route accepts it. The first pair spells out its
  // type so that the others can be written as bare braces.
  for (const auto& [method, target] : {std::pair{"PUT", kDesk}, {"POST", kDesk}, {"PUT", kKeepsake}, {"DELETE", kKeepsake}}) {
    const Reply got = call(method, target, "{}");
    EXPECT_EQ(got.status, 405) << method << " " << target;
    EXPECT_EQ(got.body, refusal) << method << " " << target;
  }
  // A refused PUT or DELETE must not be forwarded as a save either.
  EXPECT_TRUE(posted().empty());
}

}  // namespace
}  // namespace velkin
