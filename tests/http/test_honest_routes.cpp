// The honest-envelope routes over HTTP against the stand-in day service: each route's view and
// failures, each partner action journaled exactly and shown by the next read, the refusals made
// before anything is sent, and the handler's own check of the page's token in process.
#include "app/route_mount.h"
#include "http/partner_route_test.h"
#include "server/route_table.h"
#include "support/fake_reply_writer.h"
#include "support/private_names.h"

#include <regex>
#include <string>
#include <vector>

namespace velkin {
namespace {

constexpr const char* kHonest = "/api/v07/v02-honest-ux";
constexpr const char* kEcology = "/api/v07/v02-ecology-growth";
constexpr const char* kLineage = "/api/v07/v02-world-lineage";

// Ties a desktop route to the day service path it reads, the member name under which its document
// is repeated in the reply, and the sentence shown when the service is down.
struct HonestRoute {
  const char* route;
  const char* phonePath;
  const char* kind;
  const char* unavailable;
};
// Several tests loop over this table, so a route added here is also covered by the read, failure,
// refusal and token checks.
constexpr HonestRoute kRoutes[] = {
    {kHonest, "/api/phone/v02/honest-ux", "honest_ux", "诚实状态与边界模块暂未连接"},
    {kEcology, "/api/phone/v02/ecology-growth", "ecology_growth", "房间生态与日常成长模块暂未连接"},
    {kLineage, "/api/phone/v02/world-lineage", "world_lineage", "世界分层与载体谱系模块暂未连接"},
};

// The form for requests refused for their shape, method or token. A forbidden action is different:
// it carries only ok and reason, so the two cannot be swapped in an expectation.
Json localRefusal(const char* code) { return {{"ok", false}, {"error", code}, {"reason", code}}; }

// A body of exactly n bytes: an action the route refuses, and padding.
std::string bodyOfSize(std::size_t n) {
  // The fixed parts take 44 bytes, so n = 100000 gives 99956 bytes of padding. n must be at least
  // 44, because the subtraction is unsigned and would wrap to a huge length below that.
  const std::string head = R"({"action":"record_meaning_version","pad":")";
  const std::string tail = R"("})";
  return head + std::string(n - head.size() - tail.size(), 'a') + tail;
}

// The payload without its operation key, after checking that the key has the prefix's form.
Json withoutKey(Json sent, const char* prefix) {
  // The key differs from one request to the next, so only its form is checked: the prefix, a run
  // of digits and 20 lowercase hex digits. A missing key reads as empty and fails the match. Once
  // it is erased, the rest can be compared exactly; sent is a copy, so the recorded request stays
  // intact.
  const std::string key = sent.value("operation_key", "");
  EXPECT_TRUE(std::regex_match(key, std::regex(std::string(prefix) + "-[0-9]+-[0-9a-f]{20}"))) << key;
  sent.erase("operation_key");
  return sent;
}

class HonestRoutes : public PartnerRouteTest {
 protected:
  std::size_t phonePosts() const {
    // Counts over the prefix shared by the three day service paths, so one number covers every
    // route here. Reads are journaled too and are left out by their method.
    std::size_t n = 0;
    for (const Json& entry : sim.journal()) {
      n += entry.value("method", "") == "POST" && entry.value("path", "").starts_with("/api/phone/v02/") ? 1 : 0;
    }
    return n;
  }
  // Asks the route again on every call, so a call after some writes shows their effect. The result
  // is a copy, since the exchange it comes from is gone when this returns.
  Json data(const char* route) { return get(route).reply["data"]; }
};

