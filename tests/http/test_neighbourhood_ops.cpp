// The operation tables of the ecology and embodied social routes, one table per route: a request
// body and either the exact request the stand-in day service received or the refusal (and then
// nothing reached it). The stand-in answers every write ok, so no case depends on another; a key
// made from the time is written "desk-<prefix>-*".
#include "http/partner_route_test.h"

namespace velkin {
namespace {

// Each test hands checkOps a desktop route, the day service's path and a table of cases, where
// sends() pairs a body with the exact upstream request and refuses() or refusesWith() names the
// answer for a rejected one. The tables serve as the written rules of each operation: accepted
// ranges, cut lengths, fallback fields and renamed values. Small lambdas supply the members that
// repeat between expected requests, so a row shows mainly what its input changes. When a rule
// changes, the rows on both sides of its limit have to change together.
constexpr const char* kEcology = "/api/phone/v03/ecology";
constexpr const char* kEmbodied = "/api/phone/v03/embodied-social";
// The page calls the v07 path on the desktop, while the request goes on to the v03 path of the day
// service. checkOps needs both, the route first and the upstream path second.
constexpr const char* kEcologyRoute = "/api/v07/v03-ecology";
constexpr const char* kEmbodiedRoute = "/api/v07/v03-embodied-social";

// Adds nothing to the shared fixture; it only gives the two tables a suite name of their own.
class NeighbourhoodOps : public PartnerRouteTest {};

// The stipend rows fix the number rules: the text "3000" is read as 3000, 1500.7 is cut to 1500,
// and both 1 and 10,000,000 pass while 0 and 10,000,001 do not. Notes are more lenient: one of 210
// runes is cut to 200, and an empty or numeric one is dropped without refusing the stipend. An
// "actor" member is ignored here, but the gift operations refuse the whole request for "Actor",
// "by" or a padded " capability_token ".
TEST_F(NeighbourhoodOps, Ecology) {
  // This refusal carries a sentence for the reader next to its code, so the whole reply is spelled
  // out. Zero, too much, unreadable text and a missing amount all share it.
  const Json amount = {{"ok", false}, {"error", "INVALID_STIPEND_AMOUNT"}, {"reason_code", "INVALID_STIPEND_AMOUNT"},
                       {"reason", "单笔资助金额需在合理日常范围内"}};
  const Json badJSON = {{"ok", false}, {"error", "BAD_JSON"}, {"reason", "BAD_JSON"}};
  // The generated key is only expected when the page sends none; a key from the page is trimmed
  // and kept. Not all operations get one: withdraw_stipend without a key, or with a blank one,
  // goes out with no operation_key.
  const Json stipend = {{"action", "offer_stipend"}, {"operation_key", "desk-stipend-*"}};
  // The base comes in by value, so the shared stipend object stays as it is from row to row.
  // Members given in the second argument are added, and replace those of the same name.
  const auto with = [](Json base, Json members) {
    base.update(members);
    return base;
  };
  // Starts from what a gift with nothing but a label becomes: kind "keepsake", zone "desk_surface"
  // and a generated key. A row overrides only what it changes. A null kind or a blank zone falls
  // back to these defaults, whereas an unknown kind such as "toy" is refused.
  const auto gift = [](Json members) {
    Json sent = {{"action", "offer_item_gift"}, {"item_label_cn", "杯垫"}, {"item_kind", "keepsake"},
                 {"target_zone_id", "desk_surface"}, {"operation_key", "desk-itemgift-*"}};
    sent.update(members);
    return sent;
  };
  // Deliberately left without its closing brace, so that a row can append more members and then
  // close the object.
  const std::string giftBody = R"({"op":"offer_item_gift","item_label_cn":"杯垫")";
  // Identifiers fall back in order: a blank gift_id yields to escrow_id, a blank outbound_id to
  // delivery_id. The quota row sends one cap under all three names, turns the quiet hour "7" into
  // "07:00", drops the numeric 7, and keeps only the channel with a name and a true boolean. An
  // empty "op" lets "action" decide, so "Spend_Wallet" gets its 403, but an "op" of blanks does
  // not and is unknown even beside a valid action. A note of 16,384 characters pushes the body
  // past that size and gives BAD_JSON.
  checkOps(kEcologyRoute, kEcology, {
      // stipends
      sends(R"({"op":"offer_stipend","amount_cents":"3000","note":" 买杯热饮 "})",
            with(stipend, {{"amount_cents", 3000}, {"note", "买杯热饮"}})),
      sends(R"({"op":"offer_stipend","amount_cents":10000000,"note":""})", with(stipend, {{"amount_cents", 10'000'000}})),
      sends(R"({"op":"offer_stipend","amount_cents":1500.7,"note":7})", with(stipend, {{"amount_cents", 1500}})),
      sends(R"({"op":"offer_stipend","amount_cents":1,"operation_key":" ui-stipend-1700000000000 ","actor":"subject"})",
            {{"action", "offer_stipend"}, {"amount_cents", 1}, {"operation_key", "ui-stipend-1700000000000"}}),
      sends(R"({"op":"offer_stipend","amount_cents":1,"note":")" + runes(210) + "\"}",
            with(stipend, {{"amount_cents", 1}, {"note", runes(200)}})),
      refuses(R"({"op":"offer_stipend","amount_cents":0})", 400, amount),
      refuses(R"({"op":"offer_stipend","amount_cents":10000001})", 400, amount),
      refuses(R"({"op":"offer_stipend","amount_cents":"abc"})", 400, amount),
      refuses(R"({"op":"offer_stipend"})", 400, amount),
      // gifts
      sends(giftBody + "}", gift(Json::object())),
      sends(R"({"action":"offer_item_gift","item_label_cn":" 手织\n杯垫 ","item_kind":"Snack","target_zone_id":"Hallway_Table",
                "estimated_jpy":"100000","note":" 放在\r\n书桌上 ","operation_key":"ui-gift-1"})",
            gift({{"item_label_cn", "手织 杯垫"}, {"item_kind", "snack"}, {"target_zone_id", "Hallway_Table"},
                  {"estimated_jpy", 100'000}, {"note", "放在 书桌上"}, {"operation_key", "ui-gift-1"}})),
      sends(R"({"op":"offer_item_gift","item_label_cn":")" + runes(70) + R"(","item_kind":null,"target_zone_id":"  ","estimated_jpy":null})",
            gift({{"item_label_cn", runes(60)}})),
      refusesWith(R"({"op":"offer_item_gift","Actor":"partner"})", "INVALID_FIELDS"),
      refusesWith(R"({"op":"offer_item_gift","item_label_cn":"杯垫"," capability_token ":"t"})", "INVALID_FIELDS"),
      refusesWith(R"({"op":"offer_item_gift","item_label_cn":" \n "})", "MISSING_ITEM_LABEL"),
      refusesWith(giftBody + R"(,"item_kind":"toy"})", "INVALID_ITEM_KIND"),
      refusesWith(giftBody + R"(,"item_kind":3})", "INVALID_ITEM_KIND"),
      refusesWith(giftBody + R"(,"target_zone_id":"subject_private_drawer"})", "INVALID_TARGET_ZONE"),
      refusesWith(giftBody + R"(,"target_zone_id":"Hidden_Shelf"})", "INVALID_TARGET_ZONE"),
      refusesWith(giftBody + R"(,"target_zone_id":4})", "INVALID_TARGET_ZONE"),
      refusesWith(giftBody + R"(,"estimated_jpy":100001})", "INVALID_ESTIMATED_JPY"),
      refusesWith(giftBody + R"(,"estimated_jpy":-1})", "INVALID_ESTIMATED_JPY"),
      sends(R"({"op":"withdraw_item_gift","gift_id":" gift-1 "})",
            {{"action", "withdraw_item_gift"}, {"gift_id", "gift-1"}, {"operation_key", "desk-itemgift-wd-*"}}),
      sends(R"({"op":"withdraw_item_gift","gift_id":"  ","escrow_id":"esc-9","operation_key":"ui-gift-wd-2"})",
            {{"action", "withdraw_item_gift"}, {"gift_id", "esc-9"}, {"operation_key", "ui-gift-wd-2"}}),
      refusesWith(R"({"op":"withdraw_item_gift","gift_id":"g","by":"partner"})", "INVALID_FIELDS"),
      refusesWith(R"({"op":"withdraw_item_gift"})", "MISSING_GIFT_ID"),
      // care, escrows, deliveries, facts
      sends(R"({"op":"offer_sick_care","care_kind":" Warm_Porridge ","note":" 趁热喝 "})",
            {{"action", "offer_sick_care"}, {"care_kind", "warm_porridge"}, {"note", "趁热喝"}}),
      sends(R"({"op":"offer_sick_care","care_kind":"quiet_check","note":""})", {{"action", "offer_sick_care"}, {"care_kind", "quiet_check"}}),
      refusesWith(R"({"op":"offer_sick_care","care_kind":"hug"})", "INVALID_CARE_KIND"),
      sends(R"({"op":"withdraw_stipend","escrow_id":"esc-1"})", {{"action", "withdraw_stipend"}, {"escrow_id", "esc-1"}}),
      sends(R"({"op":"withdraw_stipend","escrow_id":"esc-1","stipend_id":"esc-1","operation_key":" k-1 "})",
            {{"action", "withdraw_stipend"}, {"escrow_id", "esc-1"}, {"stipend_id", "esc-1"}, {"operation_key", "k-1"}}),
      sends(R"({"op":"withdraw_stipend","stipend_id":"s-1","operation_key":"  "})",
            {{"action", "withdraw_stipend"}, {"stipend_id", "s-1"}}),
      refusesWith(R"({"op":"withdraw_stipend","escrow_id":" ","stipend_id":5})", "MISSING_STIPEND_ID"),
      sends(R"({"op":"ack_outbound_read","outbound_id":" ","delivery_id":"d-1"})",
            {{"action", "ack_outbound_read"}, {"outbound_id", "d-1"}}),
      sends(R"({"op":"ack_outbound_read","outbound_id":"ob-1","delivery_id":"d-1"})",
            {{"action", "ack_outbound_read"}, {"outbound_id", "ob-1"}}),
      refusesWith(R"({"op":"ack_outbound_read"})", "EMPTY_DELIVERY_ID"),
      sends(R"({"op":"push_external_fact","category":" Shared_Link ","summary":" 一篇小文章 "})",
            {{"action", "push_external_fact"}, {"category", "external_link"}, {"source", "partner_desktop"},
             {"summary", "一篇小文章"}}),
      sends(R"({"op":"push_external_fact","category":"solar_term","summary":")" + runes(300) + "\"}",
            {{"action", "push_external_fact"}, {"category", "solar_term"}, {"source", "partner_desktop"},
             {"summary", runes(280)}}),
      refusesWith(R"({"op":"push_external_fact","category":"news","summary":""})", "INVALID_FACT_CATEGORY"),
      refusesWith(R"({"op":"push_external_fact","category":"weather","summary":"  "})", "EMPTY_FACT_SUMMARY"),
      // the outbound quota
      sends(R"({"op":"configure_outbound_quota","daily_max_messages":3,"daily_limit":3,"quiet_hours_start":"7",
                "quiet_hours_end":7,"enabled_channels":{"qq":true," ":true,"weixin":"yes"}})",
            {{"action", "configure_outbound_quota"}, {"daily_max_messages", 3}, {"daily_limit", 3},
             {"daily_proactive_cap", 3}, {"quiet_hours_start", "07:00"}, {"enabled_channels", {{"qq", true}}}}),
      refusesWith(R"({"op":"configure_outbound_quota","daily_limit":201})", "INVALID_OUTBOUND_QUOTA_CAP"),
      refusesWith(R"({"op":"configure_outbound_quota","quiet_hours_start":"24:00"})", "INVALID_QUIET_HOURS_HHMM"),
      refusesWith(R"({"op":"configure_outbound_quota","enabled_channels":"qq"})", "INVALID_ENABLED_CHANNELS"),
      refusesWith(R"({"op":"configure_outbound_quota"})", "EMPTY_OUTBOUND_QUOTA_CONFIG"),
      // the operation and the body
      refuses(R"({"op":"","action":"Spend_Wallet"})", 403,
              {{"ok", false}, {"reason", "SUBJECT_ECOLOGY_AUTONOMY_FORBIDDEN"},
               {"detail", "独立收支拍板、病程演进与外发网关控制属于TA自己的自主域，伴侣端不能代为操控"}}),
      refusesWith(R"({"op":"  ","action":"offer_sick_care","care_kind":"fever_patch"})", "UNKNOWN_V03_ECOLOGY_OP"),
      refusesWith(R"({"op":"accept_gift"})", "UNKNOWN_V03_ECOLOGY_OP"),
      refuses("", 400, badJSON),
      refuses(R"({"op":"offer_sick_care"} {})", 400, badJSON),
      refuses(R"(["offer_sick_care"])", 400, badJSON),
      refuses(R"({"op":"offer_sick_care","note":")" + std::string(16'384, 'x') + "\"}", 400, badJSON),
  });
}

