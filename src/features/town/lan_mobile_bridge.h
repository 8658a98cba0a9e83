// The LAN phone bridge: the optional second server that lets a phone on the same network open a
// small page about the room and the town (lan_mobile_routes.h). Off at every start; switched on,
// off and to a new token from the desktop page only. State lives in memory only.
//
// Its mutex guards every field. The control route holds it (lock()) for a whole status, switch-on,
// switch-off or renewal and calls the *Locked methods; checkAuth takes it itself for one whole
// check. A switch-off closes the listener and every open connection, waits at most the stop limit
// (2 s) for the phone server, and hands the rest to a background join that keeps the server object
// alive until its last worker ends; no worker is joined under the mutex.
//
// Token: 16 random bytes as 32 lower-case hex digits, valid from switch-on to renewal or
// switch-off; it appears only in the status (its URL and code) and is never logged. A failed draw
// leaves the bridge as it was (off at a switch-on; the old token at a renewal).
//
// checkAuth: a peer that is neither loopback nor on a private network of this machine
// (lan_addresses.h) is refused before any token is read. Then, in one hold of the mutex: off or
// no token refuses; a non-blank "pair" query value alone decides; else a non-blank
// "X-Velkin-Mobile-Token" header; else the first "velkin_lan_pair" cookie. Every comparison runs
// in constant time. Success records the phone's address (active for 15 minutes, counted at a
// status snapshot).
#pragma once

#include "common/clock.h"
#include "common/json.h"
#include "common/result.h"
#include "common/task_group.h"
#include "features/town/lan_addresses.h"
#include "server/lan_http_server.h"

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

namespace velkin {

struct Request;

inline constexpr std::string_view kLanPairQuery = "pair";
inline constexpr std::string_view kLanTokenHeader = "X-Velkin-Mobile-Token";
inline constexpr std::string_view kLanPairCookie = "velkin_lan_pair";

// 16 bytes of the system random source as 32 lower-case hex digits.
Result<std::string> generateV05LanToken();

struct LanBridgeDeps {
  std::string defaultBindAddr = "0.0.0.0:0";  // every interface, a system-chosen port
  std::function<Result<std::string>()> drawToken = generateV05LanToken;
  std::function<SystemTime()> now = [] { return std::chrono::system_clock::now(); };
  std::function<InterfaceListing()> interfaces = listInterfaceAddresses;
  std::chrono::milliseconds stopLimit{2000};
  LanServerLimits serverLimits{};
};

struct LanAuth {
  bool authorised = false;
  bool fromQuery = false;  // the token came in the "pair" query parameter
};

class LanMobileBridge {
 public:
  using Lock = std::unique_lock<std::mutex>;

  explicit LanMobileBridge(LanBridgeDeps deps = {});
  ~LanMobileBridge();  // closeAndJoin()
  LanMobileBridge(const LanMobileBridge&) = delete;
  LanMobileBridge& operator=(const LanMobileBridge&) = delete;

  Lock lock();
  const std::string& defaultBindAddr() const { return deps_.defaultBindAddr; }

  // Switching on with the router of the phone server; nothing changes when already on. The error
  // is the failure text (listening, or the token draw).
  [[nodiscard]] Status enableLocked(const Lock& held, std::string_view bindAddr, LanRouter router);
  void disableLocked(const Lock& held);
  [[nodiscard]] Status rotateTokenLocked(const Lock& held);
  bool enabledLocked(const Lock& held) const;
  // The 13-member status; prunes phones not seen within 15 minutes first.
  Json statusSnapshotLocked(const Lock& held);

  LanAuth checkAuth(const Request& r);
  // Brief holds of the mutex for the page.
  std::string currentToken();
  std::string lanAddress();

  // At the desktop's exit: closes the phone server and waits at most the stop limit; the
  // bridge's state stays as it is.
  void closeForExit();
  // Closes the phone server and waits for its last worker, and for every earlier one.
  void closeAndJoin();

 private:
  void recordClientLocked(const Request& r);
  void retire(std::shared_ptr<LanHttpServer> server, bool waitAll);

  LanBridgeDeps deps_;
  mutable std::mutex mu_;
  bool enabled_ = false;
  std::string token_;
  int port_ = 0;
  std::string lanIP_;
  std::string startedAt_;
  std::string lastClientIP_;
  std::string lastSeenAt_;
  int clientCount_ = 0;
  std::map<std::string, SystemTime> seenClients_;
  std::shared_ptr<LanHttpServer> server_;
  TaskGroup joins_;  // background joins of servers switched off
};

}  // namespace velkin
