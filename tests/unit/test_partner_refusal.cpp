// The partner refusal: the reply each shape of refusal writes, and the writer's way out.
#include "living/kit/partner_refusal.h"
#include "support/fake_reply_writer.h"

#include <gtest/gtest.h>

namespace velkin {
namespace {

TEST(PartnerRefusal, WritesOnlyTheMembersItHolds) {
  const struct {
    const char* name;
    PartnerRefusal refusal;
    Json reply;
  } cases[] = {
      {"a reason", partnerRefusal(400, "INVALID_NOTE"), {{"ok", false}, {"reason", "INVALID_NOTE"}}},
      {"a code as error and reason", partnerCodedRefusal(400, "BAD_JSON"),
       {{"ok", false}, {"error", "BAD_JSON"}, {"reason", "BAD_JSON"}}},
      {"an error alone", PartnerRefusal{.status = 401, .error = "UNAUTHORIZED"}, {{"ok", false}, {"error", "UNAUTHORIZED"}}},
      {"a code without a reason",
       PartnerRefusal{.error = "STIPEND", .reasonCode = "STIPEND"},
       {{"ok", false}, {"error", "STIPEND"}, {"reason_code", "STIPEND"}}},
      {"an empty reason is still written", partnerRefusal(200, ""), {{"ok", false}, {"reason", ""}}},
      {"added members", PartnerRefusal{.reason = "X", .extra = {{"detail", "why"}, {"supported", false}}},
       {{"ok", false}, {"reason", "X"}, {"detail", "why"}, {"supported", false}}},
      {"an added member stands over a named one",
       PartnerRefusal{.reason = "X", .reasonCode = "X", .extra = {{"reason_code", nullptr}}},
       {{"ok", false}, {"reason", "X"}, {"reason_code", nullptr}}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.refusal.reply(), c.reply) << c.name;
    FakeReplyWriter w;
    writePartnerRefusal(w, c.refusal);
    EXPECT_EQ(w.status, c.refusal.status) << c.name;
    EXPECT_EQ(Json::parse(w.body), c.reply) << c.name;
  }
}

TEST(PartnerRefusal, TakesAWholeReplyApartAndGivesItBackTheSame) {
  const Json whole{{"ok", false}, {"error", "E"}, {"reason", "R"}, {"reason_code", "E"}, {"field", "owner"}};
  const PartnerRefusal taken = partnerRefusalOf(403, whole);
  EXPECT_EQ(taken, (PartnerRefusal{.status = 403, .reason = "R", .error = "E", .reasonCode = "E",
                                   .extra = {{"field", "owner"}}}));
  EXPECT_EQ(taken.reply(), whole);
  // A member of another type than text stays an added member, as it came.
  const Json odd{{"ok", false}, {"reason", "R"}, {"reason_code", 7}};
  EXPECT_EQ(partnerRefusalOf(200, odd).reply(), odd);
}

// The writer is the partner-safe one: a private member a route adds never reaches the page.
TEST(PartnerRefusal, PassesThePrivacyWalk) {
  FakeReplyWriter w;
  writePartnerRefusal(w, PartnerRefusal{.reason = "X", .extra = {{"private_x", 1}}});
  EXPECT_EQ(Json::parse(w.body), (Json{{"ok", false}, {"reason", "X"}}));
}

}  // namespace
}  // namespace velkin