// Two kinds of strictness meet in the lending rows: duration_hours of 0 or 721 is dropped and the
// loan still goes out, while duration_minutes of 0 or 10,081 refuses it and 10,080 passes. The
// item may be named by object_id, item_name or label when item_id is blank or missing; with none
// of them the request is refused, because the day service would not know what is lent.
TEST_F(NeighbourhoodOps, EmbodiedSocial) {
  const std::string label100 = runes(100, "l");
  // Aliases are rewritten before sending: "egg" becomes "eggs" and brings its category and unit,
  // while "Egg" is not matched and keeps its spelling with the general unit. "Reject" becomes
  // "decline" and "beside_bed" becomes "bed_side_user", but "on_bed" is refused. Where two names
  // are given, units_added 3 wins over units 5 and proposal_id over contact_id. A brightness of 0
  // is a real value and must be sent, not treated as missing; 101 is refused. Declared minutes
  // stop at 1440, and 1441 refuses the presence.
  checkOps(kEmbodiedRoute, kEmbodied, {
      // lending and suggesting
      sends(R"({"op":"lend_item","item_id":"  ","object_id":" umbrella-1 ","duration_hours":0,"duration_minutes":10080})",
            {{"action", "lend_item"}, {"item_id", "umbrella-1"}, {"duration_minutes", 10'080}}),
      sends(R"({"op":"lend_item","label":")" + label100 + R"(","duration_hours":721})",
            {{"action", "lend_item"}, {"item_id", runes(96, "l")}, {"label", runes(80, "l")}}),
      sends(R"({"op":"lend_item","item_name":" 雨伞 ","duration_hours":"24","note":" 记得还 ","actor":"partner"})",
            {{"action", "lend_item"}, {"item_id", "雨伞"}, {"item_name", "雨伞"}, {"duration_hours", 24}, {"note", "记得还"}}),
      refusesWith(R"({"op":"lend_item","duration_hours":5})", "MISSING_ITEM_ID"),
      refusesWith(R"({"op":"lend_item","item_id":"u","duration_minutes":0})", "INVALID_DURATION_MINUTES"),
      refusesWith(R"({"op":"lend_item","item_id":"u","duration_minutes":10081})", "INVALID_DURATION_MINUTES"),
      sends(R"({"op":"suggest_item_use","item_instance_id":"mug-2","label":"马克杯","suggestion":" 泡杯热可可 "})",
            {{"action", "suggest_item_use"}, {"item_id", "mug-2"}, {"label", "马克杯"}, {"suggestion", "泡杯热可可"}}),
      refusesWith(R"({"op":"suggest_item_use","label":"马克杯"})", "MISSING_ITEM_ID"),
      // the kitchen
      sends(R"({"op":"wash_dishes","actor":"partner"})", {{"action", "wash_dishes"}}),
      sends(R"({"op":"wash_dishes","dish_id":" d-1 ","count":"3","note":")" + runes(170) + "\"}",
            {{"action", "wash_dishes"}, {"dish_id", "d-1"}, {"count", 3}, {"note", runes(160)}}),
      refusesWith(R"({"op":"wash_dishes","count":100})", "INVALID_DISH_COUNT"),
      sends(R"({"op":"restock_pantry","ingredient_id":"egg","units":2,"title":"土鸡蛋"})",
            {{"action", "restock_pantry"}, {"ingredient_id", "eggs"}, {"label", "土鸡蛋"}, {"units_added", 2},
             {"category", "protein"}, {"unit_name", "枚"}}),
      sends(R"({"op":"restock_pantry","ingredient_id":"Egg","units_added":3,"units":5,"label":"鸡蛋","category":"Snacks"})",
            {{"action", "restock_pantry"}, {"ingredient_id", "Egg"}, {"label", "鸡蛋"}, {"units_added", 3},
             {"category", "snacks"}, {"unit_name", "份"}}),
      refusesWith(R"({"op":"restock_pantry","ingredient_id":"eggs","units":100,"title":"蛋"})", "INVALID_PANTRY_RESTOCK"),
      refusesWith(R"({"op":"restock_pantry","ingredient_id":"eggs","units":2})", "INVALID_PANTRY_RESTOCK"),
      // contact
      sends(R"({"op":"respond_contact","decision":"ACCEPT","actor":"partner"})",
            {{"action", "respond_contact"}, {"decision", "accept"}}),
      sends(R"({"op":"respond_contact","decision":"Reject","contact_id":" cp-1 ","note":" 下次吧 "})",
            {{"action", "respond_contact"}, {"decision", "decline"}, {"proposal_id", "cp-1"}, {"reason_note", "下次吧"}}),
      sends(R"({"op":"respond_contact","decision":"shift","proposal_id":"cp-2","contact_id":"cp-1","reason_note":"换个姿势"})",
            {{"action", "respond_contact"}, {"decision", "gentle_shift"}, {"proposal_id", "cp-2"}, {"reason_note", "换个姿势"}}),
      refusesWith(R"({"op":"respond_contact","decision":"maybe"})", "INVALID_CONTACT_DECISION"),
      sends(R"({"op":"propose_contact","contact_kind":"Hug"})", {{"action", "propose_contact"}, {"contact_kind", "hug"}}),
      refusesWith(R"({"op":"propose_contact","contact_kind":"kiss"})", "INVALID_CONTACT_KIND"),
      sends(R"({"op":"release_contact","contact_kind":"hug"})", {{"action", "release_contact"}}),
      // the lamp
      sends(R"({"op":"preview_lamp_move"})", {{"action", "preview_lamp_move"}}),
      sends(R"({"op":"preview_lamp_move","target_spot":" 窗边 ","lamp_id":"lamp-1","brightness":"40","note":")" + runes(120) + "\"}",
            {{"action", "preview_lamp_move"}, {"target_spot", "窗边"}, {"lamp_id", "lamp-1"}, {"brightness", 40},
             {"note", runes(80)}}),
      sends(R"({"op":"preview_lamp_move","spot_id":"s","to_place_id":"t","place_id":"p","area_id":"a","brightness":0})",
            {{"action", "preview_lamp_move"}, {"spot_id", "s"}, {"to_place_id", "t"}, {"place_id", "p"}, {"area_id", "a"},
             {"brightness", 0}}),
      refusesWith(R"({"op":"preview_lamp_move","brightness":101})", "INVALID_BRIGHTNESS"),
      // presence
      sends(R"({"op":"set_partner_presence","presence":"beside_bed"})",
            {{"action", "set_partner_presence"}, {"presence_mode", "bed_side_user"}}),
      sends(R"({"op":"set_partner_presence","presence":"at_entryway","pose":" 换鞋 ","declared_minutes":1440})",
            {{"action", "set_partner_presence"}, {"presence_mode", "doorway_shoe_zone"}, {"pose", "换鞋"},
             {"declared_minutes", 1440}}),
      refusesWith(R"({"op":"set_partner_presence","presence":"on_bed"})", "INVALID_PARTNER_PRESENCE"),
      refusesWith(R"({"op":"set_partner_presence","presence_mode":"absent","declared_minutes":1441})",
                  "INVALID_DECLARED_MINUTES"),
      // the operation
      refuses(R"({"action":" Write_Private_Diary "})", 403,
              {{"ok", false}, {"reason", "SUBJECT_EMBODIED_AUTONOMY_FORBIDDEN"},
               {"detail", "下厨消耗、双手拿取与私人日记及风格采纳，都由TA自己决定，伴侣端不代为写入"}}),
      refusesWith(R"({"op":"accept_contact_for_her"})", "UNKNOWN_V03_EMBODIED_SOCIAL_OP"),
      refusesWith(R"({"op":""})", "UNKNOWN_V03_EMBODIED_SOCIAL_OP"),
  });
}

}  // namespace
}  // namespace velkin
