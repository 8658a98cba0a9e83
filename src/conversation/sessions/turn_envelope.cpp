#include "conversation/sessions/turn_envelope.h"

#include "common/json.h"

#include <re2/re2.h>

#include <array>

namespace velkin {

namespace {

constexpr int kMaxRounds = 8;

// In the order they are tried. The same texts feed RE2 here and Python's re in the snippets.
constexpr std::array<std::string_view, 3> kEnvelopePatterns = {
    R"(^\[当前真实处境与自主节律（非对方台词[^\]]*）\][\s\S]*?【伴侣此刻发来的原话】\r?\n)",
    R"(^\[当前真实处境与自主节律（非对方台词[^\]]*）\]\r?\n[\s\S]*?\r?\n\r?\n)",
    R"(^【伴侣此刻发来的原话】\r?\n)",
};

const std::array<RE2, 3>& compiledPatterns() {
  static const std::array<RE2, 3> patterns = {RE2(kEnvelopePatterns[0]), RE2(kEnvelopePatterns[1]),
                                              RE2(kEnvelopePatterns[2])};
  return patterns;
}

// Cuts the first matching pattern off the front of text; false when none matches.
bool cutOnePattern(std::string_view& text) {
  for (const RE2& pattern : compiledPatterns()) {
    re2::StringPiece rest(text.data(), text.size());
    if (!RE2::Consume(&rest, pattern)) continue;
    text = std::string_view(rest.data(), rest.size());
    return true;
  }
  return false;
}

}  // namespace

std::string stripInjectedTurnEnvelope(std::string_view text) {
  for (int round = 0; round < kMaxRounds; ++round) {
    if (!cutOnePattern(text)) break;
    while (!text.empty() && (text.front() == '\r' || text.front() == '\n')) text.remove_prefix(1);
  }
  return std::string(text);
}

const std::string& pyStripEnvelopeSource() {
  // The patterns go in as a JSON array, which Python reads as a list of string literals.
  static const std::string source = [] {
    Json patterns = Json::array();
    for (std::string_view p : kEnvelopePatterns) patterns.push_back(std::string(p));
    return "import re as _re\n"
           "_ENVELOPE = [_re.compile(_p) for _p in " +
           dumpJson(patterns) +
           "]\n"
           "def strip_envelope(text):\n"
           "    text = text if isinstance(text, str) else ('' if text is None else str(text))\n"
           "    for _ in range(8):\n"
           "        for _p in _ENVELOPE:\n"
           "            _m = _p.match(text)\n"
           "            if _m:\n"
           "                text = text[_m.end():].lstrip('\\r\\n')\n"
           "                break\n"
           "        else:\n"
           "            break\n"
           "    return text\n";
  }();
  return source;
}

}  // namespace velkin
