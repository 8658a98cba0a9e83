// What the HTTP tests of the partner families share: a test desktop pointed at the stand-in day
// service, requests through partnerExchange, and operation tables (a request body and either the
// exact request the day service received or the refusal, when nothing reached it).
#pragma once

#include "support/desktop_fixture.h"
#include "support/partner_exchange.h"
#include "support/runes.h"
#include "support/sim_fixture.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

namespace velkin {

// A body, and what it comes to: the request sent upstream (reply 200 ok), or the refusal. A sent
// operation_key written "desk-<prefix>-*" stands for that prefix and any time in nanoseconds.
struct PartnerOpCase {
  std::string body;
  Json sent{};       // null: refused
  int status = 200;  // of the refusal
  Json refusal{};
};

inline PartnerOpCase sends(std::string body, Json sent) { return {std::move(body), std::move(sent)}; }
inline PartnerOpCase refuses(std::string body, int status, Json refusal) {
  return {std::move(body), nullptr, status, std::move(refusal)};
}
// A field refusal: 400 {ok: false, reason: code}.
inline PartnerOpCase refusesWith(std::string body, const char* code) {
  return refuses(std::move(body), 400, {{"ok", false}, {"reason", code}});
}

// A request refused before the day service is asked, whether it is up or down.
struct PartnerRefusalCase {
  const char* route;
  std::string body;
  int status;
  Json reply;
};

// A read: the stand-in's scenario, the port closed or open, and the whole reply (always 200).
struct PartnerReadCase {
  const char* name;
  Json scene;
  bool offline;
  Json reply;
};

// The day service's answer to one write (its scenario), and the status and reply it comes to.
struct PartnerAnswerCase {
  const char* name;
  Json scene;
  int status;
  Json reply;
};

// A scenario of the stand-in's rules, in order.
inline Json phoneScenario(std::initializer_list<Json> rules) {
  Json list = Json::array();
  for (const Json& rule : rules) list.push_back(rule);
  return {{"rules", std::move(list)}};
}

class PartnerRouteTest : public ::testing::Test {
 protected:
  PartnerExchange post(const char* route, const std::string& body, const Json& scenario = Json::object(),
                       bool offline = false) {
    return partnerExchange(srv, sim, scenario, offline, "POST", route, body);
  }
  PartnerExchange get(const char* route, const Json& scenario = Json::object(), bool offline = false) {
    return partnerExchange(srv, sim, scenario, offline, "GET", route, "");
  }
  // The route's view of the stand-in's state now.
  Json view(const char* route, const char* member, const Json& scenario = Json::object()) {
    const PartnerExchange got = get(route, scenario);
    EXPECT_EQ(got.reply["supported"], true) << got.reply.dump();
    return got.reply[member];
  }
  // The same, checking that it is also written as data.
  Json viewAndData(const char* route, const char* member, const Json& scenario = Json::object()) {
    const PartnerExchange got = get(route, scenario);
    EXPECT_EQ(got.reply["supported"], true) << got.reply.dump();
    EXPECT_EQ(got.reply[member], got.reply["data"]);
    return got.reply[member];
  }

  // Each request answered as the case says with the day service down and up; nothing reaches it.
  void checkRefusals(const std::vector<PartnerRefusalCase>& cases) {
    for (const PartnerRefusalCase& c : cases) {
      for (const bool offline : {true, false}) {
        const PartnerExchange got = post(c.route, c.body, Json::object(), offline);
        EXPECT_EQ(got.status, c.status) << c.body;
        EXPECT_EQ(got.reply, c.reply) << c.body;
        EXPECT_TRUE(got.posts.empty()) << c.body;
      }
    }
  }

  void checkReads(const char* route, const std::vector<PartnerReadCase>& cases) {
    for (const PartnerReadCase& c : cases) {
      const PartnerExchange got = get(route, c.scene, c.offline);
      EXPECT_EQ(got.status, 200) << c.name;
      EXPECT_EQ(got.reply, c.reply) << c.name;
    }
  }

  // The same body posted once under each case's scenario; it reaches the day service once.
  void checkAnswers(const char* route, const std::string& body, const std::vector<PartnerAnswerCase>& cases) {
    for (const PartnerAnswerCase& c : cases) {
      const PartnerExchange got = post(route, body, c.scene);
      EXPECT_EQ(got.status, c.status) << c.name;
      EXPECT_EQ(got.reply, c.reply) << c.name;
      EXPECT_EQ(got.posts.size(), 1u) << c.name;
    }
  }

  // PUT and DELETE answer 405 {ok: false, reason: "METHOD_NOT_ALLOWED"}.
  void checkOtherMethodsRefused(const char* route) {
    for (const char* method : {"PUT", "DELETE"}) {
      const PartnerExchange got = partnerExchange(srv, sim, Json::object(), false, method, route, "{}");
      EXPECT_EQ(got.status, 405) << method;
      EXPECT_EQ(got.reply, (Json{{"ok", false}, {"reason", "METHOD_NOT_ALLOWED"}})) << method;
      EXPECT_TRUE(got.posts.empty()) << method;
    }
  }

  // Runs the table against the route while the stand-in answers every write on phonePath ok.
  void checkOps(const char* route, const char* phonePath, const std::vector<PartnerOpCase>& cases) {
    const Json accepted = {{"rules", {phoneRule("POST", phonePath, 200, {{"ok", true}, {"status", "ok"}})}}};
    for (const PartnerOpCase& c : cases) {
      SCOPED_TRACE(c.body);
      PartnerExchange got = partnerExchange(srv, sim, accepted, false, "POST", route, c.body);
      if (c.sent.is_null()) {
        EXPECT_EQ(got.status, c.status);
        EXPECT_EQ(got.reply, c.refusal);
        EXPECT_TRUE(got.posts.empty());
        continue;
      }
      EXPECT_EQ(got.status, 200);
      EXPECT_EQ(got.reply.value("ok", false), true) << got.reply.dump();
      ASSERT_EQ(got.posts.size(), 1u);
      matchTimeKey(c.sent, got.posts[0]);
      EXPECT_EQ(got.posts[0], c.sent);
    }
  }

  DaySim sim;
  DesktopServer srv{{.dayPort = sim.port(), .dayTimings = standInTimings()}};

 private:
  // The stand-in answers in tens of milliseconds on a quiet machine and in seconds on a loaded
  // one; the room stage's reads and the deep routes' reads and writes wait for it (a read that
  // never comes still ends).
  static DayTimings standInTimings() {
    DayTimings timings;
    for (auto limit : {&DayTimings::stageReadLimit, &DayTimings::deepReadLimit, &DayTimings::deepPostLimit,
                       &DayTimings::crossmodalPostLimit, &DayTimings::commonGroundPostLimit}) {
      timings.*limit = std::chrono::seconds(30);
    }
    return timings;
  }

  // When the expected key is "desk-<prefix>-*", got's key must be that prefix and digits; it is
  // then written as the expected one.
  static void matchTimeKey(const Json& expected, Json& got) {
    const std::string want = expected.value("operation_key", "");
    if (!want.ends_with("-*") || !got.contains("operation_key") || !got["operation_key"].is_string()) return;
    const std::string key = got["operation_key"].get<std::string>();
    const std::string prefix = want.substr(0, want.size() - 1);
    const std::string rest = key.starts_with(prefix) ? key.substr(prefix.size()) : "";
    EXPECT_TRUE(!rest.empty() && rest.find_first_not_of("0123456789") == std::string::npos) << key;
    got["operation_key"] = want;
  }
};

}  // namespace velkin
