// The chat turn routes against the stand-in gateway and day service, on a laid-out backend: the
// bodies they accept, the run they create, what the page receives in each case of the turn gate,
// the stop route, the clearing of an urgent mailbox message and a page that leaves mid-stream.
#include "conversation/talk/reply_text.h"
#include "common/config_store.h"
#include "common/files.h"
#include "conversation/talk/run_client.h"
#include "conversation/talk/talk_routes.h"
#include "conversation/talk/turn_gate.h"
#include "support/desktop_fixture.h"
#include "support/sim_fixture.h"
#include "support/sse_frames.h"

#include <gtest/gtest.h>
#include <re2/re2.h>

#include <mutex>
#include <thread>

namespace velkin {
namespace {

using namespace std::chrono_literals;

// A gate whose decision a test sets; it records every call.
class ScriptedGate final : public TurnGate {
 public:
  TurnDecision evaluateAutonomyBeforeTalkWithID(const std::string& text, bool urgent,
                                                const std::string& id) override {
    // Joins the arguments with bars, so one string comparison checks all three: an urgent turn
    // with id m1 and text 风大吗？ is logged as "风大吗？|urgent|m1".
    note("evaluate", text + "|" + (urgent ? "urgent" : "calm") + "|" + id);
    return decision;
  }
  // An empty guidance is logged too. Tests can therefore tell a hint call with nothing in it, seen
  // as one empty string, from no hint call at all.
  void writeEphemeralTurnHint(const std::string& guidance) override { note("hint", guidance); }
  ReplyVerdict validateRenderedAdultTurn(const std::string& reply, const std::string& status,
                                         const std::string& permit) override {
    note("validate", reply + "|" + status + "|" + permit);
    return verdict;
  }
  void recordAutonomyReplyContext(const std::string& reply) override { note("context", reply); }
  void notifyAdultDisconnectAsync(const std::string& permit) override { note("disconnect", permit); }

  // "name: argument" of every call so far, in order.
  std::vector<std::string> calls() const {
    // Returns a copy taken under the lock, so callers can walk the list while background tasks go
    // on adding to it.
    std::lock_guard lock(mu_);
    return calls_;
  }
  std::vector<std::string> callsOf(const std::string& name) const {
    std::vector<std::string> out;
    for (const auto& c : calls()) {
      // Matches the name with its colon and space, then cuts exactly that prefix: "hint: " yields
      // an empty string, and "validate: a|b|c" yields "a|b|c".
      if (c.starts_with(name + ": ")) out.push_back(c.substr(name.size() + 2));
    }
    return out;
  }
  // Waits until a call of that name has come (background tasks).
  bool waitFor(const std::string& name, std::chrono::milliseconds limit = 10s) const {
    // A call already in the log returns true at once, including one from an earlier turn. To wait
    // for a later call of the same name, tests join the chat's background tasks instead.
    const auto until = std::chrono::steady_clock::now() + limit;
    while (callsOf(name).empty()) {
      if (std::chrono::steady_clock::now() > until) return false;
      std::this_thread::sleep_for(10ms);
    }
    return true;
  }

  // Set this before sending the request that should see it; mu_ covers only the call log, not the
  // decision or the verdict.
  TurnDecision decision;
  // The default passes the reply through with no replacement text, so tests that do not care about
  // judging need not set it.
  ReplyVerdict verdict{"PASS", "", ""};

