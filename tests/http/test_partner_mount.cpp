// The desktop's route table holds exactly the partner rows whose families have landed, each once,
// beside the desktop's own routes.
#include "app/route_mount.h"
#include "living/kit/partner_route_table.h"
#include "living/kit/partner_safe_writer.h"
#include "living/kit/route_registry.h"
#include "support/desktop_fixture.h"

#include <gtest/gtest.h>

#include <iterator>
#include <set>
#include <stdexcept>

namespace velkin {
namespace {

// The partner patterns whose handlers exist so far.
const std::set<std::string_view> kLanded = {
    "/api/v05/living/control", "/api/v05/model/test", "/styles/",          "/js/",              "/api/v05/overview", "/api/v05/world/action",
    "/api/v05/world-package", "/api/v05/shop/buy", "/api/v05/item/use",
    "/api/v05/world-editor/open", "/api/v05/companion-web/open", "/api/v07/worldgen", "/api/v07/world/generate",
    "/api/v05/note", "/api/v05/project", "/api/v05/project/versions", "/api/v05/project/version",
    "/api/v05/project/close", "/api/v05/project/commit", "/api/v05/project/questions", "/api/v05/phrases",
    "/api/v05/action-receipts",
    "/api/v05/reading", "/api/v05/reading/material", "/api/v05/reading/position", "/api/v05/reading/annotation",
    "/api/v05/album/import", "/api/v05/album/image", "/api/v05/camera",
    "/api/v07/autonomy-rhythm", "/api/v07/emotional-tension", "/api/v07/stance-containment",
    "/api/v07/desk", "/api/v07/window-keepsake", "/api/v07/workbench-curio", "/api/v07/home-hearth",
    "/api/v07/somatic-comfort",
    "/api/v07/wardrobe-pocket", "/api/v07/outing-places", "/api/v07/long-companionship",
    "/api/v08/composable-body", "/api/v08/v03-encounters", "/api/v08/emergent-echoes",
    "/api/v08/living-traces",
    "/api/v07/adult-intimacy", "/api/v07/sensory-character", "/api/v07/character-pack",
    "/api/v05/memory/control", "/api/v05/memory/insights", "/api/v05/memory/enable", "/api/v05/claims/observe",
    "/api/v09/living-agency", "/api/v09/world-commitments",
    "/api/v07/v03-ecology", "/api/v07/v03-embodied-social", "/api/v07/v03-clock",
    "/api/v07/v04-neighborhood", "/api/v07/v04-elastic-play", "/api/v07/v04-builder-trylive",
    "/api/v05/social", "/api/v05/contact", "/api/v05/share", "/api/v05/share/prepare", "/api/v05/share/action",
    "/api/v05/material/import", "/api/v05/shared-practice/work", "/api/v05/shared-practice/open",
    "/api/v05/shared-practice/action", "/api/v05/research", "/api/v05/research/update", "/api/v05/research/close",
    "/api/v05-stage/snapshot", "/api/v05-stage/workbench-mode", "/api/v05-stage/hatch-world",
    "/api/v05-stage/co-reading", "/api/v05-stage/mini-companion",
    "/api/v05-stage/snapshot",
    "/api/v05-stage/twists",
    "/api/v07/setup", "/api/v07/setup/browse", "/api/v07/setup/launch", "/api/v07/uninstall",
    "/api/v07/proactive", "/api/v07/talk-presence", "/api/v07/day-story",
    "/api/v07/proactive",
    "/api/v07/backup", "/api/v07/suitcase",
    "/api/v07/v02-agency-depth", "/api/v07/v02-crossmodal", "/api/v07/v02-runtime-migration", "/api/v02/governance",
    "/api/v07/v02-governance", "/api/v07/v02-common-ground", "/api/v07/v02-recall-projection",
    "/api/v07/v02-honest-ux",
    "/api/v07/proactive", "/api/v07/talk-presence", "/api/v07/day-story", "/api/v07/room-display",
};

// The row list is walked instead of the table, so each known row is checked whether or not it was
// mounted. Routes outside that list, the desktop's own among them, play no part here.
TEST(PartnerMount, TheTableHoldsTheLandedRows) {
  RouteTable table;
  mountRoutes(table);
  for (const PartnerRouteRow& row : partnerRouteRows()) {
    // Counting in a std::set gives 0 or 1, so the comparison works both ways: a row named in
    // kLanded must be mounted, and a row missing from it must not be. Landing a family therefore
    // means adding its pattern to kLanded too, or this line fails and prints the pattern.
    EXPECT_EQ(table.has(std::string(row.pattern)), kLanded.count(row.pattern) == 1) << row.pattern;
  }
  // The table shows just that a pattern is registered. These requests go through a running server
  // and name files below "/js/" and "/styles/", so they also show that a row ending in a slash
  // answers for the paths under it.
  DesktopServer srv;
  const RawResponse script = srv.request("GET", "/js/room-stage.js");
  EXPECT_EQ(script.status, 200);
  EXPECT_EQ(script.header("content-type"), "application/javascript; charset=utf-8");
  EXPECT_EQ(srv.request("GET", "/styles/matte-apple.css").status, 200);
}

// Families mounted beside the registries rather than through a partner row.
TEST(PartnerMount, TheLivingWorldRoutesAreMounted) {
  RouteTable table;
  mountRoutes(table);
  for (const char* pattern : {"/api/v05/living-town", "/api/v05/inner-spark", "/api/v05/home-craft"}) {
    EXPECT_TRUE(table.has(pattern)) << pattern;
  }
  // A lookup hands back a variant, and the route pointer is one of its alternatives. The ASSERT
  // has to come first, because std::get throws when the variant holds something else.
  const auto lan = table.lookup("/api/v05/lan-mobile", "");
  ASSERT_TRUE(std::holds_alternative<const RouteEntry*>(lan));
  EXPECT_EQ(std::get<const RouteEntry*>(lan)->bodyCap, 16384u);
}

// Every route a family mounts beside the registries answers through the partner-safe writer,
// with the cap the kit lists for it.
TEST(PartnerMount, TheSideRoutesAreMountedSafeWithTheirCaps) {
  RouteTable table;
  mountRoutes(table);
  // The caps are written out again here on purpose, in bytes: 16384 is 16 KiB, 131072 is 128 KiB
  // and 524288 is 512 KiB. Changing a cap in the kit means changing it here as well.
  const std::pair<const char*, std::size_t> caps[] = {
      {"/api/health", kDefaultBodyCap},  {"/api/v05/window-roof", 16384},  {"/api/v05/window-roof/pad", 16384},
      {"/api/v05/living-town", 131072},  {"/api/v05/inner-spark", 131072}, {"/api/v05/home-craft", 524288},
      {"/api/v05/lan-mobile", 16384},
  };
  // The loop below visits this local list alone, so the sizes must agree first. A side route added
  // to the kit without a line here stops the test at this point instead of going unchecked.
  ASSERT_EQ(partnerSideRoutes().size(), std::size(caps));
  for (const auto& [pattern, cap] : caps) {
    const auto found = table.lookup(pattern, "");
    ASSERT_TRUE(std::holds_alternative<const RouteEntry*>(found)) << pattern;
    const RouteEntry* entry = std::get<const RouteEntry*>(found);
    EXPECT_EQ(entry->bodyCap, cap) << pattern;
    // The target call gives a non-null pointer just when the stored callable has exactly this
    // type. A handler mounted bare, or wrapped once more in a lambda, would still answer requests
    // but fail here.
    EXPECT_NE(entry->handler.target<PartnerSafeHandler>(), nullptr) << pattern;
  }
  RouteTable other;
  // Mounting a side route whose pattern the kit does not list must throw, so no such route can be
  // added without a listed cap. The empty table keeps earlier mounts out of the result.
  EXPECT_THROW(mountPartnerSideRoute(other, "/api/v05/unlisted", [](Desktop&, const Request&, ReplyWriter&) {}),
               std::logic_error);
}

}  // namespace
}  // namespace velkin
