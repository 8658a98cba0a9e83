// What the long-companionship route takes from the partner: the lantern layer of a read, and the
// four writes (habits and gifts) decoded into one record and rebuilt for the day service from
// checked values only.
//
// Layer: the first `layer` query value, trimmed; empty means "then_only"; otherwise it must be
// exactly "then_only" or "with_later_context" (case counts), else the route answers 400
// INVALID_LANTERN_LAYER.
//
// Write body (the program's record rules: member names matched without regard to case, the last
// duplicate winning, other members ignored): op, habit_id, title, habit_text, revised_reason,
// retired_reason, gift_id, stage, draft_seed_note, finished_note, all strings; any other type
// fails and the route answers 400 BAD_JSON.
//
// The operation is op trimmed and lower-cased; anything but the four below is unknown (400
// UNKNOWN_LONGTERM_OP). Text fields are trimmed before their checks; the first failed check gives
// its sentence (an answer at HTTP 200). Lengths count characters. Every body carries author_side
// "partner" and no operation key; optional members go up only when not empty.
//   op            checks                                                     path                body
//   upsert_habit  title or habit text empty "请填好共同习惯标题与具体内容"      first-room-habits   action, author_side, title,
//                 title > 40, text > 160 or revised reason > 120                                   habit_text, habit_id?,
//                   "标题≤40字、习惯内容≤160字、修订附言≤120字"                                      revised_reason?
//   retire_habit  habit id empty "请指定要温和收起的习惯条目编号"              first-room-habits   action, author_side, habit_id,
//                 retired reason > 120 "收起说明请控制在 120 字以内"                                 retired_reason?
//   upsert_gift   stage (lower-cased; empty: "draft") not draft or wrapped    gifts-lantern       action, author_side, stage,
//                   "保存礼物草稿或包装阶段请选 draft 或 wrapped；正式送出请点送礼按钮"               title, draft_seed_note,
//                 title or draft seed note empty "请填好礼物名称与最初的灵感草稿"                    gift_id?, finished_note?
//                 title > 40, seed or finished note > 180
//                   "礼物名≤40字、草稿初念与成品寄语≤180字"
//   send_gift     gift id empty "请先选择要正式送出的那份礼物"                gifts-lantern       action, author_side, gift_id,
//                 finished note > 180 "送礼寄语请控制在 180 字以内"                                  finished_note?
// Paths are under /api/phone/longterm/. A gift is given only by send_gift: upsert_gift never
// sends the stage "gifted".
#pragma once

#include "common/json.h"
#include "common/record_decode.h"
#include "common/result.h"

#include <optional>
#include <string>
#include <string_view>

namespace velkin {

inline constexpr std::string_view kLanternThenOnly = "then_only";
inline constexpr std::string_view kLanternWithLaterContext = "with_later_context";

// The lantern layer a read asks for (the first `layer` value, or nullopt when there is none), or
// nullopt when it names neither layer.
std::optional<std::string_view> lanternLayerOf(const std::optional<std::string>& given);

struct LongtermWriteBody {
  std::string op;
  std::string habitId;
  std::string title;
  std::string habitText;
  std::string revisedReason;
  std::string retiredReason;
  std::string giftId;
  std::string stage;
  std::string draftSeedNote;
  std::string finishedNote;
};
void bindFields(RecordFields& fields, LongtermWriteBody& body);

enum class LongtermOp { UpsertHabit, RetireHabit, UpsertGift, SendGift };

// The operation that op names (trimmed, lower-cased), or nullopt for any other text.
std::optional<LongtermOp> longtermOperation(std::string_view op);

// One checked write: the day service's path and the body posted there.
struct LongtermPost {
  std::string phonePath;
  Json body;
};

// The write of the operation, or the sentence of the first check its fields fail.
Result<LongtermPost> rebuildLongtermRequest(LongtermOp op, const LongtermWriteBody& body);

}  // namespace velkin