TEST_F(HonestRoutes, EachReadIsTheScrubbedDocumentInItsEnvelope) {
  for (const HonestRoute& r : kRoutes) {
    SCOPED_TRACE(r.route);
    const PartnerExchange got = get(r.route);
    ASSERT_EQ(got.status, 200);
    EXPECT_EQ(got.reply["ok"], true);
    EXPECT_EQ(got.reply["unavailable"], false);
    // The document appears twice in the envelope, under data and under the route's own name, and
    // both copies must agree.
    EXPECT_EQ(got.reply["data"], got.reply[r.kind]);
    EXPECT_EQ(got.reply["data"]["private_text_included"], false);
    // The search is given the whole reply and not just data, so the second copy and the envelope
    // itself are covered as well.
    for (const char* key : {"lease_token", "x_lease_token", "raw_secret_note", "raw_secret_text", "secret_text",
                            "backup_path", "internal_backup_path", "api_key", "storage_path", "local_path",
                            "matched_quote", "original_text", "private_drafts", "private_observations",
                            "private_body_notes", "private_meaning_notes", "active_unknown_reservation_ids"}) {
      EXPECT_FALSE(hasMemberNamed(got.reply, key)) << key;
    }
  }

  const Json honest = data(kHonest);
  EXPECT_EQ(honest["scraps"].size(), 1u);
  EXPECT_EQ(honest["scraps"][0]["scrap_id"], "scrap-shell-chime");
  EXPECT_EQ(honest["personal_tools"].size(), 1u);
  EXPECT_EQ(honest["periods"].size(), 1u);
  EXPECT_EQ(honest["crash_reconciler_summary"]["total_actions"], 0);
  EXPECT_EQ(honest["crash_reconciler_summary"]["perspective_redacted"], true);
  EXPECT_EQ(honest["budget_survival"]["mode"], "NORMAL");
  EXPECT_EQ(honest["budget_survival"]["preserved_survival_state"]["activity_checkpoints"].size(), 2u);
  // Compared whole, so a detail that slips past the scrub fails here even if its name is not in
  // the list above; the meaning version's details below are held to the same rule.
  EXPECT_EQ(honest["representation_lease_health"]["details"],
            (Json{{"checked_at", standInDate("2026-12-15T08:00:00+08:00", "2026-12-16")}}));
  EXPECT_EQ(honest["forget_cases"][0]["status"], "HOLD_PENDING_SCOPE_CLARIFICATION");
  EXPECT_EQ(honest["md_conflicts"].size(), 2u);

  const Json ecology = data(kEcology);
  EXPECT_EQ(ecology["ecology_chains"][0]["step_kinds_path"], Json::array({"reading", "inquiry", "craft", "share"}));
  EXPECT_EQ(ecology["absence_observations"].size(), 1u) << "the owner-only observation is withheld";

  const Json lineage = data(kLineage);
  EXPECT_EQ(lineage["body_history"].size(), 2u) << "the private entry is withheld";
  EXPECT_EQ(lineage["backup_restore_guard"]["status"], "GUARDED");
  EXPECT_EQ(lineage["meaning_versions"][0]["details"], (Json{{"version_no", 2}}));
  EXPECT_EQ(lineage["layered_news"]["local_world_news"].size(), 1u);
}

TEST_F(HonestRoutes, AModuleNotConnectedIsToldFromOneThatCannotBeRead) {
  for (const HonestRoute& r : kRoutes) {
    SCOPED_TRACE(r.route);
    // With the service stopped the state is UNKNOWN and supported is false. The whole envelope is
    // compared, so the page can rely on these members and no others.
    const PartnerExchange down = get(r.route, Json::object(), true);
    EXPECT_EQ(down.status, 200);
    EXPECT_EQ(down.reply, (Json{{"ok", false},
                                {"unavailable", true},
                                {"read_failed", false},
                                {"supported", false},
                                {"status", "unavailable"},
                                {"epistemic_status", "UNKNOWN"},
                                {"reason", r.unavailable}}));

    // Here the module exists but cannot be read: supported stays true and the state is UNVERIFIED.
    // The 503 decides, although its body says ok.
    const PartnerExchange failing = get(r.route, phoneScenario({phoneRule("GET", r.phonePath, 503, {{"ok", true}})}));
    EXPECT_EQ(failing.status, 200);
    EXPECT_EQ(failing.reply["status"], "read_failed");
    EXPECT_EQ(failing.reply["epistemic_status"], "UNVERIFIED");
    EXPECT_EQ(failing.reply["reason_code"], "UPSTREAM_READ_FAILED");
    EXPECT_EQ(failing.reply["supported"], true);

    // A 200 whose body is not JSON counts as a failed read as well, not as an empty document.
    const PartnerExchange unreadable = get(r.route, phoneScenario({phoneTextRule("GET", r.phonePath, 200, "<html>")}));
    EXPECT_EQ(unreadable.reply["status"], "read_failed");
    // A 429 without a JSON body takes another path: the reply is a 400, and its code is made from
    // the status, giving HTTP_429.
    const PartnerExchange bodiless = get(r.route, phoneScenario({phoneTextRule("GET", r.phonePath, 429, "slow")}));
    EXPECT_EQ(bodiless.status, 400);
    EXPECT_EQ(bodiless.reply["reason_code"], "HTTP_429");
  }
}

