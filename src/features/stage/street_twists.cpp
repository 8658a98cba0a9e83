/*
 * Builds the chalkboard and the street scene by asking the documents for one value after another
 * until one is found. For the board, a BoardDraft passes through three searches: chalkboard
 * objects, then shop and menu lists, then the second resident. In it an empty string or a price of
 * 0 means still wanted. The finished text is cut and put to guardChalkboardInk. For the scene,
 * time, place, weather and scene text are looked up separately and those found are joined. The
 * order of the searches decides the result, so moving a line can change what the street view says.
 */
#include "features/stage/street_twists.h"

#include "common/text.h"
#include "features/stage/stage_lookup.h"

#include <array>
#include <charconv>
#include <optional>
#include <utility>
#include <vector>

namespace velkin {

namespace {

constexpr std::string_view kFullWidthColon = "：";
constexpr std::string_view kSceneSeparator = " · ";
constexpr std::size_t kBoardRunes = 32;
// Counts the shop and the item without the colon or the price: 22 runes and the colon make 23,
// which leaves 9 of the board's 32 for a space and up to 8 digits.
constexpr std::size_t kShopAndItemRunes = 22;
constexpr char kBoardPending[] = "街角餐馆今日黑板待更新";
constexpr char kMilkDefault[] = "以街角店铺实际供应为准";
constexpr char kSceneNotFound[] = "已连接生活后台，当前暂未读取到实时街景。";

constexpr std::array<std::string_view, 6> kRefusedBoardWords = {"免费", "白送", "免单", "龙虾", "为您", "好的"};

// Keys must be lower case, since twistWeatherLabelCN lowers the word before comparing it whole.
constexpr std::array<std::pair<std::string_view, std::string_view>, 16> kWeatherLabels = {{
    {"fog", "薄雾"},     {"mist", "薄雾"},          {"foggy", "薄雾"},   {"rain", "落雨"},
    {"rainy", "落雨"},   {"snow", "小雪"},          {"snowy", "小雪"},   {"sunny", "晴朗"},
    {"clear", "晴朗"},   {"windy", "微风"},         {"breezy", "微风"},  {"cloudy", "多云"},
    {"partly_cloudy", "多云"}, {"drizzle", "微雨"}, {"light_rain", "微雨"}, {"overcast", "阴天"},
}};

// The list under the first of keys that holds one.
const Json* firstList(const Json& element, StageKeys keys) {
  for (std::string_view key : keys) {
    const auto it = element.find(key);
    if (it != element.end() && it->is_array()) return &*it;
  }
  return nullptr;
}

// A price: the first number among the object's price keys, when above 0.
std::optional<std::int64_t> priceOf(const Json* object) {
  const auto n = stageNumber(object, {"locked_price", "price_jpy", "price"});
  if (n && *n > 0) return n;
  return std::nullopt;
}

// What the board search builds up.
struct BoardDraft {
  std::string special;
  std::int64_t price = 0;
  std::string milk;

