// The co-reading rules as tables: the title's normal form, which page a query names, and how the
// reading bind's printed output is read.
#include "features/works/reading_bind.h"
#include "features/works/reading_text.h"

#include <gtest/gtest.h>

namespace velkin {
namespace {

// The text is trimmed, then each kind of mark gets one turn, and a pair goes only if it both
// starts and ends the text. "《 『 共读 』 》" loses 《》, is trimmed to "『 共读 』", loses 『』 and is trimmed
// again. With one turn each, changing the order of the kinds changes results.
TEST(ReadingTitle, NormalFormDropsEnclosingBookMarksInTheirOrder) {
  const struct {
    const char* title;
    const char* normal;
  } cases[] = {
      {"共读", "共读"},
      {"  《共读》 ", "共读"},
      {"《「共读」》", "共读"},
      {"《 『 共读 』 》", "共读"},      // trimmed again after each pair
      {"《共读", "《共读"},              // never closed
      {"共读》", "共读》"},
      {"「《共读》」", "《共读》"},      // 《》 is tried before 「」, not after it
      {"《共读》与《海》", "共读》与《海"},  // only what starts and ends the text
      {"《》", ""},
      {"《", "《"},
      {"", ""},
      {" \t\n", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(readingTitleNormalForm(c.title), c.normal) << c.title;
}

// The whole trimmed text has to be a number, so "3x" is refused rather than read as 3. Leading
// zeros stay decimal, and the twenty nines, too large for 64 bits, give no page instead of
// wrapping into the range.
TEST(ReadingPage, OnlyADecimalPageFromOneToSixtyFour) {
  const struct {
    const char* value;
    std::optional<std::int64_t> page;
  } cases[] = {
      {"1", 1},        {" 64 ", 64},     {"007", 7},       {"+5", 5},   {"", std::nullopt},
      {"0", std::nullopt},  {"65", std::nullopt},  {"-1", std::nullopt}, {"x", std::nullopt},
      {"1.5", std::nullopt}, {"3x", std::nullopt}, {"99999999999999999999", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(readingPageFromQuery(c.value), c.page) << c.value;
}

// The output has to be one JSON object whose ok is the boolean true, or the bind failed. After
// that a boolean true under bound means bound, and anything else means kept, as with "yes".
TEST(ReadingBind, PrintedOutputDecidesBoundKeptOrFailed) {
  // Rows without a usable reason expect the constant itself, so its wording can change without
  // touching the table.
  const std::string fallback(kReadingBindFailed);
  const struct {
    const char* printed;
    ReadingBindKind kind;
    std::string reason;
    std::string artifactID;
  } cases[] = {
      {R"({"ok": true, "bound": true, "artifact_id": "read-1", "version_id": "read-1-r1"})", ReadingBindKind::bound, "",
       "read-1"},
      {R"({"ok": true, "already_bound": true, "artifact_id": "read-0"})", ReadingBindKind::kept, "", "read-0"},
      {R"({"ok": true, "bound": "yes"})", ReadingBindKind::kept, "", ""},
      {R"({"ok": false, "reason": "INSTANCE_MISSING"})", ReadingBindKind::failed, "INSTANCE_MISSING", ""},
      {R"({"ok": false, "reason": " grant revoked "})", ReadingBindKind::failed, "grant revoked", ""},
      {R"({"ok": false, "reason": "  "})", ReadingBindKind::failed, fallback, ""},
      {R"({"ok": false, "reason": 7})", ReadingBindKind::failed, fallback, ""},
      {R"({"ok": "true", "bound": true})", ReadingBindKind::failed, fallback, ""},
      {R"({"bound": true, "artifact_id": "read-1"})", ReadingBindKind::failed, fallback, ""},
      {"stray line\n{\"ok\": true, \"bound\": true}", ReadingBindKind::failed, fallback, ""},
      {R"({"ok": true, "bound": true} {"ok": false})", ReadingBindKind::failed, fallback, ""},
      {R"([{"ok": true, "bound": true}])", ReadingBindKind::failed, fallback, ""},
      {"", ReadingBindKind::failed, fallback, ""},
  };
  for (const auto& c : cases) {
    const ReadingBindOutcome out = readReadingBindOutput(c.printed);
    EXPECT_EQ(out.kind, c.kind) << c.printed;
    EXPECT_EQ(out.reason, c.reason) << c.printed;
    // A failed row expects no ID even where the output carries one, as in the row that lacks ok.
    EXPECT_EQ(out.artifactID, c.artifactID) << c.printed;
  }
}

}  // namespace
}  // namespace velkin
