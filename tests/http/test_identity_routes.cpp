// /api/identity and /api/soul over HTTP on a backend laid out by sim/layout, with the stand-in
// day service and a supervisor that records its reconfigurations.
#include "conversation/identity/identity_routes.h"
#include "common/config_store.h"
#include "common/files.h"
#include "conversation/identity/persona_text.h"
#include "living/kit/phone_client.h"
#include "support/desktop_fixture.h"
#include "support/recording_supervisor.h"
#include "support/sim_fixture.h"

#include <gtest/gtest.h>

#include <thread>

namespace velkin {
namespace {

using namespace std::chrono_literals;

constexpr const char* kPackPath = "/api/phone/character/pack";

// The journal is read from its start, so a caller's expected list holds the earlier notices too:
// one entry after the first rename, both after the second.
std::vector<Json> packNotices(const DaySim& day, std::size_t n) { return day.bodies(kPackPath, n); }

// Builds the whole body and not a subset. The callers compare with equality, so a member added to
// the notice fails the tests until it is added here.
Json notice(const std::string& action, const std::string& name, const std::string& pronoun) {
  return {{"action", action}, {"display_name", name}, {"pronouns", pronoun}};
}

class IdentityRoutesTest : public ::testing::Test {
 protected:
  // The path comes from the laid-out backend's profile entry. The file need not exist yet; the
  // refusal test relies on it being absent.
  std::string soulFile() const { return joinPath(s.backend()["profile"].get<std::string>(), "SOUL.md"); }
  RawResponse post(const std::string& path, const std::string& body) { return s.request("POST", path, {}, body); }
  // A body that is not JSON makes the parse throw, which fails the test, so this cannot be used on
  // a reply without a body.
  static Json json(const RawResponse& r) { return Json::parse(r.body); }

  // Declaration order matters: the server takes the port of day and the address of sup, so both
  // must be built before it, and they are destroyed after it. Every test gets new members, so
  // reconfiguration counts start afresh.
  DaySim day;
  RecordingSupervisor sup;
  DesktopServer s{{.dayPort = day.port(), .sup = &sup, .layOutBackend = true}};
};

// One story told in order: rename, write custom text, rename again, reset. Each step starts from
// the SOUL.md left by the step before, so steps cannot be swapped or dropped alone. The counter
// goes 1, 2, 3, 4: each accepted write adds one, and the reads in between add none.
TEST_F(IdentityRoutesTest, RenamesTheCompanionAndKeepsACustomPersona) {
  // Spaces around the name are trimmed before it is stored, and text after the closing brace is
  // tolerated on this route.
  const RawResponse renamed = post("/api/identity", R"({"name":" 小满 ","pronoun":"她"} and then anything)");
  ASSERT_EQ(renamed.status, 200) << renamed.body;
  const std::string generated = renderSOUL("小满", "她");
  // Compared as raw text because parsing would hide the order of the members. Only the beginning
  // and the end are pinned; the preview between them is left open. The hash must be that of the
  // same text the file is checked against below.
  EXPECT_TRUE(renamed.body.starts_with(R"({"ok":true,"identity":{"name":"小满","pronoun":"她","soul_hash":")" +
                                       hashText(generated) + R"(","soul_customized":false,"soul_preview":")"))
      << renamed.body;
  EXPECT_TRUE(renamed.body.ends_with(R"(,"restarting":true})" "\n")) << renamed.body;
  EXPECT_EQ(readFile(soulFile()).bytes, generated);
  EXPECT_EQ(sup.reconfigures.load(), 1);
  EXPECT_EQ(sup.lastConfig(), s.desk().config().current()) << "reconfigured with the current settings";
  EXPECT_EQ(packNotices(day, 1), std::vector<Json>{notice("update_identity", "小满", "她")});

  const Json view = json(s.request("GET", "/api/identity"));
  EXPECT_EQ(view["name"], "小满") << "the bare view";
  EXPECT_EQ(view["soul_content"], generated);
  EXPECT_FALSE(view.contains("ok"));

