/*
 * Holds the partner routes in two constant tables and answers lookups in the first. Registries and
 * side routes read their rows through spans, while a single pattern is found by an exact scan from
 * the top, which also serves the body-cap lookup. The tables hold no handlers and nothing writes
 * to them, so the functions need no set-up call and no locking. The two tables are separate: a
 * side route is not found by the pattern lookups.
 */
#include "living/kit/partner_route_table.h"

#include "server/route_table.h"

#include <algorithm>
#include <stdexcept>
#include <string>
#include <array>

namespace velkin {

namespace {

using R = PartnerRegistry;

// Takes the server's default cap and is not a zero, so a change of that default moves these rows
// with it, and the cap lookup returns it like any other value.
constexpr std::size_t kNone = kDefaultBodyCap;  // reads no body
// The names count in steps of 1024: k4K is 4 * 1024 = 4096, and k4M is 4 * 1024 * 1024 = 4194304.
// Several rows share each of the common sizes, so changing a constant changes the cap of every row
// that names it.
constexpr std::size_t k4K = 4096;
constexpr std::size_t k16K = 16384;
constexpr std::size_t k32K = 32768;
constexpr std::size_t k64K = 65536;
constexpr std::size_t k128K = 131072;
constexpr std::size_t k256K = 262144;
constexpr std::size_t k512K = 524288;
constexpr std::size_t k4M = 4194304;
constexpr std::size_t k6M = 6291456;
constexpr std::size_t k12M = 12582912;
// Used by the suitcase row alone, and the largest cap in either table.
constexpr std::size_t k32M = 33554432;

// An action receipt's operation_key is the receipt's identity on the page when it has no id.
constexpr std::string_view kReceiptKept[] = {"operation_key"};
// The head of the reading material that the position and annotation writes name.
constexpr std::string_view kReadingKept[] = {"private_head"};

// Rows of one registry need not stand together: R::V05 has ten rows at the top, the four /api/v08
// rows further down and the honest-ux row after the stage rows, so select by the registry field
// and not by a range. A sharedWith must name a row whose own sharedWith is empty, because
// handlerPattern follows one step only. The cap is not taken from the named row, so each alias
// states its own. Too many rows fail to compile; too few would leave rows with an empty pattern at
// the end.
constexpr std::array<PartnerRouteRow, kPartnerRouteCount> kRows = {{
    {"/api/v05/overview", R::V05, kNone},
    {"/api/v05/project", R::V05, kNone},
    {"/api/v05/note", R::V05, k128K},
    {"/api/v05/world/action", R::V05, k128K},
    {"/api/v05/memory/control", R::V05, k128K},
    {"/api/v05/world-editor/open", R::V05, k16K},
    {"/api/v05/companion-web/open", R::V05, k16K},
    {"/api/v05/world-package", R::V05, k128K},
    {"/api/v05/shop/buy", R::V05, k128K},
    {"/api/v05/item/use", R::V05, k128K},

    {"/api/v05/living/control", R::V05Extra, k4M},
    {"/api/v05/album/image", R::V05Extra, kNone},
    {"/api/v05/album/import", R::V05Extra, k12M},
    {"/api/v05/camera", R::V05Extra, k4M},
    {"/api/v05/reading", R::V05Extra, kNone, {}, kReadingKept},
    {"/api/v05/reading/material", R::V05Extra, k4M},
    {"/api/v05/reading/position", R::V05Extra, k4M},
    {"/api/v05/reading/annotation", R::V05Extra, k4M},
    {"/api/v05/project/commit", R::V05Extra, k4M},
    {"/api/v05/project/questions", R::V05Extra, k4M},
    {"/api/v05/project/close", R::V05Extra, k4M},
    {"/api/v05/project/versions", R::V05Extra, kNone},
    {"/api/v05/project/version", R::V05Extra, kNone},
    {"/api/v05/memory/insights", R::V05Extra, kNone},
    {"/api/v05/memory/enable", R::V05Extra, k16K},
    {"/api/v05/claims/observe", R::V05Extra, k16K},
    {"/api/v05/social", R::V05Extra, kNone},
    {"/api/v05/contact", R::V05Extra, k4M},
    {"/api/v05/share", R::V05Extra, kNone},
    {"/api/v05/share/prepare", R::V05Extra, k4M},
    {"/api/v05/share/action", R::V05Extra, k4M},
    {"/api/v05/material/import", R::V05Extra, k4M},
    {"/api/v05/shared-practice/work", R::V05Extra, kNone},
    {"/api/v05/shared-practice/open", R::V05Extra, k4M},
    {"/api/v05/shared-practice/action", R::V05Extra, k4M},
    {"/api/v05/research", R::V05Extra, k4M},
    {"/api/v05/research/update", R::V05Extra, k4M},
    {"/api/v05/research/close", R::V05Extra, k4M},
    {"/api/v05/phrases", R::V05Extra, k4M},
    {"/api/v05/action-receipts", R::V05Extra, kNone, {}, kReceiptKept},
    {"/api/v05/model/test", R::V05Extra, k32K},

    {"/api/v07/desk", R::V07, kNone},
    {"/api/v07/window-keepsake", R::V07, k32K},
    {"/api/v07/workbench-curio", R::V07, k32K},
    {"/api/v07/home-hearth", R::V07, k32K},
    {"/api/v07/somatic-comfort", R::V07, k16K},
    {"/api/v07/wardrobe-pocket", R::V07, k32K},
    {"/api/v07/outing-places", R::V07, k32K},
    {"/api/v07/long-companionship", R::V07, k32K},
    {"/api/v07/sensory-character", R::V07, k256K},
    {"/api/v07/character-pack", R::V07, k256K, "/api/v07/sensory-character"},
    {"/api/v07/autonomy-rhythm", R::V07, k32K},
    {"/api/v07/stance-containment", R::V07, k16K},
    {"/api/v07/adult-intimacy", R::V07, k32K},
    {"/api/v07/emotional-tension", R::V07, k16K},
    {"/api/v07/v03-ecology", R::V07, k16K},
    {"/api/v07/v03-embodied-social", R::V07, k16K},
    {"/api/v07/v03-clock", R::V07, kNone},
    {"/api/v07/v04-neighborhood", R::V07, k16K},
    {"/api/v07/v04-elastic-play", R::V07, k16K},
    {"/api/v07/v04-builder-trylive", R::V07, k16K},
    {"/api/v07/room-display", R::V07, kNone},
    {"/api/v07/day-story", R::V07, kNone},
    {"/api/v07/talk-presence", R::V07, kNone},
    {"/api/v07/proactive", R::V07, k16K},
    {"/api/v07/worldgen", R::V07, k32K},
    {"/api/v07/world/generate", R::V07, k32K, "/api/v07/worldgen"},
    {"/api/v07/backup", R::V07, k32K},
    {"/api/v07/setup", R::V07, k32K},
    {"/api/v07/setup/browse", R::V07, k16K},
    {"/api/v07/setup/launch", R::V07, k16K},
    {"/api/v07/uninstall", R::V07, k32K},
    {"/api/v07/suitcase", R::V07, k32M},

    {"/api/v07/v02-agency-depth", R::V02Deep, k128K},
    {"/api/v07/v02-crossmodal", R::V02Deep, k6M},
    {"/api/v07/v02-runtime-migration", R::V02Deep, k128K},
    {"/api/v02/governance", R::V02Deep, k128K, "/api/v07/v02-runtime-migration"},
    {"/api/v07/v02-governance", R::V02Deep, k128K, "/api/v07/v02-runtime-migration"},
    {"/api/v07/v02-common-ground", R::V02Deep, k64K},
    {"/api/v07/v02-recall-projection", R::V02Deep, kNone},

    {"/api/v08/living-traces", R::V05, k64K},
    {"/api/v08/v03-encounters", R::V05, k64K},
    {"/api/v08/emergent-echoes", R::V05, k64K},
    {"/api/v08/composable-body", R::V05, k64K},

    {"/styles/", R::V05Stage, kNone},
    {"/js/", R::V05Stage, kNone},
    {"/api/v05-stage/snapshot", R::V05Stage, kNone},
    {"/api/v05-stage/workbench-mode", R::V05Stage, k64K},
    {"/api/v05-stage/hatch-world", R::V05Stage, k64K},
    {"/api/v05-stage/co-reading", R::V05Stage, k256K},
    {"/api/v05-stage/mini-companion", R::V05Stage, k4K},
    {"/api/v05-stage/twists", R::V05Stage, k128K},

    {"/api/v07/v02-honest-ux", R::V05, k128K},

    {"/api/v09/living-agency", R::V09LivingAgency, k64K},
    {"/api/v09/world-commitments", R::V09LivingAgency, k64K},
}};

// The count is written by hand and must grow with the list. partnerRouteBodyCap does not look
// here: asked for "/api/health" it throws, so a side route's cap is read from its own row.
constexpr std::array<PartnerSideRoute, 7> kSideRoutes = {{
    {"/api/health", kNone},
    {"/api/v05/window-roof", k16K},
    {"/api/v05/window-roof/pad", k16K},
    {"/api/v05/living-town", k128K},
    {"/api/v05/inner-spark", k128K},
    {"/api/v05/home-craft", k512K},
    {"/api/v05/lan-mobile", k16K},
}};

}  // namespace

// The span refers to a compile-time table with static storage, so it may be kept for the life of
// the program and used during static initialisation.
std::span<const PartnerRouteRow> partnerRouteRows() { return kRows; }

std::span<const PartnerSideRoute> partnerSideRoutes() { return kSideRoutes; }

// Compares whole patterns and does no path matching: "/styles/" finds its row, "/styles/a.css"
// gives nullptr. An alias finds its own row, not that of the pattern it shares a handler with. The
// pointer stays valid for the life of the program.
const PartnerRouteRow* findPartnerRoute(std::string_view pattern) {
  const auto it = std::find_if(kRows.begin(), kRows.end(), [pattern](const auto& row) { return row.pattern == pattern; });
  return it == kRows.end() ? nullptr : &*it;
}

std::size_t partnerRouteBodyCap(std::string_view pattern) {
  const PartnerRouteRow* row = findPartnerRoute(pattern);
  // A mistyped pattern stops here with its name in the message instead of going on with some
  // default cap.
  if (row == nullptr) throw std::logic_error("no partner route " + std::string(pattern));
  return row->bodyCap;
}

}  // namespace velkin