 private:
  void note(const std::string& name, const std::string& arg) {
    std::lock_guard lock(mu_);
    calls_.push_back(name + ": " + arg);
  }
  // Mutable because the const readers lock it as well.
  mutable std::mutex mu_;
  std::vector<std::string> calls_;
};

// A reply with its run id written as R and its took_ms as T.
std::string withoutRunDetails(std::string reply) {
  // Works on its own copy and touches only filled-in ids: "run_id":"run_3f" becomes "R", while an
  // empty run_id stays empty, so a reply without a run still looks different.
  RE2::GlobalReplace(&reply, R"("took_ms":\d+)", R"("took_ms":T)");
  RE2::GlobalReplace(&reply, R"("run_id":"run_[0-9a-f]+")", R"("run_id":"R")");
  return reply;
}

// The journal holds a request's body as text. A body that does not parse becomes a null value,
// which then fails the caller's comparison.
Json bodyOf(const Json& journalEntry) { return parseJson(jsonString(journalEntry, "body")).valueOr(Json()); }

// A desktop on a laid-out backend with the stand-in gateway of its profile and a day service.
class TalkRoutes : public ::testing::Test {
 protected:
  explicit TalkRoutes(bool scriptedGate = true)
      : server({.dayPort = day.port(), .gate = scriptedGate ? &gate : nullptr, .layOutBackend = true}),
        gateway(server.backend()["profile"].get<std::string>(), Json::object()) {}

  RawResponse post(const std::string& path, const std::string& body, int timeoutMs = 5000) {
    // Carries the session cookie and the CSRF token the way the page does, so the tests reach the
    // route's own checks. The default limit is 5 s; tests with huge bodies or a dead gateway pass
    // a longer one.
    const std::string req = buildRequest("POST", path, server.port(),
                                         {{"Cookie", server.sessionCookie()},
                                          {"X-Velkin-CSRF", server.desk().csrfToken()},
                                          {"Content-Type", "application/json"}},
                                         body);
    return rawExchange(server.port(), req, false, timeoutMs);
  }
  RawResponse talk(const Json& body) { return post("/api/talk", dumpJson(body)); }
  // Returns only once the whole response has been read, so it suits streams that end by
  // themselves. A test that leaves mid-stream needs a RawConnection.
  std::vector<std::string> stream(const Json& body) { return sseFrames(post("/api/talk/stream", dumpJson(body)).body); }
  // The run request the gateway received (its only one).
  Json runRequest() {
    // Zero or several runs give a null value, so the caller's is_object check also asserts that
    // exactly one run was created.
    const auto runs = gateway.journal("/v1/runs");
    return runs.size() == 1 ? runs[0] : Json();
  }
  void setPending(const Json& pending) { day.setScenario({{"pending_messages", pending}}); }
  // The bodies of the mailbox clearings the day service received.
  std::vector<Json> clearings() {
    std::vector<Json> out;
    for (const auto& e : day.journal("/api/phone/autonomy/rhythm")) {
      // Only POSTs to the path count as clearings; other requests to it are skipped. Each entry is
      // the msg_ids array of one request, so the order of requests can be checked as well.
      if (jsonString(e, "method") == "POST") out.push_back(bodyOf(e)["msg_ids"]);
    }
    return out;
  }

