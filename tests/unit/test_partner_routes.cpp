// The partner generation's route table and its registries: the table is the list of 95 patterns
// in mounting order, and the registries mount exactly the rows whose handler a family has bound.
#include "living/kit/route_registry.h"

#include "living/kit/partner_safe_writer.h"

#include <gtest/gtest.h>

#include <set>
#include <stdexcept>

namespace velkin {
namespace {

// The patterns as the registries mount them, in order.
const std::vector<std::string> kMountOrder = {
    "/api/v05/overview", "/api/v05/project", "/api/v05/note", "/api/v05/world/action", "/api/v05/memory/control",
    "/api/v05/world-editor/open", "/api/v05/companion-web/open", "/api/v05/world-package", "/api/v05/shop/buy",
    "/api/v05/item/use",
    // registerV05ExtraRoutes
    "/api/v05/living/control", "/api/v05/album/image", "/api/v05/album/import", "/api/v05/camera", "/api/v05/reading",
    "/api/v05/reading/material", "/api/v05/reading/position", "/api/v05/reading/annotation", "/api/v05/project/commit",
    "/api/v05/project/questions", "/api/v05/project/close", "/api/v05/project/versions", "/api/v05/project/version",
    "/api/v05/memory/insights", "/api/v05/memory/enable", "/api/v05/claims/observe", "/api/v05/social",
    "/api/v05/contact", "/api/v05/share", "/api/v05/share/prepare", "/api/v05/share/action", "/api/v05/material/import",
    "/api/v05/shared-practice/work", "/api/v05/shared-practice/open", "/api/v05/shared-practice/action",
    "/api/v05/research", "/api/v05/research/update", "/api/v05/research/close", "/api/v05/phrases",
    "/api/v05/action-receipts", "/api/v05/model/test",
    // registerV07Routes
    "/api/v07/desk", "/api/v07/window-keepsake", "/api/v07/workbench-curio", "/api/v07/home-hearth",
    "/api/v07/somatic-comfort", "/api/v07/wardrobe-pocket", "/api/v07/outing-places", "/api/v07/long-companionship",
    "/api/v07/sensory-character", "/api/v07/character-pack", "/api/v07/autonomy-rhythm", "/api/v07/stance-containment",
    "/api/v07/adult-intimacy", "/api/v07/emotional-tension", "/api/v07/v03-ecology", "/api/v07/v03-embodied-social",
    "/api/v07/v03-clock", "/api/v07/v04-neighborhood", "/api/v07/v04-elastic-play", "/api/v07/v04-builder-trylive",
    "/api/v07/room-display", "/api/v07/day-story", "/api/v07/talk-presence", "/api/v07/proactive", "/api/v07/worldgen",
    "/api/v07/world/generate", "/api/v07/backup", "/api/v07/setup", "/api/v07/setup/browse", "/api/v07/setup/launch",
    "/api/v07/uninstall", "/api/v07/suitcase",
    // registerV02DeepRoutes
    "/api/v07/v02-agency-depth", "/api/v07/v02-crossmodal", "/api/v07/v02-runtime-migration", "/api/v02/governance",
    "/api/v07/v02-governance", "/api/v07/v02-common-ground", "/api/v07/v02-recall-projection",
    // registerV05Routes again
    "/api/v08/living-traces", "/api/v08/v03-encounters", "/api/v08/emergent-echoes", "/api/v08/composable-body",
    // registerV05StageRoutes
    "/styles/", "/js/", "/api/v05-stage/snapshot", "/api/v05-stage/workbench-mode", "/api/v05-stage/hatch-world",
    "/api/v05-stage/co-reading", "/api/v05-stage/mini-companion", "/api/v05-stage/twists",
    // registerV05Routes again, then registerV09LivingAgencyRoutes
    "/api/v07/v02-honest-ux", "/api/v09/living-agency", "/api/v09/world-commitments",
};

// Compares the table with the hand-written list position by position, so a row that is moved,
// added, dropped or renamed fails until kMountOrder is changed with it.
TEST(PartnerRoutes, TableIsTheListInOrder) {
  const auto rows = partnerRouteRows();
  // The two size checks are ASSERTs because the loop below indexes kMountOrder by row number; with
  // unequal sizes it could read past the end.
  ASSERT_EQ(rows.size(), 95u);
  ASSERT_EQ(kMountOrder.size(), 95u);
  std::set<std::string_view> seen;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(rows[i].pattern, kMountOrder[i]) << "row " << i + 1;
    // insert() gives false in `second` when the pattern is already in the set, which is how a
    // repeated row shows.
    EXPECT_TRUE(seen.insert(rows[i].pattern).second) << "twice: " << rows[i].pattern;
    EXPECT_GT(rows[i].bodyCap, 0u) << rows[i].pattern;
  }

