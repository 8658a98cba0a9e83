// The supervisor's routes: the status document as the page reads it, and the restart request.
#include "conversation/gateway/gateway_supervisor.h"
#include "server/reply_writer.h"
#include "living/runtime/day_runtime.h"
#include "support/fixed_subject.h"
#include "support/desktop_fixture.h"
#include "support/fake_wsl_host.h"
#include "support/recording_supervisor.h"
#include "support/temp_dir.h"
#include "support/wait_for.h"

#include <gtest/gtest.h>
#include <re2/re2.h>

#include <thread>

namespace velkin {
namespace {

using namespace std::chrono_literals;

// Pins the body byte for byte, so a renamed, reordered or dropped key fails here even when the
// parsed JSON would compare equal.
TEST(SupRoutes, StatusIsTheSnapshotInItsOwnKeyOrderForAnyMethod) {
  RecordingSupervisor sup;
  SupSnapshot snap;
  snap.stopping = true;
  // Only root is set; the other config values in the expected text, such as port 8642, are
  // Config's defaults, so changing a default changes this test too.
  snap.config.root = "/srv/velkin";
  snap.services = {{"gateway", "ready", 4242, 61, 2, "EXITED_BEFORE_READY"}, {"day", "stopped", 0, 0, 0, ""}};
  snap.at = "2026-12-14T21:05:00+08:00";
  sup.setSnapshot(snap);
  DesktopServer s({.sup = &sup});
  const std::string want =
      R"({"stopping":true,"config":{"distro":"Ubuntu","root":"/srv/velkin","profile":"/root/.velkin-rc1","port":8642,)"
      R"("day_root":"/root/.velkin-day","day_port":3831,"editor_port":8766,"close_to_tray":true,)"
      R"("auto_start_gateway":true},"services":[{"name":"gateway","status":"ready","pid":4242,"uptime_s":61,)"
      R"("restarts":2,"last_error":"EXITED_BEFORE_READY"},{"name":"day","status":"stopped","pid":0,"uptime_s":0,)"
      R"("restarts":0,"last_error":""}],"at":"2026-12-14T21:05:00+08:00"})"
      "\n";
  // POST and DELETE get the same document as GET, and the zero count after the loop shows that a
  // POST to the status path is not taken for a restart.
  for (const char* method : {"GET", "POST", "DELETE"}) {
    const RawResponse r = s.request(method, "/api/sup/status");
    EXPECT_EQ(r.status, 200) << method;
    EXPECT_EQ(r.body, want) << method;
    EXPECT_EQ(r.header("content-type"), "application/json; charset=utf-8");
  }
  EXPECT_EQ(sup.restarts.load(), 0);
}

TEST(SupRoutes, RestartIsAcceptedForPostOnly) {
  RecordingSupervisor sup;
  DesktopServer s({.sup = &sup});
  const RawResponse get = s.request("GET", "/api/sup/restart");
  EXPECT_EQ(get.status, 405);
  EXPECT_EQ(get.body, "{\"ok\":false}\n");
  // Checked before the POST, so a refused GET that still triggered a restart could not hide behind
  // the final count of 1.
  EXPECT_EQ(sup.restarts.load(), 0);
  const RawResponse post = s.request("POST", "/api/sup/restart");
  EXPECT_EQ(post.status, 200);
  EXPECT_EQ(post.body, "{\"accepted\":true,\"ok\":true}\n");
  EXPECT_EQ(sup.restarts.load(), 1);
}

TEST(SupRoutes, TheRealSupervisorAnswersAtOnceAndRestartsInTheBackground) {
  TempDir logs;
  FakeWslHost fake;  // every launch fails at once
  Config cfg;
  cfg.root = "/srv/velkin";
  cfg.profile = "/srv/profile";
  FixedSubject unnamed;
  DayRuntime day(fake, unnamed);
  // The supervisor borrows the fake host and the day runtime, and the server borrows the
  // supervisor, so they are declared in that order and destroyed in reverse.
  GatewaySupervisor sup(fake, day, cfg, logs.path());
  DesktopServer s({.sup = &sup});
  EXPECT_TRUE(RE2::FullMatch(s.request("GET", "/api/sup/status").body,
                             R"(\{"stopping":false,"config":\{.*\},"services":\[\{"name":"gateway","status":"stopped","pid":0,"uptime_s":0,"restarts":0,"last_error":""\}\],"at":"[^"]+"\}\n)"));
  EXPECT_EQ(s.request("POST", "/api/sup/restart").body, "{\"accepted\":true,\"ok\":true}\n");
  const auto until = std::chrono::steady_clock::now() + 20s;
  // The reply comes before the restart has run, so the failure is polled for. After 20 s the loop
  // gives up and the comparison below fails on an empty error instead of hanging.
  while (sup.Snapshot().services[0].lastError.empty() && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(20ms);
  }
  EXPECT_EQ(sup.Snapshot().services[0].lastError, "START_FAILED: " + std::string(kNoSuchDistribution));
}

// A stream that writes nothing learns that its page has gone: the route waits on nothing else
// than the page's leaving (its own limit is far past any test run).
TEST(StreamSink, ASilentStreamSeesItsClientLeave) {
  // The route's lambdas hold references to these flags, so they are declared before the server and
  // outlive it.
  std::atomic<bool> noticed{false};
  std::atomic<bool> ended{false};
  std::atomic<bool> stopping{false};
  DesktopOptions options;
  options.extraRoutes = [&](RouteTable& table) {
    table.add("/test/silent-stream", [&](Desktop&, const Request&, ReplyWriter& w) {
      w.setHeader("Content-Type", "text/event-stream");
      w.stream(200, [&](StreamSink& sink) {
        // This first chunk gives the page something to read, which proves the route is running
        // before the connection is closed.
        sink.write(": open\n\n");
        const auto until = std::chrono::steady_clock::now() + std::chrono::hours(1);
        while (!sink.clientGone() && !stopping.load() && std::chrono::steady_clock::now() < until) {
          std::this_thread::sleep_for(20ms);
        }
        // Stored before ended: the test waits on ended and then reads noticed, which must be final
        // by then.
        noticed = sink.clientGone();
        ended = true;
      });
    });
  };
  DesktopServer s(options);
  RawConnection page(s.port());
  ASSERT_TRUE(page.connected());
  const std::string req = buildRequest("GET", "/test/silent-stream", s.port(), {{"Cookie", s.sessionCookie()}});
  ASSERT_NE(page.sendAndReadUntil(req, ": open").find(": open"), std::string::npos);  // the head and the first chunk
  // About ten turns of the route's 20 ms loop, enough for a false report of a departed client to
  // end the stream and show up.
  std::this_thread::sleep_for(200ms);
  EXPECT_FALSE(ended.load()) << "a client that stays keeps its stream";
  page.close();
  // Five minutes is far below the route's own hour, so an ended stream here cannot be the route
  // running out its limit.
  EXPECT_TRUE(waitFor([&] { return ended.load(); }, std::chrono::minutes(5)));
  EXPECT_TRUE(noticed.load());
  stopping = true;  // a failed wait above must not hold the server's shutdown for the route's limit
}

}  // namespace
}  // namespace velkin
