// What a notification and the tray say: cleaned and cut texts, status lines and tooltips.
#include "app/tray_texts.h"
#include "platform/notification_text.h"

#include <gtest/gtest.h>

namespace velkin {
namespace {

// The limit counts characters, not bytes: 你好世界 with 2 keeps 你好, which is six bytes of UTF-8. A
// limit of 0 cuts nothing, and 64 characters under a limit of 64 stay as they are. The ellipsis
// comes on top of the limit, so a cut text is one character longer than max.
TEST(NotificationText, SanitizeAndCut) {
  const std::string seventy(70, 'a');
  const struct {
    std::string in;
    int max;
    std::string out;
  } cases[] = {
      {"  hello  ", 0, "hello"},
      {"line one\r\nline two\ttab", 0, "line one line two tab"},
      {"a\x01\x1f\x7f b", 0, "a b"},
      {seventy, 64, std::string(64, 'a') + "…"},
      {std::string(64, 'b'), 64, std::string(64, 'b')},
      {"你好世界", 2, "你好…"},
      {"ab cd", 3, "ab …"},  // a cut right after a blank keeps it
      {"bad \xff byte", 0, "bad \xEF\xBF\xBD byte"},
      {"\x01\x02", 0, ""},
      {"", 5, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(sanitizeToastText(c.in, c.max), c.out) << c.in;
  EXPECT_EQ(escapeToastXML(R"(<a href="x">&'</a>)"), "&lt;a href=&quot;x&quot;&gt;&amp;&apos;&lt;/a&gt;");
  // Both arguments hold nothing but control characters and a blank, so cleaning leaves them empty
  // and the default title and body step in. The emptiness check therefore has to come after the
  // cleaning.
  const NotificationTexts defaults = notificationTexts("\x01 ", "\x02\x03");
  EXPECT_EQ(defaults.title, "velkin");
  EXPECT_EQ(defaults.body, "收到一条新的日常留言");
  EXPECT_EQ(notificationTexts(std::string(200, 'x'), std::string(200, 'y')).body, std::string(180, 'y') + "…");
}

// A missing row and a stopped service read differently, and a status the line does not know, such
// as "weird", reads as stopped. The last error is shown for failed and degraded.
TEST(TrayTexts, GatewayLine) {
  const struct {
    std::optional<SvcStatus> row;
    std::string out;
  } cases[] = {
      {std::nullopt, "网关：未启动"},
      {SvcStatus{.status = "ready"}, "网关：小雾 在线"},
      {SvcStatus{.status = "failed", .lastError = "exit status 1"}, "网关：异常（exit status 1）"},
      {SvcStatus{.status = "degraded", .lastError = "slow"}, "网关：异常（slow）"},
      {SvcStatus{.status = "starting"}, "网关：启动中…"},
      {SvcStatus{.status = "stopped"}, "网关：已停止"},
      {SvcStatus{.status = "weird"}, "网关：已停止"},
  };
  for (const auto& c : cases) EXPECT_EQ(gatewayStatusLine(c.row, "小雾"), c.out);
  EXPECT_EQ(trayName("  "), "TA");
  EXPECT_EQ(trayName(" 小雾 "), "小雾");
}

// The pose goes into the line but not into the tooltip. An area equal to the place is dropped, an
// empty place name still keeps the dot before its area, and a place name of the wrong type gives
// the default town. An unknown pose is shown as it came.
TEST(TrayTexts, WorldLineAndTooltip) {
  const struct {
    Json reply;
    std::string line;
    std::string tooltip;
  } cases[] = {
      {Json::parse(R"({"data":{"location":{"place_name":"码头","area_name":"东岸"},"body":{"pose":"seated"}}})"),
       "位置：码头·东岸 · 坐着", "velkin · TA（码头·东岸）"},
      {Json::parse(R"({"data":{"location":{"place_name":"码头","area_name":"码头"},"body":{"pose":"floating"}}})"),
       "位置：码头 · floating", "velkin · TA（码头）"},
      {Json::parse(R"({"data":{"location":{"place_name":"","area_name":"东岸"}}})"), "位置：·东岸", "velkin · TA（·东岸）"},
      {Json::parse(R"({"data":{"location":{"place_name":7},"body":{"pose":null}}})"), "位置：雾汀町", "velkin · TA（雾汀町）"},
      {Json::parse(R"({"ok":true})"), "位置：雾汀町", "velkin · TA（雾汀町）"},
      {Json::parse("[1]"), "位置：雾汀町", "velkin · TA（雾汀町）"},
  };
  for (const auto& c : cases) {
    const WorldSummary world = worldSummary(c.reply);
    EXPECT_EQ(worldLine(world), c.line) << c.reply.dump();
    EXPECT_EQ(trayTooltip("TA", false, world), c.tooltip);
  }
  // The new-letter flag takes precedence: the place is passed in but left out of the tooltip.
  EXPECT_EQ(trayTooltip("TA", true, WorldSummary{"码头", ""}), "velkin · TA（有新来信）");
  EXPECT_EQ(trayTooltip("TA", false, std::nullopt), "velkin · TA");
  EXPECT_EQ(poseName("lying"), "躺卧");
  EXPECT_EQ(poseName("transitioning"), "移动中");
  EXPECT_EQ(poseName("standing"), "站立");
}

}  // namespace
}  // namespace velkin
