/*
 * Holds the records that describe the deep routes and binds each record's local path to a small
 * handler. A handler passes its record to the shared flow, except the runtime one, which has a
 * server of its own. The records are function-local statics, built on the first call and constant
 * afterwards, so requests share them without copying. Members a record leaves out take the
 * defaults in DeepRoute, among them the full reserved set and the general time limits.
 */
#include "features/deep/deep_routes.h"

#include "features/deep/deep_actions.h"
#include "features/deep/runtime_migration.h"
#include "features/deep/view/deep_scrub.h"
#include "living/kit/phone_paths.h"
#include "living/kit/route_registry.h"

namespace velkin {

namespace {

void handleV02AgencyDepth(Desktop& desk, const Request& r, ReplyWriter& w) {
  serveDeepRoute(desk, r, w, v02AgencyDepthRoute());
}

void handleV02Crossmodal(Desktop& desk, const Request& r, ReplyWriter& w) {
  serveDeepRoute(desk, r, w, v02CrossmodalRoute());
}

void handleV02RuntimeMigration(Desktop& desk, const Request& r, ReplyWriter& w) {
  serveRuntimeMigration(desk, r, w, v02RuntimeMigrationRoute());
}

void handleV02CommonGround(Desktop& desk, const Request& r, ReplyWriter& w) {
  serveDeepRoute(desk, r, w, v02CommonGroundRoute());
}

void handleV02RecallProjection(Desktop& desk, const Request& r, ReplyWriter& w) {
  serveDeepRoute(desk, r, w, v02RecallProjectionRoute());
}

}  // namespace

// Designated initialisers must follow the order in which DeepRoute declares its members, so
// reordering that struct means reordering every record here. The record holds views and a span, so
// what they refer to must live as long as the program, as string literals do.
const DeepRoute& v02AgencyDepthRoute() {
  static const DeepRoute route{.pattern = "/api/v07/v02-agency-depth",
                               .phonePath = kV02AgencyDepthPath,
                               .kind = "agency_depth",
                               .scrub = scrubPartnerV02AgencyDepth,
                               .unavailable = "品味与心事模块暂未连接",
                               .keyPrefix = "desk-v02ad",
                               .actions = v02AgencyDepthActions()};
  return route;
}

// Only the limit for posts differs from the default; reads keep deepReadLimit.
const DeepRoute& v02CrossmodalRoute() {
  static const DeepRoute route{.pattern = "/api/v07/v02-crossmodal",
                               .phonePath = kV02CrossmodalPath,
                               .kind = "crossmodal",
                               .scrub = scrubPartnerV02Crossmodal,
                               .unavailable = "跨模态色板与试色窗模块暂未连接",
                               .keyPrefix = "desk-v02cm",
                               .actions = v02CrossmodalActions(),
                               .postLimit = &DayTimings::crossmodalPostLimit};
  return route;
}

const DeepRoute& v02RuntimeMigrationRoute() {
  static const DeepRoute route{.pattern = "/api/v07/v02-runtime-migration",
                               .phonePath = kV02RuntimeMigrationPath,
                               .kind = "runtime_migration",
                               .scrub = scrubPartnerV02RuntimeMigration,
                               .unavailable = "运行节律与迁居模块暂未连接",
                               .keyPrefix = "desk-v02rm",
                               .actions = v02RuntimeMigrationActions()};
  return route;
}

// With closureOnly, a runtime name such as "register_skill_release" passes the reserved check and
// is refused by the table lookup instead, unless the table lists it. The post limit applies to
// each post separately, so a clarification that is posted twice can take up to twice
// commonGroundPostLimit.
const DeepRoute& v02CommonGroundRoute() {
  static const DeepRoute route{.pattern = "/api/v07/v02-common-ground",
                               .phonePath = kV02CommonGroundPath,
                               .kind = "common_ground",
                               .scrub = scrubPartnerV02CommonGround,
                               .unavailable = "共同认知模块暂未连接",
                               .keyPrefix = "desk-v02cg",
                               .reserved = DeepReserved::closureOnly,
                               .emptyAction = "partner_clarify",
                               .actions = v02CommonGroundActions(),
                               .postLimit = &DayTimings::commonGroundPostLimit};
  return route;
}

// Leaving actions empty is what makes this route read-only: a POST is answered 405 before its body
// is decoded. Giving it an action that carries an operation key would need a keyPrefix as well.
const DeepRoute& v02RecallProjectionRoute() {
  static const DeepRoute route{.pattern = "/api/v07/v02-recall-projection",
                               .phonePath = kV02RecallProjectionPath,
                               .kind = "recall_projection",
                               .scrub = scrubPartnerV02RecallProjection,
                               .unavailable = "回忆清晰度投影模块暂未连接"};
  return route;
}

// Reading the patterns from the records keeps each path in one place, and it also builds the
// records at registration, before any request is served through these bindings.
void registerDeepRoutes(PartnerRouteBindings& bindings) {
  bindings.bind(v02AgencyDepthRoute().pattern, handleV02AgencyDepth);
  bindings.bind(v02CrossmodalRoute().pattern, handleV02Crossmodal);
  bindings.bind(v02RuntimeMigrationRoute().pattern, handleV02RuntimeMigration);
  bindings.bind(v02CommonGroundRoute().pattern, handleV02CommonGround);
  bindings.bind(v02RecallProjectionRoute().pattern, handleV02RecallProjection);
}

}  // namespace velkin