  // Rows per registry, as the registries specify them.
  std::map<PartnerRegistry, int> perRegistry;
  // operator[] creates a missing count as 0, so a registry without rows would read as 0 below.
  for (const auto& row : rows) ++perRegistry[row.registry];
  // The V05 rows lie in three stretches of the list: the first ten, the four /api/v08/ patterns,
  // and /api/v07/v02-honest-ux. With the counts below, 15 + 31 + 32 + 7 + 8 + 2 makes the 95 rows.
  EXPECT_EQ(perRegistry[PartnerRegistry::V05], 10 + 4 + 1);
  EXPECT_EQ(perRegistry[PartnerRegistry::V05Extra], 31);
  EXPECT_EQ(perRegistry[PartnerRegistry::V07], 32);
  EXPECT_EQ(perRegistry[PartnerRegistry::V02Deep], 7);
  EXPECT_EQ(perRegistry[PartnerRegistry::V05Stage], 8);
  EXPECT_EQ(perRegistry[PartnerRegistry::V09LivingAgency], 2);
  // findPartnerRoute returns a pointer into the same array that partnerRouteRows shows, so the
  // subtraction gives a zero-based index. This is the last V05Extra row: 10 + 31 - 1 = 40.
  EXPECT_EQ(findPartnerRoute("/api/v05/model/test") - rows.data(), 40) << "row 41";
  // Ten V05 rows, 31 extra, 32 V07, 7 V02Deep and 4 more V05 rows come first, which puts this one
  // at index 84.
  EXPECT_EQ(findPartnerRoute("/styles/") - rows.data(), 84) << "row 85";
  EXPECT_EQ(findPartnerRoute("/js/") - rows.data(), 85) << "row 86";

