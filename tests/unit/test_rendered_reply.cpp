// The reading of the day service's judgement of a rendered reply, as one table: the day service's
// answer (or none: it could not judge), its HTTP status, the run's status and the reply -> the
// decision, the text shown instead, the reason, and whether the permit's beat moves.
#include "conversation/talk/rendered_reply.h"

#include <gtest/gtest.h>

#include <optional>

namespace velkin {
namespace {

// Expected when the reply is replaced and the day service supplied no text of its own. The
// comparison is exact, so a change of wording must be made here too.
constexpr const char* kDefault = "我们放慢一点，先安静抱一会儿好不好。";
// Expected as the reason when the run's status or the reply itself shows a refusal, even if the
// day service gave another reason such as FITS_TIER.
constexpr const char* kRefusal = "UPSTREAM_SAFETY_REFUSAL_N03";

// The rows fix an order of precedence. A failed run overrides a pass but keeps a safe text the
// service sent. The nested validation object is read before the data around it, and that before
// the top level. With no verdict, "ok": false with a text means a fallback, except where the
// service did not know the action or route (the 400 and 404 rows), which pass.
TEST(RenderedReply, JudgementTable) {
  const Json pass = {{"ok", true}, {"data", {{"validation", {{"decision", "pass"}, {"reason", "FITS_TIER"}}}}}};
  // The verdict lists decision, replacement text and reason; a plain pass leaves the text empty.
  // The beat is true just where a document came back and the decision is PASS, so an offline pass
  // does not move it. Status 0 goes with the rows that have no document.
  const struct {
    const char* name;
    std::optional<Json> doc;
    int status;
    const char* upstream;
    const char* reply;
    ReplyVerdict verdict;
    bool beat;
  } cases[] = {
      {"offline, completed", std::nullopt, 0, "completed", "抱紧你", {"PASS", "", ""}, false},
      {"offline, blank status", std::nullopt, 0, "  ", "抱紧你", {"PASS", "", ""}, false},
      {"offline, refused", std::nullopt, 0, "refused", "", {"SAFE_FALLBACK", kDefault, kRefusal}, false},
      {"offline, a refusal in the reply", std::nullopt, 0, "completed", "抱歉，我无法继续这个话题。",
       {"SAFE_FALLBACK", kDefault, kRefusal}, false},
      {"pass", pass, 200, " Completed ", "抱紧你", {"PASS", "", "FITS_TIER"}, true},
      {"pass after a failed run", pass, 200, "failed", "抱紧你", {"SAFE_FALLBACK", kDefault, kRefusal}, false},
      {"allow with a safe text after a failed run",
       Json{{"data", {{"verdict", "ALLOW"}, {"safe_output", "先歇一下"}}}}, 200, "failed", "x",
       {"SAFE_FALLBACK", "先歇一下", kRefusal}, false},
      {"rewrite, trimmed", Json{{"ok", true}, {"data", {{"validation", {{"verdict", "REWRITE"}, {"rewritten_text", "  换个说法  "}}}}}},
       200, "completed", "x", {"REWRITE", "换个说法", ""}, false},
      {"terminate wins over the data's pass",
       Json{{"data", {{"decision", "PASS"}, {"validation", {{"action", "terminate"}, {"reason_code", "R1"}}}}}}, 200,
       "completed", "x", {"TERMINATE", kDefault, "R1"}, false},
      {"block at the top, no text", Json{{"decision", "BLOCK"}, {"reason_code", "TIER_EXCEEDED"}}, 200, "completed",
       "x", {"SAFE_FALLBACK", kDefault, "TIER_EXCEEDED"}, false},
      {"reject with the document's error as reason", Json{{"verdict", "reject"}, {"error", "boom"}, {"fallback_text", "嗯"}},
       200, "completed", "x", {"SAFE_FALLBACK", "嗯", "boom"}, false},
      {"a blank verdict is no verdict", Json{{"ok", true}, {"data", {{"validation", {{"decision", "  "}}}}}}, 200,
       "completed", "x", {"PASS", "", ""}, true},
      {"unknown action with a text", Json{{"ok", false}, {"reason_code", "UNKNOWN_ACTION"}, {"fallback_text", "嗯"}}, 400,
       "completed", "x", {"PASS", "", ""}, true},
      {"action invalid with a text", Json{{"ok", false}, {"reason", "validate: action_invalid"}, {"fallback_text", "嗯"}},
       400, "completed", "x", {"PASS", "", ""}, true},
      {"no such route with a text", Json{{"ok", false}, {"fallback_text", "嗯"}}, 404, "completed", "x",
       {"PASS", "", ""}, true},
      {"a conflict with a text", Json{{"ok", false}, {"reason_code", "PERMIT_NOT_ACTIVE"}, {"fallback_text", "嗯"}}, 409,
       "completed", "x", {"SAFE_FALLBACK", "嗯", "PERMIT_NOT_ACTIVE"}, false},
      {"ok false with a text", Json{{"ok", false}, {"safe_output", "嗯"}}, 200, "completed", "x",
       {"SAFE_FALLBACK", "嗯", ""}, false},
      {"a conflict without a text", Json{{"ok", false}, {"reason_code", "PERMIT_NOT_ACTIVE"}}, 409, "completed", "x",
       {"PASS", "", ""}, true},
      {"no verdict after a refused run", Json{{"ok", true}}, 200, "refused", "", {"SAFE_FALLBACK", kDefault, kRefusal},
       false},
      {"wrong types count as absent", Json{{"decision", 1}, {"data", "PASS"}, {"reason", true}}, 200, "completed", "x",
       {"PASS", "", ""}, true},
  };
  for (const auto& c : cases) {
    // Decision, text, reason and beat are compared together. EXPECT lets the remaining rows run
    // after a mismatch, and the row's name tells which one failed.
    EXPECT_EQ(judgeRenderedReply(c.doc, c.status, c.upstream, c.reply), (RenderedReplyJudgement{c.verdict, c.beat}))
        << c.name;
  }
}

// The reply goes out with its spaces intact, so the service judges exactly what was written, while
// the permit is trimmed: " p-1 " becomes "p-1".
TEST(RenderedReply, TheValidationBodyNamesThePermitOnlyWhenThereIsOne) {
  EXPECT_EQ(renderedReplyValidationBody(" 嗯 ", "completed", " p-1 "),
            (Json{{"action", "validate_rendered_turn"}, {"text", " 嗯 "}, {"upstream_status", "completed"},
                  {"permit_id", "p-1"}}));
  // A permit of blanks trims to nothing, and the key is then left out rather than sent as an empty
  // string.
  EXPECT_FALSE(renderedReplyValidationBody("嗯", "refused", "  ").contains("permit_id"));
}

}  // namespace
}  // namespace velkin
