// The partner view of the builder try-live document as one table of upstream data and the view
// made of it; every case also checks that the input is left as it came.
#include "features/neighbourhood/builder_trylive_scrub.h"

#include <gtest/gtest.h>

namespace velkin {
namespace {

// The view of a document: its members and the two stamps.
Json viewOf(Json members) {
  members["view"] = "partner_default";
  members["sandbox_isolated"] = true;
  return members;
}

TEST(NeighbourhoodTryLiveScrub, ThePartnerView) {
  // The flag's own name is private under the v0.4 rule, so a kept step loses it.
  const Json steps = Json::array({{{"minute", 0}}, {{"minute", 5}, {"private_only", true}},
                                  {{"minute", 9}, {"private_only", "true"}}, {{"minute", 12}, {"private_only", false}},
                                  {{"visibility", "subject_only"}}, nullptr, "text"});
  const Json kept = Json::array({{{"minute", 0}}, {{"minute", 9}}, {{"minute", 12}}, {{"visibility", "subject_only"}},
                                 nullptr, "text"});
  const struct {
    const char* name;
    Json data;
    Json view;
  } cases[] = {
      {"a private step leaves the trial's timeline; other flags hide nothing",
       {{"last_trylive_run", {{"timeline", steps}}}}, viewOf({{"last_trylive_run", {{"timeline", kept}}}})},
      {"a private object leaves the object that holds it",
       {{"last_why_changed", {{"builder_view", {{"private_only", true}, {"summary", "x"}}}, {"object_id", "linen_cloth"}}}},
       viewOf({{"last_why_changed", {{"object_id", "linen_cloth"}}}})},
      {"private names at any depth, trimmed and in any case; nulls stay",
       {{"internal_score", 1},
        {"a", {{{" Moisture_PCT ", 2}, {"b", {{"leaf_moisture_pct", 3}, {"internal_trace", {1}}, {"partner_affinity", 4},
                                            {"operation_key", "k"}, {"kept", nullptr}}}}}},
        {"moisture", 5},
        {"pct", 6}},
       viewOf({{"a", {{{"b", {{"kept", nullptr}}}}}}, {"moisture", 5}, {"pct", 6}})},
      {"sandbox_isolated false and another view are stamped over",
       {{"sandbox_isolated", false}, {"view", "builder_full"}}, viewOf(Json::object())},
      {"a private top gives the two stamps alone", {{"private_only", true}, {"last_route_audit", {{"summary", "x"}}}},
       viewOf(Json::object())},
  };
  for (const auto& c : cases) {
    const Json before = c.data;
    EXPECT_EQ(scrubPartnerV04BuilderTryLive(c.data), c.view) << c.name;
    EXPECT_EQ(c.data, before) << c.name << ": the input changed";
  }
  for (const Json& notAnObject : {Json(nullptr), Json::array({Json::object()}), Json("text"), Json(3)}) {
    EXPECT_EQ(scrubPartnerV04BuilderTryLive(notAnObject), nullptr) << notAnObject.dump();
  }
}

}  // namespace
}  // namespace velkin
