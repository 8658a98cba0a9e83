/*
 * Drives a gateway run over loopback HTTP: creation yields a run id, which then goes into the path
 * for polling or stopping. No state is kept between calls, so the caller carries the base URL, key
 * and run id from one to the next. Failures to connect, bad statuses and unreadable bodies all
 * come back as values with a text. Waiting is bounded by steady-clock deadlines, and a wait for a
 * run can also be ended early through the caller's callback.
 */
#include "conversation/talk/run_client.h"

#include "common/loopback_http.h"
#include "common/text.h"

#include <fmt/format.h>

#include <algorithm>
#include <thread>

namespace velkin {

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr std::string_view kInvalidRunID = "INVALID_RUN_ID";
constexpr std::string_view kPollStopped = "stopped: the waiting page has gone";

LoopbackRequest gatewayRequest(std::string method, std::string url, const std::string& key,
                               std::string_view sessionKey, milliseconds timeout, std::size_t cap) {
  LoopbackRequest req;
  req.method = std::move(method);
  req.url = std::move(url);
  req.headers = {{"Authorization", "Bearer " + key}, {"X-Ridiri-Session-Key", std::string(sessionKey)}};
  req.timeout = timeout;
  req.maxBody = cap;
  return req;
}

LoopbackRequest creation(const std::string& baseURL, const std::string& key, std::string_view sessionKey,
                         const std::string& body, milliseconds timeout, std::size_t cap) {
  LoopbackRequest req = gatewayRequest("POST", baseURL + "/v1/runs", key, sessionKey, timeout, cap);
  req.headers.emplace_back("Content-Type", "application/json");
  req.body = body;
  return req;
}

// A time-out is deliberately not in this list: it ends creation at once, so only a connection that
// was turned away or dropped leads to another POST.
bool retryableWhileStarting(TransportFailure failure) {
  return failure == TransportFailure::refused || failure == TransportFailure::reset ||
         failure == TransportFailure::eof;
}

// Sleeps for d, in short slices while keepGoing (when given) holds; false when it stopped holding.
bool pauseFor(milliseconds d, const std::function<bool()>& keepGoing) {
  constexpr milliseconds kSlice{50};
  const auto until = Clock::now() + d;
  while (true) {
    // Asked before the clock is read, so even a zero or negative pause checks once whether the
    // caller still wants to wait.
    if (keepGoing && !keepGoing()) return false;
    const auto now = Clock::now();
    if (now >= until) return true;
    std::this_thread::sleep_for(std::min<Clock::duration>(until - now, kSlice));
  }
}

}  // namespace

std::string gatewayBaseURL(int port) { return "http://127.0.0.1:" + std::to_string(port); }

std::string sessionKeyForChannel(std::string_view channelMode) {
  const std::string mode = toLowerUnicode(trimSpace(channelMode));
  if (mode == "remote" || mode == "wechat" || mode == "weixin") return std::string(kRemotePhoneSessionKey);
  if (mode == "workbench") return std::string(kWorkbenchSessionKey);
  return std::string(kDefaultSessionKey);
}

Result<std::string> postRunWithChannel(const std::string& baseURL, const std::string& key, const Json& body,
                                       std::string_view channelMode, const GatewayTimings& timings) {
  const std::string sessionKey = sessionKeyForChannel(channelMode);
  // The default key takes the path with retries; below this line a failed connection is final.
  if (sessionKey == kDefaultSessionKey) return postRun(baseURL, key, body, timings);
  const LoopbackReply r = loopbackExchange(
      creation(baseURL, key, sessionKey, dumpJson(body), timings.channelCreate, timings.createReplyCap));
  if (!r.headArrived()) return Error{r.error};
  // Stricter than postRun: a redirect status counts as an error here, while postRun refuses only
  // 400 and above.
  if (r.status >= 300) return Error{fmt::format("网关返回 HTTP {}: {}", r.status, trimmed(cutReply(r.body, 180)))};
  const Result<std::optional<std::string>> created = createdRunID(r.body, true);
  if (!created.ok()) return Error{"网关响应不是 JSON: " + created.error()};
  if (*created) return **created;
  return Error{"网关没返回 run_id：" + trimmed(cutReply(r.body, 180))};
}

