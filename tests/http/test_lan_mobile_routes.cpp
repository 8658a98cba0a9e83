// The LAN bridge end to end: the control route on the desktop's server, and the phone server it
// switches on (bound to 127.0.0.1 by the fixture), against the stand-in day service.
#include "support/desktop_fixture.h"
#include "support/raw_http.h"
#include "support/sim_fixture.h"
#include "support/wait_for.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace velkin {
namespace {

using namespace std::chrono_literals;

const HeaderList kJSON = {{"Content-Type", "application/json"}};
// The page's refusal is plain text; the phone's API refuses with JSON instead.
constexpr char kRefusedPage[] = "未配对或口令已失效，请在电脑端重新开启床头手机连接。";

Json json(const RawResponse& r) { return Json::parse(r.body); }

// Goes through request, which brings what the desktop's server asks of its own page. The CSRF case
// below uses bare to leave that out.
RawResponse control(DesktopServer& s, const std::string& body) {
  return s.request("POST", "/api/v05/lan-mobile", kJSON, body);
}

// Checks with EXPECT because a gtest ASSERT cannot be used in a function that returns a value. The
// reply's body is shown on failure.
Json enable(DesktopServer& s, const std::string& body = R"({"action":"enable"})") {
  const RawResponse r = control(s, body);
  EXPECT_EQ(r.status, 200) << r.body;
  return json(r);
}

int portOf(const Json& status) { return status["port"].get<int>(); }

// Takes all that follows "pair=", five characters, so the token must be the last part of the
// address. Call it for a bridge that is on: with an empty address, find gives npos, adding 5 wraps
// to 4, and substr throws.
std::string tokenOf(const Json& status) {
  const std::string url = status["mobile_url"];
  return url.substr(url.find("pair=") + 5);
}

// Talks to the phone server's port, not the desktop's. The caller brings the token itself, in the
// query, the cookie or the header.
RawResponse phone(int port, const std::string& method, const std::string& target, HeaderList headers = {},
                  const std::string& body = "") {
  return rawExchange(port, buildRequest(method, target, port, headers, body));
}

// A socket listening on a loopback port, so that nothing else can bind it.
struct HeldPort {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  int port = 0;
  HeldPort() {
    // Port 0 lets the system pick a free port; getsockname below reads back which one it was.
    sockaddr_in a{.sin_family = AF_INET, .sin_port = 0, .sin_addr = {htonl(INADDR_LOOPBACK)}, .sin_zero = {}};
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::listen(fd, 1);
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    port = ntohs(a.sin_port);
  }
  // The port stays taken for as long as the object lives.
  ~HeldPort() { ::close(fd); }
};

// Whether a server could listen on the port now (as servers do, past connections that linger).
bool canBind(int port) {
  // Tries the bind on a socket of its own and closes it before returning, so that asking does not
  // itself hold the port. SO_REUSEADDR gets past connections in TIME_WAIT, but on Linux a socket
  // still listening there makes the bind fail.
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  int yes = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  sockaddr_in a{.sin_family = AF_INET, .sin_port = htons(static_cast<std::uint16_t>(port)),
                .sin_addr = {htonl(INADDR_LOOPBACK)}, .sin_zero = {}};
  const bool ok = ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  ::close(fd);
  return ok;
}

// Counts the whole process, so both ends of a loopback connection show up when the server runs
// inside the test. The descriptor that reads the folder is counted as well, which cancels out when
// two counts are subtracted.
std::size_t openDescriptors() {
  return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator("/proc/self/fd"),
                                                std::filesystem::directory_iterator()));
}

