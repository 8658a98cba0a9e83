/*
 * Describes one route of the v0.8 frame and supplies the check for its single POST action. The
 * frame finds path, time limit, forbidden-field test and scrubber in the route object, and the
 * check turns the client's body into the request sent on.
 */
#include "features/traces/composable_body_route.h"

#include "features/traces/composable_body_scrub.h"
#include "features/traces/v08_forbidden_fields.h"
#include "living/kit/partner_field_checks.h"
#include "living/kit/phone_paths.h"

namespace velkin {

namespace {

using namespace std::chrono_literals;

constexpr int kNoteRunes = 100;

std::optional<PartnerRefusal> offerOrdinaryCare(const Json& body, Json& request) {
  const auto given = body.find("care_kind");
  if (given == body.end()) return partnerRefusal(400, "MISSING_REQUIRED_FIELDS");
  // null counts as given here, and as no care kind at all
  const OptionalText kind = v08CleanOptionalEnum(*given, kV08CareKinds);
  if (!kind.present || !kind.ok) return partnerRefusal(400, "INVALID_CARE_KIND");
  const OptionalText note = v08ComposableBodyOptionalNote(body);
  if (!note.ok) return partnerRefusal(400, "INVALID_NOTE");
  // Written only after both checks have passed, so a refused body leaves `request` untouched. The
  // cleaned texts are sent, not the client's own.
  request["care_kind"] = kind.text;
  if (note.present) request["note_cn"] = note.text;
  return std::nullopt;
}

}  // namespace

OptionalText v08ComposableBodyOptionalNote(const Json& request) {
  const auto note = request.find("note_cn");
  // An absent note relies on a default OptionalText being ok but not present.
  return note == request.end() ? OptionalText{} : v08CleanOptionalStr(*note, kNoteRunes);
}

const V08Route& composableBodyRoute() {
  // Built on the first call and kept for the program's life, so the returned reference stays
  // valid.
  static const V08Route route{
      .pattern = "/api/v08/composable-body",
      .phonePath = kV08ComposableBodyPath,
      .unavailable = "日常身体照应模块暂未连接",
      .kind = "composable_body",
      .forbiddenField = v08ComposableBodyHasForbiddenField,
      .actions = {{.name = "offer_ordinary_care", .check = offerOrdinaryCare, .keyPrefix = "desk-body", .limit = 5s}},
      .scrub = scrubPartnerComposableBody,
  };
  return route;
}

void v08ComposableBodyWriteResult(ReplyWriter& w, const PhoneReply& upstream) {
  v08WriteActionResult(w, upstream, composableBodyRoute());
}

}  // namespace velkin