  // The order matters: the server's initializer needs the day port and the gate's address, and the
  // gateway needs the profile path from the server's backend. Destruction runs backwards, so the
  // gate outlives the server that calls it.
  DaySim day;
  ScriptedGate gate;
  DesktopServer server;
  GatewaySim gateway;
};

// Runs the same fixture without the scripted gate, so the tests see what the desktop's own gate
// does to files and frames; the gate member stays unused.
class TalkRoutesOwnGate : public TalkRoutes {
 protected:
  TalkRoutesOwnGate() : TalkRoutes(false) {}
};

TEST_F(TalkRoutes, BlankTextsAndUndecodableBodiesAreRefusedAndStrayDataIsIgnored) {
  const struct {
    std::string body;
    int status;
  } cases[] = {
      {R"({"text":"你好"} and then some)", 200},
      {R"({"text":"你好"}{"text":""})", 200},
      {"", 400},
      {R"({"text":"  \n "})", 400},
      {R"({"urgent":true})", 400},
      {R"({"text":1})", 400},
      {R"({"text":"你好","urgent":"yes"})", 400},
      {"null", 400},
      {"not json", 400},
      {R"(["你好"])", 400},
      {R"({"text":"你好")", 400},
  };
  // Both routes must agree on every case, because the blocking and the streaming turn take the
  // same body. A refused stream answers with plain JSON, not with an event stream.
  for (const char* path : {"/api/talk", "/api/talk/stream"}) {
    for (const auto& c : cases) {
      const RawResponse r = post(path, c.body);
      EXPECT_EQ(r.status, c.status) << path << " " << c.body;
      if (c.status == 400) {
        EXPECT_EQ(r.body, "{\"ok\":false,\"reason\":\"EMPTY_TEXT\"}\n") << path << " " << c.body;
        EXPECT_EQ(r.header("content-type"), "application/json; charset=utf-8");
      }
    }
    EXPECT_EQ(server.request("GET", path).status, 405);
  }
  // Over the 8 MiB cap: refused like a body that does not decode, and the connection is not kept.
  const std::string big = R"({"text":"你好","pad":")" + std::string(kTalkBodyCap, 'x') + "\"}";
  const RawResponse over = post("/api/talk", big, 60000);
  EXPECT_EQ(over.status, 400);
  EXPECT_EQ(over.body, "{\"ok\":false,\"reason\":\"EMPTY_TEXT\"}\n");
  EXPECT_EQ(over.header("connection"), "close");
  const std::string head = R"({"text":"你好","pad":")";
  // The 2 is the closing quote and brace: head, padding and those two characters add up to exactly
  // the cap, which is still accepted.
  const std::string atCap = head + std::string(kTalkBodyCap - head.size() - 2, 'x') + "\"}";
  ASSERT_EQ(atCap.size(), kTalkBodyCap);
  EXPECT_EQ(post("/api/talk", atCap, 60000).status, 200);
  // Two accepted bodies on each of two routes make four, and the body exactly at the cap makes
  // five; the oversized one adds none.
  EXPECT_EQ(gateway.journal("/v1/runs").size(), 5u) << "only the accepted turns reached the gateway";
}

TEST_F(TalkRoutes, TheRunCarriesTheTrimmedTextTheSessionAndTheChannelsKey) {
  server.desk().setAppContext(AppContext{server.desk().config().current(), ""});
  const RawResponse r = talk({{"text", "  在吗？  "}, {"channel_mode", "workbench"}});
  EXPECT_EQ(r.status, 200);
  const Json run = runRequest();
  ASSERT_TRUE(run.is_object());
  EXPECT_EQ(jsonString(run, "method"), "POST");
  // The text loses its outer spaces, and the keys come in alphabetical order. With no session file
  // written yet, the session id is the desktop's fixed one.
  EXPECT_EQ(jsonString(run, "body"), R"({"channel_mode":"workbench","input":"在吗？","session_id":"velkin-desktop"})");
  const Json& headers = run["headers"];
  EXPECT_EQ(jsonString(headers, "authorization"), "Bearer " + gateway.key());
  EXPECT_EQ(jsonString(headers, "x-ridiri-session-key"), kWorkbenchSessionKey);
  EXPECT_EQ(jsonString(headers, "content-type"), "application/json");
  // The session is the profile's current one, as its file names it.
  ASSERT_TRUE(writeFileAtomic(joinPath(server.backend()["profile"].get<std::string>(), ".velkin-session.json"),
                              R"({"id":"talk-7","started_at":"2026-01-01T08:00:00+08:00"})")
                  .ok());
  // The server is not restarted after the file is written, so this turn shows that the session is
  // looked up again for a later turn.
  EXPECT_EQ(talk({{"text", "嗯"}}).status, 200);
  const auto runs = gateway.journal("/v1/runs");
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_EQ(jsonString(runs[1], "body"), R"({"channel_mode":"","input":"嗯","session_id":"talk-7"})");
  // A body without channel_mode sends an empty one and falls back to the default key, where the
  // workbench turn above used its own.
  EXPECT_EQ(jsonString(runs[1]["headers"], "x-ridiri-session-key"), kDefaultSessionKey);
}

