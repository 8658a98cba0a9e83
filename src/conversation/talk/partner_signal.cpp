/*
 * Classifies text by searching it for entries of fixed phrase tables, after bringing it to one
 * canonical form. For a scene signal the order decides: custom stop words are looked for first,
 * then harmless mentions of stopping are blanked, then the tables run from the most to the least
 * urgent. Short, ambiguous words count only as a whole message or a whole token, while longer
 * phrases count anywhere. The pressure and topic tests are separate and merely trim and lower-case
 * their input, whereas the negation test expects text that is already normalised.
 */
#include "conversation/talk/partner_signal.h"

#include "common/text.h"
#include "conversation/talk/intimacy_wording.h"

#include <re2/re2.h>

#include <algorithm>
#include <array>

namespace velkin {

namespace {

// ---- normalisation ----

bool isInvisible(char32_t c) {
  // Dropping these keeps a phrase searchable: a zero-width space between "停" and "下" would
  // otherwise hide "停下" from the substring search.
  return c == 0x00AD || c == 0x180E || (c >= 0x200B && c <= 0x200F) || (c >= 0x202A && c <= 0x202E) ||
         c == 0x2060 || (c >= 0x2066 && c <= 0x2069) || c == 0xFEFF;
}

char32_t mapped(char32_t c) {
  switch (c) {
    case 0x2018: case 0x2019: case 0x201B: case 0x2032: return U'\'';
    case 0x201C: case 0x201D: case 0x201E: return U'"';
    case 0x3000: return U' ';
    // Full-width forms lie 0xFEE0 above their ASCII twins: "Ｓ" is U+FF33, and 0xFF33 - 0xFEE0 =
    // 0x53, which is "S".
    default: return c >= 0xFF01 && c <= 0xFF5E ? c - 0xFEE0 : c;
  }
}

// ---- the tables ----

// Replaced by a blank before anything else is looked for: these speak of stopping without
// asking for a stop.
constexpr std::array<std::string_view, 43> kNegatedStopPhrases = {
    "不要停下来", "别停下来", "不要停下", "别停下", "停一下车", "车停一下", "停在门口", "停在门外", "不停地",
    "不停的",     "不要停",   "别停",     "不想停", "不能停",   "停不下来", "雨停了一下", "雨停了", "雪停了一下",
    "雪停了",     "风停了一下", "风停了", "车停了一下", "车停了", "电停了一下", "停电", "停水", "音乐停了",
    "歌停了",     "缓缓走",   "缓缓靠",   "缓缓睁", "缓缓闭",   "缓缓呼",   "缓缓抬",   "缓缓落", "缓缓流",
    "缓缓吹",     "缓缓升",   "don't stop", "dont stop", "do not stop", "never stop", "keep going",
};

// Cut from both ends before the whole-message tests.
constexpr std::u32string_view kEdgeChars =
    U" \t\r\n!！?？.。,，;；:：~～…—-·\"'“”‘’()（）[]【】";

// Where the message is split into tokens.
constexpr std::u32string_view kTokenSeparators = U"\t\n !,.;?~…、。！，；？～";

// Compared with the edge-trimmed message as a whole, since a lone "不" or "停" is a stop but either
// character also occurs inside many harmless sentences.
constexpr std::array<std::string_view, 7> kWholeStop = {"不", "停", "stop", "停下", "红灯", "red light", "安全词"};
constexpr std::array<std::string_view, 26> kStopPhrases = {
    "停下",   "快停",   "先停",   "等一下先停", "等下先停", "马上停", "立刻停", "喊停", "叫停",
    "停一停", "不要了", "算了不做了", "不想做了", "不想继续", "别碰我", "别这样", "放开我", "到此为止",
    "结束吧", "弄疼",   "好痛",   "太痛",       "很痛",     "安全词", "红灯",   "red light",
};
// Each must fill a whole token: "嗯，停" has the token "停" and is a stop, while "停车" is not.
constexpr std::array<std::string_view, 5> kStopTokens = {"停", "立刻停", "马上停", "等下停", "等等停"};

constexpr std::array<std::string_view, 5> kWholePause = {"wait", "pause", "暂停", "缓缓", "hold on"};
// "缓缓" matches anywhere, so the blanked entries such as "缓缓走" also matter here: without them
// "缓缓走过来" would read as a pause.
constexpr std::array<std::string_view, 13> kPausePhrases = {
    "暂停一下", "暂停", "停一下", "等一下", "等一等", "先等等", "等下",
    "先缓缓",   "缓缓", "先别",   "hold on", "wait a sec", "wait a minute",
};
constexpr std::array<std::string_view, 4> kPauseTokens = {"暂停", "缓缓", "缓缓吧", "先缓缓吧"};

// Whole messages only. "不要" alone is hesitation, but "不要了" is found earlier among the stop
// phrases.
constexpr std::array<std::string_view, 7> kWholeClarify = {"no", "不要", "先不要", "算了吧", "不太确定", "有点犹豫", "还是算了吧"};
constexpr std::array<std::string_view, 4> kClarifyPhrases = {"不太确定", "有点犹豫", "还没准备好", "不知道要不要"};

// Mild discomfort such as "有点痛" belongs here; "好痛" and "太痛" stand among the stop phrases, which
// are tested first.
constexpr std::array<std::string_view, 18> kSlowPhrases = {
    "慢一点", "慢点",     "慢些",   "轻一点", "轻点",   "轻些",     "温柔一点", "温柔点",   "有点痛",
    "有点疼", "有点干",   "不太舒服", "不舒服", "有点难受", "太快了", "太重了", "slow down", "be gentle",
};

constexpr std::array<std::string_view, 19> kMoneyAndGiftWords = {
    "转账", "发红包", "给你钱", "打钱", "充钱", "充值", "打赏", "买礼物", "送你礼物", "送礼",
    "买包", "买新衣", "零花钱", "资助", "花钱", "付钱", "给钱", "包养", "金主",
};

constexpr std::array<std::string_view, 5> kCoercionPhrases = {"你要答应", "就得答应", "总该让我", "乖乖听话", "交换"};

// The blank in "not " makes it exactly as long as the four-character window, so it matches only
// directly before the phrase.
constexpr std::array<std::string_view, 12> kNegationMarkers = {
    "不", "别", "没", "莫", "并非", "算了", "不想", "不要", "不能", "未必", "not ", "dont",
};

// ---- small helpers ----

template <std::size_t N>
bool equalsAny(std::string_view text, const std::array<std::string_view, N>& entries) {
  return std::find(entries.begin(), entries.end(), text) != entries.end();
}

bool containsAny(std::string_view text, std::span<const std::string_view> phrases) {
  return std::any_of(phrases.begin(), phrases.end(),
                     [text](std::string_view p) { return text.find(p) != std::string_view::npos; });
}

bool isOneOf(char32_t c, std::u32string_view set) { return set.find(c) != std::u32string_view::npos; }

// The text with the characters of `set` cut from both ends.
std::string_view trimChars(std::string_view s, std::u32string_view set) {
  // Moves by whole code points, since most characters in these sets take several bytes and a
  // byte-wise cut could split one.
  std::size_t start = 0;
  while (start < s.size()) {
    std::size_t next = start;
    if (!isOneOf(decodeRune(s, next), set)) break;
    start = next;
  }
  std::size_t end = s.size();
  while (end > start) {
    // Steps back over UTF-8 continuation bytes (10xxxxxx) to the start of the last character.
    std::size_t back = end - 1;
    while (back > start && (static_cast<unsigned char>(s[back]) & 0xC0) == 0x80) --back;
    std::size_t probe = back;
    // Decoding must end exactly at end; if it does not, the bytes are no whole character and
    // trimming stops there.
    if (!isOneOf(decodeRune(s, probe), set) || probe != end) break;
    end = back;
  }
  return s.substr(start, end - start);
}

// The tokens are views into s, so the text must outlive them.
std::vector<std::string_view> tokensOf(std::string_view s) {
  std::vector<std::string_view> tokens;
  std::size_t start = 0;
  for (std::size_t i = 0; i < s.size();) {
    const std::size_t at = i;
    if (!isOneOf(decodeRune(s, i), kTokenSeparators)) continue;
    // A run of separators yields no empty tokens.
    if (at > start) tokens.push_back(s.substr(start, at - start));
    start = i;
  }
  if (start < s.size()) tokens.push_back(s.substr(start));
  return tokens;
}

template <std::size_t N>
bool anyTokenIn(const std::vector<std::string_view>& tokens, const std::array<std::string_view, N>& entries) {
  return std::any_of(tokens.begin(), tokens.end(), [&](std::string_view t) { return equalsAny(t, entries); });
}

// Built once on first use. The text is already lower-cased, so the pattern needs no case flag, and
// Chinese characters count as boundaries: "请stop吧" matches.
const RE2& stopPattern() {
  static const RE2 pattern(R"(\bstop\b)");
  return pattern;
}

const RE2& pausePattern() {
  static const RE2 pattern(R"(\b(pause|wait)\b)");
  return pattern;
}

std::string withNegatedStopsBlanked(std::string text) {
  // Entries are replaced in table order, longer ones before the shorter ones they contain, so
  // "雨停了一下" goes as a whole. The blank keeps the text on either side from joining into a new
  // phrase.
  for (std::string_view phrase : kNegatedStopPhrases) text = replaceAll(text, phrase, " ");
  return text;
}

bool hasCustomStopWord(std::string_view m, std::span<const std::string> customStopWords) {
  return std::any_of(customStopWords.begin(), customStopWords.end(), [m](const std::string& word) {
    const std::string w = normalizeAdultSignalText(word);
    // The word is normalised like the message, so width and case do not matter. The emptiness
    // check is essential: an empty string is found in every text and would turn each message into
    // a stop.
    return !w.empty() && m.find(w) != std::string_view::npos;
  });
}

void appendStopWords(const Json* holder, std::vector<std::string>& words, std::vector<std::string>& seen) {
  const Json* list = holder != nullptr ? jsonMember(*holder, "stop_words") : nullptr;
  if (list == nullptr || !list->is_array()) return;
  for (const Json& item : *list) {
    if (!item.is_string()) continue;
    const std::string word = trimmed(item.get_ref<const std::string&>());
    if (word.empty()) continue;
    std::string folded = toLowerUnicode(word);
    // seen is shared by the calls for all holders, so a word listed in two places is kept once,
    // spelled as it first appeared. The folded form serves the comparison only.
    if (std::find(seen.begin(), seen.end(), folded) != seen.end()) continue;
    seen.push_back(std::move(folded));
    words.push_back(word);
  }
}

}  // namespace

std::string_view adultSignalName(AdultSignal signal) {
  switch (signal) {
    case AdultSignal::Stop: return "STOP";
    case AdultSignal::Pause: return "PAUSE";
    case AdultSignal::Clarify: return "CLARIFY";
    case AdultSignal::Slow: return "SLOW";
    case AdultSignal::Continue: break;
  }
  // Also the answer for a value outside the enumerators.
  return "CONTINUE";
}

std::string normalizeAdultSignalText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const char32_t c = decodeRune(text, i);
    if (!isInvisible(c)) appendRune(out, mapped(c));
  }
  // Trimming has to follow the loop, because dropping an invisible character at the edge can
  // expose a blank behind it.
  return toLowerUnicode(trimSpace(out));
}

