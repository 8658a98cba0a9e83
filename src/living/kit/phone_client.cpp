/*
 * Carries reads and writes to the day service over loopback HTTP, with one request builder that
 * gives each exchange a timeout and a reply cap. Reads go straight out. Writes first take a CSRF
 * token from the cache or from the state document, then post, and may post once more with a
 * freshly fetched token. The cached token and its port are shared between threads under a mutex
 * that is released before any network traffic. A write fixes its deadline at the start, and each
 * later step gets what is left of it.
 */
#include "living/kit/phone_client.h"

#include "common/loopback_http.h"
#include "common/port_probe.h"
#include "living/kit/phone_paths.h"
#include "living/kit/phone_reply.h"

#include <fmt/format.h>

#include <algorithm>

namespace velkin {

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr int kDefaultDayPort = 3831;
constexpr std::size_t kJsonReplyCap = 2 * 1024 * 1024;
constexpr std::size_t kRawReplyCap = 10 * 1024 * 1024;
constexpr std::size_t kLargeReplyCap = 16 * 1024 * 1024;

std::string baseURL(int port) { return fmt::format("http://127.0.0.1:{}", port); }

// Clamped at zero because a passed deadline gives a negative difference: 120 ms too late yields 0,
// not -120. Less than a whole millisecond left also counts as 0.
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

// A failure before any reply head, with how the exchange ended.
PhoneReply noReply(const LoopbackReply& r) {
  PhoneReply reply{std::nullopt, 0, r.error};
  reply.transport = r.failure;
  return reply;
}

PhoneReply getJSON(int port, const std::string& path, std::chrono::milliseconds timeout) {
  const LoopbackReply r = exchange(port, "GET", path, {}, {}, timeout, kJsonReplyCap);
  if (!r.headArrived()) return noReply(r);
  // A body that broke off is not reported by itself: what arrived is decoded, and that decides.
  PhoneReply reply = phoneReadReply(r.status, r.body);
  // Set after decoding, so a reply that broke off after its head carries both the decoding's
  // outcome and the way the exchange ended.
  reply.transport = r.failure;
  return reply;
}

// One POST with the service's Origin, the CSRF token (when there is one) and the companion's
// capability (when given).
PhoneReply postOnce(int port, const std::string& path, const std::string& bytes, const std::string& csrf,
                    const std::string& capability, Clock::time_point deadline,
                    std::size_t replyCap = kJsonReplyCap) {
  // The Origin is built from the same port as the request URL, so the two agree within one post.
  std::vector<std::pair<std::string, std::string>> headers = {{"Content-Type", "application/json"},
                                                              {"Origin", baseURL(port)}};
  // An empty token leaves the header out instead of sending it blank; phonePostSubjectJSON relies
  // on this when its token fetch failed.
  if (!csrf.empty()) headers.emplace_back("X-CSRF-Token", csrf);
  if (!capability.empty()) headers.emplace_back("X-Phone-Capability", capability);
  // The time left is measured here, after any token fetch: with a 5000 ms limit and 1200 ms spent
  // on the fetch, the post gets about 3800 ms.
  const LoopbackReply r = exchange(port, "POST", path, std::move(headers), bytes, timeLeft(deadline), replyCap);
  if (!r.headArrived()) return noReply(r);
  PhoneReply reply = phoneWriteReply(r.status, r.body);
  reply.transport = r.failure;
  return reply;
}

}  // namespace

PhoneClient::PhoneClient(DayPortSource dayPort, std::chrono::milliseconds tokenFetchLimit)
    : dayPort_(std::move(dayPort)), tokenFetchLimit_(tokenFetchLimit) {}

int PhoneClient::port() const {
  const int configured = dayPort_ ? dayPort_() : 0;
  return configured > 0 ? configured : kDefaultDayPort;
}

// The lock covers only the cache lookup and the store, not the request between them. Two threads
// that miss together therefore both fetch, and the later store wins. A forced fetch skips the
// lookup but still replaces the cached token.
Result<std::string> PhoneClient::fetchToken(int port, bool force, std::chrono::milliseconds timeout,
                                            TransportFailure* failure) {
  if (!force) {
    std::lock_guard lock(csrfMu_);
    // A token from another port counts as a miss: one cached for 3831 is not used for a call to
    // 4000.
    if (!csrfToken_.empty() && csrfPort_ == port) return csrfToken_;
  }
  const PhoneReply state = getJSON(port, kPhoneStatePath, timeout);
  // Written before the error return, so the caller learns how a failed fetch ended. A cache hit
  // never gets here, which is why postAttempt starts its variable at none.
  if (failure != nullptr) *failure = state.transport;
  const Result<std::string> fetched = phoneCSRFTokenOf(state);
  // A failed fetch leaves the cached token and port as they were.
  if (!fetched.ok()) return fetched;
  std::lock_guard lock(csrfMu_);
  csrfToken_ = fetched.value();
  csrfPort_ = port;
  return fetched;
}

