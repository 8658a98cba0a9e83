/*
 * Turns a decoded outing body into one request for the day service. The operation name is looked
 * up in a table, and the resulting value picks a builder that trims its own fields, checks them
 * and assembles a new body. Fields belonging to other operations are ignored, so a stray tip does
 * not spoil a window note. Nothing is sent from here: the caller gets either a path with its body
 * or a sentence.
 */
#include "features/drawers/outing_request.h"

#include "common/text.h"
#include "living/kit/phone_paths.h"

#include <array>
#include <utility>

namespace velkin {

namespace {

// Names stay in lower case because the lookup lower-cases its input first. The size must match the
// rows: a spare row would hold an empty name and the first enumerator, so a body without op would
// be taken for SetWindowNote.
constexpr std::array<std::pair<std::string_view, OutingOp>, 6> kOperations = {{
    {"set_window_note", OutingOp::SetWindowNote},
    {"clear_window_note", OutingOp::ClearWindowNote},
    {"set_market_tip", OutingOp::SetMarketTip},
    {"clear_market_tip", OutingOp::ClearMarketTip},
    {"upsert_blueprint", OutingOp::UpsertBlueprint},
    {"archive_blueprint", OutingOp::ArchiveBlueprint},
}};

bool over(const std::string& text, std::size_t chars) { return runeCount(text) > chars; }

OutingPost post(std::string_view path, Json body) { return OutingPost{std::string(path), std::move(body)}; }

Result<OutingPost> windowNote(const OutingWriteBody& body) {
  // Slots count from 0 in the body but from 1 in the sentence: an absent index means the first
  // slot, 2 is the third and last, and 3 is refused.
  const std::int64_t slot = body.slotIndex.value_or(0);
  if (slot < 0 || slot > 2) return Error{"请选择第 1 至第 3 格橱窗展位"};
  std::string note = trimmed(body.note);
  if (note.empty()) return Error{"请写下一句橱窗共读短笺"};
  // The length is taken after trimming, so spaces around the note do not count: 120 characters
  // pass and 121 fail.
  if (over(note, 120)) return Error{"橱窗短笺请控制在 120 字以内"};
  return post(kOutingBenchBookstorePath,
              {{"action", "set_partner_window_note"}, {"slot_index", slot}, {"note", std::move(note)}});
}

Result<OutingPost> marketTip(const OutingWriteBody& body) {
  std::string stall = trimmed(body.stallCode);
  std::string tip = trimmed(body.tip);
  if (stall.empty() || tip.empty()) return Error{"请选择集市摊位并写下一句逛集小贴士"};
  if (over(tip, 120)) return Error{"集市贴士请控制在 120 字以内"};
  return post(kOutingRoutesMarketPath,
              {{"action", "set_partner_market_tip"}, {"stall_code", std::move(stall)}, {"tip", std::move(tip)}});
}

Result<OutingPost> upsertBlueprint(const OutingWriteBody& body) {
  std::string title = trimmed(body.title);
  std::string sketch = trimmed(body.sketchNote);
  std::string use = trimmed(body.intendedUse);
  if (title.empty() || sketch.empty() || use.empty()) return Error{"请填好新地点名称、画面草图与打算用来做什么"};
  if (over(title, 40) || over(sketch, 160) || over(use, 120)) return Error{"名称≤40字、草图≤160字、用途≤120字"};
  // The side is written as a constant and the decoded body has no field for it, so a caller cannot
  // claim to write as the companion.
  Json sent{{"action", "upsert_blueprint"}, {"title", std::move(title)}, {"sketch_note", std::move(sketch)},
            {"intended_use", std::move(use)}, {"author_side", "partner"}};
  // An empty id is left out instead of being sent as an empty string, so the day service can tell
  // a card without an id from one that names its card.
  if (std::string id = trimmed(body.blueprintId); !id.empty()) sent["blueprint_id"] = std::move(id);
  return post(kOutingGalleryBlueprintPath, std::move(sent));
}

Result<OutingPost> archiveBlueprint(const OutingWriteBody& body) {
  std::string id = trimmed(body.blueprintId);
  if (id.empty()) return Error{"请指定要收起的新地点草图编号"};
  return post(kOutingGalleryBlueprintPath,
              {{"action", "archive_blueprint"}, {"blueprint_id", std::move(id)}, {"author_side", "partner"}});
}

}  // namespace

void bindFields(RecordFields& fields, OutingWriteBody& body) {
  fields.add("op", body.op)
      .add("slot_index", body.slotIndex)
      .add("note", body.note)
      .add("stall_code", body.stallCode)
      .add("tip", body.tip)
      .add("blueprint_id", body.blueprintId)
      .add("title", body.title)
      .add("sketch_note", body.sketchNote)
      .add("intended_use", body.intendedUse);
}

std::optional<OutingOp> outingOperation(std::string_view op) {
  // Trimming and lower-casing come before an exact match, so " Set_Market_Tip " finds its row
  // while "set_market" finds none.
  const std::string name = toLowerUnicode(trimSpace(op));
  for (const auto& [known, value] : kOperations) {
    if (name == known) return value;
  }
  return std::nullopt;
}

Result<OutingPost> rebuildOutingRequest(OutingOp op, const OutingWriteBody& body) {
  switch (op) {
    case OutingOp::SetWindowNote: return windowNote(body);
    case OutingOp::ClearWindowNote: return post(kOutingBenchBookstorePath, {{"action", "clear_partner_window_note"}});
    case OutingOp::SetMarketTip: return marketTip(body);
    case OutingOp::ClearMarketTip: return post(kOutingRoutesMarketPath, {{"action", "clear_partner_market_tip"}});
    case OutingOp::UpsertBlueprint: return upsertBlueprint(body);
    case OutingOp::ArchiveBlueprint: return archiveBlueprint(body);
  }
  // Reached only by a value outside the six enumerators, which the table lookup does not produce;
  // it gives the function a result on that path too.
  return Error{"UNKNOWN_OUTING_OP"};
}

}  // namespace velkin