TEST(LanMobileControl, RefusesBadRequestsAndTellsTheStatus) {
  DesktopServer s;
  EXPECT_EQ(s.bare("POST", "/api/v05/lan-mobile", kJSON, R"({"action":"enable"})").status, 403) << "no CSRF header";
  // The cases share one server and their order matters: the bridge is still off when rotate_token
  // comes, hence 409. "disable " with its trailing space is accepted, since the action is trimmed.
  const struct {
    std::string body;
    int status;
    std::string error;
  } cases[] = {
      {"", 400, "BAD_JSON"},
      {"[1]", 400, "BAD_JSON"},
      {"nope", 400, "BAD_JSON"},
      {R"({"action": 5})", 400, "BAD_JSON"},
      {R"({"action": "enable", "bind_addr": 1})", 400, "BAD_JSON"},
      {R"({"action": "explode"})", 400, "INVALID_ACTION"},
      {R"({"action": "disable "} {"action": "enable"})", 200, ""},  // only the first value counts
      {R"({"action": "rotate_token"})", 409, "NOT_ENABLED"},
      {R"({"action": "enable", "pad": ")" + std::string(16400, 'x') + "\"}", 400, "BAD_JSON"},  // over the cap
  };
  for (const auto& c : cases) {
    const RawResponse r = control(s, c.body);
    EXPECT_EQ(r.status, c.status) << c.body << " " << r.body;
    // An empty error marks the case that succeeds, whose reply has no error to compare.
    if (!c.error.empty()) {
      EXPECT_EQ(json(r)["error"], c.error) << c.body;
    }
  }
  EXPECT_EQ(json(control(s, R"({"action": "rotate_token"})"))["reason"], "请先开启局域网手机连接");
  const RawResponse put = s.request("PUT", "/api/v05/lan-mobile", kJSON, "{}");
  EXPECT_EQ(put.status, 405);
  EXPECT_EQ(json(put), (Json{{"ok", false}, {"error", "METHOD_NOT_ALLOWED"}}));
  const RawResponse got = s.request("GET", "/api/v05/lan-mobile");
  ASSERT_EQ(got.status, 200);
  EXPECT_EQ(json(got)["enabled"], false);
  // Pins the number of members in the status; adding one means changing this number.
  EXPECT_EQ(json(got).size(), 13u);
}

TEST(LanMobileControl, SwitchesOnOnceAndOffFreeingThePort) {
  DesktopServer s;
  // Spaces and capitals around the action are tolerated. The address is outside loopback, and
  // neither it nor its port 8080 is taken over.
  const Json first = enable(s, R"({"action": " ENABLE ", "bind_addr": "192.168.1.20:8080"})");
  EXPECT_EQ(first["enabled"], true);
  EXPECT_EQ(first["lan_ip"], "127.0.0.1");  // a LAN address asked for: the default (loopback here)
  EXPECT_NE(portOf(first), 8080);
  // Switching on again changes nothing, so a phone that has already paired keeps its address and
  // token.
  const Json second = enable(s);
  for (const char* same : {"mobile_url", "port", "started_at", "pairing_code"}) EXPECT_EQ(second[same], first[same]) << same;
  // The port being taken shows that a server really listens there, beyond what the status says.
  EXPECT_FALSE(canBind(portOf(first)));

  const RawResponse off = control(s, R"({"action":"disable"})");
  ASSERT_EQ(off.status, 200);
  EXPECT_EQ(json(off)["enabled"], false);
  EXPECT_EQ(json(off)["mobile_url"], "");
  // The port is free as soon as the reply to disable has arrived, with no waiting here.
  EXPECT_TRUE(canBind(portOf(first)));
}

TEST(LanMobileControl, APortInUseLeavesTheBridgeOff) {
  DesktopServer s;
  const HeldPort held;
  // A loopback address is taken with its port, unlike the LAN address in the test before, which
  // makes the clash certain.
  const RawResponse r = control(s, R"({"action":"enable","bind_addr":"127.0.0.1:)" + std::to_string(held.port) + "\"}");
  ASSERT_EQ(r.status, 500) << r.body;
  EXPECT_EQ(json(r)["error"], "LAN_BIND_FAILED");
  EXPECT_EQ(json(r)["reason"], "listen tcp 127.0.0.1:" + std::to_string(held.port) + ": bind: Address already in use");
  // After the failed bind the status must say off, not describe a bridge that has no listener.
  EXPECT_EQ(json(s.request("GET", "/api/v05/lan-mobile"))["enabled"], false);
}