TEST_F(TalkRoutes, TheBlockingReplyInItsKeyOrderWithoutTheChalkTail) {
  gateway.setScenario({{"reply", "今晚风很大。\n<chalk> 记得关窗 </chalk>\n"}});
  const RawResponse r = talk({{"text", "今晚呢"}});
  ASSERT_EQ(r.status, 200);
  // The chalk block and the line breaks around it are gone from both output and reply, which carry
  // the same text.
  EXPECT_EQ(withoutRunDetails(r.body), R"({"ok":true,"status":"completed","run_id":"R","output":"今晚风很大。","reply":"今晚风很大。",)"
                  R"("reason":"","took_ms":T})" "\n");
  // The context is recorded apart from the reply, so it may arrive after the response; the log is
  // read only once it is there.
  ASSERT_TRUE(gate.waitFor("context"));
  EXPECT_EQ(gate.callsOf("context"), std::vector<std::string>{"今晚风很大。"});
  EXPECT_EQ(gate.callsOf("hint"), std::vector<std::string>{""});

  // The stream keeps the chalk block inside its deltas, and the reply context records it.
  const auto frames = stream({{"text", "今晚呢"}});
  // A reply may be split over several deltas at any point, so they are joined before comparing.
  std::string deltas;
  for (const auto& f : frames) {
    const Json frame = parseJson(f).valueOr(Json());
    if (jsonString(frame, "event") == "message.delta") deltas += jsonString(frame, "delta");
  }
  EXPECT_EQ(deltas, "今晚风很大。\n<chalk> 记得关窗 </chalk>\n");
  // Waiting for "context" by name would return at once on the first turn's entry, so the
  // background tasks are joined to make sure the last entry belongs to the stream.
  server.desk().chat().joinAll();
  EXPECT_EQ(gate.callsOf("context").back(), "今晚风很大。\n<chalk> 记得关窗 </chalk>\n");
}