PhoneReply PhoneClient::postAttempt(const std::string& path, const std::string& bytes, bool force,
                                    Clock::time_point deadline, std::size_t replyCap) {
  // Read once per attempt, so the token and the post that uses it belong to the same port. A retry
  // reads the setting again.
  const int port = this->port();
  TransportFailure fetchFailure = TransportFailure::none;
  const Result<std::string> token =
      fetchToken(port, force, std::min(tokenFetchLimit_, timeLeft(deadline)), &fetchFailure);
  // Without a token nothing is posted; the reply has status 0 and carries the fetch's error and
  // transport ending.
  if (!token.ok()) {
    PhoneReply failed{std::nullopt, 0, token.error()};
    failed.transport = fetchFailure;
    return failed;
  }
  return postOnce(port, path, bytes, token.value(), "", deadline, replyCap);
}

PhoneReply PhoneClient::postWithRetry(const std::string& path, const Json& body, std::chrono::milliseconds timeout,
                                      std::size_t replyCap) {
  const Clock::time_point deadline = Clock::now() + timeout;
  // Encoded once: the retry sends the very same bytes, operation key included.
  const std::string bytes = dumpJson(body);
  PhoneReply first = postAttempt(path, bytes, false, deadline, replyCap);
  // The second attempt shares the first one's deadline, and its reply is returned whatever it
  // says, so there are at most two posts.
  if (!isPhoneCSRFRefusal(first)) return first;
  return postAttempt(path, bytes, true, deadline, replyCap);
}

std::string PhoneClient::phoneBaseURL() const { return baseURL(port()); }

bool PhoneClient::dayServiceUp(std::chrono::milliseconds limit) const {
  return dayPortAnswers(dayPort_ ? dayPort_() : 0, limit);
}

bool dayPortAnswers(int dayPort, std::chrono::milliseconds limit) { return portOpenTimeout(dayPort, limit); }

PhoneReply PhoneClient::phoneGetJSON(const std::string& path, std::chrono::milliseconds timeout) {
  return getJSON(port(), path, timeout);
}

PhoneRawReply PhoneClient::phoneGetRaw(const std::string& path, std::chrono::milliseconds timeout) {
  const LoopbackReply r = exchange(port(), "GET", path, {}, {}, timeout, kRawReplyCap);
  if (!r.headArrived()) return {{}, {}, 0, r.error};
  // A body that broke off is dropped here, though status and content type are kept; getJSON
  // instead decodes what arrived.
  if (r.failed()) return {{}, r.contentType, r.status, r.error};
  return {r.body, r.contentType, r.status, std::nullopt};
}

PhoneReply PhoneClient::phonePostJSON(const std::string& path, const Json& body, std::chrono::milliseconds timeout) {
  return postWithRetry(path, body, timeout, kJsonReplyCap);
}

PhoneReply PhoneClient::phonePostJSONLarge(const std::string& path, const Json& body,
                                           std::chrono::milliseconds timeout, std::int64_t replyCap) {
  // The sign is checked before the cast, so a negative cap cannot turn into a huge unsigned size.
  return postWithRetry(path, body, timeout, replyCap > 0 ? static_cast<std::size_t>(replyCap) : kLargeReplyCap);
}

PhoneReply PhoneClient::phonePostPartnerCSRFJSON(const std::string& path, const Json& body,
                                                 std::chrono::milliseconds timeout) {
  return phonePostJSON(path, body, timeout);
}

PhoneReply PhoneClient::phonePostSubjectJSON(const std::string& path, const Json& body,
                                             std::chrono::milliseconds timeout, const std::string& capability) {
  if (capability.empty()) return phonePostJSON(path, body, timeout);
  const Clock::time_point deadline = Clock::now() + timeout;
  const std::string bytes = dumpJson(body);
  // Unlike postWithRetry, both posts go to this one port, even if the setting changes in between.
  const int port = this->port();
  const Result<std::string> csrf = fetchToken(port, false, std::min(tokenFetchLimit_, timeLeft(deadline)));
  // A failed fetch does not stop the call: the post goes out with the capability alone.
  const std::string used = csrf.ok() ? csrf.value() : "";
  PhoneReply first = postOnce(port, path, bytes, used, capability, deadline);
  if (first.status != 403) return first;  // a transport failure has no status
  const Result<std::string> fresh = fetchToken(port, true, std::min(tokenFetchLimit_, timeLeft(deadline)));
  // The first refusal stays the answer when no different token can be had, since a second post
  // would repeat the same request. If the first fetch failed, used is empty and any non-empty
  // fresh token allows the retry.
  if (!fresh.ok() || fresh.value().empty() || fresh.value() == used) return first;
  return postOnce(port, path, bytes, fresh.value(), capability, deadline);
}

Result<std::string> PhoneClient::phoneCSRF(bool force) { return fetchToken(port(), force, tokenFetchLimit_); }

void PhoneClient::invalidatePhoneCSRF() {
  // Both fields are cleared under one lock, so the next unforced call misses the cache and fetches
  // again.
  std::lock_guard lock(csrfMu_);
  csrfToken_.clear();
  csrfPort_ = 0;
}

}  // namespace velkin
