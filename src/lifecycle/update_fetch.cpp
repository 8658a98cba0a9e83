/*
 * Streams an update over HTTP with a libcurl that is reached through a table of function pointers.
 * streamRemote checks the address, configures one easy handle and blocks in easyPerform, while
 * onBody cuts the incoming bytes into fixed-size pieces and onTransferProgress polls for
 * cancellation. Both callbacks share one Transfer on the caller's stack, whose cancelled flag
 * tells a deliberate stop from a network failure. fetchRemoteBytes builds on this by collecting
 * pieces in memory and cancelling once it has enough.
 */
#include "lifecycle/update_fetch.h"

#include "common/curl_library.h"
#include "lifecycle/update_rules.h"

#include <memory>

namespace velkin {

namespace {

// One easy handle, cleaned up through the library's table.
class CurlHandle {
 public:
  explicit CurlHandle(const CurlLibrary& curl) : curl_(curl), handle_(curl.easyInit()) {}
  ~CurlHandle() {
    if (handle_ != nullptr) curl_.easyCleanup(handle_);
  }
  // A copy would hand the same handle to easyCleanup twice.
  CurlHandle(const CurlHandle&) = delete;
  CurlHandle& operator=(const CurlHandle&) = delete;
  CURL* get() const { return handle_; }

 private:
  const CurlLibrary& curl_;
  CURL* handle_;
};

// What one transfer collects: the body is handed on in pieces of chunkBytes.
struct Transfer {
  const CurlLibrary* curl = nullptr;
  CURL* handle = nullptr;
  std::size_t chunkBytes = 0;
  const StreamHandlers* handlers = nullptr;
  // Holds fewer than chunkBytes between callbacks, since onBody flushes as soon as it is full.
  std::string pending;
  bool headSeen = false;
  bool cancelled = false;

  // An empty buffer counts as success without calling onChunk, so a body that ends exactly on a
  // piece boundary yields no empty last piece.
  bool flush() {
    if (pending.empty()) return true;
    const bool go_on = handlers->onChunk(pending);
    pending.clear();
    if (!go_on) cancelled = true;
    return go_on;
  }
};

// Fills pending up to chunkBytes, flushes and repeats. With chunkBytes 10 and 4 bytes pending, 13
// new bytes split into 6, which complete a piece, and 7, which wait for the next call.
std::size_t onBody(char* data, std::size_t size, std::size_t count, void* user) {
  auto& t = *static_cast<Transfer*>(user);
  const std::size_t n = size * count;
  if (!t.headSeen) {
    t.headSeen = true;
    curl_off_t length = -1;
    if (t.curl->easyGetinfo(t.handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) != CURLE_OK) length = -1;
    if (t.handlers->onHead) t.handlers->onHead(length < 0 ? -1 : static_cast<std::int64_t>(length));
  }
  std::string_view rest(data, n);
  while (!rest.empty()) {
    const std::size_t take = std::min(rest.size(), t.chunkBytes - t.pending.size());
    t.pending.append(rest.substr(0, take));
    rest.remove_prefix(take);
    // Returning a count other than n makes libcurl abort the transfer; flush has already set
    // cancelled, so the abort is reported as a cancellation.
    if (t.pending.size() == t.chunkBytes && !t.flush()) return 0;
  }
  return n;
}

// libcurl calls this during the transfer even when no data arrives, so a stalled download can
// still be stopped; a nonzero return aborts it.
int onTransferProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto& t = *static_cast<Transfer*>(user);
  if (t.handlers->keepGoing && !t.handlers->keepGoing()) {
    t.cancelled = true;
    return 1;
  }
  return 0;
}

void configure(const CurlLibrary& curl, CURL* h, const std::string& url, std::chrono::milliseconds limit, char* errbuf) {
  const auto setopt = curl.easySetopt;
  setopt(h, CURLOPT_URL, url.c_str());
  setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "https");
  setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
  setopt(h, CURLOPT_MAXREDIRS, 10L);
  // Plain http is only ever the loopback: no proxy may see or answer it.
  if (!url.starts_with("https://")) setopt(h, CURLOPT_PROXY, "");
  // Keeps libcurl from using signals for timeouts, which do not suit a program with several
  // threads.
  setopt(h, CURLOPT_NOSIGNAL, 1L);
  setopt(h, CURLOPT_FAILONERROR, 1L);
  setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(limit.count()));
  // libcurl writes into errbuf during the transfer, so the buffer must outlive easyPerform;
  // streamRemote keeps it on its stack.
  setopt(h, CURLOPT_ERRORBUFFER, errbuf);
  setopt(h, CURLOPT_USERAGENT, "velkin-updater");
}