  void takePrice(const Json* object) {
    // A missing or non-positive price leaves the one already drafted, so a price found earlier can
    // still serve an unpriced item.
    if (const auto n = priceOf(object)) price = *n;
  }
  void appendPriceUnlessWritten() {
    const std::string digits = std::to_string(price);
    // With price 1200, "咖喱饭" becomes "咖喱饭 1200", while a text that already holds 1200 stays as it
    // is.
    if (price > 0 && special.find(digits) == std::string::npos) special += " " + digits;
  }
};

// Fills just the gaps in the draft, so documents read earlier take precedence, yet a later board
// may still add the price or the milk note to an earlier board's special.
void readChalkboardObject(const Json* doc, BoardDraft& draft) {
  const Json* board = stageObject(doc, {"diner_chalkboard", "chalkboard", "diner"});
  if (board == nullptr) return;
  if (draft.special.empty()) {
    draft.special = stageStr(
        board, {"chalkboard_text", "special_cn", "today_special_cn", "menu_line_cn", "item_cn", "title_cn", "name"});
  }
  if (draft.price < 1) draft.takePrice(board);
  if (draft.milk.empty()) draft.milk = stageStr(board, {"milk_packaging", "drink_note_cn", "packaging_cn", "note_cn"});
}

// A shop element with a menu: its first item that has a text. True when that sets the special.
bool readShopMenu(const Json& shopEntry, const Json& items, BoardDraft& draft) {
  const std::string shop = stageStr(&shopEntry, {"name_cn", "name", "title_cn", "shop_name"});
  for (const Json& item : items) {
    if (!item.is_object()) continue;
    const std::string itemText =
        stageStr(&item, {"chalkboard_text", "name_cn", "title_cn", "item_cn", "name", "title"});
    // The price is taken after this test, so an item without a text cannot leave its price behind
    // for the next one.
    if (itemText.empty()) continue;
    draft.takePrice(&item);
    // The shop goes in front unless the item already names it or the two are too long together: a
    // 4-rune shop and a 6-rune item give 10, within 22, so both are written.
    const bool withShop = !shop.empty() && itemText.find(shop) == std::string::npos &&
                          runeCount(shop) + runeCount(itemText) <= kShopAndItemRunes;
    draft.special = withShop ? shop + std::string(kFullWidthColon) + itemText : itemText;
    draft.appendPriceUnlessWritten();
    if (draft.milk.empty()) draft.milk = stageStr(&item, {"milk_packaging", "packaging_cn", "note_cn"});
    if (draft.milk.empty()) draft.milk = stageStr(&shopEntry, {"milk_packaging", "packaging_cn", "note_cn"});
    return true;
  }
  return false;
}

// An element read as a special of its own. True when that sets the special.
bool readSpecialEntry(const Json& entry, BoardDraft& draft) {
  const std::string text = stageStr(
      &entry, {"chalkboard_text", "special_cn", "today_special_cn", "name_cn", "title_cn", "item_cn", "name", "title"});
  if (text.empty()) return false;
  // When the entry has no price of its own, one drafted from a chalkboard object stays and is
  // appended to this text.
  draft.takePrice(&entry);
  draft.special = text;
  draft.appendPriceUnlessWritten();
  if (draft.milk.empty()) draft.milk = stageStr(&entry, {"milk_packaging", "packaging_cn", "drink_note_cn"});
  return true;
}

bool scanShopList(const Json& list, BoardDraft& draft) {
  for (const Json& entry : list) {
    if (!entry.is_object()) continue;
    const Json* items = firstList(entry, {"menu", "specials", "daily_specials", "items", "food_items"});
    if (items != nullptr && !items->empty() && readShopMenu(entry, *items, draft)) return true;
    // Reached also when the entry has a menu but no item in it has a text; the entry's own special
    // or name then stands on the board.
    if (readSpecialEntry(entry, draft)) return true;
  }
  return false;
}

void scanShopLists(const Json* doc, BoardDraft& draft) {
  if (doc == nullptr || !doc->is_object()) return;
  for (std::string_view key : {"daily_specials", "menu", "food_items", "shops", "stores", "storefronts"}) {
    const auto it = doc->find(key);
    // A list that is empty or yields nothing hands over to the next key, so a document with an
    // empty daily_specials can still supply its shops.
    if (it == doc->end() || !it->is_array() || it->empty()) continue;
    if (scanShopList(*it, draft)) return;
  }
}

// The neighbourhood's second resident: role, name and public status.
struct SecondResident {
  std::string name;
  std::string role;
  std::string status;
  // role + name + "：" + status, or "" without a name or a status.
  std::string line() const {
    // The role may be missing: the line is then just name, colon and status.
    if (name.empty() || status.empty()) return {};
    return role + name + std::string(kFullWidthColon) + status;
  }
};

SecondResident secondResidentOf(const Json* neighborhood) {
  const Json* resident = stageObject(neighborhood, {"second_resident"});
  if (resident == nullptr) return {};
  return {.name = stageStr(resident, {"name_cn", "name"}),
          .role = stageStr(resident, {"role_cn", "role"}),
          .status = stageStr(resident, {"public_status_cn", "status_cn"})};
}

bool containsRefusedWord(std::string_view text) {
  for (std::string_view word : kRefusedBoardWords) {
    if (text.find(word) != std::string_view::npos) return true;
  }
  return false;
}

// Whether every maximal run of ASCII digits reads exactly the price.
bool digitRunsReadPrice(std::string_view text, std::int64_t price) {
  // Walks bytes: in UTF-8 no byte of a multi-byte character is an ASCII digit, so Chinese text is
  // simply stepped over. For price 1200, "咖喱饭 1200" passes and "2份 1200" fails on the 2; a text
  // with no digits passes.
  std::size_t i = 0;
  while (i < text.size()) {
    if (!isAsciiDigit(text[i])) {
      ++i;
      continue;
    }
    std::size_t end = i;
    while (end < text.size() && isAsciiDigit(text[end])) ++end;
    std::int64_t value = 0;
    const auto [stop, error] = std::from_chars(text.data() + i, text.data() + end, value);
    // A run too long for 64 bits makes from_chars report an error and counts as a different price.
    if (error != std::errc() || stop != text.data() + end || value != price) return false;
    i = end;
  }
  return true;
}

// Scene sources beyond the documents' own scene texts.
std::string sceneFromHome(const Json* home) {
  if (const Json* soundscape = stageObject(home, {"soundscape"})) {
    const auto events = soundscape->find("events");
    if (events != soundscape->end() && events->is_array() && !events->empty() && events->front().is_object()) {
      std::string text = stageStr(&events->front(), {"summary", "text"});
      if (!text.empty()) return text;
    }
  }
  const Json* window = stageObject(home, {"window"});
  // The window data may sit one level deeper, as window.window; the inner object then replaces the
  // outer before view is read.
  if (const Json* inner = stageObject(window, {"window"})) window = inner;
  return stageStr(stageObject(window, {"view"}), {"value"});
}

std::string streetSceneText(const Json* world, const Json* neighborhood, const Json* home) {
  std::string scene = stageStr(neighborhood, {"street_scene_cn", "ambient_cn", "scene_cn"});
  if (scene.empty()) scene = stageStr(world, {"street_scene_cn", "ambient_cn", "scene_cn", "ambient"});
  if (scene.empty()) {
    // The world's ambient may be a text, read above, or an object, searched here.
    scene = stageStr(stageObject(world, {"local_environment", "environment", "ambient"}),
                     {"street_scene_cn", "scene_cn", "ambient_cn", "summary_cn", "description_cn"});
  }
  if (scene.empty()) scene = secondResidentOf(neighborhood).line();
  if (scene.empty()) scene = stageStr(stageObject(neighborhood, {"concern_tinted_shelf"}), {"shelf_note_cn", "summary_cn"});
  if (scene.empty()) scene = sceneFromHome(home);
  return scene;
}

// The world is asked before the neighbourhood here, while answerTwistsRead asks the neighbourhood
// first for the word behind the season pulse and the callsign.
std::string streetWeatherWord(const Json* world, const Json* neighborhood, const Json* home) {
  std::string word = stageStr(world, {"weather_cn", "weather"});
  if (word.empty()) word = stageStr(stageObject(world, {"local_environment", "environment", "climate"}), {"weather_cn", "weather"});
  if (word.empty()) word = stageStr(neighborhood, {"weather_cn", "weather"});
  if (word.empty()) word = stageStr(home, {"weather_cn", "weather"});
  return word;
}

std::string streetTime(const Json* world, const Json* home) {
  std::string time =
      stageStr(world, {"period_cn", "time_of_day_cn", "time_of_day", "part_of_day", "clock_hhmm", "local_time"});
  if (time.empty()) time = stageStr(stageObject(world, {"clock", "time"}), {"period_cn", "label_cn", "hhmm", "time_hhmm"});
  if (time.empty()) time = stageStr(home, {"period_cn", "clock_hhmm"});
  return time;
}

std::string streetPlace(const Json* world, const Json* neighborhood) {
  std::string place = stageStr(world, {"place_label", "world_name", "town_name"});
  // The location's own label wins over the town's name.
  const std::string located = stageStr(stageObject(world, {"location", "current_place"}), {"label_cn", "name", "place_name"});
  if (!located.empty()) place = located;
  if (place.empty()) place = stageStr(neighborhood, {"town_name", "place_label"});
  return place;
}

}  // namespace

Json dinerChalkboardJson(const DinerChalkboard& board) {
  return {{"chalkboard_text", board.chalkboardText},
          {"locked_price", board.lockedPrice},
          {"milk_packaging", board.milkPackaging}};
}

DinerChalkboard deriveLiveDinerChalkboard(const Json* world, const Json* neighborhood, const Json* home) {
  BoardDraft draft;
  // All three are read even once a special is known, as a later one may still hold the missing
  // price or milk note.
  for (const Json* doc : {neighborhood, world, home}) readChalkboardObject(doc, draft);
  for (const Json* doc : {neighborhood, world}) {
    if (!draft.special.empty()) break;
    scanShopLists(doc, draft);
  }
  if (draft.special.empty()) {
    const SecondResident resident = secondResidentOf(neighborhood);
    draft.special = resident.line();
    if (draft.milk.empty() && !resident.role.empty()) draft.milk = resident.role + "当日供应以柜台为准";
  }
  if (draft.milk.empty()) draft.milk = kMilkDefault;
  // A price found without a dish is dropped here: the pending line goes out with a price of 0.
  if (draft.special.empty()) return {kBoardPending, 0, draft.milk};
  const std::string fallback = draft.price > 0 ? "今日供应 " + std::to_string(draft.price) : std::string(kBoardPending);
  // Cutting comes before the guard because a cut can split the price: a 1200 shortened to 12 no
  // longer reads as the locked price, and the fallback "今日供应 1200" is shown instead.
  const std::string cut = truncateRunes(trimSpace(draft.special), kBoardRunes);
  return {guardChalkboardInk(cut, draft.price, fallback), draft.price, draft.milk};
}

std::string deriveLiveStreetSceneCN(const Json* world, const Json* neighborhood, const Json* home) {
  const std::string label = twistWeatherLabelCN(streetWeatherWord(world, neighborhood, home));
  std::vector<std::string> parts;
  // Loops over copies, since an initializer list's elements are const, so each part can be moved
  // into the vector. Missing parts are left out before joining: a time and fog alone give "傍晚 ·
  // 天气薄雾" with no stray separator.
  for (std::string part : {streetTime(world, home), streetPlace(world, neighborhood),
                           label.empty() ? std::string() : "天气" + label,
                           streetSceneText(world, neighborhood, home)}) {
    if (!part.empty()) parts.push_back(std::move(part));
  }
  if (parts.empty()) return kSceneNotFound;
  return joinText(parts, kSceneSeparator);
}

std::string guardChalkboardInk(std::string_view text, std::int64_t lockedPrice, std::string_view fallback) {
  const std::string_view board = trimSpace(text);
  if (board.empty() || runeCount(board) > kBoardRunes || containsRefusedWord(board)) return std::string(fallback);
  // Without a locked price the digits are not checked; the length and the refused words still
  // count.
  if (lockedPrice > 0 && !digitRunsReadPrice(board, lockedPrice)) return std::string(fallback);
  return std::string(board);
}

// "Foggy" becomes "薄雾", and a word outside the table, such as one already in Chinese, comes back
// trimmed. An empty word stays empty, which makes the scene leave the weather out.
std::string twistWeatherLabelCN(std::string_view word) {
  const std::string_view trimmedWord = trimSpace(word);
  const std::string key = toLowerUnicode(trimmedWord);
  for (const auto& [name, label] : kWeatherLabels) {
    if (key == name) return std::string(label);
  }
  return std::string(trimmedWord);
}

}  // namespace velkin