TEST_F(HonestRoutes, EachHonestActionIsJournaledExactlyAndShownByTheNextRead) {
  // The action is trimmed and lowercased, the scope choice is lowercased, and the note is dropped.
  // The route adds no_echo, the actor and the operation key, none of which the body supplied.
  const PartnerExchange clarified =
      post(kHonest, R"({"action": " Clarify_Forget_Scope ", "case_id": "forget-evening", "scope_choice": "LAST_TURN",
                        "note": "not sent"})");
  EXPECT_EQ(clarified.status, 200);
  EXPECT_EQ(clarified.reply["ok"], true);
  ASSERT_EQ(clarified.posts.size(), 1u);
  EXPECT_EQ(withoutKey(clarified.posts[0], "desk-v02hux"),
            (Json{{"action", "clarify_forget_scope"}, {"case_id", "forget-evening"}, {"scope_choice", "last_turn"},
                  {"no_echo", true}, {"actor_side", "partner"}}));

  // The requests for these two are not compared; they are judged by their effect on the read
  // below.
  post(kHonest, R"({"action": "mark_representation_divergence_seen", "artifact_id": "md-harbor-notes"})");
  post(kHonest, R"({"action": "confirm_rescaled_copractice", "practice_id": "cp-evening-walk"})");
  // A hold request gains hold_only on top of the members the other forget action gets, which marks
  // it as a hold and nothing more.
  const PartnerExchange held = post(kHonest, R"({"action": "request_forget_scope_hold", "scope_hint": "recent_turn"})");
  EXPECT_EQ(withoutKey(held.posts.at(0), "desk-v02hux"),
            (Json{{"action", "request_forget_scope_hold"}, {"scope_hint", "recent_turn"}, {"hold_only", true},
                  {"no_echo", true}, {"actor_side", "partner"}}));

  // One read after all four actions, so it also shows that they do not undo each other. The second
  // forget case is the hold just requested.
  const Json honest = data(kHonest);
  EXPECT_EQ(honest["forget_cases"][0]["status"], "SCOPE_CLARIFIED");
  EXPECT_EQ(honest["forget_cases"].size(), 2u);
  EXPECT_EQ(honest["md_conflicts"][0]["divergence_seen"], true);
  EXPECT_EQ(honest["rescaled_copractices"][0]["status"], "CONFIRMED");
  EXPECT_EQ(honest["rescaled_copractices"][0]["partner_confirmed"], true);

  const PartnerExchange unknownHold =
      post(kHonest, R"({"action": "clarify_forget_scope", "case_id": "forget-none", "scope_choice": "last_turn"})");
  EXPECT_EQ(unknownHold.status, 200) << "a 404 about one hold is a rejection, not a missing module";
  EXPECT_EQ(unknownHold.reply["reason_code"], "HOLD_NOT_FOUND");
  EXPECT_EQ(unknownHold.reply["ok"], false);
}