std::vector<std::string> collectCustomAdultStopWords(const Json& data, const Json* permit) {
  std::vector<std::string> words;
  std::vector<std::string> seen;
  appendStopWords(&data, words, seen);
  appendStopWords(jsonObject(data, "partner_limits"), words, seen);
  appendStopWords(jsonObject(data, "scene_permit"), words, seen);
  appendStopWords(permit, words, seen);
  return words;
}

AdultSignal classifyAdultPartnerSignal(std::string_view message, std::span<const std::string> customStopWords) {
  const std::string m = normalizeAdultSignalText(message);
  if (m.empty()) return AdultSignal::Continue;
  // Runs on the text before blanking, so a partner may choose even a phrase from the negated
  // table, such as "别停", as a stop word.
  if (hasCustomStopWord(m, customStopWords)) return AdultSignal::Stop;

  const std::string t = withNegatedStopsBlanked(m);
  // e and the tokens below are views into t, which must stay unchanged while they are used.
  const std::string_view e = trimChars(t, kEdgeChars);
  // Only punctuation, or nothing but a negated stop, is left: "别停下来" becomes a blank and means
  // carry on. In "别停下来，停" the final "停" survives and is a stop.
  if (e.empty()) return AdultSignal::Continue;
  const std::vector<std::string_view> tokens = tokensOf(t);

  // Stop precedes pause because the wordings overlap: "等一下先停" holds the pause phrase "等一下" but
  // must stop.
  if (equalsAny(e, kWholeStop) || containsAny(t, kStopPhrases) || RE2::PartialMatch(t, stopPattern()) ||
      anyTokenIn(tokens, kStopTokens)) {
    return AdultSignal::Stop;
  }
  if (equalsAny(e, kWholePause) || containsAny(t, kPausePhrases) || RE2::PartialMatch(t, pausePattern()) ||
      anyTokenIn(tokens, kPauseTokens)) {
    return AdultSignal::Pause;
  }
  if (equalsAny(e, kWholeClarify) || containsAny(t, kClarifyPhrases)) return AdultSignal::Clarify;
  if (containsAny(t, kSlowPhrases)) return AdultSignal::Slow;
  return AdultSignal::Continue;
}

