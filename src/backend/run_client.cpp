/*
 * Creates, polls and stops runs on the local gateway over loopback HTTP. The channel mode picks a
 * session key: the default key leads to postRun, which retries while the gateway is starting, and
 * the others get a single try. The id that creation returns is what waitRun polls until the run
 * ends and what stopRun names. Both check the id before it becomes part of a URL, and both send
 * the default session key.
 */
#include "backend/run_client.h"

#include "common/loopback_http.h"
#include "common/record_decode.h"
#include "common/text.h"
#include "living/proxy_kit.h"

#include <fmt/format.h>

#include <algorithm>
#include <thread>

namespace velkin {

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr std::string_view kInvalidRunID = "INVALID_RUN_ID";
constexpr std::string_view kPollStopped = "stopped: the waiting page has gone";

// The first n bytes of a reply text, with "…" when there was more.
std::string cutReply(std::string_view text, std::size_t n) {
  if (text.size() <= n) return std::string(text);
  return std::string(text.substr(0, n)) + "…";
}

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

// A timeout is not in this set, so postRun gives up on it at once instead of posting the same body
// again.
bool retryableWhileStarting(TransportFailure failure) {
  return failure == TransportFailure::refused || failure == TransportFailure::reset ||
         failure == TransportFailure::eof;
}

// Sleeps for d, in short slices while keepGoing (when given) holds; false when it stopped holding.
bool pauseFor(milliseconds d, const std::function<bool()>& keepGoing) {
  // Bounds how long a stop goes unnoticed: a pause of 120 ms asks keepGoing at about 0, 50, 100
  // and 120 ms. It is asked before the time check, so even a pause of zero asks once.
  constexpr milliseconds kSlice{50};
  const auto until = Clock::now() + d;
  while (true) {
    if (keepGoing && !keepGoing()) return false;
    const auto now = Clock::now();
    if (now >= until) return true;
    std::this_thread::sleep_for(std::min<Clock::duration>(until - now, kSlice));
  }
}

struct RunState {
  std::string status;
  std::string output;
  std::string error;
};

void bindFields(RecordFields& fields, RunState& state) {
  fields.add("status", state.status).add("output", state.output).add("error", state.error);
}

// What creation answers; the id is `run_id`, or `id` on the channel path.
struct CreatedRun {
  std::string runID;
  std::string id;
  std::string status;
};

void bindFields(RecordFields& fields, CreatedRun& run) {
  fields.add("run_id", run.runID).add("id", run.id).add("status", run.status);
}

}  // namespace

std::string gatewayBaseURL(int port) { return "http://127.0.0.1:" + std::to_string(port); }

// Case and outer white space do not matter, so " WeChat " gets the remote key. An empty or unknown
// mode gets the default key, which also decides the creation path in postRunWithChannel.
std::string sessionKeyForChannel(std::string_view channelMode) {
  const std::string mode = toLowerUnicode(trimSpace(channelMode));
  if (mode == "remote" || mode == "wechat" || mode == "weixin") return std::string(kRemotePhoneSessionKey);
  if (mode == "workbench") return std::string(kWorkbenchSessionKey);
  return std::string(kDefaultSessionKey);
}

// A lone "." is refused separately because in a URL path it is a dot segment: "/v1/runs/."
// resolves to "/v1/runs/", which names no run.
bool validRunID(std::string_view id) { return id != "." && validProtoID(id); }

Result<std::string> postRunWithChannel(const std::string& baseURL, const std::string& key, const Json& body,
                                       std::string_view channelMode, const GatewayTimings& timings) {
  const std::string sessionKey = sessionKeyForChannel(channelMode);
  if (sessionKey == kDefaultSessionKey) return postRun(baseURL, key, body, timings);
  // Sent once, with no retry: a gateway that is not up yet is reported to the caller straight
  // away.
  const LoopbackReply r = loopbackExchange(
      creation(baseURL, key, sessionKey, dumpJson(body), timings.channelCreate, timings.createReplyCap));
  if (!r.headArrived()) return Error{r.error};
  if (r.status >= 300) return Error{fmt::format("网关返回 HTTP {}: {}", r.status, trimmed(cutReply(r.body, 180)))};
  CreatedRun created;
  if (const Status decoded = decodeRecord(r.body, created); !decoded.ok()) {
    return Error{"网关响应不是 JSON: " + decoded.error()};
  }
  // run_id is preferred; id is used when run_id is missing or not a valid id.
  for (const std::string& candidate : {created.runID, created.id}) {
    if (validRunID(candidate)) return candidate;
  }
  return Error{"网关没返回 run_id：" + trimmed(cutReply(r.body, 180))};
}

