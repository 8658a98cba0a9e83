// The desktop's client of the day service's phone API: reads, writes with the service's CSRF
// token (one retry when the service refuses a stale token), and the token cache.
//
// The client never judges a reply's status or its "ok": document, status and error go back to
// the caller. Status 0 means that no reply head arrived; a reply's transport says how an exchange
// that broke off ended (a time-out, a refused or reset connection), the token's fetch included. A call's time limit bounds the whole
// call: for a write that is the token fetch, the post and the one retry together, so a fetch or
// a retry only ever gets the time the caller has left.
//
// The service is reached on 127.0.0.1 at the settings' day port (3831 when the port is not
// positive), read afresh for every call. The token is cached together with the port it came
// from and is used only for that port. Safe to use from several threads.
//
// The client owns the day port: whether the day service is up is asked of it (dayServiceUp), and
// nothing else in the desktop opens a connection to that port to find out.
#pragma once

#include "common/json.h"
#include "common/result.h"
#include "living/kit/phone_types.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

namespace velkin {

// How long a token fetch may take at most (a call with less time left gives it less).
inline constexpr std::chrono::milliseconds kPhoneTokenFetchLimit{4000};

class PhoneClient {
 public:
  // The day port as the settings give it now.
  using DayPortSource = std::function<int()>;

  // tokenFetchLimit bounds a token fetch of its own, within the time a call has left.
  explicit PhoneClient(DayPortSource dayPort, std::chrono::milliseconds tokenFetchLimit = kPhoneTokenFetchLimit);
  PhoneClient(const PhoneClient&) = delete;
  PhoneClient& operator=(const PhoneClient&) = delete;

  // "http://127.0.0.1:<port>"
  std::string phoneBaseURL() const;
  // Whether the day service is up: a TCP connection to 127.0.0.1 at the settings' day port opens
  // within the limit (nothing is sent). A port that is not positive is never up: the calls'
  // fallback port is not probed.
  bool dayServiceUp(std::chrono::milliseconds limit) const;
  // A GET whose reply is one JSON object (2 MiB at most); a JSON null gives no document and no error.
  PhoneReply phoneGetJSON(const std::string& path, std::chrono::milliseconds timeout);
  // A GET whose body is kept as it is (10 MiB at most), with its content type.
  PhoneRawReply phoneGetRaw(const std::string& path, std::chrono::milliseconds timeout);
  // A POST of the body with the service's Origin and CSRF token; a 403 whose reason_code starts
  // with "CSRF_TOKEN_" is retried once with a fresh token and the very same bytes. A reply that is
  // not a JSON object gives the first 200 bytes of its body as the error.
  PhoneReply phonePostJSON(const std::string& path, const Json& body, std::chrono::milliseconds timeout);
  // A POST of the companion's own action: with the capability token in X-Phone-Capability (without
  // one it is phonePostJSON). Any 403 is retried once, with a forced fresh CSRF token, and only
  // when that token differs from the one used. The limit bounds the whole call.
  PhoneReply phonePostSubjectJSON(const std::string& path, const Json& body, std::chrono::milliseconds timeout,
                                  const std::string& capability);
  // phonePostJSON for large documents (a suitcase's bundle): the reply is kept up to `replyCap`
  // bytes (16 MiB when the cap is zero or less) instead of 2 MiB.
  PhoneReply phonePostJSONLarge(const std::string& path, const Json& body, std::chrono::milliseconds timeout,
                                std::int64_t replyCap);
  // The partner routes' write: the same as phonePostJSON.
  PhoneReply phonePostPartnerCSRFJSON(const std::string& path, const Json& body,
                                      std::chrono::milliseconds timeout);
  // The service's CSRF token (from GET /api/phone/state, within the token fetch's limit); the
  // cached one unless forced.
  Result<std::string> phoneCSRF(bool force);
  // Forgets the cached token.
  void invalidatePhoneCSRF();

 private:
  int port() const;
  // failure, when given, learns how a fetch that went out ended (none when the cache answered).
  Result<std::string> fetchToken(int port, bool force, std::chrono::milliseconds timeout,
                                 TransportFailure* failure = nullptr);
  PhoneReply postAttempt(const std::string& path, const std::string& bytes, bool force,
                         std::chrono::steady_clock::time_point deadline, std::size_t replyCap);
  PhoneReply postWithRetry(const std::string& path, const Json& body, std::chrono::milliseconds timeout,
                           std::size_t replyCap);

  DayPortSource dayPort_;
  const std::chrono::milliseconds tokenFetchLimit_;
  std::mutex csrfMu_;  // guards csrfToken_ and csrfPort_
  std::string csrfToken_;
  int csrfPort_ = 0;
};

// The usual limit of the probe.
inline constexpr std::chrono::milliseconds kDayProbeLimit{240};

// The same probe of a given day port, for the runtime that starts and stops the day service of a
// configuration that need not be the settings' yet (and for a client made for such a port).
bool dayPortAnswers(int dayPort, std::chrono::milliseconds limit);

}  // namespace velkin
