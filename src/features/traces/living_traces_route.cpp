/*
 * Describes the living-traces route as one V08Route value, with a check for each POST action. A
 * check reads the partner's body, copies cleaned members into the request and returns a refusal at
 * the first problem, or nullopt when the request is ready. The helpers for optional members share
 * one contract, which keeps each check to a list of lines whose order decides the reason the
 * partner sees. Several checks write as they go, so a refused request may be partly filled.
 */
#include "features/traces/living_traces_route.h"

#include "features/traces/view/living_traces_scrub.h"
#include "living/kit/partner_field_checks.h"
#include "living/kit/phone_paths.h"
#include "living/kit/proxy_kit.h"

#include <array>

namespace velkin {

namespace {

using namespace std::chrono_literals;
using Refusal = std::optional<PartnerRefusal>;

constexpr auto kPreviewLimit = 5s;
constexpr auto kWriteLimit = 8s;
// The prefixes follow the kind of thing acted on: bringing, moving and proposing a use share the
// first, leaving and clearing a trace the second, and comfort has the third.
constexpr std::string_view kMatterPrefix = "desk-v08mat";
constexpr std::string_view kTracePrefix = "desk-v08lt";
constexpr std::string_view kMicrozonePrefix = "desk-v08mz";

// The order matters: leaveTrace takes the first mode as the default and sends ttl_minutes only
// with that one.
constexpr std::array<std::string_view, 2> kFadeModes = {"timed", "until_touched"};
constexpr std::int64_t kDefaultTTLMinutes = 60;
// Members of adjust_microzone_comfort that only the companion sets, matched by their exact name.
constexpr std::array<std::string_view, 4> kCompanionOnlyComfort = {"target_spot_id", "posture_cn",
                                                                   "preserve_work_ref", "preserve_breakpoint_cn"};

// Each puts the member's cleaned value into the request when the partner gave one, and tells
// whether the value was acceptable (absent and null always are).

bool optionalText(const Json& body, const char* key, int max, Json& request) {
  const OptionalText text = v08CleanOptionalStr(v08Member(body, key), max);
  if (text.ok && text.present) request[key] = text.text;
  return text.ok;
}

bool optionalEnum(const Json& body, const char* key, V08ValueSet set, Json& request) {
  const OptionalText value = v08CleanOptionalEnum(v08Member(body, key), set);
  if (value.ok && value.present) request[key] = value.text;
  return value.ok;
}

bool optionalBoolean(const Json& body, const char* key, Json& request) {
  const Json& value = v08Member(body, key);
  // Only JSON true and false are accepted; "true" and 1 give false here, which the caller turns
  // into a refusal. Null is acceptable but writes nothing.
  if (value.is_boolean()) request[key] = value;
  return value.is_null() || value.is_boolean();
}

bool optionalWholeNumber(const Json& body, const char* key, std::int64_t lo, std::int64_t hi, Json& request) {
  const Json& value = v08Member(body, key);
  if (value.is_null()) return true;
  // Both bounds are included, and the converted number is written, not the partner's own value.
  const auto n = v02StrictIntRange(value, lo, hi);
  if (n) request[key] = *n;
  return n.has_value();
}

std::optional<std::string> requiredText(const Json& body, const char* key, int max) {
  return v08CleanRequiredStr(v08Member(body, key), 1, max);
}

// A target the partner may name at all (1..80 characters) that names a private place.
bool privateTarget(const Json& body) {
  // False also when the target is missing, blank or over 80 characters; such a body is left to the
  // caller's check for required fields.
  const auto target = requiredText(body, "target_parent_id", 80);
  return target && v08MatterPrivateTarget(*target);
}

Refusal previewPlacement(const Json& body, Json& request) {
  const auto target = requiredText(body, "target_parent_id", 80);
  if (!target) return partnerRefusal(400, "MISSING_REQUIRED_FIELDS");
  // Judged on the cleaned text, the same one that is then sent on.
  if (v08MatterPrivateTarget(*target)) return partnerRefusal(400, "INVALID_TARGET");
  request["target_parent_id"] = *target;
  if (!optionalText(body, "object_id", 96, request)) return partnerRefusal(400, "INVALID_OBJECT_ID");
  if (!optionalText(body, "label_cn", 60, request)) return partnerRefusal(400, "INVALID_LABEL");
  if (!optionalEnum(body, "item_kind", v08ItemKinds, request)) return partnerRefusal(400, "INVALID_ITEM_KIND");
  if (!optionalBoolean(body, "paper_like", request)) return partnerRefusal(400, "INVALID_PAPER_LIKE");
  // Absent or null leaves the member out; a given value that does not clean to a positive number
  // is refused.
  const OptionalPositive shelfLife = v08CleanOptionalPositiveFloat(v08Member(body, "shelf_life_hours"));
  if (!shelfLife.ok) return partnerRefusal(400, "INVALID_SHELF_LIFE");
  if (shelfLife.present) request["shelf_life_hours"] = shelfLife.x;
  return std::nullopt;
}

// material_units: a number 1..24 when given; a text is refused even when it reads as one.
bool materialUnits(const Json& body, Json& request) {
  // The string test comes first because the whole-number check reads digits in a text as a number:
  // portions "3" passes as 3, material_units "3" does not.
  return !v08Member(body, "material_units").is_string() && optionalWholeNumber(body, "material_units", 1, 24, request);
}

Refusal bringItem(const Json& body, Json& request) {
  const OptionalText kind = v08CleanOptionalEnum(v08Member(body, "item_kind"), v08ItemKinds);
  // An absent kind is refused with the same reason as an unknown one, so a body without item_kind
  // gets INVALID_ITEM_KIND and not MISSING_REQUIRED_FIELDS.
  if (!kind.present || !kind.ok) return partnerRefusal(400, "INVALID_ITEM_KIND");
  // Comes before the required texts, so a private target is reported as INVALID_TARGET even when
  // the label is missing too.
  if (privateTarget(body)) return partnerRefusal(400, "INVALID_TARGET");
  const auto label = requiredText(body, "label_cn", 60);
  const auto target = requiredText(body, "target_parent_id", 80);
  if (!label || !target) return partnerRefusal(400, "MISSING_REQUIRED_FIELDS");
  request["label_cn"] = *label;
  request["item_kind"] = kind.text;
  request["target_parent_id"] = *target;
  if (!optionalWholeNumber(body, "portions", 1, 12, request)) return partnerRefusal(400, "INVALID_PORTIONS");
  if (!optionalEnum(body, "cook_state", v08CookStates, request)) return partnerRefusal(400, "INVALID_COOK_STATE");
  if (!optionalEnum(body, "thermal", v08ThermalStates, request)) return partnerRefusal(400, "INVALID_THERMAL");
  if (!optionalBoolean(body, "lent_to_subject", request)) return partnerRefusal(400, "INVALID_LENT_TO_SUBJECT");
  if (!optionalText(body, "inscribed_text_cn", 120, request)) return partnerRefusal(400, "INVALID_INSCRIBED_TEXT");
  if (!materialUnits(body, request)) return partnerRefusal(400, "INVALID_MATERIAL_UNITS");
  if (!optionalEnum(body, "assembly_role", v08AssemblyRoles, request)) return partnerRefusal(400, "INVALID_ASSEMBLY_ROLE");
  return std::nullopt;
}

Refusal moveSharedObject(const Json& body, Json& request) {
  // As in bringItem, a private target is reported ahead of a missing object_id.
  if (privateTarget(body)) return partnerRefusal(400, "INVALID_TARGET");
  const auto object = requiredText(body, "object_id", 96);
  const auto target = requiredText(body, "target_parent_id", 80);
  if (!object || !target) return partnerRefusal(400, "MISSING_REQUIRED_FIELDS");
  request["object_id"] = *object;
  request["target_parent_id"] = *target;
  return std::nullopt;
}

Refusal proposeUse(const Json& body, Json& request) {
  const auto object = requiredText(body, "object_id", 96);
  const auto use = requiredText(body, "proposed_use_cn", 80);
  if (!object || !use) return partnerRefusal(400, "MISSING_REQUIRED_FIELDS");
  request["object_id"] = *object;
  request["proposed_use_cn"] = *use;
  return std::nullopt;
}

Refusal leaveTrace(const Json& body, Json& request) {
  // The cap on object_id is 80 here, against 96 in the move and use checks, so an id of 90
  // characters passes there and is refused here.
  const auto object = requiredText(body, "object_id", 80);
  const auto gesture = requiredText(body, "gesture_cn", 48);
  const auto sticker = requiredText(body, "state_sticker_cn", 80);
  if (!object || !gesture || !sticker) return partnerRefusal(400, "MISSING_REQUIRED_FIELDS");
  const OptionalText fade = v08CleanOptionalEnum(v08Member(body, "fade_mode"), kFadeModes);
  if (!fade.ok) return partnerRefusal(400, "INVALID_FADE_MODE");
  // An absent or null fade_mode means "timed".
  const std::string mode = fade.present ? fade.text : std::string(kFadeModes[0]);
  std::int64_t ttl = kDefaultTTLMinutes;
  if (const Json& given = v08Member(body, "ttl_minutes"); !given.is_null()) {
    // The range is checked whatever the mode: "until_touched" with ttl_minutes 3 is refused,
    // although that mode would not send the number.
    const auto minutes = v02StrictIntRange(given, 5, 1440);
    if (!minutes) return partnerRefusal(400, "INVALID_TTL");
    ttl = *minutes;
  }
  request["object_id"] = *object;
  request["gesture_cn"] = *gesture;
  request["state_sticker_cn"] = *sticker;
  request["fade_mode"] = mode;
  // With neither member given, the request carries "timed" and 60. With "until_touched" and 30,
  // the 30 is accepted but not sent.
  if (mode == kFadeModes[0]) request["ttl_minutes"] = ttl;
  return std::nullopt;
}

Refusal clearTrace(const Json& body, Json& request) {
  const auto trace = requiredText(body, "trace_id", 96);
  if (!trace) return partnerRefusal(400, "MISSING_REQUIRED_FIELDS");
  request["trace_id"] = *trace;
  return std::nullopt;
}

Refusal adjustComfort(const Json& body, Json& request) {
  for (const std::string_view own : kCompanionOnlyComfort) {
    // Presence alone is enough, so one of these members with a null value is refused as well. The
    // loop runs before all other checks, which makes this refusal win over any bad value in the
    // same body.
    if (body.contains(own)) {
      return PartnerRefusal{.status = 403,
                            .reason = "FORBIDDEN_PARTNER_ACTION",
                            .reasonCode = "FORBIDDEN_PARTNER_ACTION"};
    }
  }
  if (!optionalEnum(body, "window_state", v08WindowStates, request)) return partnerRefusal(400, "INVALID_WINDOW_STATE");
  // Looked up directly and not through optionalBoolean, so an explicit null is refused here; only
  // an absent lamp_on is passed over.
  if (const auto lamp = body.find("lamp_on"); lamp != body.end()) {
    if (!lamp->is_boolean()) return partnerRefusal(400, "INVALID_LAMP_ON");
    request["lamp_on"] = *lamp;
  }
  if (!optionalEnum(body, "lamp_angle", v08LampAngles, request)) return partnerRefusal(400, "INVALID_LAMP_ANGLE");
  // Asks the request, not the body, so window_state null does not count as a change, while lamp_on
  // false does. The note is read afterwards and therefore cannot stand alone.
  if (!request.contains("window_state") && !request.contains("lamp_on") && !request.contains("lamp_angle")) {
    return partnerRefusal(400, "MISSING_REQUIRED_FIELDS");
  }
  if (!optionalText(body, "note_cn", 80, request)) return partnerRefusal(400, "INVALID_NOTE");
  return std::nullopt;
}

}  // namespace

const V08Route& livingTracesRoute() {
  // Built once, on the first call. preview_placement is the one action without a key prefix, and
  // it has the shorter limit of 5 s against 8 s for the rest.
  static const V08Route route{
      .pattern = "/api/v08/living-traces",
      .phonePath = kV08LivingTracesPath,
      .unavailable = "房间动态痕迹模块暂未连接",
      .kind = "living_traces",
      .forbiddenField = v08HasForbiddenPartnerField,
      .actions =
          {
              {.name = "preview_placement", .check = previewPlacement, .limit = kPreviewLimit},
              {.name = "partner_bring_item", .check = bringItem, .keyPrefix = kMatterPrefix, .limit = kWriteLimit},
              {.name = "partner_move_shared_object", .check = moveSharedObject, .keyPrefix = kMatterPrefix,
               .limit = kWriteLimit},
              {.name = "partner_propose_use", .check = proposeUse, .keyPrefix = kMatterPrefix, .limit = kWriteLimit},
              {.name = "leave_partner_trace", .check = leaveTrace, .keyPrefix = kTracePrefix, .limit = kWriteLimit},
              {.name = "clear_partner_trace", .check = clearTrace, .keyPrefix = kTracePrefix, .limit = kWriteLimit},
              {.name = "adjust_microzone_comfort", .check = adjustComfort, .keyPrefix = kMicrozonePrefix,
               .limit = kWriteLimit},
          },
      .scrub = scrubPartnerV08LivingTraces,
  };
  return route;
}

}  // namespace velkin