Result<std::string> postRun(const std::string& baseURL, const std::string& key, const Json& body,
                            const GatewayTimings& timings) {
  // Serialized once, so each retry sends the same bytes.
  const std::string payload = dumpJson(body);
  const auto deadline = Clock::now() + timings.createRetryWindow;
  while (true) {
    const LoopbackReply r = loopbackExchange(
        creation(baseURL, key, kDefaultSessionKey, payload, timings.createTry, timings.createReplyCap));
    if (!r.headArrived()) {
      // The deadline is looked at only after a retryable failure. At least one try is therefore
      // made, and a try begun just before the deadline may still run for its own full timeout.
      if (retryableWhileStarting(r.failure) && Clock::now() < deadline) {
        std::this_thread::sleep_for(timings.createRetryPause);
        continue;
      }
      return Error{r.error};
    }
    // Any HTTP answer ends the loop, even a 503: only transport failures are retried.
    if (r.status >= 400) return Error{fmt::format("HTTP {}: {}", r.status, cutReply(r.body, 200))};
    CreatedRun created;
    if (!decodeRecord(r.body, created).ok() || !validRunID(created.runID)) return Error{"返回里没有 run_id"};
    return created.runID;
  }
}

// Polls until the run reports an end or the overall time is used up. The result holds output,
// status and error: "unknown" means the wait broke off without learning the outcome, and "timeout"
// means the time ran out. In neither case is the run itself stopped here; that takes stopRun.
RunWait waitRun(const std::string& baseURL, const std::string& key, const std::string& runID,
                milliseconds overall, const GatewayTimings& timings, const std::function<bool()>& keepGoing) {
  if (!validRunID(runID)) return {"", "unknown", std::string(kInvalidRunID)};
  const std::string url = baseURL + "/v1/runs/" + runID;
  const auto deadline = Clock::now() + overall;
  milliseconds pause = timings.pollFirstPause;
  while (Clock::now() < deadline) {
    if (keepGoing && !keepGoing()) return {"", "unknown", std::string(kPollStopped)};
    // Rounded up, so a remainder of 0.4 ms gives a timeout of 1 ms and not 0. The minimum with
    // pollMax below keeps a late poll from outlasting the overall deadline.
    const auto left = std::chrono::ceil<milliseconds>(deadline - Clock::now());
    LoopbackRequest req =
        gatewayRequest("GET", url, key, kDefaultSessionKey, std::min(left, timings.pollMax), timings.pollReplyCap);
    // Lets a stop break off a poll in flight too; the checks between polls alone would wait for
    // the reply.
    req.keepGoing = keepGoing;
    const LoopbackReply r = loopbackExchange(req);
    if (r.stopped) return {"", "unknown", std::string(kPollStopped)};
    // A reply whose body the deadline cut off is a timed-out poll, not a malformed status.
    if (r.headArrived() && r.failure != TransportFailure::timeout) {
      RunState state;
      if (!decodeRecord(r.body, state).ok()) return {"", "unknown", "状态返回不是 JSON"};
      if (state.status == "completed") return {state.output, state.status, std::nullopt};
      // These two ends always carry an error text: with none from the gateway, "failed" gives "run
      // failed". Output produced before the end is kept.
      if (state.status == "failed" || state.status == "cancelled") {
        return {state.output, state.status, state.error.empty() ? "run " + state.status : state.error};
      }
      // Any other status counts as still running. The pause grows by a fixed step up to its cap:
      // from 200 ms with a step of 100 and a cap of 400 it would go 200, 300, 400, 400.
      if (!pauseFor(pause, keepGoing)) return {"", "unknown", std::string(kPollStopped)};
      pause = std::min(pause + timings.pollPauseStep, timings.pollPauseMax);
      continue;
    }
    if (r.failure == TransportFailure::timeout) {
      // Tried again while time is left; a poll cut short by the overall deadline is that deadline.
      if (!pauseFor(std::min(timings.pollTimeoutPause, std::chrono::ceil<milliseconds>(deadline - Clock::now())),
                    keepGoing)) {
        return {"", "unknown", std::string(kPollStopped)};
      }
      // A timed-out poll leaves the growing pause as it was; only an answered one lengthens it.
      continue;
    }
    // Other transport failures, a refused connection among them, end the wait at once, unlike in
    // postRun.
    return {"", "unknown", r.error};
  }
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
  // Status 0 tells the caller that no HTTP answer came at all.
  if (!r.headArrived()) return {std::nullopt, 0, r.error};
  Result<Json> parsed = parseJson(r.body);
  // A body that is not a JSON object is kept as "raw", cut to 200 bytes, so the caller gets an
  // object either way.
  Json doc = parsed.ok() && parsed->is_object() ? std::move(parsed).value() : Json{{"raw", cutReply(r.body, 200)}};
  // 404 and 409 are not errors here: the gateway answered that there is no such run or that its
  // state conflicts with stopping. The status is passed on so the caller can tell them apart.
  if (r.status < 400 || r.status == 404 || r.status == 409) return {std::move(doc), r.status, std::nullopt};
  return {std::move(doc), r.status, fmt::format("HTTP {}: {}", r.status, cutReply(r.body, 160))};
}

}  // namespace velkin
