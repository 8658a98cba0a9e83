/*
 * Runs one blocking HTTP exchange: a handle is taken from the pool, given the request's options,
 * performed, and handed back once its result is read. While it runs, libcurl's callbacks share one
 * Exchange on the caller's stack, through which they fill the reply and consult the caller's
 * hooks. A callback that ends the transfer sets capped or stopped first, and that flag is how the
 * last step tells a wanted stop from a transport failure.
 */
#include "common/loopback_http.h"

#include "common/curl_library.h"
#include "common/text.h"

#include <curl/curl.h>

#include <charconv>
#include <memory>
#include <mutex>

namespace velkin {

namespace {

// Idle handles kept for reuse, and the connections each keeps open.
constexpr std::size_t kPooledHandles = 64;
constexpr long kConnectionsPerHandle = 4;
constexpr long kIdleConnectionSeconds = 90;

// The transport: a pool of idle easy handles of the loaded libcurl, each with its live
// connections. Created on first use and kept for the life of the process.
class HandlePool {
 public:
  // The first call binds the pool to its library; the argument of later calls is ignored. The pool
  // keeps a reference, so that library must outlive it.
  static HandlePool& instance(const CurlLibrary& curl) {
    static HandlePool pool(curl);
    return pool;
  }

  CURL* take() {
    {
      std::lock_guard lock(mu_);
      if (!idle_.empty()) {
        // Last in, first out: the handle returned most recently is the one most likely to have
        // connections still open.
        CURL* h = idle_.back();
        idle_.pop_back();
        return h;
      }
    }
    // Made outside the lock, so a slow creation does not hold up other threads. It can yield null,
    // which the caller checks.
    return curl_.easyInit();
  }

  // libcurl closes a connection whose exchange broke off, so every handle can go back.
  void give(CURL* h) {
    // Besides clearing options, the reset drops the pointers to the finished exchange's locals
    // (Exchange, error buffer, header list) before another thread can take the handle.
    curl_.easyReset(h);  // keeps the live connections
    {
      std::lock_guard lock(mu_);
      if (idle_.size() < kPooledHandles) {
        idle_.push_back(h);
        return;
      }
    }
    // Reached when 64 handles are already idle; this one is closed with its connections, outside
    // the lock.
    curl_.easyCleanup(h);
  }

 private:
  explicit HandlePool(const CurlLibrary& curl) : curl_(curl) {}
  ~HandlePool() {
    for (CURL* h : idle_) curl_.easyCleanup(h);
  }

