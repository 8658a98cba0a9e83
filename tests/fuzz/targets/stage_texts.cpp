// The user's texts at the room stage: a book loaded for co-reading (and the page size it is cut
// at), an opening sentence and starter objects for a hatched world, a channel name.
//
// Holds: every page has at most the page size in code points (1,000 for a size <= 0) and the pages
// join back to the trimmed text; a loaded book starts on page 1 of those pages without notes and
// its view counts the page's code points; the hatch rules and the channel class answer every input
// with one of their words, one or two trimmed starter objects, and four or seven open places.
#include "fuzz_target.h"

#include "common/text.h"
#include "features/stage/co_reading.h"
#include "features/stage/hatch_world.h"
#include "features/stage/workbench_mode.h"

#include <set>

namespace velkin {
namespace {

void checkPages(std::string_view text, int perPage) {
  const std::vector<std::string> pages = paginateCoReadingRunes(text, perPage);
  const std::size_t limit = perPage <= 0 ? 1000 : static_cast<std::size_t>(perPage);
  FUZZ_CHECK(!pages.empty(), "no page for {}", fuzz::excerpt(text));
  for (std::size_t i = 0; i < pages.size(); ++i) {
    FUZZ_CHECK(runeCount(pages[i]) <= limit, "page {} holds {} code points", i + 1, runeCount(pages[i]));
    if (i + 1 < pages.size()) FUZZ_CHECK(runeCount(pages[i]) == limit, "page {} is short before the last", i + 1);
  }
  FUZZ_CHECK(joinText(pages, "") == trimSpace(text), "the pages of {} do not join back", fuzz::excerpt(text));
}

void checkBook(std::string_view text) {
  CoReadingState book = builtInCoReadingBook();
  book.currentPage = 3;
  FUZZ_CHECK(applyCoReadingAction(book, {.action = "load", .text = std::string(text)}), "load refused");
  if (trimSpace(text).empty()) {
    FUZZ_CHECK(book.pages.size() == 3 && book.currentPage == 3 && book.notes.size() == 2, "a blank load changed the book");
    return;
  }
  FUZZ_CHECK(book.currentPage == 1 && book.notes.empty(), "a loaded book does not start fresh");
  const Json view = buildZeroSpoilerCoReadingView(book);
  FUZZ_CHECK(view["total_pages"] == book.pages.size(), "the view counts {} pages", dumpJson(view["total_pages"]));
  FUZZ_CHECK(view["page_rune_count"] == runeCount(book.pages[0]), "the view miscounts the first page");
}

void checkHatch(std::string_view sentence, const std::vector<std::string>& objects) {
  static const std::set<std::string> kTerrains = {"urban_apartment", "coastal_town", "mountain_town", "rural_farming",
                                                  "residential_town"};
  static const std::set<std::string> kClimates = {"humid_breezy", "misty_cool", "mild_clear"};
  for (const bool legacy : {false, true}) {
    const Json world = hatchFirstWorld({std::string(sentence), objects, legacy});
    FUZZ_CHECK(kTerrains.count(world["terrain_base"].get<std::string>()) == 1, "terrain {}", dumpJson(world["terrain_base"]));
    FUZZ_CHECK(kClimates.count(world["climate_bias"].get<std::string>()) == 1, "climate {}", dumpJson(world["climate_bias"]));
    FUZZ_CHECK(world["places"].size() == 7, "{} places", world["places"].size());
    FUZZ_CHECK(world["unlocked_count"] == (legacy ? 7 : 4), "{} open places", dumpJson(world["unlocked_count"]));
    const Json& starters = world["starter_objects"];
    FUZZ_CHECK(starters.size() >= 1 && starters.size() <= 2, "{} starter objects", starters.size());
    for (const Json& s : starters) {
      const std::string object = s.get<std::string>();
      FUZZ_CHECK(!object.empty() && trimSpace(object) == object, "starter object {}", fuzz::excerpt(object));
    }
  }
}

}  // namespace
}  // namespace velkin

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace velkin;
  if (size == 0) return 0;
  // The first byte is the page size (as a signed byte, so sizes <= 0 come up too); the rest is text,
  // whose lines are also the starter objects.
  const int perPage = static_cast<std::int8_t>(data[0]);
  const std::string_view text = fuzz::asText(data + 1, size - 1);
  checkPages(text, perPage);
  checkBook(text);
  std::vector<std::string> objects;
  for (std::string_view line : fuzz::splitLines(text)) objects.emplace_back(line);
  checkHatch(text, objects);
  const std::string channel = classifyDesktopChannel(text);
  FUZZ_CHECK(channel == "REMOTE_PHONE_MESSAGE" || channel == "IN_ROOM_TOGETHER", "channel class {}", channel);
  return 0;
}