  // The three shared handlers.
  std::map<std::string_view, std::vector<std::string_view>> groups;
  // sharedWith holds the pattern whose handler a row borrows and is empty for a row with its own.
  // Grouping by it gives, for each owner, its borrowers in table order.
  for (const auto& row : rows) {
    if (!row.sharedWith.empty()) groups[row.sharedWith].push_back(row.pattern);
  }
  const std::map<std::string_view, std::vector<std::string_view>> want = {
      {"/api/v07/sensory-character", {"/api/v07/character-pack"}},
      {"/api/v07/worldgen", {"/api/v07/world/generate"}},
      {"/api/v07/v02-runtime-migration", {"/api/v02/governance", "/api/v07/v02-governance"}},
  };
  EXPECT_EQ(groups, want);
  // Each borrower must have its owner's body cap, so one handler gets the same limit whichever
  // pattern was asked for.
  for (const auto& [first, others] : groups) {
    for (const auto other : others) EXPECT_EQ(findPartnerRoute(other)->bodyCap, findPartnerRoute(first)->bodyCap);
  }
}

TEST(PartnerRoutes, BodyCapsOfTheFrameFamilies) {
  const std::pair<const char*, std::size_t> cases[] = {
      {"/api/v07/window-keepsake", 32768}, {"/api/v07/somatic-comfort", 16384}, {"/api/v07/v04-neighborhood", 16384},
      {"/api/v07/sensory-character", 262144}, {"/api/v05/model/test", 32768}, {"/api/v07/suitcase", 33554432},
      {"/api/v05/album/import", 12582912}, {"/api/v07/v02-crossmodal", 6291456}, {"/api/v05-stage/mini-companion", 4096},
  };
  // The pointer is used without a null check, so a pattern listed above must exist in the table.
  for (const auto& [pattern, cap] : cases) EXPECT_EQ(findPartnerRoute(pattern)->bodyCap, cap) << pattern;
}

// A handler that carries its name, so a test can tell which one a route reached.
struct Named {
  std::string name;
  // Does nothing, since these tests never send a request; they only look up which handler object a
  // route holds.
  void operator()(Desktop&, const Request&, ReplyWriter&) const {}
};

// Looks the path up, then unwraps two layers: the route's handler must be a PartnerSafeHandler,
// and the handler inside that a Named. Each way of failing has its own bracketed text, so a failed
// comparison tells which layer was not as expected.
std::string handlerName(const RouteTable& table, const std::string& path) {
  const auto found = table.lookup(path, "");
  if (!std::holds_alternative<const RouteEntry*>(found)) return "(none)";
  // Every row answers through the partner-safe writer; the name is the handler it wraps.
  const auto* safe = std::get<const RouteEntry*>(found)->handler.target<PartnerSafeHandler>();
  // target<T>() returns null unless the stored callable is exactly a T, so a handler mounted
  // without the wrapper is reported here and not dereferenced.
  if (!safe) return "(not partner-safe)";
  const Named* named = safe->inner.target<Named>();
  return named ? named->name : "(other)";
}

// Five bindings mount eight rows. The sensory-character handler also brings character-pack, and
// the runtime-migration handler brings the two governance patterns; rows whose handler is not
// bound stay out.
TEST(PartnerRoutes, RegistriesMountExactlyTheBoundRows) {
  PartnerRouteBindings bindings;
  // Bindings need not follow table order: "/js/" is bound first here though it is row 86.
  bindings.bind("/js/", Named{"js"})
      .bind("/api/v07/sensory-character", Named{"sensory"})
      .bind("/api/v05/overview", Named{"overview"})
      .bind("/api/v09/world-commitments", Named{"commitments"})
      .bind("/api/v07/v02-runtime-migration", Named{"migration"});

  RouteTable table;
  // This one call mounts the rows of the other registries too; /api/v09/world-commitments gets
  // into the table through it.
  registerV05Routes(table, bindings);
  const std::set<std::string> mounted = {"/js/", "/api/v07/sensory-character", "/api/v07/character-pack",
                                         "/api/v05/overview", "/api/v09/world-commitments",
                                         "/api/v07/v02-runtime-migration", "/api/v02/governance",
                                         "/api/v07/v02-governance"};
  // The size check catches a pattern mounted from outside kMountOrder, which the loop over that
  // list could not see.
  EXPECT_EQ(table.size(), mounted.size());
  for (const auto& pattern : kMountOrder) EXPECT_EQ(table.has(pattern), mounted.count(pattern) == 1) << pattern;

  // A shared row reaches its group's handler, with its row's cap.
  EXPECT_EQ(std::get<const RouteEntry*>(table.lookup("/api/v07/character-pack", ""))->bodyCap, 262144u);
  EXPECT_EQ(handlerName(table, "/api/v07/character-pack"), "sensory");
  EXPECT_EQ(handlerName(table, "/api/v02/governance"), "migration");
  EXPECT_EQ(handlerName(table, "/api/v07/v02-governance"), "migration");
  // A pattern that ends in a slash matches the paths below it, so this file path reaches the
  // "/js/" handler.
  EXPECT_EQ(handlerName(table, "/js/room-stage.js"), "js");

  // A request below an exact pattern does not reach it; one below "/js/" does.
  EXPECT_EQ(handlerName(table, "/api/v07/sensory-character/x"), "(none)");
}

TEST(PartnerRoutes, EachRegistryMountsOnlyItsOwnRows) {
  PartnerRouteBindings bindings;
  for (const auto& row : partnerRouteRows()) {
    // Rows that share a handler are skipped because binding one throws. They are still mounted
    // through their owner, so the 91 bindings made here fill all 95 rows.
    if (row.sharedWith.empty()) bindings.bind(row.pattern, [](Desktop&, const Request&, ReplyWriter&) {});
  }
  // registerV05Routes is left out of this list because it mounts every registry's rows. The five
  // counts add up to 80, and the 15 rows of V05 itself make up the rest.
  const std::pair<void (*)(RouteTable&, const PartnerRouteBindings&), std::size_t> registries[] = {
      {registerV05ExtraRoutes, 31}, {registerV07Routes, 32}, {registerV02DeepRoutes, 7},
      {registerV05StageRoutes, 8},  {registerV09LivingAgencyRoutes, 2},
  };
  for (const auto& [registry, count] : registries) {
    // A new table for each registry, so that its size counts that registry's rows alone.
    RouteTable table;
    registry(table, bindings);
    EXPECT_EQ(table.size(), count);
  }
  RouteTable all;
  registerV05Routes(all, bindings);
  EXPECT_EQ(all.size(), 95u) << "every row once when every family has bound its handler";
}

// Each mistake throws from bind() itself, before a table is built or a route mounted. A maintainer
// who adds a handler must name a pattern that is in the table, is not yet bound, and does not
// borrow another row's handler.
TEST(PartnerRoutes, BindingMistakesStopStartUp) {
  PartnerRouteBindings bindings;
  const Handler nothing = [](Desktop&, const Request&, ReplyWriter&) {};
  bindings.bind("/api/v07/desk", nothing);
  EXPECT_THROW(bindings.bind("/api/v07/desk", nothing), std::logic_error) << "bound twice";
  EXPECT_THROW(bindings.bind("/api/v07/character-pack", nothing), std::logic_error) << "shares another's handler";
  EXPECT_THROW(bindings.bind("/api/v07/nothing", nothing), std::logic_error) << "not in the table";
}

}  // namespace
}  // namespace velkin