std::string transferError(const CurlLibrary& curl, CURL* h, CURLcode rc, const char* errbuf) {
  if (rc == CURLE_HTTP_RETURNED_ERROR) {
    long status = 0;
    curl.easyGetinfo(h, CURLINFO_RESPONSE_CODE, &status);
    return "HTTP " + std::to_string(status);
  }
  if (rc == CURLE_OPERATION_TIMEDOUT) return "TIMEOUT";
  // errbuf starts zeroed, so an empty string means libcurl left no detail and the generic text for
  // the code is used.
  return errbuf[0] != '\0' ? std::string(errbuf) : std::string(curl.easyStrerror(rc));
}

}  // namespace

Status streamRemote(const std::string& url, std::chrono::milliseconds limit, std::size_t chunkBytes,
                    const StreamHandlers& handlers) {
  if (!isAllowedRemoteUpdateURL(url)) return Error{"refused address"};
  const Result<const CurlLibrary*> library = curlLibrary();
  if (!library.ok()) return Error{library.error()};
  const CurlLibrary& curl = **library;
  const auto setopt = curl.easySetopt;
  CurlHandle h(curl);
  if (h.get() == nullptr) return Error{"curl_easy_init failed"};
  char errbuf[CURL_ERROR_SIZE] = {};
  Transfer t;
  t.curl = &curl;
  t.handle = h.get();
  // A piece size of 0 would make onBody take 0 bytes per round and loop forever.
  t.chunkBytes = chunkBytes == 0 ? 1 : chunkBytes;
  t.handlers = &handlers;
  configure(curl, h.get(), url, limit, errbuf);
  setopt(h.get(), CURLOPT_WRITEFUNCTION, onBody);
  setopt(h.get(), CURLOPT_WRITEDATA, &t);
  if (handlers.keepGoing) {
    setopt(h.get(), CURLOPT_XFERINFOFUNCTION, onTransferProgress);
    setopt(h.get(), CURLOPT_XFERINFODATA, &t);
    setopt(h.get(), CURLOPT_NOPROGRESS, 0L);
  }
  const CURLcode rc = curl.easyPerform(h.get());
  // Must come before the rc check: a stop from either callback also surfaces as a curl error,
  // which would hide the cancellation.
  if (t.cancelled) return Error{kTransferCancelled};
  if (rc != CURLE_OK) return Error{transferError(curl, h.get(), rc, errbuf)};
  if (!t.headSeen && handlers.onHead) handlers.onHead(0);  // an empty body
  // Hands on the last, shorter piece. This happens after success only, so a failed transfer keeps
  // its unfinished tail to itself.
  if (!t.flush()) return Error{kTransferCancelled};
  return {};
}

Result<std::string> fetchRemoteBytes(const std::string& url, std::chrono::milliseconds limit, std::size_t maxBytes) {
  std::string body;
  bool capped = false;
  StreamHandlers handlers;
  handlers.onChunk = [&](std::string_view piece) {
    // The subtraction cannot wrap, because the transfer stops once body reaches maxBytes. With a
    // limit of 100000, the first piece adds 65536 bytes and the second is trimmed to 34464.
    body.append(piece.substr(0, maxBytes - body.size()));
    capped = body.size() >= maxBytes;
    return !capped;
  };
  const Status st = streamRemote(url, limit, 65536, handlers);
  // A cancellation caused by the cap is the expected ending, so body is returned; other errors
  // pass through.
  if (!st.ok() && !(capped && st.error() == kTransferCancelled)) return Error{st.error()};
  return body;
}

}  // namespace velkin
