// The room's six corners (hotspots) and the pocket phone's four cards, from the builder's facts.
#include "common/book_title.h"
#include "common/text.h"
#include "features/stage/stage_facts.h"

#include <algorithm>
#include <array>

namespace velkin {

namespace {

// One row of fixed texts for a corner or card. The key is its name in the enclosing object, while
// id is written inside it; a null drawerId is also what tells written() that the row is a card.
struct CornerRow {
  const char* key;
  const char* id;
  const char* label;
  const char* drawerId;  // the drawer a hotspot opens; none for a pocket-phone card
};

// The order must match the builder list in stageHotspots. A drawer may serve two corners, as
// homeKeepsakeDrawer does for bed and entrance.
constexpr std::array<CornerRow, 6> kHotspots = {{
    {"desk", "desk", "双人书桌与手稿", "homeStanceDeskDrawer"},
    {"bed", "bed", "卧榻与东窗床头", "homeKeepsakeDrawer"},
    {"kitchen", "kitchen", "小餐厨与冷藏格", "homeV03EmbodiedDrawer"},
    {"entrance", "entrance", "玄关门牌与包裹角", "homeKeepsakeDrawer"},
    {"wardrobe", "wardrobe", "衣柜、置物架与边界", "homeWardrobePocketDrawer"},
    {"cushion", "cushion", "座垫与在场状态", "homeSomaticDrawer"},
}};

// Here key and id differ: the card under "notes_concerns" has the id "memo". The order must match
// the builder list in stagePocketPhone.
constexpr std::array<CornerRow, 4> kPocketCards = {{
    {"mailbox_rhythm", "mailbox", "信箱节律", nullptr},
    {"notes_concerns", "memo", "备忘心事", nullptr},
    {"sketch_swatches", "sketch", "速写色板", nullptr},
    {"memories_suitcase", "memories", "时光回忆", nullptr},
}};

// formatStageText is given its arguments as texts, even for %d, so numbers are turned into decimal
// text first.
std::string num(std::int64_t n) { return std::to_string(n); }

// A corner's status, detail and extra keys.
struct Shown {
  std::string status;
  std::string detail;
  Json extra = Json::object();
};

// The work in hand comes first, then the book being read, then the tidy-desk texts. With both a
// work and a book, the book moves into the detail line.
Shown deskCorner(const StageFacts& f) {
  Shown shown;
  // The further of the current page and the bookmark is shown: page 12 with a bookmark at 15 reads
  // as 15.
  const std::int64_t shownPage = std::max(f.readingPage, f.bookmarkPage);
  // An unknown page count of 0 is shown as 1, so the text never says "of 0 pages".
  const std::int64_t shownPages = f.readingPages > 1 ? f.readingPages : 1;
  if (!f.workTitle.empty()) {
    shown.status = "正摊开《" + truncateRunes(bareBookTitle(f.workTitle), 18) + "》";
    // Version 0 stands for no known version, as deriveDesk leaves it, and adds no suffix.
    if (f.workVersion >= 1) shown.status += formatStageText(" v%d", {num(f.workVersion)});
    shown.detail = "桌角留着当前手稿";
    if (!f.readingTitle.empty()) {
      shown.detail += formatStageText(" · 共读《%s》第 %d/%d 页",
                                      {truncateRunes(bareBookTitle(f.readingTitle), 16), num(shownPage), num(shownPages)});
    }
  } else if (!f.readingTitle.empty()) {
    shown.status = formatStageText("《%s》第 %d/%d 页",
                                   {truncateRunes(bareBookTitle(f.readingTitle), 18), num(shownPage), num(shownPages)});
    shown.detail = "月亮书签停在当前页";
    if (f.unclearCount > 0) shown.detail += formatStageText(" · %d 处折角疑问", {num(f.unclearCount)});
  } else {
    shown.status = "桌面整洁";
    shown.detail = "可并肩共坐、泡热茶或查看手稿与书签";
  }
  // The extra keys carry the facts as derived: full titles, and page and bookmark apart, not the
  // shortened or combined values of the texts.
  shown.extra = {{"work_title", f.workTitle},         {"work_version", f.workVersion},
                 {"reading_title", f.readingTitle},   {"reading_page", f.readingPage},
                 {"reading_pages", f.readingPages},   {"bookmark_page", f.bookmarkPage},
                 {"unclear_count", f.unclearCount}};
  return shown;
}

Shown bedCorner(const StageFacts& f) {
  Shown shown;
  shown.status = "窗扇" + f.window.label + (f.lampOn ? " · 柔光灯亮着" : "");
  // Without a window view the plant summary stands alone, so no separator is left dangling;
  // deriveRoom sets that summary in either case.
  shown.detail = f.windowView.empty() ? f.plantSummary : f.windowView + " · " + f.plantSummary;
  if (f.tomorrowCount > 0) shown.detail += formatStageText(" · 明日便签 %d 张", {num(f.tomorrowCount)});
  shown.extra = {{"window_state", f.window.state}, {"window_label", f.window.label}, {"nightlight_on", f.lampOn},
                 {"plant_summary", f.plantSummary}, {"tomorrow_count", f.tomorrowCount}};
  return shown;
}

Shown kitchenCorner(const StageFacts& f) {
  constexpr const char* kTidy = "空间整洁，可放入带进屋的点心与饮品";
  // With no visible zone the objects are not mentioned, even if some are counted. Both returns
  // leave extra as the empty object, so this corner adds no keys of its own.
  if (f.zonesCount <= 0) return {"餐厨与冷藏格", kTidy};
  return {formatStageText("可见 %d 处共享区域", {num(f.zonesCount)}),
          f.objectsCount > 0 ? formatStageText("当前摆放 %d 件公开物件（私密抽屉隔离）", {num(f.objectsCount)}) : kTidy};
}

Shown entranceCorner(const StageFacts& f) {
  // Status and detail both start as the door sign's label; traces lengthen the detail alone.
  Shown shown{f.doorSignLabel, f.doorSignLabel};
  if (f.tracesCount > 0) shown.detail += formatStageText(" · 屋里留有 %d 条动态贴纸", {num(f.tracesCount)});
  shown.extra = {{"door_sign", f.doorSign}, {"door_status", f.doorStatus}, {"traces_count", f.tracesCount}};
  return shown;
}

Shown wardrobeCorner(const StageFacts& f) {
  Shown shown{"边界隔离清晰", f.objectsCount > 0
                                  ? formatStageText("可见 %d 件共享小物 · 私人抽屉已隔离", {num(f.objectsCount)})
                                  : "衣物换季软装与置物架 · 私人空间不对外展开"};
  // Passed on as found in the documents, or null when they hold none.
  shown.extra = {{"zone_boundaries", f.zoneBoundaries}};
  return shown;
}

// The words of the companion's foreground activity (its kind, upper-cased, read by the parts it
// contains), as the desk's door sign says them; the kind itself is never shown.
std::string activityWords(std::string_view kind) {
  // The tests match parts anywhere in the kind and the first hit wins, so order matters:
  // "PROJECT_REVIEW" gets the writing words, not the review ones. A new part that occurs inside
  // another word needs care with its place.
  const std::string upper = toUpperUnicode(kind);
  const auto has = [&](std::string_view part) { return upper.find(part) != std::string::npos; };
  if (has("READ")) return "正专心翻看读物";
  if (has("WRIT") || has("PROJECT") || has("WORK")) return "正低头写手头的文稿";
  if (has("RESEARCH")) return "正安静查阅资料";
  if (has("REVIEW")) return "正整理近期的生活复盘";
  if (has("CO_PRESENCE")) return "正在共处时光里";
  return "手头有正专心忙着的事";
}

Shown cushionCorner(const StageFacts& f) {
  // The activity is shown through activityWords, so a kind it does not recognise still yields
  // general words.
  Shown shown{f.placeLabel + " · " + f.poseCN,
              f.activityKind.empty() ? "可调节姿态、垫坐垫或切换户外散步" : "当前节奏：" + activityWords(f.activityKind)};
  shown.extra = {{"pose", f.pose}, {"pose_cn", f.poseCN}};
  return shown;
}

Shown mailboxCard(const StageFacts& f) {
  // While the companion is working or out, the badge announces a later reply in place of the
  // letter count; slow_letters_count still carries the number.
  const bool away = f.doorSign == "FOCUSED_WORK" || f.doorSign == "OUT_IN_TOWN";
  Shown shown{away ? "异步待回" : formatStageText("%d 封慢信", {num(f.slowLettersCount)}), f.doorSignLabel};
  shown.extra = {{"slow_letters_count", f.slowLettersCount}, {"retained_count", f.retainedCount}, {"door_sign", f.doorSign}};
  return shown;
}

Shown notesCard(const StageFacts& f) {
  // Without gifts the wallet summary serves as the badge too, and so appears twice on the card.
  Shown shown{f.giftCount > 0 ? formatStageText("%d 件待收小礼", {num(f.giftCount)}) : f.walletSummary,
              f.healthText + " · " + f.walletSummary};
  shown.extra = {{"gift_escrow_count", f.giftCount}, {"wallet_summary", f.walletSummary}, {"health_status", f.healthText}};
  return shown;
}

Shown sketchCard(const StageFacts& f) {
  // Each text has its own fallback: the window's label for missing weather, a fixed phrase for a
  // missing sound cue.
  Shown shown{f.weather.empty() ? f.window.label : f.weather, f.soundCue.empty() ? "窗光与阅读书签" : f.soundCue};
  shown.extra = {{"weather", f.weather}, {"sound_cue", f.soundCue}, {"bookmark_summary", f.readingTitle}};
  return shown;
}

Shown memoriesCard(const StageFacts& f) {
  // The badge adds traces and routines, so 3 and 2 read as 5; the extra keys keep them apart.
  Shown shown{formatStageText("%d 条痕迹", {num(f.tracesCount + f.routinesCount)}),
              f.season.empty() ? "双层回忆灯与行李箱" : f.season};
  shown.extra = {{"traces_count", f.tracesCount}, {"routines_count", f.routinesCount}, {"season", f.season}};
  return shown;
}

// A hotspot shows its texts as status and detail and names its drawer; a card shows them as
// badge and summary.
Json written(const CornerRow& row, const Shown& shown) {
  const bool hotspot = row.drawerId != nullptr;
  // The extra keys go in first, so id, label and the texts set below would win over an extra of
  // the same name.
  Json out = shown.extra;
  out["id"] = row.id;
  out["label"] = row.label;
  out[hotspot ? "status" : "badge"] = shown.status;
  out[hotspot ? "detail" : "summary"] = shown.detail;
  // A card gets no drawer_id key at all, not a null one.
  if (hotspot) out["drawer_id"] = row.drawerId;
  return out;
}

using BuildCorner = Shown (*)(const StageFacts&);

// Each row written with what its builder shows, or, offline (no facts), with the offline texts.
template <std::size_t N>
Json cornersOf(const std::array<CornerRow, N>& rows, const std::array<BuildCorner, N>& builds, const StageFacts* f,
               const Shown& offline) {
  Json corners = Json::object();
  // Rows and builders are paired by index. The array size is taken from the rows, so a builder
  // left out of the list compiles as a null pointer and would be called here as soon as facts
  // exist.
  for (std::size_t i = 0; i < N; ++i) corners[rows[i].key] = written(rows[i], f != nullptr ? builds[i](*f) : offline);
  return corners;
}

}  // namespace

// Offline, each hotspot keeps its key, id, label and drawer; the two texts are replaced and the
// extra keys are absent.
Json stageHotspots(const StageFacts* f) {
  return cornersOf(kHotspots, {deskCorner, bedCorner, kitchenCorner, entranceCorner, wardrobeCorner, cushionCorner}, f,
                   {"离线", "日常服务尚未就绪"});
}

Json stagePocketPhone(const StageFacts* f) {
  return cornersOf(kPocketCards, {mailboxCard, notesCard, sketchCard, memoriesCard}, f, {"离线", "连接后同步"});
}

}  // namespace velkin
