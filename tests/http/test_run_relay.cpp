// The relay of a run's events to the page, against the stand-in gateway's streams: the frames of
// each kind of stream in both modes, the polling that takes over a broken stream, and a page that
// goes away.
#include "conversation/talk/reply_text.h"
#include "conversation/talk/run_client.h"
#include "conversation/talk/run_relay.h"
#include "support/fake_reply_writer.h"
#include "support/sim_fixture.h"
#include "support/sse_frames.h"
#include "support/wait_for.h"

#include <gtest/gtest.h>

#include <thread>

namespace velkin {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// The frames the page received (support/sse_frames.h).
std::vector<std::string> framesOf(const FakeStreamSink& page) { return sseFrames(page.text()); }

// event() wraps a document as one event of a scripted stream. line() gives the bare line instead,
// which the tests need for comments, id fields and data that is not an object.
Json event(const Json& doc) { return {{"event", doc}}; }
Json line(const std::string& text) { return {{"line", text}}; }

// script() sets what the gateway will answer for r1, so it has to come before the relay starts.
// relay() writes into page, which gathers frames for the whole test; the tests that loop over
// cases therefore call streamRunEventsBuffered themselves, with a new sink for each case. timings
// is passed with each call, so a test changes it beforehand.
class RelayTest : public ::testing::Test {
 protected:
  // The events of run r1 and, when given, what polling it answers.
  void script(const Json& stream, const Json& poll = nullptr, int eventsStatus = 200) {
    Json rules = Json::array();
    Json events = {{"method", "GET"}, {"path", "/v1/runs/r1/events"}, {"status", eventsStatus}};
    // Any status but 200 means that there is no event stream: the stream argument is ignored and a
    // JSON error is served in its place.
    if (eventsStatus == 200) {
      events["stream"] = stream;
    } else {
      events["json"] = {{"error", "no stream"}};
    }
    rules.push_back(events);
    // Without a poll document no rule is set for /v1/runs/r1, so such a case has to come to its
    // end through the stream alone.
    if (!poll.is_null()) rules.push_back({{"method", "GET"}, {"path", "/v1/runs/r1"}, {"json", poll}});
    gateway.setScenario({{"rules", rules}});
  }
  RelayResult relay(bool hold, const ReplyValidator& validator = {}, const std::string& runID = "r1") {
    return streamRunEventsBuffered(page, gateway.baseURL(), gateway.key(), runID, hold, Clock::now(), validator,
                                   timings);
  }