TEST(LanMobileControl, AFailedRenewalKeepsTheOldToken) {
  // The counter is shared because the lambda may be copied along with the options; copies with
  // counters of their own could each hand out the first token again.
  auto draws = std::make_shared<int>(0);
  DesktopOptions options;
  options.lanBridge.drawToken = [draws]() -> Result<std::string> {
    // The first draw serves enable; later ones fail, so the renewal is what meets the error.
    if ((*draws)++ == 0) return std::string("0123456789abcdef0123456789abcdef");
    return Error{"system random source failed"};
  };
  DesktopServer s(options);
  const Json on = enable(s);
  const RawResponse renewal = control(s, R"({"action":"rotate_token"})");
  EXPECT_EQ(renewal.status, 500);
  EXPECT_EQ(json(renewal),
            (Json{{"ok", false}, {"error", "TOKEN_ROTATE_FAILED"}, {"reason", "system random source failed"}}));
  // The new token is drawn before the old one is given up: the address is unchanged, and the next
  // line opens the page with the old token.
  EXPECT_EQ(json(s.request("GET", "/api/v05/lan-mobile"))["mobile_url"], on["mobile_url"]);
  EXPECT_EQ(phone(portOf(on), "GET", "/mobile?pair=" + tokenOf(on)).status, 200);
}

TEST(LanMobilePage, PairsThroughTheQueryThenTheCookieUntilRenewal) {
  DaySim day;
  DesktopServer s({.dayPort = day.port()});
  const Json on = enable(s);
  const int port = portOf(on);
  const std::string token = tokenOf(on);

  const RawResponse bare = phone(port, "GET", "/mobile");
  EXPECT_EQ(bare.status, 401);
  EXPECT_EQ(bare.body, kRefusedPage);
  EXPECT_EQ(bare.header("content-type"), "text/plain; charset=utf-8");

  // The token in the query pairs the browser, and the reply sets the cookie that later requests
  // use in its place.
  const RawResponse paired = phone(port, "GET", "/mobile?pair=" + token);
  ASSERT_EQ(paired.status, 200);
  EXPECT_EQ(paired.header("set-cookie"), "velkin_lan_pair=" + token + "; Path=/; HttpOnly; SameSite=Strict");
  EXPECT_EQ(paired.header("cache-control"), "no-store");
  EXPECT_EQ(paired.header("content-type"), "text/html; charset=utf-8");
  EXPECT_NE(paired.body.find("局域网直连（127.0.0.1）"), std::string::npos);
  EXPECT_NE(paired.body.find("<title>Velkin · 床头同屋小窗</title>"), std::string::npos);

  const HeaderList cookie = {{"Cookie", "velkin_lan_pair=" + token}};
  const RawResponse again = phone(port, "GET", "/mobile", cookie);
  EXPECT_EQ(again.status, 200);
  // A request that already pairs by cookie is not given another one.
  EXPECT_TRUE(again.headerValues("set-cookie").empty());
  EXPECT_EQ(phone(port, "GET", "/mobile/api/glance", {{"X-Velkin-Mobile-Token", token}}).status, 200);

  // Only the three phone paths exist here: the desktop's own API is not reachable.
  for (const char* path : {"/mobile/", "/", "/api/v05/lan-mobile", "/api/v05/living-town"}) {
    // The token is sent both in the query and as the cookie, so the 404 is about the path and
    // cannot be a failed pairing.
    EXPECT_EQ(phone(port, "GET", std::string(path) + "?pair=" + token, cookie).status, 404) << path;
  }

  // Renewal keeps the server and its port and replaces the token. The old one is then refused as a
  // cookie, in the query and on the glance.
  const Json renewed = json(control(s, R"({"action":"rotate_token"})"));
  EXPECT_EQ(portOf(renewed), port);
  EXPECT_NE(tokenOf(renewed), token);
  EXPECT_EQ(phone(port, "GET", "/mobile", cookie).status, 401);
  EXPECT_EQ(phone(port, "GET", "/mobile?pair=" + token).status, 401);
  const RawResponse glance = phone(port, "GET", "/mobile/api/glance", cookie);
  EXPECT_EQ(glance.status, 401);
  EXPECT_EQ(json(glance), (Json{{"ok", false}, {"error", "UNAUTHORIZED"}}));
  EXPECT_EQ(phone(port, "GET", "/mobile?pair=" + tokenOf(renewed)).status, 200);
  // One client is counted after the renewal, although the page had been opened under the old token
  // too.
  EXPECT_EQ(json(s.request("GET", "/api/v05/lan-mobile"))["active_clients"], 1);
}