TEST_F(TalkRoutes, FailedRunsAnswerWithTheirReasons) {
  gateway.setScenario({{"final_status", "failed"}, {"final_error", "model exploded"}, {"delta_ms", 1}});
  EXPECT_EQ(withoutRunDetails(talk({{"text", "在吗"}}).body), R"({"ok":false,"status":"failed","run_id":"R","output":"","reason":"model exploded","took_ms":T})" "\n");

  gateway.setScenario({{"rules", Json::array({{{"method", "POST"}, {"path", "/v1/runs"}, {"status", 500},
                                               {"json", {{"error", "busy"}}}}})}});
  // Compared without withoutRunDetails: no run was created, so the id is empty and took_ms is
  // exactly 0. The gateway's error body is quoted as received, including the space after its
  // colon.
  EXPECT_EQ(talk({{"text", "在吗"}}).body,
            R"({"ok":false,"status":"","run_id":"","output":"","reason":"提交失败：HTTP 500: {\"error\": \"busy\"}","took_ms":0})" "\n");
  // A submission that fails sends this single frame, with no run.admitted before it.
  EXPECT_EQ(stream({{"text", "在吗"}}),
            std::vector<std::string>{R"({"event":"run.failed","error":"提交失败：HTTP 500: {\"error\": \"busy\"}"})"});

  // A gateway that is down: the creation's transport error, after its retries (10 s).
  gateway.stop();
  // The 30 s limit leaves room for the retries; the default 5 s would cut the exchange off before
  // the route had answered.
  const Json down = parseJson(post("/api/talk", R"({"text":"在吗"})", 30000).body).valueOr(Json());
  EXPECT_EQ(down["ok"], false);
  // Only the prefix is fixed, since the rest is the transport's own error text.
  EXPECT_TRUE(jsonString(down, "reason").starts_with("提交失败：")) << down.dump();
}

TEST_F(TalkRoutes, AGateStopAnswersTheTurnItself) {
  gate.decision.stop = true;
  gate.decision.stopReply = "好的，我们停下。";
  EXPECT_EQ(talk({{"text", "停"}}).body,
            R"({"ok":true,"status":"completed","stop_triggered":true,"aftercare":true,"reply":"好的，我们停下。",)"
            R"("output":"好的，我们停下。"})" "\n");
  // Sent through post rather than stream because the headers matter here: even a turn answered
  // without the gateway must arrive as an uncached event stream.
  const RawResponse streamed = post("/api/talk/stream", R"({"text":"停"})");
  EXPECT_EQ(streamed.header("content-type"), "text/event-stream; charset=utf-8");
  EXPECT_EQ(streamed.header("cache-control"), "no-cache, no-store");
  EXPECT_EQ(streamed.header("x-accel-buffering"), "no");
  EXPECT_EQ(sseFrames(streamed.body),
            (std::vector<std::string>{
                R"({"event":"run.started","stop_triggered":true,"aftercare":true})",
                R"({"event":"message.delta","delta":"好的，我们停下。"})",
                R"({"event":"run.completed","status":"completed","output":"好的，我们停下。","reply":"好的，我们停下。",)"
                R"("stop_triggered":true,"aftercare":true})"}));
  EXPECT_TRUE(gateway.journal("/v1/runs").empty());
  EXPECT_TRUE(gate.callsOf("hint").empty()) << "a stopped turn writes no hint here";
}

TEST_F(TalkRoutes, ADeferredTurnStaysInTheMailbox) {
  // The ordered type keeps the keys as inserted, and the replies below expect that order; a plain
  // Json would sort delay_minutes to the front.
  OrderedJson deferred = OrderedJson::object();
  deferred["delivery_mode"] = "DEFERRED_HOURS";
  deferred["msg_id"] = "m9";
  deferred["delay_minutes"] = 90;
  gate.decision.deferred = deferred;
  EXPECT_EQ(talk({{"text", "晚点聊"}}).body,
            R"({"ok":true,"status":"deferred","run_id":"","output":"","reason":"","took_ms":0,)"
            R"("deferred":{"delivery_mode":"DEFERRED_HOURS","msg_id":"m9","delay_minutes":90}})" "\n");
  // One frame is the whole stream: no run is admitted or completed, since the message has only
  // been put off.
  EXPECT_EQ(stream({{"text", "晚点聊"}}),
            std::vector<std::string>{R"({"event":"run.deferred","status":"deferred","deferred":)"
                                     R"({"delivery_mode":"DEFERRED_HOURS","msg_id":"m9","delay_minutes":90}})"});
  EXPECT_TRUE(gateway.journal("/v1/runs").empty());
}

TEST_F(TalkRoutes, AnAdultContextHoldsTheReplyUntilTheGateHasJudgedIt) {
  gate.decision.adultContext = true;
  gate.decision.permitID = "p1";
  gate.decision.guidance = "慢慢来";
  // The lower-case decision and the padded text are deliberate inputs: the page must receive
  // REWRITE and 换个说法 without the spaces.
  gate.verdict = {"rewrite", "  换个说法  ", "R1"};
  const auto frames = stream({{"text", "抱抱"}});
  // Exactly three frames: the gateway's own deltas are held back, and the single delta carries the
  // judged text. One more frame would mean the page saw something before the verdict.
  ASSERT_EQ(frames.size(), 3u) << ::testing::PrintToString(frames);
  EXPECT_TRUE(RE2::FullMatch(frames[0], R"(\{"event":"run.admitted","run_id":"run_[0-9a-f]+","hold_until_validated":true\})"))
      << frames[0];
  EXPECT_TRUE(RE2::FullMatch(frames[1], R"(\{"event":"message.delta","run_id":"run_[0-9a-f]+","delta":"换个说法"\})"));
  // The run id is still raw in these frames, hence the pattern, while took_ms is expected already
  // written as T.
  EXPECT_TRUE(RE2::FullMatch(frames[2], R"(\{"event":"run.completed","run_id":"run_[0-9a-f]+","status":"completed",)"
                                        R"("output":"换个说法","reply":"换个说法","validation_decision":"REWRITE","took_ms":T\})"))
      << frames[2];
  // The gate judges what the gateway actually said, not the replacement, together with the run's
  // status and the permit of the decision.
  EXPECT_EQ(gate.callsOf("validate"), std::vector<std::string>{"收到：抱抱|completed|p1"});
  EXPECT_EQ(gate.callsOf("hint"), std::vector<std::string>{"慢慢来"});

  // The blocking turn: a rewrite replaces the output; a run refused for safety answers with the
  // gate's text; a refusal at creation is judged as "refused".
  EXPECT_EQ(parseJson(talk({{"text", "抱抱"}}).body).value()["output"], "换个说法");
  gate.verdict = {"PASS", "", ""};
  EXPECT_EQ(parseJson(talk({{"text", "抱抱"}}).body).value()["output"], "收到：抱抱");
  gateway.setScenario({{"rules", Json::array({{{"method", "POST"}, {"path", "/v1/runs"}, {"status", 400},
                                               {"json", {{"error", "content_filter"}}}}})}});
  const Json refused = parseJson(talk({{"text", "抱抱"}}).body).value();
  EXPECT_EQ(refused["ok"], true);
  // The verdict set at this point is PASS with no text, so this output comes from the handling of
  // the refusal and not from a rewrite.
  EXPECT_EQ(refused["output"], kSafeFallbackReply);
  // The part before the first bar is empty because a run refused at creation has no reply to
  // judge; the gate is still told, with the same permit.
  EXPECT_EQ(gate.callsOf("validate").back(), "|refused|p1");
  auto streamed = stream({{"text", "抱抱"}});
  ASSERT_EQ(streamed.size(), 3u);
  // No run exists, so the frame has no run_id key at all, unlike the admitted frame of an ordinary
  // held turn.
  EXPECT_EQ(streamed[0], R"({"event":"run.admitted","hold_until_validated":true})");
  EXPECT_EQ(streamed[2], R"({"event":"run.completed","status":"completed","output":")" + std::string(kSafeFallbackReply) +
                             R"(","reply":")" + std::string(kSafeFallbackReply) +
                             R"(","post_gate_decision":"SAFE_FALLBACK","took_ms":T})");
  // Without an adult context the same refusal is a failed submission.
  gate.decision = {};
  // The gateway's rule is still in force; only the decision was reset, so the adult context alone
  // makes the difference between a fallback reply and a failure.
  EXPECT_EQ(parseJson(talk({{"text", "抱抱"}}).body).value()["ok"], false);
}

