/*
 * Describes the encounters route as one V08Route value, with a check for each of its two POST
 * actions. Both checks validate everything they need before they write to the request, so a
 * refusal leaves the request as it was. The GET side is left to the scrubber named in the route.
 */
#include "features/traces/encounters_route.h"

#include "features/traces/encounters_scrub.h"
#include "living/kit/partner_field_checks.h"
#include "living/kit/phone_paths.h"
#include "living/kit/proxy_kit.h"

namespace velkin {

namespace {

using namespace std::chrono_literals;

constexpr auto kPostLimit = 8s;
constexpr std::string_view kKeyPrefix = "desk-v08enc";

std::optional<PartnerRefusal> dropSharedMaterial(const Json& body, Json& request) {
  const auto title = v08CleanRequiredStr(v08Member(body, "title_cn"), 1, 80);
  const auto excerpt = v08CleanRequiredStr(v08Member(body, "excerpt_cn"), 1, 600);
  // Required texts are judged before the optional members, so a body with a blank title and a bad
  // page_count is told only about the missing field.
  if (!title || !excerpt) return partnerRefusal(400, "MISSING_REQUIRED_FIELDS");
  std::optional<std::string> topic;
  // Null and absent both skip the check; a blank tag is neither and is refused.
  if (const Json& given = v08Member(body, "topic_tag"); !given.is_null()) {
    topic = v08CleanRequiredStr(given, 1, 80);
    if (!topic) return partnerRefusal(400, "INVALID_TOPIC_TAG");
  }
  std::optional<std::int64_t> pages;
  if (const Json& given = v08Member(body, "page_count"); !given.is_null()) {
    // The converted number is what gets sent: "12" goes out as 12, while 0 and 100 are refused.
    pages = v02StrictIntRange(given, 1, 99);
    if (!pages) return partnerRefusal(400, "INVALID_PAGE_COUNT");
  }
  request["title_cn"] = *title;
  request["excerpt_cn"] = *excerpt;
  if (topic) request["topic_tag"] = *topic;
  if (pages) request["page_count"] = *pages;
  return std::nullopt;
}

std::optional<PartnerRefusal> withdrawSharedMaterial(const Json& body, Json& request) {
  const auto id = v08CleanRequiredStr(v08Member(body, "material_id"), 1, 96);
  if (!id) return partnerRefusal(400, "MISSING_REQUIRED_FIELDS");
  request["material_id"] = *id;
  return std::nullopt;
}

}  // namespace

const V08Route& encountersRoute() {
  static const V08Route route{
      .pattern = "/api/v08/v03-encounters",
      .phonePath = kV03EncountersPath,
      .unavailable = "三次遇见与随手材料模块暂未连接",
      .kind = "v03_encounters",
      .forbiddenField = v08HasForbiddenPartnerField,
      .actions = {{.name = "drop_shared_material", .check = dropSharedMaterial, .keyPrefix = kKeyPrefix,
                   .limit = kPostLimit},
                  {.name = "withdraw_shared_material", .check = withdrawSharedMaterial, .keyPrefix = kKeyPrefix,
                   .limit = kPostLimit}},
      .scrub = scrubPartnerV03Encounters,
  };
  return route;
}

void v08V03EncountersWriteResult(ReplyWriter& w, const PhoneReply& upstream) {
  v08WriteActionResult(w, upstream, encountersRoute());
}

}  // namespace velkin
