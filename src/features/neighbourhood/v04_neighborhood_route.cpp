/*
 * Describes the street and yard route for the shared frame: a static family joins the v0.4 way of
 * reading, the scrub for the partner's view and the table of partner operations. Most operations
 * are settled by their field rules alone, through enumerated values, ranges, defaults and
 * conditions on another field. The café operation also needs rules over the whole request, one
 * before its fields are read and one after.
 */
#include "features/neighbourhood/v04_neighborhood_route.h"

#include "features/neighbourhood/request_rule.h"
#include "features/neighbourhood/v04_reading.h"
#include "features/neighbourhood/view/neighbourhood_scrub.h"
#include "living/kit/phone_paths.h"
#include "living/kit/v07_frame.h"

namespace velkin {

namespace {

// Each note is optional by itself, so only here can a request with neither be caught. It reads the
// rebuilt upstream request, where a note that was dropped as empty no longer counts.
std::optional<PartnerRefusal> someCafeNote(const V07Call&, Json& upstream) {
  return applyRule(needsOneOf(upstream, {"note", "coaster_text"}, "EMPTY_CAFE_NOTE"), upstream);
}

// Separates a wrong note from a missing one: a number in note gives INVALID_CAFE_NOTE even when
// coaster_text is good, while leaving out both gives EMPTY_CAFE_NOTE from someCafeNote.
V07Field cafeNote(std::string_view name) {
  return v07Text(name, 160, v07Code("INVALID_CAFE_NOTE")).optional().asOneLine().refusingNonString();
}

std::vector<V07V03V04Op> operations() {
  const V07Fail never = v07Code("V04_NEIGHBORHOOD_REJECTED");  // a rule that only shapes what it sends
  // Defaults go upstream as if the partner had sent them: a notice without valid_hours is posted
  // for 24, within a ceiling of 168, which is 7 x 24. The same code covers an empty title and an
  // empty body. For a plant, "move" without target_place_id gives MISSING_TARGET_PLACE_ID, while
  // "water" passes without a place. airflow falls back to "medium" when absent, but a value that
  // is not a string is refused.
  return {
      {.name = "set_roadblock",
       .fields = {v07Enum("route_id", {"eaves_walkway", "open_shortcut", "street_to_bookstore", "street_to_riverside"},
                          v07Code("INVALID_ROUTE_ID")),
                  v07Bool("blocked", v07Code("INVALID_BLOCKED_BOOL")), v07Text("reason", 160, never).optional()}},
      {.name = "set_local_weather",
       .fields = {v07Enum("weather", {"rain", "clear", "drizzle"}, v07Code("INVALID_WEATHER")),
                  v07Enum("airflow", {"weak", "medium", "strong"}, v07Code("INVALID_AIRFLOW"))
                      .orDefault("medium")
                      .refusingNonString(),
                  v07Enum("season", {"spring", "summer", "autumn", "winter"}, v07Code("INVALID_SEASON"))
                      .optional()
                      .refusingNonString()}},
      {.name = "shared_shelf_loan",
       .fields = {v07Enum("op_kind", {"borrow", "return", "request_extension"}, v07Code("INVALID_LOAN_OP_KIND")),
                  v07Enum("tool_id", {"craft_clips", "paper_ruler"}, v07Code("INVALID_TOOL_ID")),
                  v07Integer("extension_hours", 1, 168, v07Code("INVALID_EXTENSION_HOURS")).optional()}},
      {.name = "post_public_notice",
       .fields = {v07Text("title", 80, v07Code("EMPTY_NOTICE_CONTENT")),
                  v07Text("body", 280, v07Code("EMPTY_NOTICE_CONTENT")),
                  v07Integer("valid_hours", 1, 168, v07Code("INVALID_VALID_HOURS")).orDefault(24),
                  v07Text("roadblock_edge", 64, never).optional()}},
      {.name = "water_or_move_plant",
       .fields = {v07Enum("op_kind", {"water", "move", "toggle_public_care"}, v07Code("INVALID_PLANT_OP_KIND")),
                  v07Enum("target_place_id", {"home", "yard", "porch"}, v07Code("INVALID_PLANT_PLACE_ID"))
                      .optional()
                      .requiredWhen("op_kind", {"move"}, v07Code("MISSING_TARGET_PLACE_ID")),
                  v07Bool("public_care_enabled", v07Code("INVALID_PUBLIC_CARE_BOOL")).optional()}},
      {.name = "hang_or_collect_cloth",
       .fields = {v07Text("item_id", 64, never).orDefault("wet_cloth_main"),
                  v07Enum("op_kind", {"wet_and_hang", "move_spot", "collect"}, v07Code("INVALID_CLOTH_OP_KIND")),
                  v07Enum("spot_id", {"porch_hook", "home_rack", "yard_line"}, v07Code("INVALID_CLOTH_SPOT_ID"))
                      .optional()}},
      {.name = "interact_cafe_resident",
       .fields = {cafeNote("note"), cafeNote("coaster_text")},
       .check = refuseForbiddenFields,
       .finish = someCafeNote},
  };
}

}  // namespace

const V07Family& v04NeighborhoodFamily() {
  // Initialised once, on the first call, so callers may keep the reference. The names in
  // subjectOnly must stay out of operations(), since they are the ones answered with the 403
  // refusal.
  static const V07Family family = {
      .pattern = "/api/v07/v04-neighborhood",
      .tag = "V04_NEIGHBORHOOD",
      .member = "neighborhood",
      .scrub = scrubPartnerV04Neighborhood,
      .read = v04Reading(kV04NeighborhoodPath),
      .write = V07V03V04Write{.phonePath = kV04NeighborhoodPath,
                              .ops = operations(),
                              .subjectOnly = {"cut_paper", "inscribe_card", "start_journey", "advance_journey", "write_place_booklet"},
                              .subjectOnlyRefusal = {.code = "SUBJECT_V04_NEIGHBORHOOD_FORBIDDEN",
                                                     .detail = "私人铭写、小册记录与主体亲自出行属于{p}自己的动作，伴侣端不代为写入"},
                              .keyPrefix = "v04nb-",
                              .notDeployed = "当前运行环境尚未部署或暂不可达 0.4 街区院子接口"},
  };
  return family;
}

}  // namespace velkin