TEST_F(TalkRoutes, StopTakesOnlyValidRunIds) {
  const struct {
    std::string body;
    int status;
    std::string reply;
  } cases[] = {
      {R"({"run_id":"../runs"})", 400, R"({"ok":false,"reason":"INVALID_RUN_ID"})"},
      {R"({"run_id":"a/b"})", 400, R"({"ok":false,"reason":"INVALID_RUN_ID"})"},
      {R"({"run_id":"."})", 400, R"({"ok":false,"reason":"INVALID_RUN_ID"})"},
      {R"({"run_id":"  "})", 400, R"({"ok":false,"reason":"INVALID_RUN_ID"})"},
      {R"({})", 400, R"({"ok":false,"reason":"INVALID_RUN_ID"})"},
      {"not json", 400, R"({"ok":false,"reason":"BAD_JSON"})"},
      {R"({"run_id":7})", 400, R"({"ok":false,"reason":"BAD_JSON"})"},
      // A run the gateway no longer knows counts as stopped.
      {R"({"run_id":" run_gone "} trailing)", 200,
       R"({"ok":true,"run_id":"run_gone","status":"","http_status":404,"data":{"error":{"message":"run not found"}}})"},
  };
  // The id becomes a segment of the gateway's path, so slashes and dots are refused. A missing or
  // blank id is INVALID_RUN_ID, while a number or undecodable text is BAD_JSON. The last case is
  // trimmed, and the text after its object is ignored.
  for (const auto& c : cases) {
    const RawResponse r = post("/api/talk/stop", c.body);
    EXPECT_EQ(r.status, c.status) << c.body;
    EXPECT_EQ(r.body, c.reply + "\n") << c.body;
  }
  EXPECT_EQ(gateway.journal("/v1/runs/run_gone/stop").size(), 1u);
  // Eight cases, one request: the seven refused ones are settled in the desktop before anything is
  // sent.
  EXPECT_EQ(gateway.journal().size(), 1u) << "refused ids never reach the gateway";

  // A running run is stopped; the gateway's refusal comes back with its status and document.
  gateway.setScenario({{"delta_ms", 2000}});
  // Creates the run directly at the gateway, so its id is known without a turn in progress on the
  // desktop.
  const std::string id = postRun(gateway.baseURL(), gateway.key(), {{"input", "一个很长的故事"}}).value();
  const Json stopped = parseJson(post("/api/talk/stop", dumpJson(Json{{"run_id", id}})).body).value();
  EXPECT_EQ(stopped, (Json{{"ok", true}, {"run_id", id}, {"status", "cancelled"}, {"http_status", 200},
                           {"data", {{"run_id", id}, {"status", "cancelled"}}}}));
  gateway.setScenario({{"rules", Json::array({{{"path_suffix", "/stop"}, {"status", 500}, {"text", "down"}}})}});
  // The answer "down" is not JSON, so it is wrapped as {"raw":"down"}, which keeps data an object
  // for the page.
  EXPECT_EQ(post("/api/talk/stop", dumpJson(Json{{"run_id", id}})).body,
            R"({"ok":false,"reason":"HTTP 500: down","http_status":500,"data":{"raw":"down"}})" "\n");
}