  const CurlLibrary& curl_;
  std::mutex mu_;
  std::vector<CURL*> idle_;
};

// What the callbacks of one transfer share; it borrows the request and reply, which must both
// outlive the perform.
struct Exchange {
  const LoopbackRequest* request = nullptr;
  LoopbackReply* reply = nullptr;
  int lineStatus = 0;  // status of the response whose head is being read
  bool headDone = false;
};

// Header lines arrive one by one; a blank line ends a head. Interim (1xx) heads are skipped.
std::size_t onHeader(char* data, std::size_t size, std::size_t count, void* user) {
  auto& ex = *static_cast<Exchange*>(user);
  const std::string_view line(data, size * count);
  if (startsWith(line, "HTTP/")) {
    const auto space = line.find(' ');
    int code = 0;
    if (space != std::string_view::npos) {
      // "HTTP/1.1 404 Not Found" yields "404". A line without a space leaves the code 0, which the
      // blank line below does not accept as a final head.
      const auto digits = line.substr(space + 1, 3);
      std::from_chars(digits.data(), digits.data() + digits.size(), code);
    }
    ex.lineStatus = code;
    // Each new head starts clean, so a type named in an interim head cannot stay on the final
    // reply.
    ex.reply->contentType.clear();
    return line.size();
  }
  const std::string_view content = trimSpace(line);
  if (content.empty()) {
    if (ex.lineStatus >= 200) {
      ex.headDone = true;
      ex.reply->status = ex.lineStatus;
      if (ex.request->onHead && !ex.request->onHead(ex.lineStatus)) {
        ex.reply->stopped = true;
        // Any count other than the line's size makes libcurl end with CURLE_WRITE_ERROR.
        return 0;  // ends the transfer; not a transport failure
      }
    }
    return line.size();
  }
  const auto colon = content.find(':');
  if (colon != std::string_view::npos && toLowerASCII(content.substr(0, colon)) == "content-type") {
    ex.reply->contentType = std::string(trimSpace(content.substr(colon + 1)));
  }
  return line.size();
}

std::size_t onBodyBytes(char* data, std::size_t size, std::size_t count, void* user) {
  auto& ex = *static_cast<Exchange*>(user);
  const std::string_view chunk(data, size * count);
  if (ex.request->onBody) {
    if (ex.request->onBody(chunk)) return chunk.size();
    ex.reply->stopped = true;
    return 0;
  }
  std::string& body = ex.reply->body;
  // The body never grows past maxBody, so this cannot wrap. With maxBody 10 and 8 bytes held, a
  // chunk of 5 has room 2: two bytes are kept and capped is set. A reply of exactly 10 bytes is
  // not capped.
  const std::size_t room = ex.request->maxBody - body.size();
  if (chunk.size() <= room) {
    body.append(chunk);
    return chunk.size();
  }
  body.append(chunk.substr(0, room));
  ex.reply->capped = true;
  return 0;  // ends the transfer; not a transport failure
}

int onProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto& ex = *static_cast<Exchange*>(user);
  if (ex.request->keepGoing && !ex.request->keepGoing()) {
    ex.reply->stopped = true;
    // Nonzero makes libcurl end with CURLE_ABORTED_BY_CALLBACK.
    return 1;
  }
  return 0;
}

TransportFailure classify(CURLcode rc) {
  switch (rc) {
    case CURLE_OK: return TransportFailure::none;
    case CURLE_COULDNT_CONNECT: return TransportFailure::refused;
    case CURLE_OPERATION_TIMEDOUT: return TransportFailure::timeout;
    case CURLE_GOT_NOTHING:
    case CURLE_PARTIAL_FILE: return TransportFailure::eof;
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR: return TransportFailure::reset;
    default: return TransportFailure::other;
  }
}

// Carries the free function along, because it comes from the library loaded at run time.
struct SlistDeleter {
  decltype(&curl_slist_free_all) freeAll;
  void operator()(curl_slist* list) const { freeAll(list); }
};
using Slist = std::unique_ptr<curl_slist, SlistDeleter>;

Slist buildHeaders(const CurlLibrary& curl, const LoopbackRequest& request) {
  curl_slist* list = nullptr;
  auto add = [&list, &curl](const std::string& line) {
    // A failed append returns null and leaves the old list intact, so the head is replaced only on
    // success and can still be freed.
    if (curl_slist* grown = curl.slistAppend(list, line.c_str())) list = grown;
  };
  for (const auto& [name, value] : request.headers) add(name + ": " + value);
  add("Expect:");  // never wait for "100 Continue"
  return Slist(list, SlistDeleter{curl.slistFreeAll});
}

void setOptions(const CurlLibrary& curl, CURL* h, const LoopbackRequest& request, curl_slist* headers, Exchange& ex,
                char* errbuf) {
  const auto setopt = curl.easySetopt;
  setopt(h, CURLOPT_URL, request.url.c_str());
  setopt(h, CURLOPT_PROTOCOLS_STR, "http");
  setopt(h, CURLOPT_PROXY, "");  // the environment's proxy settings do not apply
  // Keeps libcurl from using signals for its timeouts, which would be unsuitable with several
  // threads.
  setopt(h, CURLOPT_NOSIGNAL, 1L);
  setopt(h, CURLOPT_PATH_AS_IS, 1L);
  // Zero would mean no limit to libcurl; loopbackExchange turns such values away beforehand.
  setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(request.timeout.count()));
  setopt(h, CURLOPT_TCP_KEEPALIVE, 1L);
  setopt(h, CURLOPT_MAXCONNECTS, kConnectionsPerHandle);
  setopt(h, CURLOPT_MAXAGE_CONN, kIdleConnectionSeconds);
  setopt(h, CURLOPT_HTTPHEADER, headers);
  setopt(h, CURLOPT_ERRORBUFFER, errbuf);
  setopt(h, CURLOPT_HEADERFUNCTION, onHeader);
  setopt(h, CURLOPT_HEADERDATA, &ex);
  setopt(h, CURLOPT_WRITEFUNCTION, onBodyBytes);
  setopt(h, CURLOPT_WRITEDATA, &ex);
  if (request.keepGoing) {
    setopt(h, CURLOPT_XFERINFOFUNCTION, onProgress);
    setopt(h, CURLOPT_XFERINFODATA, &ex);
    // Progress calls are off by default, so without this the callback would never run.
    setopt(h, CURLOPT_NOPROGRESS, 0L);
  }
  // GET is what a fresh or reset handle sends, and a body in the request is ignored for it.
  if (request.method == "GET") return;
  if (request.method == "HEAD") {
    setopt(h, CURLOPT_NOBODY, 1L);
    return;
  }
  if (request.method == "POST") {
    setopt(h, CURLOPT_POST, 1L);
  } else {
    // Replaces only the verb. Without a body the exchange otherwise runs as a GET; with one, the
    // fields below make it run as a POST.
    setopt(h, CURLOPT_CUSTOMREQUEST, request.method.c_str());
  }
  // An empty POST still sets its size and data, since libcurl would otherwise ask its read
  // callback for the body.
  if (request.method == "POST" || !request.body.empty()) {
    setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
    // libcurl does not copy these bytes, so the request must stay unchanged until the perform
    // returns. The explicit size lets the body contain zero bytes.
    setopt(h, CURLOPT_POSTFIELDS, request.body.data());
  }
}

