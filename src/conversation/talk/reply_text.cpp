/*
 * Decides from plain text matching whether a run ended in a refusal, and cuts a trailing chalk
 * block off a reply. Both functions are pure and keep nothing between calls. The refusal test
 * searches the output and the error text in one pass, while the split works on views of the reply
 * and copies only the parts it returns.
 */
#include "conversation/talk/reply_text.h"

#include "common/text.h"

#include <array>

namespace velkin {

namespace {

// Matched against lower-cased text, so an entry with a capital letter would never be found.
constexpr std::array<std::string_view, 20> kRefusalPhrases = {
    "i cannot fulfill",        "i can't fulfill",          "i cannot assist with",     "i can't assist with",
    "i'm sorry, but i can't",  "i am sorry, but i cannot", "cannot generate explicit", "cannot generate sexual",
    "content_filter",          "content management policy", "safety policy",           "safety_refusal",
    "violates our safety",     "抱歉，我无法",              "抱歉，我不能",              "很抱歉，我无法",
    "作为ai语言模型",           "作为一个人工智能",          "无法生成此类",              "违反安全策略",
};

constexpr std::string_view kLineBlanks = " \t\r\n";
constexpr std::string_view kChalkOpen = "<chalk>";
constexpr std::string_view kChalkClose = "</chalk>";

std::string_view trimLineBlanksRight(std::string_view s) {
  const auto end = s.find_last_not_of(kLineBlanks);
  return end == std::string_view::npos ? std::string_view() : s.substr(0, end + 1);
}

}  // namespace

bool looksLikeUpstreamSafetyRefusal(std::string_view output, std::string_view errorText) {
  // The line break keeps a phrase from matching across the end of the output and the start of the
  // error.
  const std::string joined = std::string(output) + "\n" + std::string(errorText);
  const std::string text = toLowerUnicode(trimSpace(joined));
  if (text.empty()) return false;
  for (std::string_view phrase : kRefusalPhrases) {
    if (text.find(phrase) != std::string::npos) return true;
  }
  return false;
}

std::pair<std::string, std::string> stripPiggybackChalkTail(std::string_view reply) {
  const std::string_view rest = trimLineBlanksRight(reply);
  if (rest.size() <= 7 || !endsWith(rest, kChalkClose)) return {std::string(reply), ""};
  const auto open = rest.rfind(kChalkOpen);
  if (open == std::string_view::npos) return {std::string(reply), ""};
  const std::size_t chalkStart = open + kChalkOpen.size();
  // The length cannot wrap below zero: "<chalk>" never overlaps the closing tag. "hi
  // <chalk>a</chalk>" gives "hi" and "a".
  const std::string_view chalk = rest.substr(chalkStart, rest.size() - kChalkClose.size() - chalkStart);
  return {std::string(trimLineBlanksRight(rest.substr(0, open))), trimmed(chalk)};
}

}  // namespace velkin
