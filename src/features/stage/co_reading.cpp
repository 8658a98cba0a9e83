/*
 * Keeps one paged text with notes and answers each request with a view limited to the current
 * page. The route fetches the book through getCoReadingStateLocked, which creates or repairs it,
 * then applies the action and builds the view while the stage lock is held. Page numbers start at
 * 1 and are clamped after every accepted action, so the actions themselves may step out of range.
 */
#include "features/stage/co_reading.h"

#include "common/text.h"
#include "features/stage/stage_mode_request.h"
#include "living/kit/privacy_filter.h"
#include "living/kit/route_registry.h"
#include "server/desktop.h"
#include "server/request_helpers.h"

#include <algorithm>

namespace velkin {

namespace {

const std::vector<std::string>& builtInPages() {
  static const std::vector<std::string> pages = {
      "清晨的海堤还沾着露水，石栏摸上去凉凉的。顺着潮湿的旧石阶一级级往下走，就能听见浪花拍岸的声音。"
      "街角那家旧书店要到十一点才开门，门口挂着一盏小小的玻璃灯。",
      "穿过便利店旁边的那条窄窄小巷，再经过晾衣间，午后的光斜斜地落在东窗台上。"
      "摊开的笔记本里夹着一枚铜书签，半杯乌龙茶已经放得温吞吞的了。",
      "退潮以后，我们在礁石缝里捡到了一块蓝绿色的海玻璃，边角早就被磨圆了。"
      "天黑之前再慢慢走回家，手里捧着热乎乎的烤红薯，迎着台灯橘色的光。",
  };
  return pages;
}


// The upper bound is at least 1 even for a book without pages, since std::clamp needs low <= high.
// In a three-page book, 0 becomes 1 and 7 becomes 3.
void clampPage(CoReadingState& book) {
  const int last = std::max(1, static_cast<int>(book.pages.size()));
  book.currentPage = std::clamp(book.currentPage, 1, last);
}

void handleV05StageCoReading(Desktop& desk, const Request& r, ReplyWriter& w) {
  serveStageModeRoute<CoReadingRequest>(
      desk, r, w,
      [](RoomStage& stage, const StageLock& held) { return buildZeroSpoilerCoReadingView(getCoReadingStateLocked(stage, held)); },
      [](RoomStage& stage, const StageLock& held, const CoReadingRequest& req, ReplyWriter& out) {
        CoReadingState& book = getCoReadingStateLocked(stage, held);
        // The refusal is written before any view, and the book is unchanged at that point.
        if (!applyCoReadingAction(book, req)) return writeStageModeRefusal(out, "UNKNOWN_ACTION");
        writePartnerV07JSON(out, 200, buildZeroSpoilerCoReadingView(book));
      });
}

}  // namespace

void bindFields(RecordFields& fields, CoReadingRequest& r) {
  fields.add("action", r.action)
      .add("title", r.title)
      .add("text", r.text)
      .add("page", r.page)
      .add("target_page", r.targetPage)
      .add("kind", r.kind)
      .add("note_cn", r.noteCN);
}

// Counts code points but cuts at byte offsets: decodeRune moves i past one whole character, so a
// cut never splits one. At 1,000 per page, 2,500 code points give pages of 1,000, 1,000 and 500.
std::vector<std::string> paginateCoReadingRunes(std::string_view text, int perPage) {
  const std::size_t per = perPage <= 0 ? kCoReadingRunesPerPage : static_cast<std::size_t>(perPage);
  const std::string_view body = trimSpace(text);
  std::vector<std::string> pages;
  std::size_t start = 0;
  std::size_t i = 0;
  std::size_t runes = 0;
  while (i < body.size()) {
    decodeRune(body, i);
    if (++runes == per) {
      pages.emplace_back(body.substr(start, i - start));
      start = i;
      runes = 0;
    }
  }
  // Adds the shorter rest. A text of exactly 2,000 code points leaves no rest and gets no empty
  // third page; only an empty text reaches this with no pages.
  if (start < body.size() || pages.empty()) pages.emplace_back(body.substr(start));
  return pages;
}

Json buildZeroSpoilerCoReadingView(const CoReadingState& book) {
  const int index = book.currentPage - 1;
  // The range check lets a book that has not been clamped give an empty text instead of reading
  // outside the list.
  const std::string text =
      index >= 0 && index < static_cast<int>(book.pages.size()) ? book.pages[static_cast<std::size_t>(index)] : "";
  Json visible = Json::array();
  int hidden = 0;
  for (const CoReadingNote& note : book.notes) {
    // Later notes are only counted; their text and target page stay out of the reply. The built-in
    // book on page 1 thus shows one note and reports one hidden.
    if (note.targetPage > book.currentPage) {
      ++hidden;
      continue;
    }
    visible.push_back({{"target_page", note.targetPage}, {"kind", note.kind}, {"note_cn", note.noteCN}});
  }
  return {{"ok", true},
          {"title", book.title},
          {"current_page", book.currentPage},
          {"total_pages", book.pages.size()},
          {"page_rune_count", runeCount(text)},
          {"max_runes_per_page", kCoReadingRunesPerPage},
          {"current_text", text},
          {"visible_notes", std::move(visible)},
          {"hidden_future_notes", hidden},
          {"spoiler_free", true}};
}

bool applyCoReadingAction(CoReadingState& book, const CoReadingRequest& req) {
  const std::string action = toLowerUnicode(trimSpace(req.action));
  if (action == "load") {
    if (!trimSpace(req.title).empty()) book.title = trimmed(req.title);
    // New text restarts at page 1 and drops the old notes, whose targets belonged to the previous
    // pages. A load with a title alone renames the book and keeps pages, notes and position.
    if (!trimSpace(req.text).empty()) {
      book.pages = paginateCoReadingRunes(req.text, kCoReadingRunesPerPage);
      book.currentPage = 1;
      book.notes.clear();
    }
  } else if (action == "next") {
    book.currentPage += 1;
  } else if (action == "prev") {
    book.currentPage -= 1;
  } else if (action == "turn") {
    // Zero, which is also the value when the field was not sent, and negative pages leave the
    // reader in place; too large a page ends on the last one through clampPage.
    if (req.page > 0) book.currentPage = req.page;
  } else if (action == "tuck_note") {
    if (!trimSpace(req.noteCN).empty()) {
      // Without a positive target the note goes to the next page, so it is hidden at first: tucked
      // on page 1, it appears on page 2.
      const int target = req.targetPage > 0 ? req.targetPage : book.currentPage + 1;
      const std::string kind = trimSpace(req.kind).empty() ? "leaf" : trimmed(req.kind);
      book.notes.push_back({target, kind, trimmed(req.noteCN)});
    }
  } else {
    return false;
  }
  clampPage(book);
  return true;
}

CoReadingState builtInCoReadingBook() {
  return {"《海堤风物记》",
          builtInPages(),
          1,
          {{1, "note", "石阶潮湿，慢点走。"}, {3, "leaf", "第3页伏笔：退潮后的海玻璃。"}}};
}

CoReadingState& getCoReadingStateLocked(RoomStage& stage, const StageLock& held) {
  std::optional<CoReadingState>& slot = stage.coReading(held);
  // Creation must precede the other repairs, which dereference the slot. The returned reference
  // points at the shared book, so use it only while the lock is held.
  if (!slot) slot = builtInCoReadingBook();
  if (slot->pages.empty()) slot->pages = builtInPages();
  clampPage(*slot);
  return *slot;
}

void bindCoReadingRoute(PartnerRouteBindings& bindings) {
  bindings.bind("/api/v05-stage/co-reading", handleV05StageCoReading);
}

}  // namespace velkin