std::string errorText(const CurlLibrary& curl, CURLcode rc, const char* errbuf) {
  std::string text = curl.easyStrerror(rc);
  if (errbuf[0] != '\0') text += std::string(": ") + errbuf;
  return text;
}

}  // namespace

LoopbackReply loopbackExchange(const LoopbackRequest& request) {
  LoopbackReply reply;
  if (request.timeout.count() <= 0) {
    reply.failure = TransportFailure::timeout;
    reply.error = "deadline passed before the request was sent";
    return reply;
  }
  const Result<const CurlLibrary*> loaded = curlLibrary();
  if (!loaded.ok()) {
    reply.failure = TransportFailure::other;
    reply.error = loaded.error();
    return reply;
  }
  const CurlLibrary& curl = **loaded;
  auto& pool = HandlePool::instance(curl);
  CURL* h = pool.take();
  if (h == nullptr) {
    reply.failure = TransportFailure::other;
    reply.error = "cannot create an HTTP client handle";
    return reply;
  }
  Exchange ex{&request, &reply};
  const Slist headers = buildHeaders(curl, request);
  char errbuf[CURL_ERROR_SIZE] = {};
  setOptions(curl, h, request, headers.get(), ex, errbuf);
  const CURLcode rc = curl.easyPerform(h);
  // Both halves count: the flag shows that a callback asked for the end, and the code that the
  // transfer ended for that reason, so a timeout is still reported as one.
  const bool stoppedOnPurpose =
      (rc == CURLE_WRITE_ERROR || rc == CURLE_ABORTED_BY_CALLBACK) && (reply.capped || reply.stopped);
  if (rc != CURLE_OK && !stoppedOnPurpose) {
    reply.failure = classify(rc);
    reply.error = errorText(curl, rc, errbuf);
  }
  if (!ex.headDone) reply.status = 0;
  pool.give(h);
  return reply;
}

std::string_view transportFailureName(TransportFailure failure) {
  switch (failure) {
    case TransportFailure::none: return "none";
    case TransportFailure::refused: return "refused";
    case TransportFailure::reset: return "reset";
    case TransportFailure::eof: return "eof";
    case TransportFailure::timeout: return "timeout";
    case TransportFailure::other: return "other";
  }
  return "other";
}

}  // namespace velkin
