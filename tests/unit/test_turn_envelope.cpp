// Removing the turn envelope: the three patterns, their order, the round limit, and the snippets'
// Python copy giving the same results on the same texts.
#include "conversation/sessions/turn_envelope.h"
#include "common/json.h"
#include "platform/process.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace velkin {
namespace {

using namespace std::chrono_literals;

// The situation and marker strings are whole lines without their line break. Each case adds "\n",
// "\r\n" or nothing itself, because what follows the line decides whether it is cut.
const std::string kSituation = "[当前真实处境与自主节律（非对方台词，仅供参考）]";
const std::string kMarker = "【伴侣此刻发来的原话】";

std::string repeated(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

// want is compared exactly, blanks and line breaks included; name only labels a failed case.
struct EnvelopeCase {
  const char* name;
  std::string text;
  std::string want;
};

// Both tests read this one table, which keeps the C++ function and the Python copy to the same
// results. The limit shows in the stacked markers: eight rounds empty a stack of eight, while nine
// leave one marker line before the "x".
const std::vector<EnvelopeCase>& envelopeCases() {
  static const std::vector<EnvelopeCase> cases = {
      {"no envelope stays as it is, blanks too", "  你好 \n", "  你好 \n"},
      {"situation up to the marker line", kSituation + "\n时间：早上\n\n地点：客厅\n" + kMarker + "\n你好", "你好"},
      {"situation without a line break before the marker", kSituation + kMarker + "\n你好", "你好"},
      {"situation up to its first blank line", kSituation + "\n时间：早上\n\n你好\n\n再见", "你好\n\n再见"},
      {"situation with CRLF lines", kSituation + "\r\n时间：早上\r\n\r\n你好", "你好"},
      {"marker line alone", kMarker + "\r\n你好", "你好"},
      {"line breaks after a cut go too", kMarker + "\n\r\n\n你好\n", "你好\n"},
      {"eight stacked markers all go", repeated(kMarker + "\n", 8) + "x", "x"},
      {"the ninth marker stays", repeated(kMarker + "\n", 9) + "x", kMarker + "\nx"},
      {"envelope inside a text stays", "你好\n" + kMarker + "\n再见", "你好\n" + kMarker + "\n再见"},
      {"situation not followed by a line break or marker", kSituation + "你好", kSituation + "你好"},
      {"marker without its line break", kMarker + "你好", kMarker + "你好"},
      {"other bracket text", "[当前处境]\n\n你好", "[当前处境]\n\n你好"},
      {"empty", "", ""},
  };
  return cases;
}

TEST(TurnEnvelope, StripsEachPatternAtTheStartOnly) {
  for (const EnvelopeCase& c : envelopeCases()) {
    EXPECT_EQ(stripInjectedTurnEnvelope(c.text), c.want) << c.name;
  }
}

TEST(TurnEnvelope, TheSnippetsPythonCopyAgrees) {
  // All texts travel as one JSON array, so Python is started once and its answers keep the order
  // of the table.
  Json texts = Json::array();
  for (const EnvelopeCase& c : envelopeCases()) texts.push_back(c.text);
  const std::string script = pyStripEnvelopeSource() +
                             "import json, sys\n"
                             "print(json.dumps([strip_envelope(t) for t in json.load(sys.stdin)]))\n";
  // With stderr merged into r.out a Python traceback shows up in the failure message below.
  const ProcessResult r =
      runProcess({.argv = {"/usr/bin/python3", "-c", script}, .input = dumpJson(texts), .mergeStderr = true}, 30s);
  ASSERT_TRUE(r.ok()) << r.runError() << r.out;
  const Json got = Json::parse(r.out);
  // The loop indexes the table by the size of got, so a longer answer has to end the test here.
  ASSERT_EQ(got.size(), envelopeCases().size());
  for (std::size_t i = 0; i < got.size(); ++i) {
    EXPECT_EQ(got[i].get<std::string>(), envelopeCases()[i].want) << envelopeCases()[i].name;
  }
}

}  // namespace
}  // namespace velkin