TEST(LanMobilePage, SwitchingOffEndsBusyAndIdleConnectionsWithinTheLimit) {
  // The glance's read of the town outlasts the switch's stop limit by far: the day service holds
  // it for a minute, and the desktop gives it up only after its own 3 s read limit. The glance
  // reads the inner spark after the town, so while the day service has seen no inner-spark read,
  // the glance's worker is still busy on the town.
  constexpr char kTownPath[] = "/api/phone/v05/living-town";
  constexpr char kSparkPath[] = "/api/phone/v05/inner-spark";
  DaySim day;
  day.setScenario({{"rules", {{{"method", "GET"}, {"path", kTownPath}, {"delay_ms", 60000}}}}});
  DesktopOptions options;
  options.dayPort = day.port();
  // Short beside the 3 s read limit, so a switch that waited for the worker would be plainly late.
  options.lanBridge.stopLimit = 100ms;
  DesktopServer s(options);
  const Json on = enable(s);
  const int port = portOf(on);
  const std::string token = tokenOf(on);

  // Paired and answered once, then left open with no request under way: the idle half of the test.
  RawConnection idle(port);
  ASSERT_EQ(idle.exchange(buildRequest("GET", "/mobile?pair=" + token, port)).status, 200);
  // Runs on a thread of its own, because the call blocks until the glance is answered or cut off.
  auto glance = std::async(std::launch::async, [&] {
    return phone(port, "GET", "/mobile/api/glance", {{"X-Velkin-Mobile-Token", token}});
  });
  // Waits until the town read has reached the day service. Without this, disable could come first
  // and find no busy worker to cut off.
  ASSERT_TRUE(waitFor([&] { return !day.journal(kTownPath).empty(); }, 60s)) << "the glance never read the town";

  const RawResponse off = control(s, R"({"action":"disable"})");
  // Looked at straight after the reply: a spark read by now would mean that the town read had
  // ended first.
  EXPECT_TRUE(day.journal(kSparkPath).empty()) << "switching off waited for the busy worker";
  EXPECT_EQ(off.status, 200);
  EXPECT_TRUE(canBind(port));
  // Status 0 stands for no reply at all; the kept connection was closed along with the server.
  EXPECT_EQ(idle.exchange(buildRequest("GET", "/mobile", port, {{"Cookie", "velkin_lan_pair=" + token}})).status, 0);
  // The busy request must not come through as a success after the bridge is off; get also waits
  // for its thread to end.
  EXPECT_NE(glance.get().status, 200);
}

TEST(LanMobilePage, ManyIdleConnectionsHoldABoundedNumberOfDescriptors) {
  DesktopServer s;
  const Json on = enable(s);
  const int port = portOf(on);
  // The default limits, which are also the ones this server runs with, as no options are given.
  const LanServerLimits limits;
  const std::size_t before = openDescriptors();
  std::vector<std::unique_ptr<RawConnection>> idle;
  constexpr std::size_t kIdle = 40;
  for (std::size_t i = 0; i < kIdle; ++i) idle.push_back(std::make_unique<RawConnection>(port));
  // Too short a pause could hide an excess but not cause a failure, because the check below is an
  // upper bound.
  std::this_thread::sleep_for(300ms);  // the accept loop takes what it can
  // Each of the 40 clients holds one descriptor in this process. What has been added beyond those
  // 40 is the server's side.
  const std::size_t accepted = openDescriptors() - before - kIdle;
  EXPECT_LE(accepted, limits.workers + limits.queuedConnections + 2);

  // Closes the idle clients; a request that comes afterwards must still find a worker.
  idle.clear();
  const RawResponse r = rawExchange(port, buildRequest("GET", "/mobile?pair=" + tokenOf(on), port), false, 8000);
  EXPECT_EQ(r.status, 200);
}

