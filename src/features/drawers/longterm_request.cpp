/*
 * Checks what the partner sends for this drawer and builds the request the day service gets.
 * bindFields ties the record to the decoder, longtermOperation picks one of four writes, and
 * rebuildLongtermRequest hands the record to that write's builder, which trims, checks and
 * assembles a fresh body. The result is either a path with its body or the sentence of the first
 * failed check, so a caller never holds half a request. lanternLayerOf serves the read side alone,
 * and nothing is kept between calls.
 */
#include "features/drawers/longterm_request.h"

#include "common/text.h"
#include "living/kit/phone_paths.h"

#include <array>
#include <utility>

namespace velkin {

namespace {

// Names must be lower-case here, since longtermOperation lowers the given text and then compares
// exactly.
constexpr std::array<std::pair<std::string_view, LongtermOp>, 4> kOperations = {{
    {"upsert_habit", LongtermOp::UpsertHabit},
    {"retire_habit", LongtermOp::RetireHabit},
    {"upsert_gift", LongtermOp::UpsertGift},
    {"send_gift", LongtermOp::SendGift},
}};

// A title of 40 common Chinese characters is 120 bytes in UTF-8 and still passes a limit of 40.
bool over(const std::string& text, std::size_t chars) { return runeCount(text) > chars; }

// The body of an action by the partner.
Json partnerAction(std::string_view action) { return Json{{"action", action}, {"author_side", "partner"}}; }

void addWhenGiven(Json& body, std::string_view key, std::string value) {
  if (!value.empty()) body[std::string(key)] = std::move(value);
}

Result<LongtermPost> upsertHabit(const LongtermWriteBody& body) {
  std::string title = trimmed(body.title);
  std::string text = trimmed(body.habitText);
  std::string reason = trimmed(body.revisedReason);
  if (title.empty() || text.empty()) return Error{"请填好共同习惯标题与具体内容"};
  // The checks must stand before the moves below, after which these strings no longer hold their
  // text.
  if (over(title, 40) || over(text, 160) || over(reason, 120)) return Error{"标题≤40字、习惯内容≤160字、修订附言≤120字"};
  Json sent = partnerAction("upsert_habit");
  sent["title"] = std::move(title);
  sent["habit_text"] = std::move(text);
  addWhenGiven(sent, "habit_id", trimmed(body.habitId));
  addWhenGiven(sent, "revised_reason", std::move(reason));
  return LongtermPost{kLongtermFirstRoomHabitsPath, std::move(sent)};
}

Result<LongtermPost> retireHabit(const LongtermWriteBody& body) {
  std::string id = trimmed(body.habitId);
  std::string reason = trimmed(body.retiredReason);
  if (id.empty()) return Error{"请指定要温和收起的习惯条目编号"};
  if (over(reason, 120)) return Error{"收起说明请控制在 120 字以内"};
  Json sent = partnerAction("retire_habit");
  sent["habit_id"] = std::move(id);
  addWhenGiven(sent, "retired_reason", std::move(reason));
  return LongtermPost{kLongtermFirstRoomHabitsPath, std::move(sent)};
}

Result<LongtermPost> upsertGift(const LongtermWriteBody& body) {
  std::string stage = toLowerUnicode(trimSpace(body.stage));
  if (stage.empty()) stage = "draft";
  // The stage is normalised by now, so " Wrapped " passes as "wrapped", while "gifted" is refused.
  if (stage != "draft" && stage != "wrapped") return Error{"保存礼物草稿或包装阶段请选 draft 或 wrapped；正式送出请点送礼按钮"};
  std::string title = trimmed(body.title);
  std::string seed = trimmed(body.draftSeedNote);
  std::string finished = trimmed(body.finishedNote);
  if (title.empty() || seed.empty()) return Error{"请填好礼物名称与最初的灵感草稿"};
  if (over(title, 40) || over(seed, 180) || over(finished, 180)) return Error{"礼物名≤40字、草稿初念与成品寄语≤180字"};
  Json sent = partnerAction("upsert_gift");
  sent["stage"] = std::move(stage);
  sent["title"] = std::move(title);
  sent["draft_seed_note"] = std::move(seed);
  addWhenGiven(sent, "gift_id", trimmed(body.giftId));
  addWhenGiven(sent, "finished_note", std::move(finished));
  return LongtermPost{kLongtermGiftsLanternPath, std::move(sent)};
}

// Other fields sent along, such as a title or a stage, are ignored: beyond the action and author
// the body holds the id and at most the note.
Result<LongtermPost> sendGift(const LongtermWriteBody& body) {
  std::string id = trimmed(body.giftId);
  std::string finished = trimmed(body.finishedNote);
  if (id.empty()) return Error{"请先选择要正式送出的那份礼物"};
  if (over(finished, 180)) return Error{"送礼寄语请控制在 180 字以内"};
  Json sent = partnerAction("send_gift");
  sent["gift_id"] = std::move(id);
  addWhenGiven(sent, "finished_note", std::move(finished));
  return LongtermPost{kLongtermGiftsLanternPath, std::move(sent)};
}

}  // namespace

// Returns one of the two constants, never a view of given, so the answer stays valid after a
// temporary argument such as the route's query value is gone.
std::optional<std::string_view> lanternLayerOf(const std::optional<std::string>& given) {
  const std::string_view layer = given ? trimSpace(*given) : std::string_view{};
  if (layer.empty() || layer == kLanternThenOnly) return kLanternThenOnly;
  if (layer == kLanternWithLaterContext) return kLanternWithLaterContext;
  return std::nullopt;
}

// Ties each member name to its string in body, so body must live until decoding is done.
void bindFields(RecordFields& fields, LongtermWriteBody& body) {
  fields.add("op", body.op)
      .add("habit_id", body.habitId)
      .add("title", body.title)
      .add("habit_text", body.habitText)
      .add("revised_reason", body.revisedReason)
      .add("retired_reason", body.retiredReason)
      .add("gift_id", body.giftId)
      .add("stage", body.stage)
      .add("draft_seed_note", body.draftSeedNote)
      .add("finished_note", body.finishedNote);
}

std::optional<LongtermOp> longtermOperation(std::string_view op) {
  // For example " Send_Gift " becomes "send_gift" and gives SendGift, while an empty op matches
  // nothing.
  const std::string name = toLowerUnicode(trimSpace(op));
  for (const auto& [known, value] : kOperations) {
    if (name == known) return value;
  }
  return std::nullopt;
}

Result<LongtermPost> rebuildLongtermRequest(LongtermOp op, const LongtermWriteBody& body) {
  switch (op) {
    case LongtermOp::UpsertHabit: return upsertHabit(body);
    case LongtermOp::RetireHabit: return retireHabit(body);
    case LongtermOp::UpsertGift: return upsertGift(body);
    case LongtermOp::SendGift: return sendGift(body);
  }
  // Reached just when op holds a value outside the four enumerators, since each case returns.
  return Error{"UNKNOWN_LONGTERM_OP"};
}

}  // namespace velkin
