/*
 * Describes the embodied social route as data for the shared frame: one V07Family holding the
 * pattern, the scrub used on reads and a table of partner operations used on writes. Each
 * operation lists the fields taken from the request body; where a field kind cannot state a rule,
 * a check or finish function does. Those small adapters run a pure rule on the body, and applyRule
 * then either adds the rule's members to the upstream request or turns its code into a 400. Two
 * operations also name older request forms for the frame to fall back on.
 */
#include "features/neighbourhood/embodied_social_route.h"

#include "features/neighbourhood/embodied_request.h"
#include "features/neighbourhood/view/everyday_town_scrub.h"
#include "living/kit/phone_paths.h"
#include "living/kit/v07_frame.h"

namespace velkin {

namespace {

constexpr int kItemIDRunes = 96;
constexpr int kLabelRunes = 80;
constexpr int kNoteRunes = 200;

// Set as respond_contact's check, so it judges the body before the listed fields are read, and a
// refused decision stops the request there.
std::optional<PartnerRefusal> decision(const V07Call& call, Json& upstream) {
  return applyRule(contactDecision(call.body), upstream);
}
std::optional<PartnerRefusal> presence(const V07Call& call, Json& upstream) {
  return applyRule(partnerPresenceMode(call.body), upstream);
}
std::optional<PartnerRefusal> restock(const V07Call& call, Json& upstream) {
  return applyRule(pantryRestock(call.body), upstream);
}
// Set as finish, not check: it runs once lend_item's fields are in upstream. applyRule assigns by
// key, so a member returned by this rule replaces a field of the same name.
std::optional<PartnerRefusal> hours(const V07Call& call, Json& upstream) { return applyRule(loanHours(call.body), upstream); }

std::vector<V07V03V04Op> operations() {
  const V07Fail never = v07Code("V03_EMBODIED_SOCIAL_REJECTED");  // a rule that only shapes what it sends
  const V07Fail missingItem = v07Code("MISSING_ITEM_ID");
  const auto optionalText = [never](std::string_view name, int runes) { return v07Text(name, runes, never).optional(); };
  std::vector<V07Field> lampFields;
  // These names share one limit, so the lamp's note gets 80 runes where the note of lend_item gets
  // 200.
  for (const std::string_view name : {"target_spot", "spot_id", "to_place_id", "place_id", "area_id", "lamp_id", "note"}) {
    lampFields.push_back(optionalText(name, kLabelRunes));
  }
  lampFields.push_back(v07Integer("brightness", 0, 100, v07Code("INVALID_BRIGHTNESS")).optional());
  // In lend_item, label can stand in for item_id and is also sent under its own name: a 90-rune
  // label fits item_id's limit of 96 but is over its own limit of 80. The longest loan is 10,080
  // minutes, which is 7 x 24 x 60, and the longest declared presence is 1,440, one day.
  // restock_pantry lists no fields because its check supplies the members.
  return {
      {.name = "lend_item",
       .fields = {v07Text("item_id", kItemIDRunes, missingItem).orFrom({"object_id", "label", "item_name"}),
                  optionalText("item_name", kLabelRunes), optionalText("label", kLabelRunes),
                  optionalText("note", kNoteRunes),
                  v07Integer("duration_minutes", 1, 10'080, v07Code("INVALID_DURATION_MINUTES")).optional()},
       .finish = hours},
      {.name = "wash_dishes",
       .fields = {optionalText("dish_id", 64), v07Integer("count", 1, 99, v07Code("INVALID_DISH_COUNT")).optional(),
                  optionalText("note", 160)}},
      {.name = "restock_pantry", .check = restock},
      {.name = "release_contact"},
      {.name = "respond_contact",
       .fields = {optionalText("proposal_id", kItemIDRunes).orFrom({"contact_id"}),
                  optionalText("reason_note", kNoteRunes).orFrom({"note"})},
       .check = decision,
       .olderForms = {{.triggers = {"DECISION"}, .form = olderUpperCaseDecision},
                      {.triggers = {"INVALID_FIELDS"}, .form = olderContactWithoutProposal}}},
      {.name = "propose_contact",
       .fields = {v07Enum("contact_kind",
                          {"hug", "sit_close", "hold_one_hand", "lean_shoulder", "brush_shoulder", "forehead_touch",
                           "two_hand_interlock"},
                          v07Code("INVALID_CONTACT_KIND"))}},
      {.name = "suggest_item_use",
       .fields = {v07Text("item_id", kItemIDRunes, missingItem).orFrom({"object_id", "item_instance_id", "item_name"}),
                  optionalText("label", kLabelRunes), optionalText("suggestion", kNoteRunes),
                  optionalText("note", kNoteRunes)}},
      {.name = "preview_lamp_move", .fields = std::move(lampFields)},
      {.name = "set_partner_presence",
       .fields = {optionalText("pose", 64),
                  v07Integer("declared_minutes", 1, 1'440, v07Code("INVALID_DECLARED_MINUTES")).optional()},
       .check = presence,
       .olderForms = {{.triggers = {"INVALID_FIELDS"}, .form = olderPresenceModeOnly}}},
  };
}

}  // namespace

const V07Family& embodiedSocialFamily() {
  // Built on the first call and kept for the life of the program, so operations() runs once and
  // the returned reference stays valid. No keyPrefix is set, in keeping with operations that carry
  // no operation key.
  static const V07Family family = {
      .pattern = "/api/v07/v03-embodied-social",
      .tag = "V03_EMBODIED_SOCIAL",
      .member = "embodied_social",
      .scrub = scrubPartnerV03EmbodiedSocial,
      .read = {.codes = V07UnavailableReadCode{}, .phonePath = kV03EmbodiedSocialPath, .alsoAsData = true},
      .write = V07V03V04Write{.phonePath = kV03EmbodiedSocialPath,
                              .ops = operations(),
                              .subjectOnly = {"cook_dish", "reheat_dish", "cook_or_brew", "consume_dish", "discard_dish",
                                              "consume_ingredient", "set_hand_slot", "free_hand_slot", "occupy_hand_slot",
                                              "accept_contact", "decline_contact", "set_subject_contact_posture",
                                              "write_private_diary", "record_npc_encounter", "record_npc_knowledge",
                                              "revoke_npc_shared_ref", "adopt_style_trace", "draft_style_trace",
                                              "record_style_migration"},
                              .subjectOnlyRefusal = {.code = "SUBJECT_EMBODIED_AUTONOMY_FORBIDDEN",
                                                     .detail = "下厨消耗、双手拿取与私人日记及风格采纳，都由{p}自己决定，伴侣端不代为写入"},
                              .notDeployed = "当前运行环境尚未部署或暂不可达 0.3 具身社交接口"},
  };
  return family;
}

}  // namespace velkin
