// The LAN bridge's pure rules (bind address, shown address, peer rule, pairing picture) and the
// bridge's own state: token checks, active phones, status, failed draws.
#include "common/tokens.h"
#include "features/town/lan_addresses.h"
#include "features/town/lan_mobile_bridge.h"
#include "features/town/lan_pairing_picture.h"
#include "server/request.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <regex>

namespace velkin {
namespace {

using namespace std::chrono_literals;

// Builds one IPv4 row of an interface listing. inet_pton writes the bytes in network order, so
// they can be copied as they stand, without swapping. The default flags describe a usable
// interface (up, running, not loopback), so a test spells out just the flag whose effect it wants
// to see.
InterfaceAddress ipv4(std::string_view address, std::string_view mask, bool up = true, bool running = true,
                      bool loopback = false) {
  InterfaceAddress row{.name = "eth", .up = up, .running = running, .loopback = loopback};
  in_addr a{};
  in_addr m{};
  ::inet_pton(AF_INET, std::string(address).c_str(), &a);
  ::inet_pton(AF_INET, std::string(mask).c_str(), &m);
  // An IPv4 address takes the first four bytes of the same array that ipv6() fills with sixteen;
  // the ipv6 flag, left at its default here, tells the two layouts apart.
  std::memcpy(row.address.data(), &a, 4);
  std::memcpy(row.netmask.data(), &m, 4);
  return row;
}

// Builds one IPv6 row. inet_pton writes sixteen bytes straight into each array, so both must hold
// at least that many.
InterfaceAddress ipv6(std::string_view address, std::string_view mask) {
  InterfaceAddress row{.name = "eth6", .up = true, .running = true, .ipv6 = true};
  ::inet_pton(AF_INET6, std::string(address).c_str(), row.address.data());
  ::inet_pton(AF_INET6, std::string(mask).c_str(), row.netmask.data());
  return row;
}

TEST(LanBindAddress, OnlyALoopbackAddressReplacesTheDefault) {
  const struct {
    std::string_view requested;
    std::string_view expected;
  } cases[] = {
      {"192.168.1.20:8080", "0.0.0.0:0"},
      {"127.0.0.1:8080", "127.0.0.1:8080"},
      {"  127.0.0.1: ", "127.0.0.1:"},
      {"127.0.0.10:80", "0.0.0.0:0"},
      {"localhost:80", "0.0.0.0:0"},
      {"", "0.0.0.0:0"},
      {"   ", "0.0.0.0:0"},
  };
  for (const auto& c : cases) EXPECT_EQ(lanBindAddress(c.requested, "0.0.0.0:0"), c.expected) << c.requested;
}

TEST(LanShownAddress, PicksThePrivateAddressOfARunningInterface) {
  const std::string_view mask = "255.255.255.0";
  const struct {
    std::string_view name;
    InterfaceListing listing;
    std::string_view expected;
  } cases[] = {
      {"down", std::vector{ipv4("192.168.1.5", mask, false)}, "127.0.0.1"},
      {"up without carrier", std::vector{ipv4("192.168.1.5", mask, true, false)}, "127.0.0.1"},
      {"loopback interface", std::vector{ipv4("10.0.0.1", "255.0.0.0", true, true, true)}, "127.0.0.1"},
      {"loopback address", std::vector{ipv4("127.0.0.2", "255.0.0.0")}, "127.0.0.1"},
      {"link-local", std::vector{ipv4("169.254.3.4", "255.255.0.0")}, "127.0.0.1"},
      {"IPv4-mapped", std::vector{ipv6("::ffff:192.168.7.9", "ffff:ffff:ffff:ffff:ffff:ffff:ffff:ff00")},
       "192.168.7.9"},
      {"plain IPv6", std::vector{ipv6("fe80::1", "ffff:ffff:ffff:ffff::")}, "127.0.0.1"},
      {"192.168 wins", std::vector{ipv4("10.0.0.5", "255.0.0.0"), ipv4("192.168.1.20", mask)}, "192.168.1.20"},
      {"first of 10 and 172.16", std::vector{ipv4("172.20.1.1", "255.255.0.0"), ipv4("10.1.1.1", "255.0.0.0")},
       "172.20.1.1"},
      {"172.32 is public", std::vector{ipv4("172.32.0.1", "255.255.0.0"), ipv4("10.1.1.1", "255.0.0.0")},
       "10.1.1.1"},
      {"public only", std::vector{ipv4("8.8.4.4", mask)}, "127.0.0.1"},
      {"listing failed", InterfaceListing{Error{"no"}}, "127.0.0.1"},
  };
  for (const auto& c : cases) EXPECT_EQ(detectPrivateLanIPv4(c.listing), c.expected) << c.name;
}

TEST(LanPeerRule, AdmitsLoopbackAndPeersOnAPrivateSubnetOfThisMachine) {
  const InterfaceListing listing = std::vector{ipv4("192.168.1.20", "255.255.255.0"), ipv4("203.0.113.5", "255.255.255.0"),
                                               ipv4("10.9.0.1", "255.255.0.0", true, false)};
  const struct {
    std::string_view peer;
    bool admitted;
  } cases[] = {
      {"192.168.1.77:50000", true},   // same subnet
      {"192.168.2.77:50000", false},  // another private subnet
      {"8.8.8.8:443", false},         // public
      {"100.64.0.1:1", false},        // shared address space, not private
      {"127.0.0.1:9", true},
      {"127.3.3.3:9", true},
      {"203.0.113.9:5", false},   // neighbour of a public interface
      {"10.9.0.2:5", false},      // subnet of an interface without carrier
      {"", false},
      {"not-an-ip:1", false},
  };
  for (const auto& c : cases) EXPECT_EQ(peerOnLocalNetwork(c.peer, listing), c.admitted) << c.peer;
  // Loopback is decided without the listing, so a failed listing still admits this machine. Any
  // other peer needs a subnet to match, so with no listing it is refused.
  EXPECT_TRUE(peerOnLocalNetwork("127.0.0.1:1", InterfaceListing{Error{"no"}}));
  EXPECT_FALSE(peerOnLocalNetwork("192.168.1.77:1", InterfaceListing{Error{"no"}}));
}

// The port is cut off so that one phone keeps one address across connections, and the brackets of
// an IPv6 host go with it. Text without a port is kept whole, and empty text becomes "lan-device",
// so the result is not blank.
TEST(LanClientAddress, HostPartOrTheWholeTextOrAPlaceholder) {
  EXPECT_EQ(lanClientAddress("192.168.1.7:5000"), "192.168.1.7");
  EXPECT_EQ(lanClientAddress("phone"), "phone");
  EXPECT_EQ(lanClientAddress("[::1]:80"), "::1");
  EXPECT_EQ(lanClientAddress(""), "lan-device");
}

// The picture rebuilt cell by cell from its rules, independently of the drawing order's code.
std::string referencePicture(std::string_view url) {
  // The picture depends on the URL through this digest alone. Bits 0 to 116 are used, and 116 / 8
  // = 14, so the first 15 bytes decide every data cell.
  const std::string digest = sha256(url);
  // Cells repeat every 8 units but are 7 wide, which leaves a one-unit gap. Column 0 starts at x =
  // 8 and column 14 at 8 + 8 * 14 = 120, so the 15 columns end at 127, inside the 136-unit canvas.
  auto rect = [](int c, int r, const char* fill) {
    return "<rect x=\"" + std::to_string(8 + 8 * c) + "\" y=\"" + std::to_string(8 + 8 * r) +
           "\" width=\"7\" height=\"7\" rx=\"1\" fill=\"" + fill + "\"/>";
  };
  // The test compares whole strings, so the attribute order, the label and the background
  // rectangle have to match the builder byte for byte.
  std::string out =
      "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 136 136\" width=\"136\" height=\"136\" role=\"img\" "
      "aria-label=\"局域网配对码\"><rect x=\"0\" y=\"0\" width=\"136\" height=\"136\" rx=\"8\" fill=\"#fffdf8\"/>";
  // Three 5x5 marks stand in the top left, top right and bottom left corners; the empty fourth
  // corner shows which way up the picture is. They are drawn before the data cells, and that order
  // matters to the string comparison.
  for (const auto& [c0, r0] : {std::pair{0, 0}, std::pair{10, 0}, std::pair{0, 10}}) {
    for (int r = 0; r < 5; ++r) {
      for (int c = 0; c < 5; ++c) {
        // A mark is its outer ring of 16 cells plus the centre, 17 in all. Three marks give the 51
        // cells counted in the test below.
        if (r == 0 || r == 4 || c == 0 || c == 4 || (r == 2 && c == 2)) out += rect(c0 + c, r0 + r, "#2e2924");
      }
    }
  }
  // Counts data cells, not grid positions, so the digest bits are used one after another with no
  // gaps where the corners are skipped.
  int n = 0;
  for (int r = 0; r < 15; ++r) {
    for (int c = 0; c < 15; ++c) {
      // Each skipped corner is 6x6: the 5x5 mark plus one blank row and column that keep data
      // cells from touching it. For the top right mark, which starts at column 10, the blank
      // column is 9. That leaves 15 * 15 - 3 * 36 = 117 data cells.
      if ((r <= 5 && (c <= 5 || c >= 9)) || (r >= 9 && c <= 5)) continue;
      // Bits are taken lowest first within each byte: n = 10 reads bit 2 of byte 1. A clear bit
      // draws nothing but still advances n, or the later cells would shift.
      if ((static_cast<unsigned char>(digest[n / 8]) >> (n % 8)) & 1) out += rect(c, r, "#4b3f35");
      ++n;
    }
  }
  EXPECT_EQ(n, 117);
  return out + "</svg>";
}

// Equality with the reference checks position and order; the counts after it check the totals
// without relying on the reference's layout code. The empty URL must give a complete picture too.
TEST(LanPairingPicture, EqualsTheReferenceAndHoldsTheMarksAndTheSetBits) {
  for (const std::string_view url : {"http://192.168.1.20:40123/mobile?pair=00112233445566778899aabbccddeeff",
                                     "http://127.0.0.1:1/mobile?pair=ffffffffffffffffffffffffffffffff", ""}) {
    const std::string picture = buildLocalPairingMatrixSVG(url);
    EXPECT_EQ(picture, referencePicture(url)) << url;
    const std::string digest = sha256(url);
    int bits = 0;
    // 117 = 14 * 8 + 5, so just the five lowest bits of the fifteenth byte count. Adding up whole
    // bytes would give too many.
    for (int n = 0; n < 117; ++n) bits += (static_cast<unsigned char>(digest[n / 8]) >> (n % 8)) & 1;
    // Counts cells by their fill colour. The background has a colour of its own and so stays out
    // of both counts. The regex is a named local because the iterators keep a pointer to it while
    // they run.
    const auto count = [&picture](const std::string& fill) {
      const std::regex cell("fill=\"" + fill + "\"");
      return std::distance(std::sregex_iterator(picture.begin(), picture.end(), cell), std::sregex_iterator());
    };
    EXPECT_EQ(count("#2e2924"), 51);
    EXPECT_EQ(count("#4b3f35"), bits);
  }
  EXPECT_NE(buildLocalPairingMatrixSVG("http://a/mobile?pair=1"), buildLocalPairingMatrixSVG("http://a/mobile?pair=2"));
}

// ---- the bridge ----

struct FakeDraws {
  // Results handed out from front to back. Errors and tokens can be mixed, which lets a test
  // choose exactly which draw fails.
  std::vector<Result<std::string>> queue;
  // An empty queue answers with an error, so a draw the test did not plan for shows up as a
  // failure and not as a repeated token.
  Result<std::string> next() {
    if (queue.empty()) return Error{"drained"};
    auto out = queue.front();
    queue.erase(queue.begin());
    return out;
  }
};

// Both tokens have the real shape, 32 lower-case hex digits, and their first eight digits differ,
// so the pairing codes made from them differ as well.
constexpr char kTokenA[] = "0123456789abcdef0123456789abcdef";
constexpr char kTokenB[] = "fedcba9876543210fedcba9876543210";

// Runs a real bridge on scripted inputs: the token source, the clock and the interface listing all
// come from the fixture. Tests move time by changing now and plan failures by replacing the draw
// queue.
class LanBridgeInCst8 : public ::testing::Test {
 protected:
  // The lambdas capture the fixture and read draws and now at the moment of the call, so changes
  // made after the bridge is built still reach it. The fixture must therefore outlive the bridge;
  // each test keeps its bridge as a local.
  LanBridgeDeps deps() {
    // Port 0 lets the system pick a free port, so tests do not compete for a fixed one.
    return LanBridgeDeps{.defaultBindAddr = "127.0.0.1:0",
                         .drawToken = [this] { return draws.next(); },
                         .now = [this] { return now; },
                         .interfaces = [] { return InterfaceListing{std::vector{ipv4("192.168.1.20", "255.255.255.0")}}; }};
  }
  // Switches on and takes the snapshot under one lock, so the returned status is the state right
  // after the switch. The lock object is passed to each Locked method. EXPECT is used because
  // ASSERT cannot return from a function that has a value to return.
  Json enable(LanMobileBridge& bridge, std::string_view bind = "127.0.0.1:0") {
    const auto held = bridge.lock();
    const Status on = bridge.enableLocked(held, bind, LanRouter{});
    EXPECT_TRUE(on.ok()) << on.error();
    return bridge.statusSnapshotLocked(held);
  }
  // Takes the lock itself, so tests call it after the blocks that hold the lock have closed.
  Json status(LanMobileBridge& bridge) {
    const auto held = bridge.lock();
    return bridge.statusSnapshotLocked(held);
  }
  // Makes a request that differs just in what the token check is tested on: the peer as
  // "address:port", the query and the headers.
  static Request from(std::string peer, std::multimap<std::string, std::string> query = {}, HeaderMap headers = {}) {
    Request r;
    r.method = "GET";
    r.path = "/mobile";
    r.remoteAddr = std::move(peer);
    r.query = std::move(query);
    r.headers = std::move(headers);
    return r;
  }