  GatewaySim gateway;
  FakeStreamSink page;
  GatewayTimings timings;
};

TEST_F(RelayTest, TheStandInsOwnRunPassesEveryEventOn) {
  const std::string id = postRun(gateway.baseURL(), gateway.key(), {{"input", "海边见"}}).value();
  const RelayResult r = relay(false, {}, id);
  EXPECT_EQ(r.text, "收到：海边见");
  EXPECT_EQ(r.status, "completed");
  // The gateway chooses the id, so the expected frames are put together around this piece. T
  // stands in them for the elapsed time, which differs from run to run.
  const std::string run = R"("run_id":")" + id + R"(")";
  EXPECT_EQ(framesOf(page), (std::vector<std::string>{
                                R"({"event":"run.admitted",)" + run + "}",
                                R"({"event":"message.delta",)" + run + R"(,"delta":"收到：海"})",
                                R"({"event":"message.delta",)" + run + R"(,"delta":"边见"})",
                                R"({"event":"run.completed",)" + run +
                                    R"(,"status":"completed","output":"收到：海边见","took_ms":T})",
                            }));
  const Json events = gateway.journal("/v1/runs/" + id + "/events").at(0);
  EXPECT_EQ(events["headers"]["accept"], "text/event-stream");
  EXPECT_EQ(events["headers"]["x-ridiri-session-key"], kDefaultSessionKey);
}

TEST_F(RelayTest, NormalModeFramesPerEventShape) {
  // Of the bare lines, the keepalive comment reaches the page; the other comment, the event and id
  // fields and the data that is null, an array or empty do not. Objects are passed on whether they
  // name their kind in event or in type. The last delta shows that the relay stops at the terminal
  // event.
  script({{"parts", Json::array({line(": keepalive 1"), line(": just a comment"), line("event: message.delta"),
                                 line("id: 3"), line("data: null"), line("data: [1]"), line("data:"),
                                 line(R"(data: {"run_id":"r1","event":"tool.started","name":"search"})"),
                                 line(R"(data: {"type":"message.delta","text":"海"})"),
                                 event({{"event", "assistant.completed"}, {"content", "海风"}}),
                                 event({{"event", "run.completed"}}),
                                 event({{"event", "message.delta"}, {"delta", "after the end"}})})}});
  const RelayResult r = relay(false);
  // The delta gave 海 and assistant.completed then gave 海风. The completed content replaces the
  // gathered text; adding to it would give 海海风.
  EXPECT_EQ(r.text, "海风") << "a terminal event without output keeps the completed text";
  EXPECT_EQ(r.status, "completed");
  // took_ms is put in by the relay, as the scripted run.completed has no such field.
  EXPECT_EQ(framesOf(page), (std::vector<std::string>{
                                R"({"event":"run.admitted","run_id":"r1"})",
                                "keepalive",
                                R"({"event":"tool.started","run_id":"r1","name":"search"})",
                                R"({"type":"message.delta","text":"海"})",
                                R"({"event":"assistant.completed","content":"海风"})",
                                R"({"event":"run.completed","took_ms":T})",
                            }));
}

TEST_F(RelayTest, ABrokenStreamFallsBackToPolling) {
  const Json deltas = Json::array({event({{"event", "message.delta"}, {"delta", "a"}}),
                                   event({{"event", "message.delta"}, {"delta", "b"}})});
  const std::vector<std::string> deltaFrames = {R"({"event":"message.delta","delta":"a"})",
                                                R"({"event":"message.delta","delta":"b"})"};
  const std::string polled = R"({"event":"run.completed","run_id":"r1","status":"completed","output":"polled","took_ms":T})";
  // The copy gets one more part of 200 characters. With the cap of 100 set below, the deltas still
  // pass and this line does not.
  Json overlong = deltas;
  overlong.push_back({{"fill", 200}});
  // Four ways for a stream to stop without a terminal event, which must all leave the same frames
  // on the page. The silence of 15000 ms is three times what the relay allows the stream.
  const struct {
    const char* name;
    Json stream;
  } cases[] = {
      {"ended without a terminal event", {{"parts", deltas}, {"end", "done"}}},
      {"broken off", {{"parts", deltas}, {"end", "close"}}},
      {"silent past its time", {{"parts", deltas}, {"end", "silence"}, {"silence_ms", 15000}}},
      {"a line over the cap", {{"parts", overlong}, {"end", "silence"}}},
  };
  // Long enough for a busy machine's stand-in to send the deltas; the silent case waits it out.
  timings.eventStream = 5000ms;
  timings.eventLineCap = 100;
  for (const auto& c : cases) {
    FakeStreamSink sink;
    // The polled output differs from ab, the sum of the deltas, so the result shows which of the
    // two sources it came from.
    script(c.stream, {{"status", "completed"}, {"output", "polled"}});
    const RelayResult r =
        streamRunEventsBuffered(sink, gateway.baseURL(), gateway.key(), "r1", false, Clock::now(), {}, timings);
    // The deltas a and b are on the page already and stay there. The polled output is not added to
    // them: it becomes the whole text, and the closing frame carries it.
    EXPECT_EQ(r.text, "polled") << c.name;
    std::vector<std::string> want = {R"({"event":"run.admitted","run_id":"r1"})"};
    want.insert(want.end(), deltaFrames.begin(), deltaFrames.end());
    want.push_back(polled);
    EXPECT_EQ(framesOf(sink), want) << c.name;
  }
}

TEST_F(RelayTest, FailedRunsEndInOneTerminalFrame) {
  // The first two cases get no stream, by a 404 and a 500, and take their outcome from the poll,
  // with "run cancelled" filled in where the poll gave no error. The third ends on the stream's
  // own event, which is passed on with its error and no more than took_ms added.
  const struct {
    const char* name;
    int eventsStatus;
    Json stream;
    Json poll;
    std::string frame;
    std::string status;
  } cases[] = {
      {"no stream, the poll says failed", 404, nullptr, {{"status", "failed"}, {"error", "model down"}},
       R"({"event":"run.failed","run_id":"r1","status":"failed","output":"","error":"model down","took_ms":T})",
       "failed"},
      {"no stream, the poll says cancelled", 500, nullptr, {{"status", "cancelled"}},
       R"({"event":"run.cancelled","run_id":"r1","status":"cancelled","output":"","error":"run cancelled","took_ms":T})",
       "cancelled"},
      {"the stream says failed", 200,
       {{"parts", Json::array({event({{"event", "run.failed"}, {"error", "quota"}, {"run_id", "r1"}})})}}, nullptr,
       R"({"event":"run.failed","error":"quota","run_id":"r1","took_ms":T})", "failed"},
  };
  for (const auto& c : cases) {
    FakeStreamSink sink;
    script(c.stream, c.poll, c.eventsStatus);
    const RelayResult r =
        streamRunEventsBuffered(sink, gateway.baseURL(), gateway.key(), "r1", false, Clock::now(), {}, timings);
    EXPECT_EQ(r.text, "") << c.name;
    // The streamed event of the third case has no status field, so failed is taken from its name,
    // run.failed.
    EXPECT_EQ(r.status, c.status) << c.name;
    // run.admitted comes first even where the events request fails, so it does not depend on the
    // stream.
    EXPECT_EQ(framesOf(sink), (std::vector<std::string>{R"({"event":"run.admitted","run_id":"r1"})", c.frame}))
        << c.name;
  }

  FakeStreamSink sink;
  const std::size_t before = gateway.journal().size();
  // The id is refused without a request, yet the page still gets a terminal frame and is not left
  // waiting. An unknown status is reported under run.failed.
  const RelayResult r = streamRunEventsBuffered(sink, gateway.baseURL(), gateway.key(), ".", false, Clock::now(), {}, timings);
  EXPECT_EQ(r.status, "unknown");
  EXPECT_EQ(framesOf(sink).back(),
            R"({"event":"run.failed","run_id":".","status":"unknown","output":"","error":"INVALID_RUN_ID","took_ms":T})");
  EXPECT_EQ(gateway.journal().size(), before) << "a refused id never reaches the gateway";
}

TEST_F(RelayTest, HeldRepliesAreJudgedBeforeThePageSeesThem) {
  const std::string fallback(kSafeFallbackReply);
  // Builds what a held reply should put on the page after run.admitted: the whole text as one
  // delta, then a completed frame with the text as both output and reply. An empty text gives no
  // delta. The text goes into the JSON unescaped, so it must hold no quotes or backslashes.
  const auto held = [](std::string text, const std::string& decision) {
    std::vector<std::string> frames;
    if (!text.empty()) frames.push_back(R"({"event":"message.delta","run_id":"r1","delta":")" + text + R"("})");
    frames.push_back(R"({"event":"run.completed","run_id":"r1","status":"completed","output":")" + text +
                     R"(","reply":")" + text + R"(","validation_decision":")" + decision + R"(","took_ms":T})");
    return frames;
  };
  // The terminal event has no output, so the reply has to be gathered from the deltas, a and b to
  // ab, across the keepalive between them.
  const Json ab = Json::array({event({{"event", "message.delta"}, {"delta", "a"}}), line(": keepalive"),
                               event({{"event", "message.delta"}, {"delta", "b"}}),
                               event({{"event", "run.completed"}})});
  // Case and outer spaces in a decision do not matter: " pass " comes out as PASS, and a rewritten
  // text is trimmed too. A refusal is replaced by the fallback even without a validator, and a
  // failed run even when the validator says PASS. seenStatus is the run's status as the validator
  // was given it, empty where there is no validator.
  const struct {
    const char* name;
    Json stream;
    Json poll;
    ReplyVerdict verdict;  // decision "-": no validator
    std::string seenStatus;
    std::vector<std::string> frames;
    std::string text;
  } cases[] = {
      {"deltas gathered, no validator", {{"parts", ab}}, nullptr, {"-", "", ""}, "", held("ab", "PASS"), "ab"},
      {"validator passes", {{"parts", ab}}, nullptr, {" pass ", "", ""}, "completed", held("ab", "PASS"), "ab"},
      {"validator rewrites", {{"parts", ab}}, nullptr, {"rewrite", " 换个说法 ", "r"}, "completed",
       held("换个说法", "REWRITE"), "换个说法"},
      {"refusal, no validator",
       {{"parts", Json::array({event({{"event", "run.completed"}, {"output", "I'M SORRY, BUT I CAN'T"}})})}}, nullptr,
       {"-", "", ""}, "", held(fallback, "SAFE_FALLBACK"), fallback},
      {"a failed run the validator passes",
       {{"parts", Json::array({event({{"event", "run.failed"}, {"output", "半"}, {"error", "x"}})})}}, nullptr,
       {"PASS", "", ""}, "failed", held(fallback, "SAFE_FALLBACK"), fallback},
      {"broken stream, polled output", {{"parts", Json::array()}, {"end", "close"}},
       {{"status", "completed"}, {"output", "polled"}}, {"-", "", ""}, "", held("polled", "PASS"), "polled"},
  };
  for (const auto& c : cases) {
    FakeStreamSink sink;
    script(c.stream, c.poll);
    std::string seenText, seenStatus;
    ReplyValidator validator;
    // For "-" the validator stays an empty function, which the relay takes to mean that there is
    // none.
    if (c.verdict.decision != "-") {
      validator = [&](const std::string& text, const std::string& status) {
        seenText = text;
        seenStatus = status;
        return c.verdict;
      };
    }
    const RelayResult r =
        streamRunEventsBuffered(sink, gateway.baseURL(), gateway.key(), "r1", true, Clock::now(), validator, timings);
    EXPECT_EQ(r.text, c.text) << c.name;
    EXPECT_EQ(seenStatus, c.seenStatus) << c.name;
    std::vector<std::string> frames = framesOf(sink);
    ASSERT_FALSE(frames.empty());
    EXPECT_EQ(frames.front(), R"({"event":"run.admitted","run_id":"r1","hold_until_validated":true})") << c.name;
    // run.admitted has been checked by now, and held() lists neither it nor keepalives, so both
    // are taken out before the comparison.
    frames.erase(frames.begin());
    frames.erase(std::remove(frames.begin(), frames.end(), "keepalive"), frames.end());
    // The page gets run.completed in each of these cases, the failed run included, because the
    // fallback then stands as the reply.
    EXPECT_EQ(frames, c.frames) << c.name;
  }
}