TEST_F(TalkRoutes, TheArrivalNoticeAndTheUrgentMessageTheTurnAnswered) {
  setPending(Json::array({{{"msg_id", "m1"}, {"status", "READY_TO_REPLY"}, {"preview_text", "风大吗…"}},
                          {{"msg_id", "m2"}, {"status", "READY_TO_REPLY"}, {"urgent", true}, {"preview_text", "风大吗"}}}));
  // The id wins: only that message is cleared.
  EXPECT_EQ(talk({{"text", "风大吗？"}, {"urgent", false}, {"urgent_message_id", " m1 "}, {"urgent_msg_id", "m2"}}).status, 200);
  EXPECT_EQ(clearings(), std::vector<Json>{Json::array({"m1"})});
  EXPECT_EQ(gate.callsOf("evaluate"), std::vector<std::string>{"风大吗？|urgent|m1"});
  // The arrival notice goes out in the background, so the journal is read only after it has been
  // sent.
  server.desk().chat().joinAll();
  const auto arrivals = day.journal("/api/phone/emotion/tension");
  ASSERT_EQ(arrivals.size(), 1u);
  EXPECT_EQ(bodyOf(arrivals[0]), (Json{{"action", "partner_arrive"}, {"partner_urgent", true}}));

  // An id the day service does not know: the ready entries whose preview begins the text.
  EXPECT_EQ(talk({{"text", "风大吗？"}, {"urgent_msg_id", "m7"}}).status, 200);
  // The named id m7 is posted first. Since it clears nothing, the preview is tried next: m2's 风大吗
  // begins 风大吗？, so m2 follows in a request of its own.
  EXPECT_EQ(clearings(), (std::vector<Json>{Json::array({"m1"}), Json::array({"m7"}), Json::array({"m2"})}));

  // The stream clears only after a completed run.
  setPending(Json::array({{{"msg_id", "m3"}, {"status", "READY_TO_REPLY"}, {"preview_text", "x"}}}));
  gateway.setScenario({{"final_status", "failed"}, {"final_error", "boom"}, {"delta_ms", 1}});
  auto failed = stream({{"text", "还在吗"}, {"urgent_message_id", "m3"}});
  EXPECT_TRUE(failed.back().starts_with(R"({"event":"run.failed")")) << failed.back();
  // The status is 200 although the run failed; the failure is told in the body, so the status
  // alone must not be what decides the clearing.
  EXPECT_EQ(talk({{"text", "还在吗"}, {"urgent_message_id", "m3"}}).status, 200);
  // Still the three clearings from before: neither the failed stream nor the failed blocking turn
  // has added one.
  EXPECT_EQ(clearings().size(), 3u) << "a failed run leaves the message with the companion";
  gateway.setScenario(Json::object());
  stream({{"text", "还在吗"}, {"urgent_message_id", "m3"}});
  EXPECT_EQ(clearings().back(), Json::array({"m3"}));

  // A calm turn touches no mailbox and tells an arrival that is not urgent. The turns before have
  // sent their notices first: two notices in flight at once may reach the day service either way round.
  server.desk().chat().joinAll();
  const std::size_t before = clearings().size();
  EXPECT_EQ(talk({{"text", "晚安"}}).status, 200);
  EXPECT_EQ(clearings().size(), before);
  server.desk().chat().joinAll();
  EXPECT_EQ(bodyOf(day.journal("/api/phone/emotion/tension").back())["partner_urgent"], false);
}