  // Switching on takes the first token and a renewal the second; a third draw would fail.
  FakeDraws draws{{std::string(kTokenA), std::string(kTokenB)}};
  SystemTime now = SystemTime{} + std::chrono::seconds(1781500000);  // 2026-06-15 05:06:40 UTC
};

// The status has the same members whether or not the bridge was ever on. Switching off empties
// what belongs to the running session (URL, code, picture, start, port, active phones) but keeps
// the shown address and the last visitor.
TEST_F(LanBridgeInCst8, StatusNeverSwitchedOnAndAfterSwitchingOff) {
  LanMobileBridge bridge(deps());
  const Json never = status(bridge);
  EXPECT_EQ(never.size(), 13u);
  EXPECT_EQ(never, Json::parse(R"({"ok": true, "enabled": false, "lan_ip": "", "port": 0, "mobile_url": "",
      "pairing_code": "", "pairing_svg": "", "started_at": "", "active_clients": 0, "last_client_ip": "",
      "last_seen_at": "", "llm_calls": 0,
      "privacy_note_cn": "仅限同一 Wi-Fi 局域网内访问；关闭开关或退出桌面程序后端口立刻释放，绝不暴露主体私密凭据。"})"));

  const Json on = enable(bridge);
  EXPECT_TRUE(on["enabled"]);
  EXPECT_EQ(on["lan_ip"], "127.0.0.1");  // a loopback bind shows loopback even with a LAN address
  const int port = on["port"];
  EXPECT_GT(port, 0);
  // The bind asked for port 0, so the URL must carry the port actually obtained, and it carries
  // the whole token, not the short code.
  EXPECT_EQ(on["mobile_url"], "http://127.0.0.1:" + std::to_string(port) + "/mobile?pair=" + kTokenA);
  // The code is the token's first eight digits, split by a hyphen; the renewal test shows that
  // letters are put in upper case.
  EXPECT_EQ(on["pairing_code"], "0123-4567");
  EXPECT_EQ(on["pairing_svg"], buildLocalPairingMatrixSVG(on["mobile_url"].get<std::string>()));
  EXPECT_EQ(on["started_at"], "2026-06-15T13:06:40+08:00");
  // A second draw would yield kTokenB and change the URL, so equality of the whole status also
  // proves that no new token was drawn.
  EXPECT_EQ(enable(bridge), on) << "switching on twice changes nothing";

  // Records a visit first; without it the last-client checks after switching off would compare
  // against empty values.
  ASSERT_TRUE(bridge.checkAuth(from("127.0.0.1:4000", {{"pair", kTokenA}})).authorised);
  {
    const auto held = bridge.lock();
    bridge.disableLocked(held);
  }
  const Json off = status(bridge);
  EXPECT_FALSE(off["enabled"]);
  EXPECT_EQ(off["lan_ip"], "127.0.0.1");
  EXPECT_EQ(off["last_client_ip"], "127.0.0.1");
  EXPECT_EQ(off["last_seen_at"], "2026-06-15T13:06:40+08:00");
  for (const char* emptied : {"mobile_url", "pairing_code", "pairing_svg", "started_at"}) EXPECT_EQ(off[emptied], "") << emptied;
  EXPECT_EQ(off["port"], 0);
  EXPECT_EQ(off["active_clients"], 0);
  EXPECT_FALSE(bridge.checkAuth(from("127.0.0.1:4000", {{"pair", kTokenA}})).authorised);
}

// The places are read in the order query "pair", token header, cookie. The first that is not blank
// decides alone, so a wrong value there is not rescued by a valid one further on. Blanks around
// the query value are trimmed, but the comparison is exact: 31 digits, 33 digits and upper case
// all fail.
TEST_F(LanBridgeInCst8, CheckAuthLetsTheFirstNonBlankPlaceDecide) {
  LanMobileBridge bridge(deps());
  enable(bridge);
  const std::string peer = "127.0.0.1:5000";
  const std::string cookie = std::string("velkin_lan_pair=") + kTokenA;
  const struct {
    std::string_view name;
    Request request;
    bool authorised;
    // True when the query supplied the accepted token; a refused request reports false even if its
    // token came from the query.
    bool fromQuery;
  } cases[] = {
      {"query", from(peer, {{"pair", std::string(" ") + kTokenA + " "}}), true, true},
      {"wrong pair with a valid cookie", from(peer, {{"pair", kTokenB}}, {{"Cookie", cookie}}), false, false},
      {"wrong pair with a valid header", from(peer, {{"pair", "x"}}, {{"X-Velkin-Mobile-Token", kTokenA}}), false, false},
      {"blank pair then header", from(peer, {{"pair", "  "}}, {{"X-Velkin-Mobile-Token", kTokenA}}), true, false},
      {"wrong header with a valid cookie", from(peer, {}, {{"X-Velkin-Mobile-Token", kTokenB}, {"Cookie", cookie}}), false,
       false},
      {"cookie", from(peer, {}, {{"Cookie", "a=1; " + cookie}}), true, false},
      {"first of two cookies decides", from(peer, {}, {{"Cookie", "velkin_lan_pair=nope; " + cookie}}), false, false},
      {"shorter token", from(peer, {{"pair", std::string(kTokenA).substr(0, 31)}}), false, false},
      {"longer token", from(peer, {{"pair", std::string(kTokenA) + "0"}}), false, false},
      {"upper case", from(peer, {{"pair", "0123456789ABCDEF0123456789ABCDEF"}}), false, false},
      {"nothing", from(peer), false, false},
      {"valid token from off the local network", from("8.8.8.8:5000", {{"pair", kTokenA}}), false, false},
  };
  // All rows share one bridge, so they also show that a refusal does not disturb the requests
  // after it.
  for (const auto& c : cases) {
    const LanAuth auth = bridge.checkAuth(c.request);
    EXPECT_EQ(auth.authorised, c.authorised) << c.name;
    EXPECT_EQ(auth.fromQuery, c.fromQuery) << c.name;
  }
}

// One request has the right token but a peer off the local network, the other an admitted peer but
// the wrong token. Both checks must pass before a visit is recorded.
TEST_F(LanBridgeInCst8, RefusedRequestsAreNeverRecorded) {
  LanMobileBridge bridge(deps());
  enable(bridge);
  EXPECT_FALSE(bridge.checkAuth(from("8.8.8.8:1", {{"pair", kTokenA}})).authorised);
  EXPECT_FALSE(bridge.checkAuth(from("127.0.0.1:1", {{"pair", kTokenB}})).authorised);
  const Json s = status(bridge);
  EXPECT_EQ(s["active_clients"], 0);
  EXPECT_EQ(s["last_client_ip"], "");
}

// Phones are keyed by address without port, so ports 1000 and 2000 count once. The second address
// arrives at minute 1. At minute 15 the first is exactly 15 minutes old and still counts; one
// second later it drops out, while the second, at 14 minutes and 1 second, stays.
TEST_F(LanBridgeInCst8, ActivePhonesCountWithinFifteenMinutesOncePerAddress) {
  LanMobileBridge bridge(deps());
  enable(bridge);
  ASSERT_TRUE(bridge.checkAuth(from("127.0.0.1:1000", {{"pair", kTokenA}})).authorised);
  ASSERT_TRUE(bridge.checkAuth(from("127.0.0.1:2000", {{"pair", kTokenA}})).authorised);  // same address
  now += 1min;
  ASSERT_TRUE(bridge.checkAuth(from("127.0.0.2:1000", {{"pair", kTokenA}})).authorised);
  EXPECT_EQ(status(bridge)["active_clients"], 2);
  now += 14min;  // the first is 15 minutes old
  EXPECT_EQ(status(bridge)["active_clients"], 2);
  now += 1s;
  const Json s = status(bridge);
  EXPECT_EQ(s["active_clients"], 1);
  EXPECT_EQ(s["last_client_ip"], "127.0.0.2");
}

TEST_F(LanBridgeInCst8, FailedDrawsLeaveTheBridgeAsItWas) {
  // The three results serve the first switch-on (fails), the second (gets kTokenA) and the renewal
  // (fails), in that order.
  draws.queue = {Error{"system random source failed"}, std::string(kTokenA), Error{"system random source failed"}};
  LanMobileBridge bridge(deps());
  {
    const auto held = bridge.lock();
    const Status on = bridge.enableLocked(held, "127.0.0.1:0", LanRouter{});
    EXPECT_EQ(on.error(), "system random source failed");
    EXPECT_FALSE(bridge.enabledLocked(held));
  }
  EXPECT_EQ(status(bridge)["port"], 0);
  const Json on = enable(bridge);
  ASSERT_TRUE(bridge.checkAuth(from("127.0.0.1:1", {{"pair", kTokenA}})).authorised);
  {
    const auto held = bridge.lock();
    // The renewal has to obtain its new token before dropping the old one. If it cleared state
    // first, this failed draw would lose the URL and the counted phone checked below.
    EXPECT_FALSE(bridge.rotateTokenLocked(held).ok());
  }
  const Json kept = status(bridge);
  EXPECT_EQ(kept["mobile_url"], on["mobile_url"]);
  EXPECT_EQ(kept["active_clients"], 1);
  EXPECT_TRUE(bridge.checkAuth(from("127.0.0.1:1", {{"pair", kTokenA}})).authorised);
}

// A renewal replaces the token and what is made from it, but does not restart the bridge: port and
// start time stay. Phones admitted with the old token are forgotten and have to pair again with
// the new one.
TEST_F(LanBridgeInCst8, RenewalShutsTheOldTokenOutAndKeepsPortAndStart) {
  LanMobileBridge bridge(deps());
  const Json before = enable(bridge);
  ASSERT_TRUE(bridge.checkAuth(from("127.0.0.1:1", {{"pair", kTokenA}})).authorised);
  {
    const auto held = bridge.lock();
    ASSERT_TRUE(bridge.rotateTokenLocked(held).ok());
  }
  const Json after = status(bridge);
  EXPECT_EQ(after["port"], before["port"]);
  EXPECT_EQ(after["started_at"], before["started_at"]);
  EXPECT_EQ(after["pairing_code"], "FEDC-BA98");
  EXPECT_NE(after["pairing_svg"], before["pairing_svg"]);
  EXPECT_EQ(after["active_clients"], 0);
  EXPECT_FALSE(bridge.checkAuth(from("127.0.0.1:1", {{"pair", kTokenA}})).authorised);
  EXPECT_TRUE(bridge.checkAuth(from("127.0.0.1:1", {{"pair", kTokenB}})).authorised);
}

// Sixteen bytes give 32 hex digits, and regex_match requires the whole text to fit the pattern.
// Two equal draws of 128 random bits are so unlikely that the inequality is a stable check.
TEST(LanToken, SixteenRandomBytesAsLowerCaseHex) {
  const auto a = generateV05LanToken();
  const auto b = generateV05LanToken();
  ASSERT_TRUE(a.ok() && b.ok());
  EXPECT_TRUE(std::regex_match(a.value(), std::regex("[0-9a-f]{32}")));
  EXPECT_NE(a.value(), b.value());
}

}  // namespace
}  // namespace velkin
