// The run-API client against the stand-in gateway: creation (headers, body, session keys, the
// retries while the gateway starts, every kind of reply), polling, stopping.
#include "conversation/talk/run_client.h"
#include "support/sim_fixture.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

namespace velkin {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// channel_mode stays room whatever mode argument is passed along with this body, so the session
// keys checked below follow the argument and not the body.
const Json kBody = {{"channel_mode", "room"}, {"input", "今天的海很蓝"}, {"session_id", "velkin-desktop"}};

TEST(RunClient, CreationCarriesKeyBodyAndTheChannelsSessionKey) {
  GatewaySim gateway;
  // The mode is matched without regard to case or surrounding spaces: " Remote " gives the remote
  // phone key, and so do wechat and WEIXIN. An empty mode counts like room and gets the default
  // key.
  const struct {
    const char* mode;
    std::string_view sessionKey;
  } cases[] = {
      {"", kDefaultSessionKey},         {"room", kDefaultSessionKey},          {" Remote ", kRemotePhoneSessionKey},
      {"wechat", kRemotePhoneSessionKey}, {"WEIXIN", kRemotePhoneSessionKey}, {"workbench", kWorkbenchSessionKey},
  };
  for (const auto& c : cases) {
    const Result<std::string> id = postRunWithChannel(gateway.baseURL(), gateway.key(), kBody, c.mode);
    ASSERT_TRUE(id.ok()) << c.mode << ": " << id.error();
    EXPECT_TRUE(validRunID(id.value()));
    // The journal grows with each pass of the loop, and back() is the creation just sent.
    const Json sent = gateway.journal("/v1/runs").back();
    EXPECT_EQ(sent["method"], "POST");
    EXPECT_EQ(sent["headers"]["authorization"], "Bearer " + gateway.key());
    EXPECT_EQ(sent["headers"]["x-ridiri-session-key"], c.sessionKey) << c.mode;
    EXPECT_EQ(sent["headers"]["content-type"], "application/json");
    // The body is compared as text, so the client has to send it unchanged, without writing the
    // mode argument into it.
    EXPECT_EQ(sent["body"], dumpJson(kBody));
  }

  // A run created with the workbench key is polled and stopped with the default key.
  const std::string id = postRunWithChannel(gateway.baseURL(), gateway.key(), kBody, "workbench").value();
  const RunWait done = waitRun(gateway.baseURL(), gateway.key(), id, 20s);
  EXPECT_EQ(done.status, "completed");
  EXPECT_EQ(done.output, "收到：今天的海很蓝");
  EXPECT_FALSE(done.error);
  // The run has completed by now, so the gateway answers 409. stopRun hands that status on but
  // sets no error, since there is nothing left to stop.
  const RunStop stop = stopRun(gateway.baseURL(), gateway.key(), id);
  EXPECT_EQ(stop.status, 409);
  EXPECT_FALSE(stop.error) << "an already finished run counts as stopped";
  // The entries with other paths are the poll and stop requests. Creations are skipped because
  // they carry the key of their own channel.
  for (const Json& entry : gateway.journal()) {
    if (entry["path"] != "/v1/runs") {
      EXPECT_EQ(entry["headers"]["x-ridiri-session-key"], kDefaultSessionKey);
    }
  }
  const Json stopSent = gateway.journal("/v1/runs/" + id + "/stop").at(0);
  EXPECT_EQ(stopSent["body"], "{}");
  EXPECT_EQ(stopSent["headers"]["content-type"], "application/json");

  // The error is "HTTP 401: " followed by the gateway's body as it came, so the caller gets to see
  // the gateway's own reason.
  const Result<std::string> badKey = postRun(gateway.baseURL(), "wrong", kBody);
  ASSERT_FALSE(badKey.ok());
  EXPECT_EQ(badKey.error(), R"(HTTP 401: {"error":{"message":"invalid api key"}})");
}

TEST(RunClient, CreationWaitsForAStartingGatewayButAChannelKeyDoesNot) {
  // The gateway turns its first three connections away, however long the test takes to come.
  GatewayTimings patient;
  patient.createRetryWindow = std::chrono::minutes(10);
  for (const char* how : {"reset", "close"}) {
    // A new gateway for each way of refusing starts the count at zero, with three refusals still
    // to give.
    GatewaySim gateway(Json{{"launches", Json::array({{{"kind", "refuse"}, {"connections", 3}, {"how", how}}})}});
    // The workbench call uses up one refusal and gives up. postRun below then meets the other two
    // and gets through on its third try: 1 + 2 = 3 refused connections, and a single request in
    // the journal.
    const Result<std::string> channel = postRunWithChannel(gateway.baseURL(), gateway.key(), kBody, "workbench");
    EXPECT_FALSE(channel.ok()) << how;
    EXPECT_EQ(gateway.refusedConnections(), 1) << how << ": tried once";
    const Result<std::string> id = postRun(gateway.baseURL(), gateway.key(), kBody, patient);
    EXPECT_TRUE(id.ok()) << how << ": " << (id.ok() ? "" : id.error());
    EXPECT_EQ(gateway.refusedConnections(), 3) << how << ": retried until the gateway took it";
    EXPECT_EQ(gateway.journal("/v1/runs").size(), 1u) << how << ": refused tries never arrive";
  }

  // Started and then stopped, so that its address is a real one where nothing listens any more.
  GatewaySim gone;
  gone.stop();
  GatewayTimings t;
  t.createRetryWindow = 600ms;
  const auto begun = Clock::now();
  const Result<std::string> refused = postRun(gone.baseURL(), gone.key(), kBody, t);
  ASSERT_FALSE(refused.ok());
  EXPECT_NE(refused.error().find("connect"), std::string::npos) << refused.error();
  // Just the lower bound is checked: an earlier return would mean that the window was cut short,
  // while a busy machine may well take longer.
  EXPECT_GE(Clock::now() - begun, 600ms) << "retried for the whole window";
}

TEST(RunClient, CreationRepliesAndTheirErrors) {
  GatewaySim gateway;
  // Long enough to pass both cuts: the default channel shows 200 characters of an error body and
  // the others 180, each followed by an ellipsis.
  const std::string longText(300, 'e');
  // The two kinds of creation read a reply differently. With the default key a successful reply
  // must hold a usable run_id; anything else, even a body that is not JSON, gives the same
  // message. The other channels fall back to id when run_id is absent or refused: run_id "." with
  // id "ok-1" yields ok-1, while "../x" without an id is an error that quotes the reply. A
  // redirect is an error too and is not followed.
  const struct {
    const char* name;
    Json rule;
    const char* mode;
    std::string want;  // the id, or the error with "!" in front
  } cases[] = {
      {"201 with only id, channel", {{"status", 201}, {"json", {{"id", "abc"}}}}, "workbench", "abc"},
      {"201 with only id, default", {{"status", 201}, {"json", {{"id", "abc"}}}}, "", "!返回里没有 run_id"},
      {"refused run_id, default", {{"json", {{"run_id", "."}}}}, "", "!返回里没有 run_id"},
      {"refused run_id, id instead", {{"json", {{"run_id", "."}, {"id", "ok-1"}}}}, "remote", "ok-1"},
      {"climbing id", {{"json", {{"run_id", "../x"}}}}, "remote", R"(!网关没返回 run_id：{"run_id": "../x"})"},
      {"run_id of a wrong type", {{"json", {{"run_id", 5}}}}, "", "!返回里没有 run_id"},
      {"not JSON, default", {{"text", "busy"}}, "", "!返回里没有 run_id"},
      {"not JSON, channel", {{"text", "busy"}}, "weixin", "!网关响应不是 JSON: "},
      {"server error, default", {{"status", 500}, {"text", "boom"}}, "", "!HTTP 500: boom"},
      {"long error, default", {{"status", 503}, {"text", longText}}, "", "!HTTP 503: " + longText.substr(0, 200) + "…"},
      {"redirect, channel", {{"status", 302}, {"text", " moved \n"}}, "workbench", "!网关返回 HTTP 302: moved"},
      {"long error, channel", {{"status", 500}, {"text", longText}}, "workbench",
       "!网关返回 HTTP 500: " + longText.substr(0, 180) + "…"},
  };
  for (const auto& c : cases) {
    // The table leaves out the path, which is the same for each case and is added to a copy of the
    // rule here.
    Json rule = c.rule;
    rule["path"] = "/v1/runs";
    gateway.setScenario({{"rules", Json::array({rule})}});
    const Result<std::string> got = postRunWithChannel(gateway.baseURL(), gateway.key(), kBody, c.mode);
    // Errors are compared by their beginning, which leaves open what follows the colon in the
    // not-JSON case. The long errors are still checked for their cut, because the expected text
    // includes the ellipsis.
    if (c.want.starts_with('!')) {
      ASSERT_FALSE(got.ok()) << c.name;
      EXPECT_TRUE(got.error().starts_with(c.want.substr(1))) << c.name << ": " << got.error();
    } else {
      ASSERT_TRUE(got.ok()) << c.name << ": " << got.error();
      EXPECT_EQ(got.value(), c.want) << c.name;
    }
  }
}

TEST(RunClient, PollingUntilTheRunEnds) {
  GatewaySim gateway;
  const std::string path = "/v1/runs/r-1";
  // want lists output, status and error in that order. A cancelled run without an error gets "run
  // cancelled". A JSON 404 does not end the polling, so that case lasts until its overall limit of
  // 900 ms and comes out as timeout, while a reply that is not JSON comes out as unknown.
  const struct {
    const char* name;
    Json rules;
    std::chrono::milliseconds overall;
    RunWait want;
  } cases[] = {
      {"running, then completed",
       Json::array({{{"path", path}, {"times", 2}, {"json", {{"status", "running"}}}},
                    {{"path", path}, {"json", {{"status", "completed"}, {"output", "海风"}}}}}),
       10s, {"海风", "completed", std::nullopt}},
      {"failed with its error", Json::array({{{"path", path}, {"json", {{"status", "failed"}, {"output", "半句"}, {"error", "model down"}}}}}),
       10s, {"半句", "failed", "model down"}},
      {"cancelled without an error", Json::array({{{"path", path}, {"json", {{"status", "cancelled"}}}}}), 10s,
       {"", "cancelled", "run cancelled"}},
      {"a JSON 404 is a run still going", Json::array({{{"path", path}, {"status", 404}, {"json", {{"error", "no"}}}}}),
       900ms, {"", "timeout", "等待超时"}},
      {"not JSON", Json::array({{{"path", path}, {"text", "<html>"}}}), 10s, {"", "unknown", "状态返回不是 JSON"}},
      {"a slow poll is tried again",
       Json::array({{{"path", path}, {"times", 1}, {"delay_ms", 1500}, {"json", {{"status", "running"}}}},
                    {{"path", path}, {"json", {{"status", "completed"}, {"output", "ok"}}}}}),
       10s, {"ok", "completed", std::nullopt}},
  };
  GatewayTimings t;
  // This has to stay below the 1500 ms delay of the slow case, so that its first poll is given up
  // at 500 ms. The delayed rule serves one request, and the next poll gets the completed reply.
  t.pollMax = 500ms;
  for (const auto& c : cases) {
    gateway.setScenario({{"rules", c.rules}});
    // One gateway serves the whole table and its journal still holds the polls of earlier cases,
    // so the count is taken as a difference. Two running replies and one completed make 3.
    const std::size_t before = gateway.journal(path).size();
    const RunWait got = waitRun(gateway.baseURL(), gateway.key(), "r-1", c.overall, t);
    EXPECT_EQ(got.status, c.want.status) << c.name;
    EXPECT_EQ(got.output, c.want.output) << c.name;
    EXPECT_EQ(got.error, c.want.error) << c.name;
    // The std::string is needed: comparing a const char* with a literal would compare addresses
    // and not text.
    if (std::string(c.name) == "running, then completed") {
      EXPECT_EQ(gateway.journal(path).size() - before, 3u);
    }
  }

  const std::size_t requests = gateway.journal().size();
  // Put into a request, these ids would change its path, as in /v1/runs/../stop. Polling and
  // stopping both refuse them before sending anything.
  for (const char* id : {".", "..", "a/b", ""}) {
    const RunWait got = waitRun(gateway.baseURL(), gateway.key(), id, 1s);
    EXPECT_EQ(got.status, "unknown") << id;
    EXPECT_EQ(got.error, "INVALID_RUN_ID") << id;
    EXPECT_EQ(stopRun(gateway.baseURL(), gateway.key(), id).error, "INVALID_RUN_ID") << id;
  }
  EXPECT_EQ(gateway.journal().size(), requests) << "refused ids never reach the gateway";

  gateway.stop();
  // A gateway that cannot be reached comes out as unknown with the connection error, and not as
  // timeout like the JSON 404 above.
  const RunWait down = waitRun(gateway.baseURL(), gateway.key(), "r-1", 5s);
  EXPECT_EQ(down.status, "unknown");
  EXPECT_NE(down.error.value_or("").find("connect"), std::string::npos);
}

TEST(RunClient, StopCountsGoneAndFinishedRunsAsStopped) {
  GatewaySim gateway;
  const std::string path = "/v1/runs/r-2/stop";
  const std::string longText(300, 'z');
  // The gateway's status is handed on in each case, but 404 and 409 set no error. A body that is
  // not JSON is wrapped as {"raw": text}. For the 500 with 300 letters, doc keeps 200 of them and
  // the error 160, each followed by an ellipsis.
  const struct {
    const char* name;
    Json rule;
    int status;
    Json doc;
    std::optional<std::string> error;
  } cases[] = {
      {"stopped", {{"json", {{"status", "cancelled"}}}}, 200, {{"status", "cancelled"}}, std::nullopt},
      {"gone", {{"status", 404}, {"json", {{"error", "not found"}}}}, 404, {{"error", "not found"}}, std::nullopt},
      {"finished", {{"status", 409}, {"text", "done"}}, 409, {{"raw", "done"}}, std::nullopt},
      {"refused", {{"status", 500}, {"text", longText}}, 500, {{"raw", longText.substr(0, 200) + "…"}},
       "HTTP 500: " + longText.substr(0, 160) + "…"},
  };
  for (const auto& c : cases) {
    Json rule = c.rule;
    rule["path"] = path;
    gateway.setScenario({{"rules", Json::array({rule})}});
    const RunStop got = stopRun(gateway.baseURL(), gateway.key(), "r-2");
    EXPECT_EQ(got.status, c.status) << c.name;
    EXPECT_EQ(got.doc, std::optional<Json>(c.doc)) << c.name;
    EXPECT_EQ(got.error, c.error) << c.name;
  }
  gateway.stop();
  const RunStop down = stopRun(gateway.baseURL(), gateway.key(), "r-2");
  // Status 0 means that no HTTP reply came. The empty doc and the error set this apart from a 404
  // or 409, which count as stopped.
  EXPECT_EQ(down.status, 0);
  EXPECT_FALSE(down.doc);
  EXPECT_TRUE(down.error);
}


TEST(GatewayStandIn, EndsBeforeListeningWithoutAKey) {
  TempDir home;
  const std::string state = home.path() + "/gateway-sim";
  try {
    SimProcess gateway({"/usr/bin/python3", simPath("gateway.py"), "gateway", "run", "--home", home.path()}, state,
                       home.path() + "/gateway.log");
    ADD_FAILURE() << "it listened on port " << gateway.port();
  } catch (const std::runtime_error& e) {
    // The text has to name the missing key, so that a start which failed for another reason does
    // not pass.
    EXPECT_NE(std::string(e.what()).find("API_SERVER_KEY is missing"), std::string::npos) << e.what();
  }
}

}  // namespace
}  // namespace velkin