TEST_F(TalkRoutes, APageThatLeavesEndsASilentRelayAndSendsTheDisconnectNotice) {
  gate.decision.permitActive = true;
  gate.decision.permitID = "p9";
  // The run is created normally, but its event stream sends no parts and then stays silent for 120
  // s, so the relay has nothing to forward that could reveal a closed connection.
  gateway.setScenario({{"rules", Json::array({{{"path_suffix", "/events"},
                                               {"stream", {{"parts", Json::array()}, {"end", "silence"},
                                                           {"silence_ms", 120000}}}}})}});
  // A raw connection is used because the test has to close it in the middle of the response.
  RawConnection page(server.port());
  const std::string req = buildRequest("POST", "/api/talk/stream", server.port(),
                                       {{"Cookie", server.sessionCookie()}, {"X-Velkin-CSRF", server.desk().csrfToken()},
                                        {"Content-Type", "application/json"}},
                                       R"({"text":"在吗"})");
  const std::string seen = page.sendAndReadUntil(req, "run.admitted");
  ASSERT_NE(seen.find("run.admitted"), std::string::npos) << seen;
  std::this_thread::sleep_for(300ms);
  EXPECT_TRUE(gate.callsOf("disconnect").empty()) << "a page that stays keeps its turn";
  page.close();
  // The upstream stays silent for two minutes: only the page's going ends the relay this soon.
  ASSERT_TRUE(gate.waitFor("disconnect", 20s));
  EXPECT_EQ(gate.callsOf("disconnect"), std::vector<std::string>{"p9"});
  // The turn was abandoned before any reply, so there is no text to record as context.
  EXPECT_TRUE(gate.callsOf("context").empty());
}

TEST_F(TalkRoutesOwnGate, WithoutADayServiceTheDesktopsGateLetsTurnsThroughAndRemovesAnOldHint) {
  const std::string hint = joinPath(server.backend()["day_root"].get<std::string>(), "phone/ephemeral_turn_hint.json");
  ASSERT_TRUE(makeDirs(dirName(hint)).ok());
  // The old hint is written first so that its absence at the end proves a removal; without it the
  // last check would hold even if the gate did nothing.
  ASSERT_TRUE(writeFileAtomic(hint, R"({"created_at_unix":1,"ttl_seconds":90,"guidance":"old"})").ok());
  const auto frames = stream({{"text", "海边见"}});
  ASSERT_GE(frames.size(), 3u);
  EXPECT_TRUE(frames.front().starts_with(R"({"event":"run.admitted","run_id":"run_)")) << frames.front();
  // The completed frame of an ordinary turn has neither a reply nor a validation_decision key;
  // those appear when a gate has judged the text.
  EXPECT_TRUE(RE2::FullMatch(frames.back(), R"(\{"event":"run.completed","run_id":"run_[0-9a-f]+","status":"completed",)"
                                            R"("output":"收到：海边见","took_ms":T\})"))
      << frames.back();
  EXPECT_FALSE(fileExists(hint)) << "an empty guidance removes the hint of an earlier turn";
}

}  // namespace
}  // namespace velkin
