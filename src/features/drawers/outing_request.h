// The partner's writes of the outing drawer as the outing-places route takes them: the body
// decoded into one record, the operation named by `op`, and the request rebuilt for the day
// service from checked values only.
//
// Decoding (by the program's record rules: member names matched without regard to case, the last
// duplicate winning, other members ignored): op, note, stall_code, tip, blueprint_id, title,
// sketch_note, intended_use are strings and slot_index an integer or null; any other type fails,
// and the route answers 400 BAD_JSON.
//
// The operation is op trimmed and lower-cased; anything but the six below is unknown (the route
// answers 400 UNKNOWN_OUTING_OP). Text fields are trimmed before their checks; the first failed
// check gives its sentence (an answer at HTTP 200). Lengths count characters.
//   op                  checks                                               path               body
//   set_window_note     slot (absent or null: 0) outside 0..2                bench-bookstore    action "set_partner_window_note",
//                         "请选择第 1 至第 3 格橱窗展位"                                             slot_index, note
//                       note empty "请写下一句橱窗共读短笺"
//                       note over 120 "橱窗短笺请控制在 120 字以内"
//   clear_window_note   none                                                 bench-bookstore    action "clear_partner_window_note"
//   set_market_tip      stall code or tip empty                              routes-market      action "set_partner_market_tip",
//                         "请选择集市摊位并写下一句逛集小贴士"                                       stall_code, tip
//                       tip over 120 "集市贴士请控制在 120 字以内"
//   clear_market_tip    none                                                 routes-market      action "clear_partner_market_tip"
//   upsert_blueprint    title, sketch note or use empty                      gallery-blueprint  action "upsert_blueprint", title,
//                         "请填好新地点名称、画面草图与打算用来做什么"                               sketch_note, intended_use,
//                       title over 40, sketch over 160 or use over 120                              author_side "partner",
//                         "名称≤40字、草图≤160字、用途≤120字"                                        blueprint_id when not empty
//   archive_blueprint   blueprint id empty "请指定要收起的新地点草图编号"    gallery-blueprint  action "archive_blueprint",
//                                                                                               blueprint_id, author_side "partner"
// Paths are under /api/phone/outing/. No body carries an operation key; only the blueprint
// operations carry the acting side.
#pragma once

#include "common/json.h"
#include "common/record_decode.h"
#include "common/result.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace velkin {

struct OutingWriteBody {
  std::string op;
  std::optional<std::int64_t> slotIndex;
  std::string note;
  std::string stallCode;
  std::string tip;
  std::string blueprintId;
  std::string title;
  std::string sketchNote;
  std::string intendedUse;
};
void bindFields(RecordFields& fields, OutingWriteBody& body);

enum class OutingOp { SetWindowNote, ClearWindowNote, SetMarketTip, ClearMarketTip, UpsertBlueprint, ArchiveBlueprint };

// The operation that op names (trimmed, lower-cased), or nullopt for any other text.
std::optional<OutingOp> outingOperation(std::string_view op);

// One checked write: the day service's path and the body posted there.
struct OutingPost {
  std::string phonePath;
  Json body;
};

// The write of the operation, or the sentence of the first check its fields fail.
Result<OutingPost> rebuildOutingRequest(OutingOp op, const OutingWriteBody& body);

}  // namespace velkin
