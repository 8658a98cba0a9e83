// The living-world payload builders: each request becomes exactly its upstream object (the
// operation key aside, checked once per builder) or its refusal.
#include "common/text.h"
#include "features/town/home_craft_payload.h"
#include "features/town/inner_spark_payload.h"
#include "features/town/living_town_payload.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

namespace velkin {
namespace {

// A fixed time with nine non-zero digits below the second, so an operation key built from a
// coarser count would not match. The Living Town key, for example, is
// "op_v05lt_1765432109876543210".
const SystemTime kNow{std::chrono::nanoseconds(1765432109876543210)};

// sent: the upstream object without action and operation_key; for a refusal, status and codes.
struct Case {
  // Names the row in a failure message through SCOPED_TRACE, since the rows of a table share the
  // same assertion lines.
  std::string what;
  // Passed to the builder as written, blanks included, so a row can test trimming.
  std::string action;
  Json body;
  // The default, an empty object, stands for an action that forwards no field from the body.
  Json sent = Json::object();
  // 0 means the request is accepted; any other value is the expected refusal status and makes
  // runCases ignore sent.
  int status = 0;
  std::string error{};
  std::string reason{};
  // Left empty, it requires the reply to have no reason_code member at all, not an empty one.
  std::string reasonCode{};
};

// Fills sent with null, which is not read because the status is not 0.
Case refused(std::string what, std::string action, Json body, int status, std::string error, std::string reason,
             std::string reasonCode = {}) {
  return Case{std::move(what), std::move(action), std::move(body), nullptr, status, std::move(error), std::move(reason),
              std::move(reasonCode)};
}

// Shorthand for the refusal given when a known action has missing or unusable fields; rows then
// differ just in the reason shown.
Case invalid(std::string what, std::string action, Json body, std::string reason) {
  return refused(std::move(what), std::move(action), std::move(body), 400, "INVALID_FIELDS", std::move(reason));
}

// Runs one builder over a table. Whole objects are compared, so a forwarded member that should
// have been dropped fails a row just as a missing one does. Rows do not depend on each other,
// because the builder gets everything it needs through its arguments.
void runCases(V05PayloadBuilder build, const std::string& keyPrefix, const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const V05Payload got = build(c.action, c.body, kNow);
    if (c.status != 0) {
      // ASSERT leaves runCases at once, so the refusal is not read when there is none. The rest of
      // the table is then not run, which is worth knowing when reading a failed run.
      ASSERT_TRUE(got.refused());
      EXPECT_EQ(got.refusal->status, c.status);
      Json expected{{"ok", false}, {"error", c.error}, {"reason", c.reason}};
      if (!c.reasonCode.empty()) expected["reason_code"] = c.reasonCode;
      EXPECT_EQ(got.refusal->reply(), expected);
      continue;
    }
    ASSERT_FALSE(got.refused()) << got.refusal->reply().dump();
    Json expected = c.sent;
    // The builder sends the trimmed action, so the expected object trims it as well.
    expected["action"] = trimmed(c.action);
    // The key is made of the builder's prefix and the time in nanoseconds. It does not come from
    // the body: the row that sends "mine" as operation_key still expects this one.
    expected["operation_key"] = keyPrefix + "1765432109876543210";
    EXPECT_EQ(got.upstream, expected);
  }
}

// Repeats a unit, not a byte. A Chinese character takes three bytes in UTF-8, so 60 of them are
// 180 bytes; rows at such limits therefore tell a limit in characters from one in bytes.
std::string repeated(std::string_view unit, std::size_t n) {
  std::string out;
  for (std::size_t i = 0; i < n; ++i) out += unit;
  return out;
}

// Companion-only actions are refused with 403 after trimming and whatever the body holds, while
// unknown names, including one in another case, get 400. For known actions, required fields lead
// to a refusal when they are missing, blank or not text. Most optional fields are left out when
// unusable, but some refuse the whole request, so the two kinds need separate rows.
TEST(LivingTownPayload, BuildsEachActionFromItsOwnFieldsOnly) {
  // Given when neither target_spot_id nor spot_id is usable: in the row concerned the first is
  // blank and the second is a number, which is not turned into text.
  const std::string kMissingTarget = "缺少目标地点 target_spot_id";
  // Title and slip are required and limited in characters. The optional spot_id is limited to 64
  // bytes, and a longer one is left out without refusing the book.
  const std::string kBook = "请填写书名（1-60字）与扉页小笺（1-160字）";
  // The op is trimmed but its case counts, so " borrow " is sent as "borrow" and "Borrow" is
  // refused. A margin note over 160 characters or a book id over 80 bytes ends in this same
  // reason.
  const std::string kBorrow = "请提供有效的书本编号与借阅/批注方式";
  // Here an optional field that is too long refuses the request: a notice id of 81 bytes or a
  // title of 61 characters is not silently dropped, unlike the spot of a drifting book.
  const std::string kBulletin = "请填写布告栏后续内容（1-180字）";
  // The heavy count is cut to a whole number and range-checked: 3.9 becomes 3, while -1, 11 and
  // 1e300 are dropped. Converting 1e300 to an integer before checking it would be undefined
  // behaviour. An umbrella value has to be a real boolean, and false is sent, since it differs
  // from no answer. The place is renamed in both directions: a move turns spot_id into
  // target_spot_id, and a third-space visit turns target_spot_id into spot_id.
  runCases(buildV05LivingTownPartnerPayload, "op_v05lt_", {
      refused("a companion-only action, whole body", "advance_town_pulse", {{"target_spot_id", "home"}}, 403,
              "FORBIDDEN_PARTNER_ACTION", "该动作仅限 TA 本人自主执行，伴侣端不可代签"),
      refused("the other companion-only action, padded", "  set_subject_town_state ", Json::object(), 403,
              "FORBIDDEN_PARTNER_ACTION", "该动作仅限 TA 本人自主执行，伴侣端不可代签"),
      refused("an empty action", "", Json::object(), 400, "UNSUPPORTED_ACTION", "不支持的立体小镇动作"),
      refused("an action in another case", "Claim_Surplus_Bag", Json::object(), 400, "UNSUPPORTED_ACTION",
              "不支持的立体小镇动作"),
      {"extra members are not forwarded", "claim_surplus_bag",
       {{"operation_key", "mine"}, {"spot_id", "home"}, {"private_note", "x"}}},
      {"spot_id alone is the move's target", "move_partner_to_spot", {{"spot_id", "river_pier"}},
       {{"target_spot_id", "river_pier"}}},
      {"target_spot_id wins over spot_id", "move_partner_to_spot", {{"spot_id", "home"}, {"target_spot_id", " river_pier "}},
       {{"target_spot_id", "river_pier"}}},
      {"a count of 3.9 is 3", "move_partner_to_spot", {{"target_spot_id", "home"}, {"carried_heavy_count", 3.9}},
       {{"target_spot_id", "home"}, {"carried_heavy_count", 3}}},
      {"a count of -1 is dropped", "move_partner_to_spot", {{"target_spot_id", "home"}, {"carried_heavy_count", -1}},
       {{"target_spot_id", "home"}}},
      {"a count of 11 is dropped", "move_partner_to_spot", {{"target_spot_id", "home"}, {"carried_heavy_count", 11}},
       {{"target_spot_id", "home"}}},
      {"a count as text is dropped", "move_partner_to_spot", {{"target_spot_id", "home"}, {"carried_heavy_count", "2"}},
       {{"target_spot_id", "home"}}},
      {"a count of 1e300 is dropped", "move_partner_to_spot", {{"target_spot_id", "home"}, {"carried_heavy_count", 1e300}},
       {{"target_spot_id", "home"}}},
      {"umbrella \"yes\" is dropped, notes kept", "move_partner_to_spot",
       {{"target_spot_id", "home"}, {"bringing_umbrella", "yes"}, {"companion_note", " 慢慢走 "}, {"carried_kind", "菜"}},
       {{"target_spot_id", "home"}, {"companion_note", "慢慢走"}, {"carried_kind", "菜"}}},
      {"umbrella false is sent", "invite_walk_together", {{"spot_id", "hillside_overlook"}, {"bringing_umbrella", false}},
       {{"target_spot_id", "hillside_overlook"}, {"bringing_umbrella", false}}},
      invalid("a blank target", "move_partner_to_spot", {{"target_spot_id", "  "}, {"spot_id", 7}}, kMissingTarget),
      invalid("no destination for the walk", "invite_walk_together", Json::object(), "缺少同行目的地 target_spot_id"),
      {"a third space from target_spot_id", "visit_third_space",
       {{"target_spot_id", "coin_laundromat"}, {"note_cn", "坐一会"}, {"garment_name_cn", ""}},
       {{"spot_id", "coin_laundromat"}, {"note_cn", "坐一会"}}},
      invalid("a third space without a spot", "visit_third_space", {{"note_cn", "x"}}, "缺少第三空间 spot_id"),
      {"a favour", "log_neighbor_favor", {{"regular_id", "baker"}, {"favor_kind", "return_umbrella"}},
       {{"regular_id", "baker"}, {"favor_kind", "return_umbrella"}}},
      invalid("a favour for nobody", "log_neighbor_favor", {{"regular_id", 3}}, "缺少熟人标识 regular_id"),
      {"the kitten, every field optional", "greet_or_feed_kitten",
       {{"interaction_kind", "feed"}, {"nickname", "团子"}, {"note_cn", ""}, {"spot_id", true}},
       {{"interaction_kind", "feed"}, {"nickname", "团子"}}},
      {"a book with a 60-character title and a 64-byte spot", "leave_drifting_book",
       {{"book_title", repeated("书", 60)}, {"slip_note_cn", repeated("笺", 160)}, {"spot_id", repeated("s", 64)}},
       {{"book_title", repeated("书", 60)}, {"slip_note_cn", repeated("笺", 160)}, {"spot_id", repeated("s", 64)}}},
      invalid("a 61-character title", "leave_drifting_book", {{"book_title", repeated("书", 61)}, {"slip_note_cn", "x"}},
              kBook),
      invalid("no slip", "leave_drifting_book", {{"book_title", "旧书"}}, kBook),
      {"a 65-byte spot is left out", "leave_drifting_book",
       {{"book_title", "旧书"}, {"slip_note_cn", "送你"}, {"spot_id", repeated("s", 65)}},
       {{"book_title", "旧书"}, {"slip_note_cn", "送你"}}},
      {"a follow-up on a notice", "post_bulletin_followup",
       {{"followup_cn", repeated("续", 180)}, {"notice_id", repeated("n", 80)}, {"title_cn", repeated("题", 60)}},
       {{"followup_cn", repeated("续", 180)}, {"notice_id", repeated("n", 80)}, {"title_cn", repeated("题", 60)}}},
      invalid("an 81-byte notice id", "post_bulletin_followup", {{"followup_cn", "x"}, {"notice_id", repeated("n", 81)}},
              kBulletin),
      invalid("a 61-character notice title", "post_bulletin_followup",
              {{"followup_cn", "x"}, {"title_cn", repeated("题", 61)}}, kBulletin),
      invalid("a 181-character follow-up", "post_bulletin_followup", {{"followup_cn", repeated("续", 181)}}, kBulletin),
      invalid("op \"Borrow\"", "borrow_or_annotate_drifting_book", {{"book_id", "b1"}, {"op", "Borrow"}}, kBorrow),
      {"op \" borrow \"", "borrow_or_annotate_drifting_book", {{"book_id", "b1"}, {"op", " borrow "}},
       {{"book_id", "b1"}, {"op", "borrow"}}},
      {"a return with a note", "borrow_or_annotate_drifting_book",
       {{"book_id", "b1"}, {"op", "return_with_note"}, {"margin_note_cn", repeated("批", 160)}},
       {{"book_id", "b1"}, {"op", "return_with_note"}, {"margin_note_cn", repeated("批", 160)}}},
      invalid("a 161-character margin note", "borrow_or_annotate_drifting_book",
              {{"book_id", "b1"}, {"op", "borrow"}, {"margin_note_cn", repeated("批", 161)}}, kBorrow),
      invalid("an 81-byte book id", "borrow_or_annotate_drifting_book", {{"book_id", repeated("b", 81)}, {"op", "borrow"}},
              kBorrow),
  });
}

// Recording a wish and keeping or sharing a dream are refused with 403 even when the body has a
// plausible desire_id. The name "tuck_page_notes" differs from a real action by one letter, which
// shows that names are matched whole and not by prefix.
TEST(InnerSparkPayload, BuildsEachActionFromItsOwnFieldsOnly) {
  // One reason covers title, note and page. The target page must be a number of at least 1, so 0,
  // the text "36" and a missing page all end here.
  const std::string kPage = "请填写书名、页码与折纸条文字";
  // Valid except that it has no target_page. Sent alone, it shows that the page by itself causes
  // the refusal.
  const Json page = {{"book_title", "海边旧书"}, {"note_text", "翻到这里了"}};
  // Returns a copy of the base body with the extra members merged in, so no row changes the base
  // for the next. The same helper builds both the body and the expected object.
  const auto withPage = [&page](Json extra) {
    Json body = page;
    body.update(extra);
    return body;
  };
  // Pages are cut to whole numbers, so 36.7 becomes 36, and 0.5 becomes 0 and is refused. A
  // current page of 0 is kept and -1 dropped, whereas a total of 0 is dropped. Oversized pages are
  // held at the largest signed 64-bit value, unlike the Living Town count, which is dropped;
  // 18446744073709551615 is the largest unsigned one and would not fit. temp_c is forwarded as the
  // number received, so 5.5 stays 5.5. Chemistry params are sent when they are a non-empty object,
  // and their inner keys are not trimmed.
  runCases(buildV05InnerSparkPartnerPayload, "op_v05is_", {
      refused("a dream is the companion's to keep or share", "keep_or_share_dream", {{"desire_id", "d1"}}, 403,
              "FORBIDDEN_PARTNER_ACTION", "该动作仅限 TA 自己记录或结算，伴侣端不可代签"),
      refused("a wish is the companion's to record", "record_subject_desire", Json::object(), 403,
              "FORBIDDEN_PARTNER_ACTION", "该动作仅限 TA 自己记录或结算，伴侣端不可代签"),
      refused("an unknown action", "tuck_page_notes", Json::object(), 400, "UNSUPPORTED_ACTION", "不支持的心火与伏笔动作"),
      invalid("page 0", "tuck_page_note", withPage({{"target_page", 0}}), kPage),
      invalid("page \"36\"", "tuck_page_note", withPage({{"target_page", "36"}}), kPage),
      invalid("no page", "tuck_page_note", page, kPage),
      invalid("no note", "tuck_page_note", {{"book_title", "书"}, {"target_page", 3}}, kPage),
      {"page 36.7 is 36, current page 0 kept, total 0 dropped", "tuck_page_note",
       withPage({{"target_page", 36.7}, {"current_page", 0}, {"total_pages", 0}, {"item_kind", "pressed_leaf"}}),
       withPage({{"target_page", 36}, {"current_page", 0}, {"item_kind", "pressed_leaf"}})},
      {"page 1e300 saturates", "tuck_page_note", withPage({{"target_page", 1e300}, {"current_page", -1}, {"total_pages", 300}}),
       withPage({{"target_page", std::numeric_limits<std::int64_t>::max()}, {"total_pages", 300}})},
      {"a page beyond 64 bits saturates", "tuck_page_note", withPage({{"target_page", 18446744073709551615ULL}}),
       withPage({{"target_page", std::numeric_limits<std::int64_t>::max()}})},
      {"the answer from note_cn is sent as partner_note", "respond_to_desire", {{"desire_id", "d1"}, {"note_cn", " 好呀 "}},
       {{"desire_id", "d1"}, {"partner_note", "好呀"}}},
      {"partner_note wins", "respond_to_desire", {{"desire_id", "d1"}, {"partner_note", "一起"}, {"note_cn", "好呀"}},
       {{"desire_id", "d1"}, {"partner_note", "一起"}}},
      invalid("no answer", "respond_to_desire", {{"desire_id", "d1"}, {"partner_note", " "}}, "缺少 desire_id 或回应内容"),
      {"frost with temp_c 7, misty as text dropped", "sketch_window_frost",
       {{"text", "早安"}, {"temp_c", 7}, {"weather", "cold_crisp"}, {"window_misty", "true"}, {"humidity_hint", ""}},
       {{"text", "早安"}, {"temp_c", 7}, {"weather", "cold_crisp"}}},
      {"frost with a fractional temperature and a misty flag", "sketch_window_frost",
       {{"text", "早安"}, {"temp_c", 5.5}, {"window_misty", true}, {"humidity_hint", "潮"}},
       {{"text", "早安"}, {"temp_c", 5.5}, {"window_misty", true}, {"humidity_hint", "潮"}}},
      {"frost with temp_c as text", "sketch_window_frost", {{"text", "早安"}, {"temp_c", "7"}}, {{"text", "早安"}}},
      invalid("no frost text", "sketch_window_frost", {{"temp_c", 7}}, "雾窗留言内容不能为空"),
      {"reading on", "advance_reading_page", {{"book_title", "书"}, {"new_page", 12.9}, {"total_pages", -3}},
       {{"book_title", "书"}, {"new_page", 12}}},
      invalid("reading to page 0.5", "advance_reading_page", {{"book_title", "书"}, {"new_page", 0.5}},
              "请填写书名与当前翻到的页码"),
      {"empty params are not sent", "trigger_object_chemistry", {{"kind", "hot_mug_ironing"}, {"params", Json::object()}},
       {{"kind", "hot_mug_ironing"}}},
      {"list params are not sent", "trigger_object_chemistry", {{"kind", "hot_mug_ironing"}, {"params", {1, 2}}},
       {{"kind", "hot_mug_ironing"}}},
      {"params are sent as received", "trigger_object_chemistry",
       {{"kind", "half_tangerine_offering"}, {"params", {{" Side ", "left"}, {"n", {1, "2"}}}}},
       {{"kind", "half_tangerine_offering"}, {"params", {{" Side ", "left"}, {"n", {1, "2"}}}}}},
      invalid("no kind", "trigger_object_chemistry", {{"params", {{"a", 1}}}}, "缺少器物小机关类型 kind"),
  });
}

// Several of these actions choose from fixed lists, and the lists differ in strictness: zones and
// event kinds must match in case, while disposal kinds are put in lower case first. Where a body
// has two faults, the expected reason fixes the order of the checks, so reordering them in the
// builder changes what the user is told.
TEST(HomeCraftPayload, BuildsEachActionFromItsOwnFieldsOnly) {
  // Covers all three fields at once. "Desk" is refused although "desk" is valid, and the object id
  // may have at most 80 bytes.
  const std::string kPropose = "请选择物件、目标角落，并填写 1-140 字布置想法";
  // The row with the decision "later" also has the bad zone "attic" and still expects this reason,
  // so the decision is checked before the compromise zone. The zone's own reason appears once the
  // decision is valid.
  const std::string kResolve = "缺少有效的商量编号或决议选项";
  // Covers the town name and the shape of the list: no items, 13 items, or an object in place of a
  // list.
  const std::string kCarton = "请填写旧镇名（1-40字）及 1-12 件搬家小物";
  // Entries are checked in order and the first bad one decides. An entry without a label ahead of
  // a string gives this reason; a string ahead of an entry with an empty label gives the format
  // reason instead.
  const std::string kEntry = "每件纸箱小物需填写 1-40 字名称与不超过 140 字纪念小注";
  // The limit applies after cleaning: a data-URL prefix is removed whatever its case, as are
  // blanks, tabs and line breaks. A bare prefix leaves nothing and is refused.
  const std::string kPostcard = "请提供有效的明信片 PNG 数据（编码后不超过 360KB，备注不超过 120 字）";
  // A missing or blank kind means the wastebasket, but a value of another type, such as 1, is
  // refused and not treated as missing.
  const std::string kDisposal = "disposal_kind 必须为 wastebasket 或 winter_hearth";
  // A complete entry, forwarded unchanged. Other entries are rebuilt from these two members, so
  // "colour" disappears and a missing keepsake note is sent as an empty string.
  const Json item = {{"label_cn", "旧台灯"}, {"keepsake_note_cn", "外婆家的"}};
  // One more than the 12 allowed. The round brackets matter: with braces, the vector would hold
  // two elements, 13 and the item.
  const Json thirteen = Json(std::vector<Json>(13, item));
  // Repeats an eight-character unit up to exactly the limit: 368,640 / 8 = 46,080 times with no
  // remainder. Adding a line break must still pass, because it is removed before measuring, while
  // adding one more letter must fail.
  const std::string base64 = repeated("iVBORw0K", kV05PostcardMaxBytes / 8);
  // The crumpled-draft action must not carry any of the draft's text. A "note" member is refused
  // even when empty, and so is a key containing "draft" in any case, at any depth: the last row
  // hides one in an object, inside a list, inside another object. That row also has the invalid
  // kind 1, so the search for such keys has to come before the check of the kind. These refusals
  // repeat one code as error, reason and reason_code.
  runCases(buildV05HomeCraftPartnerPayload, "op_v05hc_", {
      refused("an unknown action", "signal_crumpled_drafts", Json::object(), 400, "UNSUPPORTED_ACTION",
              "不支持的小家手艺与明信片动作"),
      {"a patina note", "log_object_patina_or_repair",
       {{"object_id", "mug-01"}, {"event_kind", " mended "}, {"note_cn", repeated("记", 160)}},
       {{"object_id", "mug-01"}, {"event_kind", "mended"}, {"note_cn", repeated("记", 160)}}},
      invalid("an unknown event kind", "log_object_patina_or_repair",
              {{"object_id", "mug-01"}, {"event_kind", "Patina"}, {"note_cn", "x"}},
              "请选择物件、记录类型，并填写 1-160 字包浆或修补手记"),
      {"a proposal to the desk", "propose_arrangement_change",
       {{"object_id", "lamp"}, {"target_zone", "desk"}, {"reason_cn", "亮一点"}},
       {{"object_id", "lamp"}, {"target_zone", "desk"}, {"reason_cn", "亮一点"}}},
      invalid("a zone with a capital letter", "propose_arrangement_change",
              {{"object_id", "lamp"}, {"target_zone", "Desk"}, {"reason_cn", "亮一点"}}, kPropose),
      invalid("an 81-byte object id", "propose_arrangement_change",
              {{"object_id", repeated("o", 81)}, {"target_zone", "desk"}, {"reason_cn", "亮一点"}}, kPropose),
      {"keep gently, with a compromise zone", "resolve_arrangement_compromise",
       {{"proposal_id", "p1"}, {"decision", "keep_current_gently"}, {"compromise_zone", "bedside"}},
       {{"proposal_id", "p1"}, {"decision", "keep_current_gently"}, {"compromise_zone", "bedside"}}},
      {"an empty note and no zone", "resolve_arrangement_compromise",
       {{"proposal_id", "p1"}, {"decision", "accept_as_proposed"}, {"note_cn", ""}},
       {{"proposal_id", "p1"}, {"decision", "accept_as_proposed"}}},
      invalid("a compromise zone off the list", "resolve_arrangement_compromise",
              {{"proposal_id", "p1"}, {"decision", "compromise_middle"}, {"compromise_zone", "attic"}},
              "折中摆放角落不在有效范围内"),
      invalid("an unknown decision", "resolve_arrangement_compromise",
              {{"proposal_id", "p1"}, {"decision", "later"}, {"compromise_zone", "attic"}}, kResolve),
      invalid("a 141-character note", "resolve_arrangement_compromise",
              {{"proposal_id", "p1"}, {"decision", "compromise_middle"}, {"note_cn", repeated("注", 141)}}, kResolve),
      {"a carton, a missing keepsake note sent empty", "pack_moving_carton",
       {{"origin_town_cn", "旧镇"}, {"items", {item, {{"label_cn", " 搪瓷杯 "}, {"colour", "red"}}}}},
       {{"origin_town_cn", "旧镇"},
        {"items", {item, {{"label_cn", "搪瓷杯"}, {"keepsake_note_cn", ""}}}}}},
      invalid("13 items", "pack_moving_carton", {{"origin_town_cn", "旧镇"}, {"items", thirteen}}, kCarton),
      invalid("no items", "pack_moving_carton", {{"origin_town_cn", "旧镇"}, {"items", Json::array()}}, kCarton),
      invalid("items as an object", "pack_moving_carton", {{"origin_town_cn", "旧镇"}, {"items", item}}, kCarton),
      invalid("a 41-character town", "pack_moving_carton", {{"origin_town_cn", repeated("镇", 41)}, {"items", {item}}},
              kCarton),
      invalid("a string as the second entry", "pack_moving_carton",
              {{"origin_town_cn", "旧镇"}, {"items", {item, "台灯", {{"label_cn", ""}}}}}, "纸箱物件格式不正确"),
      invalid("an entry without a label before a string", "pack_moving_carton",
              {{"origin_town_cn", "旧镇"}, {"items", {{{"keepsake_note_cn", "x"}}, "台灯"}}}, kEntry),
      {"unpacking an item", "unpack_carton_item",
       {{"carton_id", "c1"}, {"item_id", "i1"}, {"target_zone", "window_sill"}, {"settle_note_cn", "晒太阳"}},
       {{"carton_id", "c1"}, {"item_id", "i1"}, {"target_zone", "window_sill"}, {"settle_note_cn", "晒太阳"}}},
      invalid("unpacking to nowhere", "unpack_carton_item", {{"carton_id", "c1"}, {"item_id", "i1"}},
              "请提供有效的纸箱、物件编号与安放角落"),
      {"a postcard minted", "mint_parallel_postcard",
       {{"greeting_cn", "海边见"}, {"sender_label_cn", repeated("落", 30)}, {"town_name_cn", ""}},
       {{"greeting_cn", "海边见"}, {"sender_label_cn", repeated("落", 30)}}},
      invalid("a 31-character town name", "mint_parallel_postcard",
              {{"greeting_cn", "海边见"}, {"town_name_cn", repeated("镇", 31)}},
              "请填写 1-120 字明信片问候语（落款与小镇名不超过 30 字）"),
      {"a postcard in capitals with line breaks", "import_parallel_postcard",
       {{"png_base64", " DATA:IMAGE/PNG;BASE64,iVBO\r\nRw0K GgoA\tAAA=\n"}, {"from_friend_note_cn", "来自北方"}},
       {{"png_base64", "iVBORw0KGgoAAAA="}, {"from_friend_note_cn", "来自北方"}}},
      {"a postcard of exactly 368,640 bytes", "import_parallel_postcard", {{"png_base64", base64 + "\n"}},
       {{"png_base64", base64}}},
      invalid("a postcard of 368,641 bytes", "import_parallel_postcard", {{"png_base64", base64 + "A"}}, kPostcard),
      invalid("a bare data-URL prefix", "import_parallel_postcard", {{"png_base64", "data:image/png;base64,"}},
              kPostcard),
      {"a crumpled draft, bare", "signal_crumpled_draft", Json::object(), {{"disposal_kind", "wastebasket"}}},
      {"a crumpled draft into the winter hearth", "signal_crumpled_draft", {{"disposal_kind", "  WINTER_HEARTH "}},
       {{"disposal_kind", "winter_hearth"}}},
      {"a blank kind is the wastebasket", "signal_crumpled_draft", {{"disposal_kind", " "}},
       {{"disposal_kind", "wastebasket"}}},
      invalid("a kind that is not text", "signal_crumpled_draft", {{"disposal_kind", 1}}, kDisposal),
      invalid("a kind off the list", "signal_crumpled_draft", {{"disposal_kind", "river"}}, kDisposal),
      refused("a note with the draft", "signal_crumpled_draft", {{"disposal_kind", "wastebasket"}, {"note", ""}}, 400,
              "RAW_TEXT_FORBIDDEN", "RAW_TEXT_FORBIDDEN", "RAW_TEXT_FORBIDDEN"),
      refused("a nested \"…draft…\" key, checked before the kind", "signal_crumpled_draft",
              {{"disposal_kind", 1}, {"meta", {{"list", {{{" My_Draft_Id ", 1}}}}}}}, 400, "RAW_TEXT_FORBIDDEN",
              "RAW_TEXT_FORBIDDEN", "RAW_TEXT_FORBIDDEN"),
  });
}

}  // namespace
}  // namespace velkin