Result<std::string> postRun(const std::string& baseURL, const std::string& key, const Json& body,
                            const GatewayTimings& timings) {
  const std::string payload = dumpJson(body);
  // The window is tested after a failed try, so the first try is always made. With a 10 s window
  // and a 350 ms pause, a refusal at 9.9 s still leads to a try at about 10.25 s, and a refusal of
  // that one is returned.
  const auto deadline = Clock::now() + timings.createRetryWindow;
  while (true) {
    const LoopbackReply r = loopbackExchange(
        creation(baseURL, key, kDefaultSessionKey, payload, timings.createTry, timings.createReplyCap));
    if (!r.headArrived()) {
      if (retryableWhileStarting(r.failure) && Clock::now() < deadline) {
        std::this_thread::sleep_for(timings.createRetryPause);
        continue;
      }
      return Error{r.error};
    }
    if (r.status >= 400) return Error{fmt::format("HTTP {}: {}", r.status, cutReply(r.body, 200))};
    const Result<std::optional<std::string>> created = createdRunID(r.body, false);
    // A body that does not decode and one without a usable id give the same error.
    if (!created.ok() || !*created) return Error{"返回里没有 run_id"};
    return **created;
  }
}

RunWait waitRun(const std::string& baseURL, const std::string& key, const std::string& runID,
                milliseconds overall, const GatewayTimings& timings, const std::function<bool()>& keepGoing) {
  // The id becomes part of the URL path, so it is checked before any request is built.
  if (!validRunID(runID)) return {"", "unknown", std::string(kInvalidRunID)};
  const std::string url = baseURL + "/v1/runs/" + runID;
  const auto deadline = Clock::now() + overall;
  milliseconds pause = timings.pollFirstPause;
  while (Clock::now() < deadline) {
    if (keepGoing && !keepGoing()) return {"", "unknown", std::string(kPollStopped)};
    // No single poll may outlast the overall wait. Rounding up turns a remaining 0.4 ms into a 1
    // ms time-out instead of 0.
    const auto left = std::chrono::ceil<milliseconds>(deadline - Clock::now());
    LoopbackRequest req =
        gatewayRequest("GET", url, key, kDefaultSessionKey, std::min(left, timings.pollMax), timings.pollReplyCap);
    // Lets the exchange itself be broken off when the caller gives up, not just the pauses between
    // polls.
    req.keepGoing = keepGoing;
    const LoopbackReply r = loopbackExchange(req);
    if (r.stopped) return {"", "unknown", std::string(kPollStopped)};
    // A reply whose body the deadline cut off is a timed-out poll, not a malformed status.
    if (r.headArrived() && r.failure != TransportFailure::timeout) {
      // Only the body decides whether the run has ended; the HTTP status is not looked at. No
      // value means it is still going, so the loop pauses and asks again.
      if (std::optional<RunWait> ended = finishedRun(r.body)) return std::move(*ended);
      if (!pauseFor(pause, keepGoing)) return {"", "unknown", std::string(kPollStopped)};
      // The pause grows by a fixed step up to its maximum, so short runs are noticed quickly and
      // long ones are polled less often. Polls that time out leave it unchanged.
      pause = std::min(pause + timings.pollPauseStep, timings.pollPauseMax);
      continue;
    }
    if (r.failure == TransportFailure::timeout) {
      // Tried again while time is left; a poll cut short by the overall deadline is that deadline.
      if (!pauseFor(std::min(timings.pollTimeoutPause, std::chrono::ceil<milliseconds>(deadline - Clock::now())),
                    keepGoing)) {
        return {"", "unknown", std::string(kPollStopped)};
      }
      continue;
    }
    // Any other transport failure ends the wait without a retry, even with time left.
    return {"", "unknown", r.error};
  }
  // Also reached without a single poll when the overall time is zero or negative.
  return {"", "timeout", "等待超时"};
}

RunStop stopRun(const std::string& baseURL, const std::string& key, const std::string& runID,
                const GatewayTimings& timings) {
  if (!validRunID(runID)) return {std::nullopt, 0, std::string(kInvalidRunID)};
  LoopbackRequest req = gatewayRequest("POST", baseURL + "/v1/runs/" + runID + "/stop", key, kDefaultSessionKey,
                                       timings.stop, timings.stopReplyCap);
  req.headers.emplace_back("Content-Type", "application/json");
  req.body = "{}";
  const LoopbackReply r = loopbackExchange(req);
  // Without a response head there is no HTTP status to judge, so 0 is returned with the
  // transport's text.
  if (!r.headArrived()) return {std::nullopt, 0, r.error};
  return stopReply(r.status, r.body);
}

}  // namespace velkin