// A request of the phone page as a browser keeps its connection for the next one.
std::string keptAliveRequest(const std::string& target, int port) {
  // HTTP/1.1 keeps a connection open unless a Connection: close header is sent, and this request
  // has none.
  return "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\n\r\n";
}

TEST(LanMobilePage, RequestsOtherDevicesNeverFinishAreCutOffAndTheGlanceIsAnswered) {
  DaySim day;
  DesktopOptions options;
  options.dayPort = day.port();
  options.lanBridge.serverLimits.requestDeadline = 200ms;
  DesktopServer s(options);
  const Json on = enable(s);
  const int port = portOf(on);
  const LanServerLimits limits = options.lanBridge.serverLimits;

  // Two connections from each of eight other devices, more than the workers and the queue hold:
  // each sends the start of a request line, then a byte now and then, and never ends it.
  std::vector<std::unique_ptr<RawConnection>> unfinished;
  for (int device = 2; device < 10; ++device) {
    for (int i = 0; i < 2; ++i) {
      auto c = std::make_unique<RawConnection>(port, "127.0.0." + std::to_string(device));
      ASSERT_TRUE(c->connected());
      ASSERT_TRUE(c->send("GET /mobile?pa"));
      unfinished.push_back(std::move(c));
    }
  }
  // If the limits grow to hold all of these connections, the glance would find a free place anyway
  // and the test would prove nothing; it stops here instead.
  ASSERT_GT(unfinished.size(), limits.workers + limits.queuedConnections);
  std::atomic<bool> stop{false};
  // A byte each 50 ms is about four within the 200 ms deadline. A limit that started afresh with
  // each byte would not end these requests; one on the whole request does. Sends to a connection
  // already cut off may fail, so their result is dropped.
  std::thread trickle([&] {
    while (!stop) {
      for (auto& c : unfinished) (void)c->send("i");
      std::this_thread::sleep_for(50ms);
    }
  });

  // The paired phone's glance is answered while every one of them is still open at its end.
  const RawResponse glance = rawExchange(
      port, buildRequest("GET", "/mobile/api/glance", port, {{"X-Velkin-Mobile-Token", tokenOf(on)}}), false, 30000);
  stop = true;
  // Joined before the connections are examined, since the thread goes through the same list. No
  // ASSERT stands between start and join: leaving the test early would destroy a running thread,
  // which ends the process.
  trickle.join();
  EXPECT_EQ(glance.status, 200) << glance.body;
  EXPECT_EQ(json(glance)["connected"], true);
  for (std::size_t i = 0; i < unfinished.size(); ++i) {
    EXPECT_TRUE(unfinished[i]->closedByServer(30000)) << "connection " << i << " was not cut off";
  }
}

