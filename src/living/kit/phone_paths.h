// Every path of the day service's phone API that the desktop reads or posts, each named once.
//
// Contract:
// - A path is named here and nowhere else in src/: routes, frames, gates and views name the
//   constant. Comments may quote a path; tests may spell it out, since they pin what goes over
//   the wire.
// - The names are plain character arrays, so a name passes unchanged where a std::string,
//   a std::string_view or a const char* is wanted (the phone client takes std::string).
// - Paths with parts of their own are built by the functions at the end: a list read with a
//   limit, and one item of a collection. The item id must already be escaped for a path segment
//   (the relay frame's path-id checks do that); nothing here escapes or checks it.
// - Grouped by family, the way a route's reader looks for them: the client itself, the world,
//   the living day, character and body, inner life, outreach, desk and works, home drawers,
//   neighbourhood, deep, town, traces, agency.
#pragma once

#include <string>
#include <string_view>

namespace velkin {

// ---- the client itself (the CSRF token) ----
inline constexpr char kPhoneStatePath[] = "/api/phone/state";

// ---- world: the place, its money and things ----
inline constexpr char kWorldPath[] = "/api/phone/world";
inline constexpr char kWorldActionsPath[] = "/api/phone/world/actions";
inline constexpr char kWalletPath[] = "/api/phone/wallet";
inline constexpr char kShopPath[] = "/api/phone/shop";
inline constexpr char kStorePath[] = "/api/phone/store";
inline constexpr char kPurchasesPath[] = "/api/phone/purchases";
inline constexpr char kStorePurchasesPath[] = "/api/phone/store/purchases";
inline constexpr char kInventoryPath[] = "/api/phone/inventory";
inline constexpr char kItemsUsePath[] = "/api/phone/items/use";

// ---- living: the run of the day, today's record, the reunion ----
inline constexpr char kLivingPath[] = "/api/phone/living";
inline constexpr char kLivingPausePath[] = "/api/phone/living/pause";
inline constexpr char kLivingStopPath[] = "/api/phone/living/stop";
inline constexpr char kTodayTimelinePath[] = "/api/phone/today/timeline";
inline constexpr char kTodayArrangementsPath[] = "/api/phone/today/arrangements";
inline constexpr char kTodayStoryPath[] = "/api/phone/today/story";
inline constexpr char kDecisionsReviewPath[] = "/api/phone/decisions/review";
inline constexpr char kReunionCapturePath[] = "/api/phone/reunion";

// ---- character and body ----
inline constexpr char kCharacterPackPath[] = "/api/phone/character/pack";
inline constexpr char kBodySensoryPath[] = "/api/phone/body/sensory";
inline constexpr char kBodyHealthPath[] = "/api/phone/body/health";
inline constexpr char kBodySomaticPath[] = "/api/phone/body/somatic";
inline constexpr char kBodyGarmentWindowPath[] = "/api/phone/body/garment-window";
inline constexpr char kBodyCareOfferingPath[] = "/api/phone/body/care-offering";

// ---- inner life: the documents the before-talk gates read and post ----
inline constexpr char kAdultIntimacyPath[] = "/api/phone/intimacy/adult";
inline constexpr char kAutonomyRhythmPath[] = "/api/phone/autonomy/rhythm";
inline constexpr char kEmotionTensionPath[] = "/api/phone/emotion/tension";
inline constexpr char kStanceContainmentPath[] = "/api/phone/stance/containment";

// ---- outreach: messages the companion sends first ----
inline constexpr char kOutboundPendingPath[] = "/api/phone/outbound/pending";
inline constexpr char kOutboundAckPath[] = "/api/phone/outbound/ack";

// ---- desk and works: notes, projects, album, reading, memory, research, sharing, contacts ----
inline constexpr char kDeskPresencePath[] = "/api/phone/desk/presence";
inline constexpr char kDeskNotesPath[] = "/api/phone/desk/notes";
inline constexpr char kNotesPath[] = "/api/phone/notes";
inline constexpr char kProjectsPath[] = "/api/phone/projects";
inline constexpr char kAlbumPath[] = "/api/phone/album";
inline constexpr char kAlbumImagesPath[] = "/api/phone/album/images";
inline constexpr char kCameraPath[] = "/api/phone/camera";
inline constexpr char kReadingMaterialPath[] = "/api/phone/reading/material";
inline constexpr char kReadingPositionsPath[] = "/api/phone/reading/positions";
inline constexpr char kReadingAnnotationsPath[] = "/api/phone/reading/annotations";
inline constexpr char kMemoryPath[] = "/api/phone/memory";
inline constexpr char kMemoryEnablePath[] = "/api/phone/memory/enable";
inline constexpr char kMemoryExperiencesPath[] = "/api/phone/memory/experiences";
inline constexpr char kClaimsPath[] = "/api/phone/claims";
inline constexpr char kClaimObservationsPath[] = "/api/phone/claims/observations";
inline constexpr char kMaterialsPath[] = "/api/phone/materials";
inline constexpr char kResearchPath[] = "/api/phone/research";
inline constexpr char kSharesPath[] = "/api/phone/shares";
inline constexpr char kShareSourcesPath[] = "/api/phone/shares/sources";
inline constexpr char kSharedPracticePath[] = "/api/phone/shared-practice";
inline constexpr char kSharedPracticeWorksPath[] = "/api/phone/shared-practice/works";
inline constexpr char kContactPath[] = "/api/phone/contact";
inline constexpr char kContactEventsPath[] = "/api/phone/contact/events";

// ---- home drawers: the rooms, the pocket, outings, the long companionship ----
inline constexpr char kHomePath[] = "/api/phone/home";
inline constexpr char kHomeWindowPath[] = "/api/phone/home/window";
inline constexpr char kHomeLettersPath[] = "/api/phone/home/letters";
inline constexpr char kHomeKeepsakesPath[] = "/api/phone/home/keepsakes";
inline constexpr char kHomeWorkbenchPath[] = "/api/phone/home/workbench";
inline constexpr char kHomeCuriosPath[] = "/api/phone/home/curios";
inline constexpr char kHomeTrioExchangePath[] = "/api/phone/home/trio-exchange";
inline constexpr char kHomeWardrobePath[] = "/api/phone/home/wardrobe";
inline constexpr char kHomeRecipesPath[] = "/api/phone/home/recipes";
inline constexpr char kHomeTentativePlansPath[] = "/api/phone/home/tentative-plans";
inline constexpr char kHomeReunionAnchorPath[] = "/api/phone/home/reunion-anchor";
inline constexpr char kPocketListsPath[] = "/api/phone/pocket/lists";
inline constexpr char kPocketWorkRevisitPath[] = "/api/phone/pocket/work-revisit";
inline constexpr char kOutingBenchBookstorePath[] = "/api/phone/outing/bench-bookstore";
inline constexpr char kOutingRoutesMarketPath[] = "/api/phone/outing/routes-market";
inline constexpr char kOutingGalleryBlueprintPath[] = "/api/phone/outing/gallery-blueprint";
inline constexpr char kLongtermFirstRoomHabitsPath[] = "/api/phone/longterm/first-room-habits";
inline constexpr char kLongtermGiftsLanternPath[] = "/api/phone/longterm/gifts-lantern";
inline constexpr char kLongtermResumeHubPath[] = "/api/phone/longterm/resume-hub";

// ---- neighbourhood: the clock, ecology, people met, the street (and its older path) ----
inline constexpr char kNeighborhoodPath[] = "/api/phone/neighborhood";
inline constexpr char kV03ClockPath[] = "/api/phone/v03/clock";
inline constexpr char kV03EcologyPath[] = "/api/phone/v03/ecology";
inline constexpr char kV03EmbodiedSocialPath[] = "/api/phone/v03/embodied-social";
inline constexpr char kV03EncountersPath[] = "/api/phone/v03/encounters";
inline constexpr char kV04NeighborhoodPath[] = "/api/phone/v04/neighborhood";
inline constexpr char kV04BuilderTryLivePath[] = "/api/phone/v04/builder-trylive";
inline constexpr char kV04ElasticPlayPath[] = "/api/phone/v04/elastic-play";

// ---- deep: agency depth, crossmodal, runtime migration and the honest envelope ----
inline constexpr char kV02AgencyDepthPath[] = "/api/phone/v02/agency-depth";
inline constexpr char kV02CrossmodalPath[] = "/api/phone/v02/crossmodal";
inline constexpr char kV02RuntimeMigrationPath[] = "/api/phone/v02/runtime-migration";
inline constexpr char kV02GovernancePath[] = "/api/phone/v02/governance";
inline constexpr char kV02CommonGroundPath[] = "/api/phone/v02/common-ground";
inline constexpr char kV02RecallProjectionPath[] = "/api/phone/v02/recall-projection";
inline constexpr char kV02HonestUxPath[] = "/api/phone/v02/honest-ux";
inline constexpr char kV02EcologyGrowthPath[] = "/api/phone/v02/ecology-growth";
inline constexpr char kV02WorldLineagePath[] = "/api/phone/v02/world-lineage";

// ---- town: the living town, small wishes, home craft ----
inline constexpr char kV05LivingTownPath[] = "/api/phone/v05/living-town";
inline constexpr char kV05InnerSparkPath[] = "/api/phone/v05/inner-spark";
inline constexpr char kV05HomeCraftPath[] = "/api/phone/v05/home-craft";

// ---- traces: living traces, microzones, echoes, the composable body ----
inline constexpr char kV08LivingTracesPath[] = "/api/phone/v08/living-traces";
inline constexpr char kV08MicrozonesPath[] = "/api/phone/v08/microzones";
inline constexpr char kV08EmergentEchoesPath[] = "/api/phone/v08/emergent-echoes";
inline constexpr char kV08ComposableBodyPath[] = "/api/phone/v08/composable-body";

// ---- agency: the companion's own doings and the world's commitments ----
inline constexpr char kV09LivingAgencyPath[] = "/api/phone/v09/living-agency";
inline constexpr char kV09WorldCommitmentsPath[] = "/api/phone/v09/world-commitments";

// ---- paths with parts ----

// A list read that asks for at most `limit` entries: "<path>?limit=<limit>".
inline std::string pathWithLimit(std::string_view path, int limit) {
  return std::string(path) + "?limit=" + std::to_string(limit);
}

// One item of a collection: "<collection>/<escapedId>"; the id is already escaped.
inline std::string phoneItemPath(std::string_view collection, std::string_view escapedId) {
  std::string path(collection);
  path += '/';
  path += escapedId;
  return path;
}

}  // namespace velkin
