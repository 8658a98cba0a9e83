// The wardrobe-pocket and outing drawers' requests: the suggestion cards, the revisit ids and the
// day service's answers, and the outing writes, as tables of (request -> what reaches the day
// service, or the sentence that refuses it).
#include "features/drawers/outing_request.h"
#include "features/drawers/pocket_suggestions_request.h"
#include "features/drawers/work_revisit.h"
#include "unit/drawer_write_table.h"

#include <gtest/gtest.h>

namespace velkin {
namespace {

// Expected texts go through the parser so that the tests compare JSON values; spacing inside the
// literals therefore has no effect on a result.
Json doc(const char* text) { return Json::parse(text); }

// Counts copies of the whole text, not bytes. Sixty copies of a three-byte character such as 海
// make 60 characters but 180 bytes, which is how the length rows below show that limits are
// measured in characters. A count of zero gives an empty string.
std::string repeat(const char* text, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += text;
  return out;
}

// A body of the wrong shape yields nullopt, with no sentence attached; that is separate from a
// well-formed list refused later by its content. The list must be an array of objects with text
// fields, under a key of a top-level object.
TEST(PocketSuggestions, BodiesThatDoNotDecode) {
  // The last body is a valid object followed by a second value, so a decoder that stopped after
  // the first value would wrongly accept it.
  for (const char* body : {R"({"cards":[]})", R"({"suggestions":null})", R"({"suggestions":"[]"})", R"({"suggestions":{}})",
                           R"({"suggestions":["t"]})", R"({"suggestions":[{"title":"t","note":1}]})", R"([{"suggestions":[]}])",
                           R"({"suggestions":[]} 1)"}) {
    EXPECT_EQ(decodePocketSuggestions(body), std::nullopt) << body;
  }
}

// Runs each body through both stages: decoding, which tolerates key case, null cards and unknown
// keys, then the rebuild, which trims, drops empty cards and applies the limits. The four-card row
// shows the order inside the rebuild: the cards are counted before empty ones are dropped, so a,
// {}, null, b is refused although only two would remain.
TEST(PocketSuggestions, CardsAreCheckedAndRebuilt) {
  const struct {
    const char* name;
    std::string body;
    // Null here does not by itself mean a refusal: the 60 and 120 character row leaves both this
    // and the sentence null, and is accepted with a narrower check.
    const char* sent;     // the request, or nullptr when refused
    const char* refusal;  // the sentence when refused
  } cases[] = {
      {"an empty list clears", R"({"suggestions":[]})", R"({"action":"set_partner_suggestions","suggestions":[]})", nullptr},
      {"three cards, one empty: two posted, trimmed, an empty note left out",
       R"({"SUGGESTIONS":[{"Title":" 看海 ","note":" "},null,{"title":"做挞","NOTE":" 周末 ","x":1}]})",
       R"({"action":"set_partner_suggestions","suggestions":[{"title":"看海"},{"title":"做挞","note":"周末"}]})", nullptr},
      {"the last duplicate wins", R"({"suggestions":[{"title":"x"}],"suggestions":[{"title":"a"}]})",
       R"({"action":"set_partner_suggestions","suggestions":[{"title":"a"}]})", nullptr},
      {"60 and 120 characters pass",
       R"({"suggestions":[{"title":")" + repeat("海", 60) + R"(","note":")" + repeat("风", 120) + R"("}]})",
       nullptr, nullptr},  // checked below
      {"four cards, two of them empty", R"({"suggestions":[{"title":"a"},{},null,{"title":"b"}]})", nullptr,
       "共同想试的小建议最多保留 3 张卡片"},
      {"61 characters of title", R"({"suggestions":[{"title":")" + repeat("海", 61) + R"("}]})", nullptr,
       "建议标题请控制在 60 字以内"},
      {"121 characters of note", R"({"suggestions":[{"title":"t","note":")" + repeat("风", 121) + R"("}]})", nullptr,
       "建议备注请控制在 120 字以内"},
      {"a note without a title, after a valid card", R"({"suggestions":[{"title":"a"},{"note":"n"}]})", nullptr,
       "每张想试小建议都需要填写一个简短标题"},
  };
  for (const auto& c : cases) {
    // Rows that end in a refusal must decode too, since their sentences come from the rebuild and
    // not from the decoder.
    const auto cards = decodePocketSuggestions(c.body);
    ASSERT_TRUE(cards.has_value()) << c.name;
    const Result<Json> request = rebuildPocketSuggestionsRequest(*cards);
    if (c.refusal != nullptr) {
      ASSERT_FALSE(request.ok()) << c.name;
      EXPECT_EQ(request.error(), c.refusal) << c.name;
      // A refused result holds no request, so the checks below must not dereference it.
      continue;
    }
    ASSERT_TRUE(request.ok()) << c.name << ": " << request.error();
    if (c.sent != nullptr) {
      // The whole request is compared, so a leftover key such as x, or an empty note sent as "",
      // would fail the row.
      EXPECT_EQ(*request, doc(c.sent)) << c.name;
    } else {
      // For the longest accepted card, the note must arrive with all 120 characters; that the
      // 60-character title is allowed is shown by the request being accepted at all.
      EXPECT_EQ((*request)["suggestions"][0]["note"], repeat("风", 120)) << c.name;
    }
  }
}

TEST(WorkRevisit, IdsAndAnswers) {
  // A blank id on either the work or a version gives the same sentence, and only three filled ids
  // go on to the comparison of left with right.
  EXPECT_EQ(workRevisitIdsRefusal({"w", "a", ""}), "请指定作品编号与左右两个不同的版本编号");
  EXPECT_EQ(workRevisitIdsRefusal({"", "a", "b"}), "请指定作品编号与左右两个不同的版本编号");
  EXPECT_EQ(workRevisitIdsRefusal({"w", "a", "a"}), "左右两侧需要选择不同的历史版本");
  EXPECT_EQ(workRevisitIdsRefusal({"w", "a", "A"}), std::nullopt) << "compared byte for byte";
  // Query values are form-encoded byte by byte: a space becomes +, so a literal + has to become
  // %2B, and & and = are escaped because they would otherwise split the query. 潮 is sent as its
  // three UTF-8 bytes, E6 BD AE.
  EXPECT_EQ(workRevisitPhonePath({"潮 汐&1", "v+1", "v=2"}),
            "/api/phone/pocket/work-revisit?artifact_id=%E6%BD%AE+%E6%B1%90%261&left_version_id=v%2B1&right_version_id=v%3D2");

  // A null body stands for a reply with no decoded document, which is different from a document
  // holding JSON null.
  const auto answer = [](int status, const char* body) {
    return workRevisitAnswer(PhoneReply{body ? std::optional<Json>(doc(body)) : std::nullopt, status, std::nullopt});
  };
  const auto refused = [](const char* reason) { return Json{{"ok", false}, {"reason", reason}}; };
  // Status 404 is decided before the body is looked at: even ok:true is answered with the sentence
  // for an interface that is not enabled.
  EXPECT_EQ(answer(404, R"({"ok":true,"data":{}})"), refused("当前运行环境尚未启用作品旧版并排接口"));
  EXPECT_EQ(answer(200, nullptr), refused("读取作品版本对比失败，请稍后重试"));
  // With no document, the transport's own error text is not passed on; the answer is the same
  // general sentence as for a 200 without a body.
  EXPECT_EQ(workRevisitAnswer(PhoneReply{std::nullopt, 0, std::string("refused")}), refused("读取作品版本对比失败，请稍后重试"));
  // Apart from 404, the body's ok decides and not the status, so a 500 with ok:true succeeds. The
  // view is added to the data here, as the service did not send it.
  EXPECT_EQ(answer(500, R"({"ok":true,"data":{"versions":{}}})"),
            doc(R"({"ok":true,"revisit":{"versions":{},"view":"partner_default"}})"));
  // Data that is not an object becomes a null revisit, while ok stays true.
  EXPECT_EQ(answer(200, R"({"ok":true,"data":"x"})"), doc(R"({"ok":true,"revisit":null})"));
  // Known codes turn into sentences, unknown ones pass through unchanged, and a missing or empty
  // code falls back to WORK_REVISIT_REJECTED. Matching is case-sensitive, so not_a_project comes
  // back as it is. ok must be the boolean true: the text "true" counts as a rejection.
  const struct {
    const char* code;
    const char* reason;
  } codes[] = {
      {R"({"ok":false})", "WORK_REVISIT_REJECTED"},
      {R"({"ok":false,"reason_code":""})", "WORK_REVISIT_REJECTED"},
      {R"({"ok":"true","reason_code":"NOT_A_PROJECT"})", "该编号不是可并排对照的作品手稿"},
      {R"({"reason_code":"SHARE_ENVELOPE_NOT_A_PROJECT"})", "该编号不是可并排对照的作品手稿"},
      {R"({"ok":false,"reason_code":"VERSIONS_NOT_DISTINCT"})", "左右两侧需要选择不同的历史版本"},
      {R"({"ok":false,"reason_code":"VERSION_NOT_IN_ARTIFACT"})", "所选版本不属于同一份作品"},
      {R"({"ok":false,"reason_code":"not_a_project"})", "not_a_project"},
      {R"({"ok":false,"reason_code":"ARCHIVED_SOURCE"})", "ARCHIVED_SOURCE"},
  };
  for (const auto& c : codes) EXPECT_EQ(answer(409, c.code), refused(c.reason)) << c.code;
}

TEST(OutingRequest, OperationsAreNamedTrimmedInAnyCase) {
  EXPECT_EQ(outingOperation(" SET_MARKET_TIP\t"), OutingOp::SetMarketTip);
  EXPECT_EQ(outingOperation("archive_blueprint"), OutingOp::ArchiveBlueprint);
  // Near misses must not match: a prefix of a known name, hyphens in place of underscores, and an
  // empty operation.
  for (const char* other : {"", "set_window", "set-window-note", "delete_blueprint"}) {
    EXPECT_EQ(outingOperation(other), std::nullopt) << other;
  }
}

// A row with a path lists the rebuilt request beside it, or null where only acceptance matters; a
// row without a path lists the refusing sentence, and the last four have neither because a field
// has the wrong type or range. Slots count from 0 while the sentence counts from 1, so slot 3
// would be a fourth place. The slot is checked before the note: -1 with no note gets the slot
// sentence. 18446744073709551616 is 2^64, one more than an unsigned 64-bit integer holds.
TEST(OutingRequest, BodiesAreDecodedCheckedAndRebuilt) {
  const std::vector<DrawerWriteCase> cases = {
      {"a window note without a slot", R"({"op":"set_window_note","note":" 好书 "})", "bench-bookstore",
       R"({"action":"set_partner_window_note","slot_index":0,"note":"好书"})"},
      {"a null slot is slot 0", R"({"op":"set_window_note","slot_index":null,"note":"n"})", "bench-bookstore",
       R"({"action":"set_partner_window_note","slot_index":0,"note":"n"})"},
      {"slot 3", R"({"op":"set_window_note","slot_index":3,"note":"n"})", nullptr, "请选择第 1 至第 3 格橱窗展位"},
      {"slot -1 before the note", R"({"op":"set_window_note","slot_index":-1})", nullptr, "请选择第 1 至第 3 格橱窗展位"},
      {"a note of 121 characters", R"({"op":"set_window_note","note":")" + repeat("书", 121) + R"("})", nullptr,
       "橱窗短笺请控制在 120 字以内"},
      {"clear sends no slot", R"({"op":"clear_window_note","slot_index":2})", "bench-bookstore",
       R"({"action":"clear_partner_window_note"})"},
      {"a tip", R"({"Op":"set_market_tip","Stall_Code":" s ","TIP":" 先看 "})", "routes-market",
       R"({"action":"set_partner_market_tip","stall_code":"s","tip":"先看"})"},
      {"a tip of 121 characters", R"({"op":"set_market_tip","stall_code":"s","tip":")" + repeat("灯", 121) + R"("})", nullptr,
       "集市贴士请控制在 120 字以内"},
      {"clear sends no stall", R"({"op":"clear_market_tip","stall_code":"s"})", "routes-market",
       R"({"action":"clear_partner_market_tip"})"},
      {"a blueprint with an id", R"({"op":"upsert_blueprint","blueprint_id":" bp-1 ","title":"t","sketch_note":"s","intended_use":"u"})",
       "gallery-blueprint",
       R"({"action":"upsert_blueprint","blueprint_id":"bp-1","title":"t","sketch_note":"s","intended_use":"u","author_side":"partner"})"},
      {"40, 160 and 120 characters pass",
       R"({"op":"upsert_blueprint","title":")" + repeat("t", 40) + R"(","sketch_note":")" + repeat("s", 160) +
           R"(","intended_use":")" + repeat("u", 120) + R"("})",
       "gallery-blueprint", nullptr},
      {"a sketch of 161", R"({"op":"upsert_blueprint","title":"t","sketch_note":")" + repeat("草", 161) + R"(","intended_use":"u"})",
       nullptr, "名称≤40字、草图≤160字、用途≤120字"},
      {"a use of 121", R"({"op":"upsert_blueprint","title":"t","sketch_note":"s","intended_use":")" + repeat("用", 121) + R"("})",
       nullptr, "名称≤40字、草图≤160字、用途≤120字"},
      {"an empty sketch", R"({"op":"upsert_blueprint","title":"t","sketch_note":" ","intended_use":"u"})", nullptr,
       "请填好新地点名称、画面草图与打算用来做什么"},
      {"archiving", R"({"op":"archive_blueprint","blueprint_id":"bp-1","title":"t"})", "gallery-blueprint",
       R"({"action":"archive_blueprint","blueprint_id":"bp-1","author_side":"partner"})"},
      {"a slot of 1.5", R"({"op":"set_window_note","slot_index":1.5})", nullptr, nullptr},
      {"a slot as text", R"({"op":"set_window_note","slot_index":"1"})", nullptr, nullptr},
      {"a slot beyond 64 bits", R"({"op":"set_window_note","slot_index":18446744073709551616})", nullptr, nullptr},
      {"a note that is a list", R"({"op":"set_window_note","note":["n"]})", nullptr, nullptr},
  };
  // Rows give only the last path segment, such as gallery-blueprint; the common prefix is passed
  // once here, together with the operation parser and the rebuild under test.
  checkDrawerWrites(cases, "/api/phone/outing/", outingOperation, rebuildOutingRequest);
}

}  // namespace
}  // namespace velkin