TEST(LanMobilePage, APeerOverItsConnectionLimitIsRefusedAndOthersAreServed) {
  DaySim day;
  DesktopOptions options;
  options.dayPort = day.port();
  // Both time limits are set to a minute so that they do not close the held connections during the
  // test; the closing seen below then comes from the limit per peer.
  options.lanBridge.serverLimits.requestDeadline = 60s;
  options.lanBridge.serverLimits.keepAliveTimeoutSec = 60;
  DesktopServer s(options);
  const Json on = enable(s);
  const int port = portOf(on);
  const std::size_t perPeer = options.lanBridge.serverLimits.connectionsPerPeer;
  // With as many connections allowed per peer as there are workers, one device could occupy them
  // all, and the others could not be served as this test expects.
  ASSERT_LT(perPeer, options.lanBridge.serverLimits.workers);

  // One device holds as many connections as it may: each is answered once (so the server has
  // taken it), then starts a request it does not finish.
  std::vector<std::unique_ptr<RawConnection>> held;
  for (std::size_t i = 0; i < perPeer; ++i) {
    auto c = std::make_unique<RawConnection>(port, "127.0.0.2");
    // 401 is enough here: the request carries no token, and any answer shows that the server has
    // taken the connection.
    ASSERT_EQ(c->exchange(keptAliveRequest("/mobile", port)).status, 401) << i;
    ASSERT_TRUE(c->send("GET /mobile?pair="));
    held.push_back(std::move(c));
  }
  RawConnection oneMore(port, "127.0.0.2");
  ASSERT_TRUE(oneMore.connected());
  EXPECT_TRUE(oneMore.closedByServer(30000)) << "a connection over the limit is closed unread";
  // Zero waiting time: asks how the connection stands now, once the extra one has been closed.
  for (auto& c : held) EXPECT_FALSE(c->closedByServer(0)) << "the connections within the limit stay";

  // Another device and the paired phone are served meanwhile.
  EXPECT_EQ(phone(port, "GET", "/mobile").status, 401);
  RawConnection otherDevice(port, "127.0.0.3");
  EXPECT_EQ(otherDevice.exchange(buildRequest("GET", "/mobile", port)).status, 401);
  const RawResponse glance = phone(port, "GET", "/mobile/api/glance", {{"X-Velkin-Mobile-Token", tokenOf(on)}});
  EXPECT_EQ(glance.status, 200);

  // A connection the device closes frees its place.
  held.back()->close();
  held.pop_back();
  // The server notices the closing in its own time, so new connections are tried until one gets
  // through. 401 is the ordinary answer without a token, while a refused connection gets no such
  // status.
  EXPECT_TRUE(waitFor(
      [&] { return RawConnection(port, "127.0.0.2").exchange(buildRequest("GET", "/mobile", port)).status == 401; },
      30s));
}

TEST(LanMobileGlance, ReadsWhatTheDayServiceAnswers) {
  {
    // No day service at all: the glance still answers 200 with ok true, and connected false tells
    // the page why both parts are empty. The block ends this server before the next one starts.
    DesktopServer s({.dayPort = closedLoopbackPort()});
    const Json on = enable(s);
    const RawResponse down = phone(portOf(on), "GET", "/mobile/api/glance", {{"X-Velkin-Mobile-Token", tokenOf(on)}});
    ASSERT_EQ(down.status, 200);
    EXPECT_EQ(json(down), (Json{{"ok", true},
                                {"connected", false},
                                {"living_town", Json::object()},
                                {"inner_spark", Json::object()},
                                {"llm_calls", 0}}));
    // The token is valid, so the 405 is about the method.
    EXPECT_EQ(phone(portOf(on), "POST", "/mobile/api/glance", {{"X-Velkin-Mobile-Token", tokenOf(on)}}).status, 405);
  }
  DaySim day;
  // Fails the inner spark alone. The glance must stay connected and still show the town, with an
  // empty object for the part that could not be read.
  day.setScenario({{"rules", {{{"method", "GET"}, {"path", "/api/phone/v05/inner-spark"}, {"status", 404},
                               {"json", {{"ok", false}}}}}}});
  DesktopServer s({.dayPort = day.port()});
  const Json on = enable(s);
  const Json glance = json(phone(portOf(on), "GET", "/mobile/api/glance", {{"X-Velkin-Mobile-Token", tokenOf(on)}}));
  EXPECT_EQ(glance["connected"], true);
  EXPECT_EQ(glance["inner_spark"], Json::object());
  EXPECT_TRUE(glance["living_town"].contains("alley_kitten")) << glance.dump();
  // Searches the whole dump as text, so the key is found at whatever depth it might sit.
  EXPECT_FALSE(glance["living_town"].dump().find("API_Key") != std::string::npos) << "the privacy walk ran";
}