TEST_F(HonestRoutes, EachWaveBActionIsJournaledExactlyAndShownByTheNextRead) {
  // This route lowercases linked_kind but, unlike the honest one, adds neither an actor nor
  // no_echo, and it drops the actor_side the body names.
  const PartnerExchange spark =
      post(kEcology, R"({"action": "suggest_ecology_spark", "theme_cn": "潮声", "spark_text_cn": "录一段浪声",
                         "linked_kind": "Craft", "actor_side": "partner"})");
  ASSERT_EQ(spark.posts.size(), 1u);
  EXPECT_EQ(withoutKey(spark.posts[0], "desk-v02eco"),
            (Json{{"action", "suggest_ecology_spark"}, {"theme_cn", "潮声"}, {"spark_text_cn", "录一段浪声"},
                  {"linked_kind", "craft"}}));
  post(kEcology, R"({"action": "acknowledge_absence_observation", "observation_id": "obs-blue-mug", "note_cn": "我拿去洗了"})");
  const Json ecology = data(kEcology);
  // New sparks are appended, so the one just sent is the last; the hearsay item, meaning note and
  // fact source below are found the same way.
  EXPECT_EQ(ecology["partner_ecology_sparks"].back()["theme_cn"], "潮声");
  EXPECT_EQ(ecology["absence_observations"][0]["acknowledged_by_partner"], true);
  EXPECT_EQ(ecology["absence_observations"][0]["partner_note_cn"], "我拿去洗了");

  // The layer goes the other way from linked_kind: it may arrive in lower case and is sent in
  // upper case.
  const PartnerExchange news =
      post(kLineage, R"({"action": "record_layered_news_item", "layer": "unverified_hearsay", "title_cn": "听说要修路",
                         "summary_cn": "码头那条路"})");
  EXPECT_EQ(withoutKey(news.posts.at(0), "desk-v02wl"),
            (Json{{"action", "record_layered_news_item"}, {"layer", "UNVERIFIED_HEARSAY"}, {"title_cn", "听说要修路"},
                  {"summary_cn", "码头那条路"}}));
  post(kLineage, R"({"action": "propose_meaning_note", "subject_title_cn": "旧邮筒", "note_cn": "像个老朋友"})");
  post(kLineage, R"({"action": "register_external_fact_source", "title_cn": "港务局", "source_kind": "website",
                     "source_ref": "https://harbor.example", "trust_tier": "primary_record"})");
  // A null desk_stage is left out of the request instead of being sent as null, while camera_input
  // stays a JSON boolean.
  const PartnerExchange carrier =
      post(kLineage, R"({"action": "sync_carrier_profile_and_adapt_habits", "carrier_kind": "pocket_web",
                         "camera_input": true, "desk_stage": null})");
  EXPECT_EQ(withoutKey(carrier.posts.at(0), "desk-v02wl"),
            (Json{{"action", "sync_carrier_profile_and_adapt_habits"}, {"carrier_kind", "pocket_web"},
                  {"camera_input", true}}));
  const Json lineage = data(kLineage);
  EXPECT_EQ(lineage["layered_news"]["unverified_hearsay"].back()["title_cn"], "听说要修路");
  EXPECT_EQ(lineage["partner_meaning_notes"].back()["subject_title_cn"], "旧邮筒");
  EXPECT_EQ(lineage["fact_sources"].back()["trust_tier"], "PRIMARY_RECORD");
  EXPECT_EQ(lineage["carrier_profile"]["carrier_kind"], "pocket_web");
  EXPECT_EQ(lineage["carrier_profile"]["camera_input"], true);
}

TEST_F(HonestRoutes, RequestsRefusedBeforeAnythingIsSent) {
  // The layer is matched without regard to case, so Local_World_News is forbidden in this spelling
  // too. An external fact without a source is a 400 for a missing field, not a forbidden action,
  // and it is the only one of these four that repeats its code in reason_code.
  std::vector<PartnerRefusalCase> cases = {
      {kLineage, R"({"action": "record_layered_news_item", "layer": "EXTERNAL_REAL_FACT", "title_cn": "t",
                    "summary_cn": "s"})",
       400, {{"ok", false}, {"reason", "MISSING_FACT_SOURCE"}, {"reason_code", "MISSING_FACT_SOURCE"}}},
      {kLineage, R"({"action": "record_layered_news_item", "layer": "Local_World_News", "title_cn": "t", "summary_cn": "s"})",
       403, {{"ok", false}, {"reason", "FORBIDDEN_PARTNER_ACTION"}}},
      {kHonest, R"({"action": "approve_pending_forget_hold"})", 403, {{"ok", false}, {"reason", "FORBIDDEN_PARTNER_ACTION"}}},
      {kEcology, R"({"action": "suggest_ecology_spark", "theme_cn": "t"})", 400,
       {{"ok", false}, {"reason", "MISSING_REQUIRED_FIELDS"}}},
  };
  for (const HonestRoute& r : kRoutes) {
    // The last body is well-formed JSON one byte over the 131072 limit, so its size alone makes it
    // BAD_JSON. The others are empty, not an object, and cut off in the middle.
    for (const std::string& bad : {std::string(), std::string("[]"), std::string("{\"action\":"), bodyOfSize(131073)}) {
      cases.push_back({r.route, bad, 400, localRefusal("BAD_JSON")});
    }
    // An action that is a number, blank or absent is treated alike: the body was readable, so the
    // answer names the missing action instead of BAD_JSON.
    for (const char* missing : {R"({"action": 5})", R"({"action": "  "})", R"({})"}) {
      cases.push_back({r.route, missing, 400, localRefusal("MISSING_ACTION")});
    }
    // A body of 100,000 bytes is read whole and refused only for its action.
    cases.push_back({r.route, bodyOfSize(100000), 403, {{"ok", false}, {"reason", "FORBIDDEN_PARTNER_ACTION"}}});
  }
  checkRefusals(cases);
  // Checked once after all the cases, so a single request that got through from any of them would
  // show here.
  EXPECT_EQ(phonePosts(), 0u);

  for (const HonestRoute& r : kRoutes) {
    const PartnerExchange put = partnerExchange(srv, sim, Json::object(), false, "PUT", r.route, "{}");
    EXPECT_EQ(put.status, 405) << r.route;
    EXPECT_EQ(put.reply, localRefusal("METHOD_NOT_ALLOWED")) << r.route;
  }
}