  // The escapes are decoded by the JSON parser, so the route receives a CRLF and no final newline.
  // What is stored has a plain LF and one newline at the end.
  ASSERT_EQ(post("/api/soul", R"({"content":"# 小满\r\n我自己的设定"})").status, 200);
  EXPECT_EQ(readFile(soulFile()).bytes, "# 小满\n我自己的设定\n");
  EXPECT_EQ(sup.reconfigures.load(), 2);

  ASSERT_EQ(post("/api/identity", R"({"name":"阿青","pronoun":"她"})").status, 200);
  EXPECT_EQ(readFile(soulFile()).bytes, "# 阿青\n我自己的设定\n") << "the persona survives, only its title follows";
  const Json soul = json(s.request("GET", "/api/soul"));
  EXPECT_EQ(soul["ok"], true);
  EXPECT_EQ(soul["identity"]["name"], "阿青");
  EXPECT_EQ(soul["identity"]["soul_customized"], true);
  EXPECT_EQ(sup.reconfigures.load(), 3);

  // The request carries no name, so the template is rendered from the stored identity, here the
  // name and pronoun of the last rename.
  const Json reset = json(post("/api/soul", R"({"reset_template":true})"));
  EXPECT_EQ(reset["restarting"], true);
  EXPECT_EQ(reset["identity"]["soul_customized"], false);
  EXPECT_EQ(readFile(soulFile()).bytes, renderSOUL("阿青", "她"));
  EXPECT_EQ(sup.reconfigures.load(), 4);
  EXPECT_EQ(packNotices(day, 2), (std::vector<Json>{notice("update_identity", "小满", "她"),
                                                    notice("update_identity", "阿青", "她")}))
      << "only renames tell the day service";
}

TEST_F(IdentityRoutesTest, RefusesBadBodiesBadValuesAndOtherMethods) {
  // Status tells the kinds of refusal apart: 400 for a body that cannot be used, 200 with ok false
  // for a readable body with a bad value, 405 for the method. The lengths sit one past the limit,
  // 41 for 40 and 17 for 16. The 70,000-letter name is well-formed JSON, yet gets BAD_JSON and not
  // the name-length reason.
  const struct {
    const char* method;
    const char* path;
    std::string body;
    int status;
    Json reply;
  } cases[] = {
      {"POST", "/api/identity", "", 400, {{"ok", false}, {"reason", "BAD_JSON"}}},
      {"POST", "/api/identity", R"([{"name":"a"}])", 400, {{"ok", false}, {"reason", "BAD_JSON"}}},
      {"POST", "/api/identity", R"({"name":5})", 400, {{"ok", false}, {"reason", "BAD_JSON"}}},
      {"POST", "/api/identity", R"({"name":")" + std::string(70000, 'x') + R"("})", 400,
       {{"ok", false}, {"reason", "BAD_JSON"}}},
      {"POST", "/api/soul", "{", 400, {{"ok", false}, {"reason", "BAD_JSON"}}},
      {"POST", "/api/identity", R"({"name":")" + std::string(41, 'x') + R"("})", 200,
       {{"ok", false}, {"reason", "名字太长了（最多 40 个字）"}}},
      {"POST", "/api/identity", R"({"pronoun":"abcdefghijklmnopq"})", 200,
       {{"ok", false}, {"reason", "代词太长了（最多 16 个字）"}}},
      {"POST", "/api/soul", R"({"content":" \n "})", 200, {{"ok", false}, {"reason", "人格设定内容不能为空"}}},
      {"PUT", "/api/identity", "{}", 405, {{"ok", false}}},
      {"DELETE", "/api/soul", "", 405, {{"ok", false}}},
  };
  for (const auto& c : cases) {
    // The cut keeps the 70,000-letter body out of the failure output.
    SCOPED_TRACE(std::string(c.method) + " " + c.path + " " + c.body.substr(0, 40));
    const RawResponse r = s.request(c.method, c.path, {}, c.body);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(json(r), c.reply);
  }
  // Kept out of the table because a HEAD reply has no body for json() to parse.
  EXPECT_EQ(s.request("HEAD", "/api/identity").status, 405);
  // These checks cover the whole loop at once, so a case that succeeds must not be added to the
  // table.
  EXPECT_FALSE(fileExists(soulFile())) << "nothing was written";
  EXPECT_EQ(sup.reconfigures.load(), 0);
  EXPECT_TRUE(day.journal(kPackPath).empty());
}

TEST_F(IdentityRoutesTest, ARefusedNoticeIsFollowedByUpdatePack) {
  // The rule serves one request, so it is used up by update_identity and the follow-up no longer
  // meets it. The refusal changes neither the 200 nor the single reconfiguration.
  day.setScenario({{"rules", Json::array({{{"method", "POST"}, {"path", kPackPath}, {"json", {{"ok", false}}},
                                           {"times", 1}}})}});
  ASSERT_EQ(post("/api/identity", R"({"name":"小满","pronoun":"她"})").status, 200);
  EXPECT_EQ(packNotices(day, 2), (std::vector<Json>{notice("update_identity", "小满", "她"),
                                                    notice("update_pack", "小满", "她")}));
  EXPECT_EQ(sup.reconfigures.load(), 1);
}

TEST_F(IdentityRoutesTest, SucceedsWithTheDayServiceDown) {
  // Stopped before the request, so the notice cannot be delivered; the rename must not depend on
  // it. The body also leaves the pronoun out, which is allowed.
  day.stop();
  const Json reply = json(post("/api/identity", R"({"name":"小满"})"));
  EXPECT_EQ(reply["ok"], true);
  EXPECT_EQ(reply["restarting"], true);
  EXPECT_EQ(reply["identity"]["name"], "小满");
  EXPECT_EQ(sup.reconfigures.load(), 1);
}

// The notice itself, run on the test's thread against scripted replies of the day service.
TEST(IdentityNotice, FollowsUpOnlyARefusingJSONReply) {
  DaySim day;
  TestDesktop desktop{{.dayPort = day.port()}};
  const Identity identity{"小满", "她", ""};
  // A second notice needs a reply that parses as JSON and either says ok false or has a status of
  // 400 or more. So 409 with ok true is followed up, while a 502 with HTML is not. In the last
  // case the connection closes after 8 bytes, leaving {"ok":fa, which is no JSON.
  const struct {
    const char* name;
    Json rule;  // the reply to the first notice
    std::vector<std::string> actions;
  } cases[] = {
      {"ok true", {{"json", {{"ok", true}}}}, {"update_identity"}},
      {"ok false", {{"json", {{"ok", false}}}}, {"update_identity", "update_pack"}},
      {"status 400 or more", {{"status", 409}, {"json", {{"ok", true}}}}, {"update_identity", "update_pack"}},
      {"no ok member", {{"json", {{"status", "noted"}}}}, {"update_identity"}},
      {"not JSON", {{"status", 502}, {"text", "<html>Bad Gateway</html>"}}, {"update_identity"}},
      {"reply breaks off", {{"text", R"({"ok":false,"pad":"xxxxxxxx"})"}, {"body_first_bytes", 8}, {"body_then_close", true}},
       {"update_identity"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Json rule = c.rule;
    rule["method"] = "POST";
    rule["path"] = kPackPath;
    rule["times"] = 1;
    day.setScenario({{"rules", Json::array({rule})}, {"case", c.name}});
    // Entries of earlier cases may still be in the journal, so only those past this index belong
    // to the current case.
    const std::size_t before = day.journal(kPackPath).size();
    notifyDayServiceOfIdentity(desktop.desk().phone(), identity);
    const std::vector<Json> all = day.journal(kPackPath);
    std::vector<std::string> actions;
    for (std::size_t i = before; i < all.size(); ++i) {
      // The journal keeps each body as text, hence the second parse.
      actions.push_back(Json::parse(all[i]["body"].get<std::string>())["action"].get<std::string>());
    }
    EXPECT_EQ(actions, c.actions);
  }
  day.stop();
  const std::size_t before = day.journal(kPackPath).size();
  notifyDayServiceOfIdentity(desktop.desk().phone(), identity);
  EXPECT_EQ(day.journal(kPackPath).size(), before) << "a closed port is not posted to";
}

}  // namespace
}  // namespace velkin