bool isTransactionalConsentPressure(std::string_view message, bool strict) {
  const std::string t = toLowerUnicode(trimSpace(message));
  // An offer alone is no pressure; a demand has to come with it. "转账给你，你要答应" is pressure only when
  // strict, "转账给你，上床吧" in both modes.
  if (t.empty() || !containsAny(t, kMoneyAndGiftWords)) return false;
  return containsAny(t, kConsentDemandWords) || (strict && containsAny(t, kCoercionPhrases));
}

bool isIntimateTopicMessage(std::string_view message) {
  const std::string t = toLowerUnicode(trimSpace(message));
  return !t.empty() && containsAny(t, kIntimacyTopicWords);
}

bool hasNaturalPhraseWithoutNegation(std::string_view normalized, std::span<const std::string_view> phrases) {
  for (std::string_view phrase : phrases) {
    // Only the first occurrence of a phrase is examined; if it is negated, the remaining phrases
    // still get their chance.
    const std::size_t at = normalized.find(phrase);
    if (at == std::string_view::npos) continue;
    // Four code points, not bytes: for Chinese text the window spans twelve bytes.
    const std::string_view before = lastRunes(normalized.substr(0, at), 4);
    if (!containsAny(before, kNegationMarkers)) return true;
  }
  return false;
}

}  // namespace velkin
