// The two tests on run output: the safety refusal and the piggybacked chalk tail.
#include "conversation/talk/reply_text.h"

#include <gtest/gtest.h>

namespace velkin {
namespace {

TEST(ReplyText, RefusalPhrasesInAnyCaseInOutputOrError) {
  const struct {
    const char* output;
    const char* error;
    bool refusal;
  } cases[] = {
      {"I'M SORRY, BUT I CAN'T do that.", "", true},
      {"", "upstream: Content_Filter triggered", true},
      {"好的，我们去海边。", "", false},
      {"抱歉，我无法继续这个话题", "", true},
      {"作为AI语言模型，我……", "", true},
      {"   ", "  ", false},
      {"", "", false},
      {"I can't assist with that", "", true},
      {"i cannot", "fulfill", false},  // the line break between them breaks the phrase
      {"Violates our Safety rules", "", true},
      {"this is a safety policy test", "", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(looksLikeUpstreamSafetyRefusal(c.output, c.error), c.refusal) << c.output << " | " << c.error;
  }
  EXPECT_EQ(kSafeFallbackReply.size(), 54u);
}

TEST(ReplyText, ChalkTailSplit) {
  const struct {
    const char* reply;
    const char* body;
    const char* chalk;
  } cases[] = {
      {"早安\n<chalk>海风</chalk>\n", "早安", "海风"},
      {"hi <chalk> one </chalk> \t\r\n", "hi", "one"},
      {"a<chalk>x</chalk> b<chalk>y</chalk>", "a<chalk>x</chalk> b", "y"},
      {"早安<chalk>", "早安<chalk>", ""},             // no closing tag
      {"</chalk>", "</chalk>", ""},                   // not longer than 7 bytes
      {"a</chalk>", "a</chalk>", ""},                 // no opening tag
      {"<chalk></chalk>", "", ""},
      {"plain reply  ", "plain reply  ", ""},         // unchanged, trailing blanks kept
  };
  for (const auto& c : cases) {
    const auto [body, chalk] = stripPiggybackChalkTail(c.reply);
    EXPECT_EQ(body, c.body) << c.reply;
    EXPECT_EQ(chalk, c.chalk) << c.reply;
  }
}

}  // namespace
}  // namespace velkin