TEST(LanMobileRelay, BuildsTheActionAndAnswersRefusalsAndOutages) {
  DaySim day;
  DesktopServer s({.dayPort = day.port()});
  const Json on = enable(s);
  const int port = portOf(on);
  const HeaderList auth = {{"X-Velkin-Mobile-Token", tokenOf(on)}, {"Content-Type", "application/json"}};
  // Posts with a valid token, so the refusals below concern the body.
  auto relay = [&](const std::string& body) { return phone(port, "POST", "/mobile/api/action", auth, body); };

  // The surface has spaces around it and is trimmed. "smuggled" is a member the relay does not
  // know.
  const RawResponse moved = relay(R"({"surface":" living_town ","action":"move_partner_to_spot",
      "target_spot_id":"home","bringing_umbrella":false,"smuggled":"x"})");
  ASSERT_EQ(moved.status, 200) << moved.body;
  EXPECT_EQ(json(moved)["ok"], true);
  const Json journal = day.journal("/api/phone/v05/living-town");
  ASSERT_FALSE(journal.empty());
  // The journal keeps the body as text, so it is parsed once more; back() is the latest request on
  // that path.
  const Json sent = Json::parse(journal.back()["body"].get<std::string>());
  EXPECT_EQ(sent["action"], "move_partner_to_spot");
  EXPECT_FALSE(sent.contains("smuggled"));
  // The surface chooses the day-service path and is not passed on, and the unknown member is
  // dropped instead of forwarded.
  EXPECT_FALSE(sent.contains("surface"));

  // An unknown surface, an action kept from the partner, and a missing action each have an error
  // of their own. An empty body and a list both count as bad JSON.
  const struct {
    std::string body;
    int status;
    std::string error;
  } refusals[] = {
      {R"({"surface":"home_craft","action":"log_patina"})", 400, "INVALID_SURFACE"},
      {R"({"surface":"living_town","action":"advance_town_pulse"})", 403, "FORBIDDEN_PARTNER_ACTION"},
      {R"({"surface":"inner_spark"})", 400, "UNSUPPORTED_ACTION"},
      {"", 400, "BAD_JSON"},
      {"[]", 400, "BAD_JSON"},
  };
  for (const auto& c : refusals) {
    const RawResponse r = relay(c.body);
    EXPECT_EQ(r.status, c.status) << c.body << " " << r.body;
    EXPECT_EQ(json(r)["error"], c.error) << c.body;
  }
  EXPECT_EQ(phone(port, "GET", "/mobile/api/action", auth).status, 405);
  // Without the token the answer is 401, although the empty object would be refused as well:
  // pairing is judged first.
  EXPECT_EQ(phone(port, "POST", "/mobile/api/action", {{"Content-Type", "application/json"}}, "{}").status, 401);

  const std::string frost = R"({"surface":"inner_spark","action":"sketch_window_frost","text":"晚安","weather":"breezy_cool","temp_c":7.0})";
  // The day service holds the answer for 6 s, longer than the relay waits, so the reply is the
  // timeout sentence.
  day.setScenario({{"rules", {{{"method", "POST"}, {"path", "/api/phone/v05/inner-spark"}, {"delay_ms", 6000}}}}});
  const RawResponse late = rawExchange(port, buildRequest("POST", "/mobile/api/action", port, auth, frost), false, 9000);
  EXPECT_EQ(late.status, 200);
  EXPECT_EQ(json(late)["reason"], "本地生活后台响应超时");
  EXPECT_EQ(json(late)["reason_code"], "UPSTREAM_UNAVAILABLE");

  // Points the running server at a closed port; the bridge, its port and the token stay as they
  // were.
  s.setDayPort(closedLoopbackPort());
  const RawResponse down = relay(frost);
  EXPECT_EQ(down.status, 200);
  // A service that is not running gets a different sentence from one that is slow, though both
  // arrive with status 200.
  EXPECT_EQ(json(down)["reason"], "本地生活后台暂未启动");
}

}  // namespace
}  // namespace velkin
