/*
 * Makes the partner's copy of the adult-intimacy data: private members are left out of a top-level
 * copy, then four nested objects are reshaped in place within it. The flags are constants, so they
 * replace any value the day service sent.
 */
#include "features/inner/view/adult_intimacy_view.h"

#include "living/kit/partner_view_shape.h"

namespace velkin {

namespace {

void shapeBodyAndDesire(Json& body) {
  // Whatever number arrived is replaced: a debt of 7 leaves as 0.
  body["frustration_debt"] = 0;
  body["no_frustration_debt"] = true;
  body["money_or_gift_unlocks_consent"] = false;
}

void shapePreferenceMenu(Json& menu) {
  eraseMembers(menu, {"subject_stances", "draft_seed", "soft_preferences"});
  menu["draft_and_subject_stances_redacted"] = true;
}

void shapeSetbacksAndTalk(Json& talk) {
  talk["orgasm_feigning_forbidden"] = true;
  talk["partner_performance_scoring_forbidden"] = true;
  talk["outside_talk_never_opens_scene"] = true;
}

// The companion's solo life comes down to its solo summary; its private memories never leave.
void shapeSoloAndMemory(Json& soloAndMemory) {
  // Built up from nothing, so a new member of solo_and_memory stays out until it is added here.
  // Inside solo it is the other way round: new members pass unless they are listed.
  Json kept = Json::object();
  if (const auto solo = soloAndMemory.find("solo"); solo != soloAndMemory.end() && solo->is_object()) {
    Json view = copyWithoutMembers(*solo, {"entries", "evaluated_slots", "admin_log", "latest_entry"});
    view["no_accumulation"] = true;
    view["reads_partner_online"] = false;
    view["solo_partition_redacted"] = true;
    kept["solo"] = std::move(view);
  }
  // Assigned last because solo points into the old object; without a solo object the result is {}.
  soloAndMemory = std::move(kept);
}

}  // namespace

Json scrubPartnerAdultIntimacy(const Json& data) {
  if (!data.is_object()) return nullptr;
  Json view = copyWithoutMembers(data, {"private_note", "raw_seed", "orgasm_receipts"});
  view["view"] = "partner_default";
  reshapeObjectMember(view, "body_and_desire", shapeBodyAndDesire);
  reshapeObjectMember(view, "preference_menu", shapePreferenceMenu);
  reshapeObjectMember(view, "setbacks_and_talk", shapeSetbacksAndTalk);
  reshapeObjectMember(view, "solo_and_memory", shapeSoloAndMemory);
  return view;
}

}  // namespace velkin
