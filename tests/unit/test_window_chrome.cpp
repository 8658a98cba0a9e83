// The window chrome's rules: the drag, the frame colours, the resize edges, the navigation rules
// and download names.
#include "platform/download_names.h"
#include "platform/navigation_rules.h"
#include "platform/window_chrome.h"

#include <gtest/gtest.h>

#include <set>

namespace velkin {
namespace {

TEST(WindowDrag, RestoresUnderTheCursor) {
  // The cursor at 5 % of the width is placed as if at 15 %, at 95 % as if at 85 %.
  const struct {
    int cursorX, left, right;
    double ratio;
  } cases[] = {{96, 0, 1920, 0.15}, {1824, 0, 1920, 0.85}, {960, 0, 1920, 0.5}, {10, 10, 10, 0.5}, {5, 10, 0, 0.5}};
  // A width of zero or below, as in {10, 10, 10} and {5, 10, 0}, gives the middle instead of a
  // division by zero.
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(dragGrabRatio(c.cursorX, c.left, c.right), c.ratio) << c.cursorX;
  const Point p = dragRestoreOrigin(96, 300, 1180, 0.15);
  // 15 % of the restored width of 1180 is 177, so the window's left edge lands at -81; a negative
  // origin is not pulled back to zero.
  EXPECT_EQ(p.x, 96 - 177);
  EXPECT_EQ(p.y, 300 - 19);
  EXPECT_TRUE(dragEndMaximizes(true, 2));
  // A cursor above the top counts as at the top; the limit lies between 2 and 3.
  EXPECT_TRUE(dragEndMaximizes(true, -5));
  EXPECT_FALSE(dragEndMaximizes(true, 3));
  EXPECT_FALSE(dragEndMaximizes(false, 0));  // a click without movement at the top
}

// light alone decides the text colour and darkMode, while bedtime changes only caption and border.
TEST(WindowColours, TableAndFlags) {
  const struct {
    bool light, bedtime;
    FrameColors want;
  } cases[] = {
      {false, false, {0x1A1A1E, 0x2F2F35, 0xEDEDF1, true}},
      {false, true, {0x211A15, 0x5C432C, 0xEDEDF1, true}},
      {true, false, {0xF5F5F7, 0xDFDFE5, 0x1C1C21, false}},
      {true, true, {0xEDE5DC, 0x8C6B4F, 0x1C1C21, false}},
  };
  for (const auto& c : cases) {
    const FrameColors got = frameColors(c.light, c.bedtime);
    EXPECT_EQ(got.caption, c.want.caption);
    EXPECT_EQ(got.border, c.want.border);
    EXPECT_EQ(got.text, c.want.text);
    EXPECT_EQ(got.darkMode, c.want.darkMode);
  }
  // The calls build on each other: each one changes its own flag, keeps the other and returns the
  // colours for both.
  ThemeFlags flags;
  // The tint set with no window is what the next window starts with.
  EXPECT_EQ(flags.setBedtime(true).caption, 0x211A15u);
  // Starting from false shows that setLight wrote the stored tint through the pointer; the next
  // call shows that the pointer may be left out.
  bool bedtime = false;
  EXPECT_EQ(flags.setLight(true, &bedtime).border, 0x8C6B4Fu);
  EXPECT_TRUE(bedtime);
  EXPECT_EQ(flags.setLight(false).caption, 0x211A15u);
}

// In a window of 1000 by 800 the edges are 6 deep and the corners 14. So (13, 2) is a corner and
// (14, 2) the top edge, and (995, 10) is still a corner although y is past the top edge. The last
// column is 999, which puts x = 1000 outside.
TEST(WindowEdges, CornersWinOverEdges) {
  const struct {
    int x, y;
    ResizeEdge want;
  } cases[] = {
      {0, 0, ResizeEdge::northWest},    {13, 2, ResizeEdge::northWest}, {14, 2, ResizeEdge::north},
      {500, 5, ResizeEdge::north},      {500, 6, ResizeEdge::none},     {999, 500, ResizeEdge::east},
      {0, 500, ResizeEdge::west},       {500, 799, ResizeEdge::south},  {999, 799, ResizeEdge::southEast},
      {2, 790, ResizeEdge::southWest},  {995, 10, ResizeEdge::northEast}, {1000, 10, ResizeEdge::none},
  };
  for (const auto& c : cases) EXPECT_EQ(resizeEdgeAt(c.x, c.y, 1000, 800), c.want) << c.x << "," << c.y;
}

TEST(WindowNavigation, MainFrameStaysOnThePage) {
  const std::string origin = "http://127.0.0.1:4000";
  using V = NavigationVerdict;
  const struct {
    const char* uri;
    // One address can get two verdicts: another loopback port may load inside a frame but must not
    // replace the page in the main frame.
    V frame, response;
  } cases[] = {
      {"http://127.0.0.1:4000/", V::load, V::load},
      {"http://127.0.0.1:4000/#talk", V::load, V::load},
      {"blob:http://127.0.0.1:4000/1d2e", V::load, V::load},
      {"about:blank", V::load, V::load},
      {"http://127.0.0.1:40001/", V::load, V::openInBrowser},  // another port: a frame may load it
      {"http://localhost:8766/editor", V::load, V::openInBrowser},
      {"https://example.org/a", V::openInBrowser, V::openInBrowser},
      {"HTTPS://EXAMPLE.org", V::openInBrowser, V::openInBrowser},
      {"http://127.0.0.1@example.org/", V::openInBrowser, V::openInBrowser},
      {"file:///etc/passwd", V::refuse, V::refuse},
      {"mailto:a@b.c", V::refuse, V::refuse},
      {"javascript:alert(1)", V::refuse, V::refuse},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(frameNavigation(c.uri, origin), c.frame) << c.uri;
    EXPECT_EQ(mainFrameResponse(c.uri, origin), c.response) << c.uri;
  }
  EXPECT_EQ(newWindowRequest("https://example.org"), V::openInBrowser);
  // Even the page's own address goes to the browser when it asks for a new window.
  EXPECT_EQ(newWindowRequest("http://127.0.0.1:4000/"), V::openInBrowser);
  EXPECT_EQ(newWindowRequest("ftp://example.org"), V::refuse);
}

// Only the part after the last "/" or "\" is kept and control characters are dropped. A name with
// nothing left but dots and blanks becomes "download".
TEST(DownloadNames, CleanAndNeverOverwrite) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {{"records.zip", "records.zip"}, {"../../etc/passwd", "passwd"}, {"a\\b.txt", "b.txt"},
               {"", "download"},               {"..", "download"},           {"x\ny\t.csv", "xy.csv"},
               {"  .  ", "download"}};
  for (const auto& c : cases) EXPECT_EQ(cleanDownloadName(c.in), c.out) << c.in;
  std::set<std::string> taken = {"records.zip", "records (1).zip", "notes"};
  auto isTaken = [&](const std::string& n) { return taken.count(n) > 0; };
  // The number goes before the extension, and since "records (1).zip" is taken too the search goes
  // on to 2.
  EXPECT_EQ(uniqueDownloadName("records.zip", isTaken), "records (2).zip");
  EXPECT_EQ(uniqueDownloadName("notes", isTaken), "notes (1)");
  EXPECT_EQ(uniqueDownloadName("fresh.txt", isTaken), "fresh.txt");
  // A leading dot does not start an extension, so the number goes at the end.
  EXPECT_EQ(uniqueDownloadName(".bashrc", [](const std::string& n) { return n == ".bashrc"; }), ".bashrc (1)");
  // The search gives up when every name is taken; the empty result means that there is no name to
  // save under.
  EXPECT_EQ(uniqueDownloadName("x", [](const std::string&) { return true; }), "");
}

}  // namespace
}  // namespace velkin