// Wherever the routes are mounted, a write without the page's exact token is refused by the
// handler itself before its body is read (the desktop's server refuses it earlier, in its own form).
TEST(HonestRoutesInProcess, TheHandlerChecksThePagesTokenBeforeTheBody) {
  DaySim day;
  TestDesktop t({.dayPort = day.port()});
  RouteTable table;
  mountRoutes(table);
  const std::string token = t.desk().csrfToken();
  // The cases below need a real token: with an empty one, substr(1) would throw and the empty
  // header would count as a match.
  ASSERT_FALSE(token.empty());
  for (const HonestRoute& r : kRoutes) {
    SCOPED_TRACE(r.route);
    const auto found = table.lookup(r.route, "");
    ASSERT_TRUE(std::holds_alternative<const RouteEntry*>(found));
    const RouteEntry& entry = *std::get<const RouteEntry*>(found);
    // The limit that the oversized body in the test above exceeds by one byte. A direct call does
    // not pass through the server, so the declared value is checked on its own.
    EXPECT_EQ(entry.bodyCap, 131072u);
    // An absent header and an empty one are different cases: nullopt adds no header at all, while
    // an empty string adds one with no value.
    const auto call = [&](std::optional<std::string> header, const char* body, const char* method = "POST") {
      Request request;
      request.method = method;
      request.path = r.route;
      request.body = body;
      if (header) request.headers.emplace("X-Velkin-CSRF", *header);
      FakeReplyWriter w;
      entry.handler(t.desk(), request, w);
      return std::pair{w.status, Json::parse(w.body)};
    };
    // No header, one character too many, the first character missing, and an empty value. The body
    // is not JSON either, so a 403 instead of a 400 proves that the token is looked at first.
    for (const std::optional<std::string>& wrong :
         {std::optional<std::string>(), std::optional<std::string>(token + "0"), std::optional<std::string>(token.substr(1)),
          std::optional<std::string>("")}) {
      EXPECT_EQ(call(wrong, "not json"), std::pair(403, localRefusal("FORBIDDEN_CSRF")));
    }
    // Spaces and tabs around the token are ignored: the same bad body now gets as far as the
    // parser and is refused as BAD_JSON.
    EXPECT_EQ(call(" " + token + "\t", "not json"), std::pair(400, localRefusal("BAD_JSON")));
    // The method is settled before the body: an accepted POST with this empty object would be
    // refused for its missing action with a 400 instead.
    EXPECT_EQ(call(token, "{}", "post"), std::pair(405, localRefusal("METHOD_NOT_ALLOWED"))) << "methods compare exactly";
  }
  // Looks at the whole journal and not only the three paths, so a write sent anywhere on the day
  // service fails the test.
  for (const Json& entry : day.journal()) EXPECT_NE(entry.value("method", ""), "POST") << entry.dump();
}

}  // namespace
}  // namespace velkin
