/*
 * Makes three independent cuts of home documents for the partner. The workbench is built up from a
 * short list of members, so a new member stays hidden until it is listed; the other two copy the
 * whole object and take named parts out, so a new member shows until it is cut.
 */
#include "features/drawers/home_drawer_scrub.h"

#include "features/drawers/view/delivered_text.h"
#include "living/kit/partner_view_shape.h"

namespace velkin {

namespace {

constexpr std::string_view kPartnerView = "partner_default";

void cutSubjectPick(Json& pick) {
  // Judged before the members below are erased, so the answer rests on the pick as it came.
  const bool delivered = isTextDeliveredToPartner(pick, DeliveryGate::StatusAvailable);
  eraseMembers(pick, {"title", "source_ref", "source_artifact_id", "defer_condition", "dropped_reason"});
  if (!delivered) withholdPartnerText(pick);
  pick["source_text_included"] = false;
}

}  // namespace

Json projectPartnerWorkbench(const Json& workbench) {
  if (!workbench.is_object()) return nullptr;
  Json out = Json::object();
  for (const char* key : {"schema", "state", "has_materials", "counts", "status", "updated_at"}) {
    out[key] = jsonMemberOrNull(workbench, key);
  }
  out["read_only"] = true;
  out["view"] = kPartnerView;
  out["no_obligation"] = true;
  out["local_only"] = true;
  return out;
}

Json scrubPartnerTrioExchange(const Json& trio) {
  if (!trio.is_object()) return nullptr;
  Json out = trio;
  out["no_obligation"] = true;
  out["partner_contributed"] = true;
  reshapeObjectMember(out, "her", [](Json& her) { reshapeObjectEntries(her, "picks", cutSubjectPick); });
  return out;
}

Json scrubPartnerTentativePlans(const Json& plans) {
  if (!plans.is_object()) return nullptr;
  Json out = plans;
  // The stamps are written over the copy, so a value sent under the same name does not survive.
  out["view"] = kPartnerView;
  out["auto_hijack_activity"] = false;
  out["no_obligation"] = true;
  reshapeObjectMember(out, "arrangements", [](Json& arrangements) {
    eraseMembers(arrangements, {"plan_titles", "plans_detail", "source_refs", "resume_point", "memo", "work_refs"});
  });
  return out;
}

}  // namespace velkin
