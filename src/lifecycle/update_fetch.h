// The updater's remote reads, on libcurl (the shared loopback transport serves 127.0.0.1 only).
//
// Both take an address that isAllowedRemoteUpdateURL passed: https with the system's CA store
// and the environment's proxy, or plain http on the loopback without any proxy. Redirects are
// followed to https addresses only. A status of 400 or more is an error "HTTP <status>", with
// no body read.
#pragma once

#include "common/result.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace velkin {

// A GET of at most maxBytes of the body (the rest is not read, and is no error) under a total
// deadline.
Result<std::string> fetchRemoteBytes(const std::string& url, std::chrono::milliseconds limit, std::size_t maxBytes);

// A GET whose body arrives in pieces of chunkBytes (the last may be shorter). onHead gets the
// content length (-1 when none is given) once, before the first piece; onChunk gets each piece
// and returns false to end the transfer, which then fails with "已取消"; so does keepGoing (when
// given) turning false while the transfer waits for bytes.
struct StreamHandlers {
  std::function<void(std::int64_t expected)> onHead;
  std::function<bool(std::string_view chunk)> onChunk;
  std::function<bool()> keepGoing;
};
Status streamRemote(const std::string& url, std::chrono::milliseconds limit, std::size_t chunkBytes,
                    const StreamHandlers& handlers);

inline constexpr char kTransferCancelled[] = "已取消";

}  // namespace velkin