// The stream falls silent past every limit once its first event is out, and the page leaves while
// the relay waits on it: only the page's leaving can end the relay (its own limit would poll).
TEST_F(RelayTest, APageThatLeavesEndsTheRelayAtOnce) {
  for (bool hold : {false, true}) {
    FakeStreamSink sink;
    // The scripted poll answers running each time, so a relay that turned to polling would find no
    // finished run there.
    script({{"parts", Json::array({event({{"event", "message.delta"}, {"delta", "a"}})})},
            {"end", "silence"},
            {"silence_ms", kHangPastEveryLimitMs}},
           {{"status", "running"}});
    // On the second pass the journal still holds the first pass's request, so the thread has to
    // wait for the count to grow and not just for an entry.
    const std::size_t streamsBefore = gateway.journal("/v1/runs/r1/events").size();
    // The page leaves once the events request has arrived, when the relay is already busy with the
    // stream. Five minutes is just a ceiling for a slow machine.
    std::thread leave([&] {
      waitFor([&] { return gateway.journal("/v1/runs/r1/events").size() > streamsBefore; }, std::chrono::minutes(5));
      sink.gone = true;
    });
    const RelayResult r =
        streamRunEventsBuffered(sink, gateway.baseURL(), gateway.key(), "r1", hold, Clock::now(), {}, timings);
    // Joined before the locals that the thread refers to go out of scope. Destroying a thread that
    // is still joinable would end the program.
    leave.join();
    // Text and status are empty even if the delta a had arrived by then: a relay cut short by the
    // page reports no partial reply.
    EXPECT_EQ(r.text, "");
    EXPECT_EQ(r.status, "");
    // The two are run.admitted and the delta a. This is an upper bound, since the page may leave
    // before the delta is written.
    EXPECT_LE(framesOf(sink).size(), 2u) << "nothing after the page left";
    EXPECT_TRUE(gateway.journal("/v1/runs/r1").empty()) << "no polling for a page that has gone";
  }
}

}  // namespace
}  // namespace velkin
