// What the HTTP tests of the partner families share: a test desktop pointed at the stand-in day
// service, requests through partnerExchange, and operation tables (a request body and either the
// exact request the day service received or the refusal, when nothing reached it).
#pragma once

#include "support/desktop_fixture.h"
#include "support/partner_exchange.h"
#include "support/sim_fixture.h"

#include <gtest/gtest.h>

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
  DesktopServer srv{{.dayPort = sim.port()}};

 private:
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
