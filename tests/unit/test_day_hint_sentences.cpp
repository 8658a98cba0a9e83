// The emotional and world sentences of the turn hints, over small documents.
#include "conversation/talk/day_hint_sentences.h"

#include <gtest/gtest.h>

namespace velkin {
namespace {

using Lines = std::vector<std::string>;

// Feeds small JSON documents to the two sentence builders and compares the returned lists whole,
// which fixes wording, number and order. Emotional sentences come from one document, while
// illness, money and co-presence sentences come from two, and a null pointer stands for a document
// that is absent. The lambdas hold the fixed text around the parts that vary, so a case states
// just those parts. Values of the wrong type mostly count as absent, and no case expects an error.
TEST(TurnHints, EmotionalSentences) {
  const std::string lowMood =
      "你此刻正处于一段没来由的轻微低落（有点闷，没什么具体原因，也不是对方的事，回复可以简短安静些，哄或送礼也不会立刻好起来）。";
  const std::string space = "你刚明确说过想自己静一静留点空间（对方说话仍正常简短回应，但不主动腻歪）。";
  const auto rupture = [](const std::string& d) {
    return "你们之间还有一桩未真正靠行动修好的疙瘩（「" + d + "」，口头道歉或送礼不算翻篇，只看后续实际怎么做）。";
  };
  const auto note = [](const std::string& s) {
    return "你心里留着一件最近想顺嘴跟对方提一嘴的小事：「" + s + "」（不计较对方离开了多久）。";
  };
  const auto favour = [](const std::string& s) {
    return "你手头正挂着一个小忙想请对方搭把手：「" + s + "」（对方若说没空也完全不生气不记账）。";
  };
  // The first case writes its sections in reverse, so the order of the sentences cannot come from
  // the document. Ruptures are searched for the first usable one: closed, undescribed and
  // non-object entries are passed over, and IN_REPAIR counts as open. Notes are not searched: a
  // blank first note gives no sentence although a second one has text. Status is matched by case,
  // so "open" finds nothing.
  const struct {
    const char* name;
    Json data;
    Lines want;
  } cases[] = {
      {"everything, in order",
       {{"asking_partner", {{"open_favor", {{"summary", "搬书架"}}}}},
        {"missing_partner", {{"surfaced_notes", {{{"summary", "楼下新开了面包店"}}}}}},
        {"quarrel", {{"in_space", true}, {"ruptures", {{{"status", "OPEN"}, {"description", "忘了约会"}}}}}},
        {"low_mood", {{"in_low_mood_spell", true}}}},
       {lowMood, space, rupture("忘了约会"), note("楼下新开了面包店"), favour("搬书架")}},
      {"the first open rupture that says what it is about",
       {{"quarrel", {{"ruptures", {{{"status", "CLOSED"}, {"description", "旧事"}},
                                   {{"status", "OPEN"}, {"description", ""}},
                                   "not an object",
                                   {{"status", "IN_REPAIR"}, {"description", "忘了约会"}},
                                   {{"status", "OPEN"}, {"description", "第二件"}}}}}}},
       {rupture("忘了约会")}},
      {"status in lower case", {{"quarrel", {{"ruptures", {{{"status", "open"}, {"description", "x"}}}}}}}, {}},
      {"only the first surfaced note",
       {{"missing_partner", {{"surfaced_notes", {{{"summary", ""}}, {{"summary", "第二条"}}}}}}}, {}},
      {"wrong types count as absent",
       {{"low_mood", {{"in_low_mood_spell", "true"}}}, {"quarrel", {{"in_space", 1}}},
        {"asking_partner", {{"open_favor", "搬书架"}}}},
       {}},
  };
  for (const auto& c : cases) EXPECT_EQ(emotionalTensionSentences(&c.data), c.want) << c.name;
  EXPECT_EQ(emotionalTensionSentences(nullptr), Lines{});
}

// Covers the phase of an illness and the balance in cents, with the fallbacks and the silent cases
// of both.
TEST(TurnHints, IllnessAndLedger) {
  const auto illness = [](const std::string& detail) {
    return "你此刻身体正处于生病或恢复阶段（" + detail + "），精力与体力受限，说话请自然带着病中或初愈的真实体感，不硬撑剧烈外出。";
  };
  const auto ledger = [](const std::string& amountAndGoal) {
    return "你手头管着自己的独立小账本（当前可用零钱约 ¥" + amountAndGoal +
           "），盘算开销有分寸，伴侣留的资助托管也不会直接买走你的态度或心情。";
  };
  // A balance of 1999 cents is low enough to be mentioned by itself, while 5000 needs a goal or a
  // deliberation. Cents are split by 100, and -5 must give -0.05, although its whole part is 0 and
  // carries no sign. An unreadable available balance falls back to the wallet, so " 250 " becomes
  // 2.50. Among symptom tags null and blanks are dropped but 38.5 is kept, whereas a numeric
  // severity is ignored.
  const struct {
    const char* name;
    Json data;
    Lines want;
  } cases[] = {
      {"recovered, trimmed and in any case", {{"illness", {{"phase", "Recovered "}}}}, {}},
      {"fever with tags", {{"illness", {{"phase", " Fever"}, {"severity", "mild"}, {"symptom_tags", {"咳嗽", nullptr, 38.5, " "}}}}},
       {illness("fever/mild，症状：咳嗽、38.5")}},
      {"a phase alone", {{"illness", {{"phase", "cold"}, {"severity", 2}}}}, {illness("cold")}},
      {"low balance", {{"economy", {{"available_balance_cents", 1999}}}}, {ledger("19.99")}},
      {"balance as a decimal string, wallet as fallback",
       {{"economy", {{"available_balance_cents", "x"}, {"wallet_balance_cents", " 250 "}}}}, {ledger("2.50")}},
      {"a debt", {{"economy", {{"available_balance_cents", -5}}}}, {ledger("-0.05")}},
      {"enough money, nothing planned", {{"economy", {{"available_balance_cents", 5000}, {"savings_goals", Json::array()}}}},
       {}},
      {"enough money and a goal",
       {{"economy", {{"available_balance_cents", 5000}, {"savings_goals", {{{"item_title", " "}, {"title", "新伞"}}}}}}},
       {ledger("50.00，正为「新伞」攒钱")}},
      {"enough money and deliberations", {{"economy", {{"available_balance_cents", 5000}, {"budget_deliberations", {1}}}}},
       {ledger("50.00")}},
      {"no balance, a goal", {{"economy", {{"savings_goals", {{{"item_title", "新伞"}}}}}}},
       {"你最近手头正按自己的独立小账本盘算开销（正为「新伞」攒钱）。"}},
      {"no balance, a goal without a title", {{"economy", {{"savings_goals", {"新伞"}}}}}, {}},
      {"both, in order",
       {{"economy", {{"available_balance_cents", 100}}}, {"illness", {{"phase", "peak"}}}},
       {illness("peak"), ledger("1.00")}},
  };
  for (const auto& c : cases) EXPECT_EQ(worldTurnSentences(&c.data, nullptr), c.want) << c.name;
}

TEST(TurnHints, CoPresence) {
  const auto sentence = [](const std::string& parts) {
    return "当前具身共在状态（" + parts + "；注意双手被占满时先腾出手再拿新东西，共在不打断手头主活动）。";
  };
  // A hand is shown by its label, then its item, then its state, so a slot that just says
  // "occupied" still appears. A null left_hand falls back to left, and a free hand is left out
  // even if it has a label. Posture joins other parts but gives no sentence alone, and "absent"
  // and "none" count as nothing.
  const struct {
    const char* name;
    Json contact;
    Lines want;
  } cases[] = {
      {"one hand busy", {{"hand_slots", {{"left_hand", {{"state", "holding"}, {"label", "茶杯"}}}, {"right", "free"}}}},
       {sentence("双手占用=left:茶杯")}},
      {"a posture alone", {{"partner_presence", "absent"}, {"active_contact", "none"}, {"posture", "坐着"}}, {}},
      {"all parts",
       {{"partner_presence", " sofa "}, {"posture", "靠着"}, {"active_contact", {{"kind", "hug"}}},
        {"hand_slots", {{"left_hand", nullptr}, {"left", {{"state", "busy"}, {"item", " 书 "}}},
                        {"right_hand", {{"state", " FREE "}, {"label", "杯子"}}}}}},
       {sentence("同屋位置=sofa，姿态=靠着，日常肢体接触=hug，双手占用=left:书")}},
      {"both hands, state as the last display",
       {{"hand_slots", {{"left_hand", {{"state", "occupied"}}}, {"right_hand", " 伞 "}}}},
       {sentence("双手占用=left:occupied/right:伞")}},
      {"idle words are no holding", {{"hand_slots", {{"left_hand", "empty"}, {"right_hand", {{"status", "idle"}}}}}}, {}},
      {"contact kind wins over kind", {{"active_contact", {{"contact_kind", "牵手"}, {"kind", "hug"}}}},
       {sentence("日常肢体接触=牵手")}},
  };
  for (const auto& c : cases) {
    // The cases hold just the contact object, which the builder looks for under this key of its
    // second document.
    const Json social = {{"embodied_contact", c.contact}};
    EXPECT_EQ(worldTurnSentences(nullptr, &social), c.want) << c.name;
  }
  // Text in place of the contact object must give an empty list, even though "sofa" would be a
  // valid position inside one.
  const Json notAnObject = {{"embodied_contact", "sofa"}};
  EXPECT_EQ(worldTurnSentences(nullptr, &notAnObject), Lines{});
}

}  // namespace
}  // namespace velkin
