// The desktop's client of the day service's phone API: reads, writes with the service's CSRF
// token (one retry when the service refuses a stale token), and the token cache.
//
// The client never judges a reply's status or its "ok": document, status and error go back to
// the caller. Status 0 means that no reply head arrived. A call's time limit bounds the whole
// call: for a write that is the token fetch, the post and the one retry together, so a fetch or
// a retry only ever gets the time the caller has left.
#include "common/json.h"
#include "common/loopback_http.h"
#include "server/desktop.h"

#include <fmt/format.h>

#include <algorithm>

namespace velkin {

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr int kDefaultDayPort = 3831;
constexpr std::size_t kJsonReplyCap = 2 * 1024 * 1024;
constexpr std::size_t kRawReplyCap = 10 * 1024 * 1024;
constexpr std::chrono::milliseconds kTokenFetchLimit = 4s;
constexpr std::size_t kErrorBodyBytes = 200;
constexpr const char* kStatePath = "/api/phone/state";
constexpr const char* kNoTokenError = "未获取到 CSRF 令牌";
constexpr const char* kCSRFRefusalPrefix = "CSRF_TOKEN_";

int effectivePort(const Config& cfg) { return cfg.dayPort > 0 ? cfg.dayPort : kDefaultDayPort; }

std::string baseURL(int port) { return fmt::format("http://127.0.0.1:{}", port); }

std::chrono::milliseconds timeLeft(Clock::time_point deadline) {
  return std::max(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()), 0ms);
}

LoopbackReply exchange(int port, const std::string& method, const std::string& path,
                       std::vector<std::pair<std::string, std::string>> extraHeaders, std::string body,
                       std::chrono::milliseconds timeout, std::size_t cap) {
  LoopbackRequest req;
  req.method = method;
  req.url = baseURL(port) + path;
  req.headers.emplace_back("Host", fmt::format("127.0.0.1:{}", port));
  for (auto& header : extraHeaders) req.headers.push_back(std::move(header));
  req.body = std::move(body);
  req.timeout = timeout;
  req.maxBody = cap;
  return loopbackExchange(req);
}

struct DecodedObject {
  std::optional<Json> doc;
  std::optional<std::string> error;
};

// One JSON object; the JSON null gives neither a document nor an error.
DecodedObject decodeObject(const std::string& body) {
  Result<Json> parsed = parseJson(body);
  if (!parsed.ok()) return {std::nullopt, "decode phone reply: " + parsed.error()};
  if (parsed->is_null()) return {};
  if (!parsed->is_object()) return {std::nullopt, std::string("decode phone reply: not a JSON object")};
  return {std::move(parsed).value(), std::nullopt};
}

PhoneReply getJSON(int port, const std::string& path, std::chrono::milliseconds timeout) {
  const LoopbackReply r = exchange(port, "GET", path, {}, {}, timeout, kJsonReplyCap);
  if (!r.headArrived()) return {std::nullopt, 0, r.error};
  // A body that broke off is not reported by itself: what arrived is decoded, and that decides.
  DecodedObject decoded = decodeObject(r.body);
  return {std::move(decoded.doc), r.status, std::move(decoded.error)};
}

// The write's error text when its reply is not a JSON object: the start of the body itself.
std::string bodyExcerpt(const std::string& body) {
  if (body.size() <= kErrorBodyBytes) return body;
  return body.substr(0, kErrorBodyBytes) + "…";
}

Result<std::string> fetchToken(Desktop& d, int port, bool force, std::chrono::milliseconds timeout) {
  if (!force) {
    std::lock_guard lock(d.phoneCSRFMu);
    if (!d.phoneCSRFVal.empty() && d.phoneCSRFPort == port) return d.phoneCSRFVal;
  }
  const PhoneReply state = getJSON(port, kStatePath, timeout);
  if (state.failed()) return Error{*state.error};
  if (!state.doc) return Error{kNoTokenError};
  const auto it = state.doc->find("csrf_token");
  if (it == state.doc->end() || !it->is_string() || it->get_ref<const std::string&>().empty()) {
    return Error{kNoTokenError};
  }
  std::string token = it->get<std::string>();
  std::lock_guard lock(d.phoneCSRFMu);
  d.phoneCSRFVal = token;
  d.phoneCSRFPort = port;
  return token;
}

PhoneReply postAttempt(Desktop& d, const std::string& path, const std::string& bytes, bool force,
                       Clock::time_point deadline) {
  const int port = effectivePort(d.config());
  const Result<std::string> token = fetchToken(d, port, force, std::min(kTokenFetchLimit, timeLeft(deadline)));
  if (!token.ok()) return {std::nullopt, 0, token.error()};
  const LoopbackReply r = exchange(port, "POST", path,
                                   {{"Content-Type", "application/json"},
                                    {"Origin", baseURL(port)},
                                    {"X-CSRF-Token", token.value()}},
                                   bytes, timeLeft(deadline), kJsonReplyCap);
  if (!r.headArrived()) return {std::nullopt, 0, r.error};
  DecodedObject decoded = decodeObject(r.body);
  if (decoded.error) return {std::nullopt, r.status, bodyExcerpt(r.body)};
  return {std::move(decoded.doc), r.status, std::nullopt};
}

bool isCSRFRefusal(const PhoneReply& reply) {
  if (reply.status != 403 || !reply.doc) return false;
  const auto it = reply.doc->find("reason_code");
  return it != reply.doc->end() && it->is_string() &&
         it->get_ref<const std::string&>().starts_with(kCSRFRefusalPrefix);
}

}  // namespace

std::string Desktop::phoneBaseURL() const { return baseURL(effectivePort(config())); }

PhoneReply Desktop::phoneGetJSON(const std::string& path, std::chrono::milliseconds timeout) {
  return getJSON(effectivePort(config()), path, timeout);
}

PhoneRawReply Desktop::phoneGetRaw(const std::string& path, std::chrono::milliseconds timeout) {
  const LoopbackReply r = exchange(effectivePort(config()), "GET", path, {}, {}, timeout, kRawReplyCap);
  if (!r.headArrived()) return {{}, {}, 0, r.error};
  if (r.failed()) return {{}, r.contentType, r.status, r.error};
  return {r.body, r.contentType, r.status, std::nullopt};
}

PhoneReply Desktop::phonePostJSON(const std::string& path, const Json& body, std::chrono::milliseconds timeout) {
  const Clock::time_point deadline = Clock::now() + timeout;
  // Encoded once: the retry sends the very same bytes, operation key included.
  const std::string bytes = dumpJson(body);
  PhoneReply first = postAttempt(*this, path, bytes, false, deadline);
  if (!isCSRFRefusal(first)) return first;
  return postAttempt(*this, path, bytes, true, deadline);
}

PhoneReply Desktop::phonePostPartnerCSRFJSON(const std::string& path, const Json& body,
                                             std::chrono::milliseconds timeout) {
  return phonePostJSON(path, body, timeout);
}

Result<std::string> Desktop::phoneCSRF(bool force) {
  return fetchToken(*this, effectivePort(config()), force, kTokenFetchLimit);
}

void Desktop::invalidatePhoneCSRF() {
  std::lock_guard lock(phoneCSRFMu);
  phoneCSRFVal.clear();
  phoneCSRFPort = 0;
}

}  // namespace velkin
