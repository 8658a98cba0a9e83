// The process's one HTTP transport for loopback services (the day service's phone API, the
// gateway's run API, the world editor), on libcurl.
//
// Every exchange has one total deadline (connect, send, and the whole reply body) and a cap on
// the reply bytes kept. The status is 0 only when no reply head arrived; once the head is in,
// a body that stalls past the deadline, breaks off or passes the cap still comes back with its
// status and the bytes that arrived, and `failure` tells what ended it early.
//
// Loopback only: the environment's proxy settings are ignored, no compressed encoding is asked
// for, no "Expect: 100-continue" is sent, paths go out as given ("." segments are not folded),
// redirects are not followed. Connections are reused: finished exchanges return their libcurl
// handle, with its open connections, to a small pool that the next exchange on any thread takes
// from (libcurl's shared connection cache is not safe across threads).
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velkin {

// Why an exchange ended before its reply was complete.
enum class TransportFailure {
  none,     // complete, or stopped on purpose (cap reached, caller stopped reading)
  refused,  // nothing listens on the port
  reset,    // the connection broke while sending or receiving
  eof,      // the peer closed the connection before a reply, or in the middle of the body
  timeout,  // the deadline passed
  other,    // anything else (request could not be built, protocol error)
};

struct LoopbackRequest {
  std::string method = "GET";
  std::string url;  // "http://127.0.0.1:<port><path>"
  // Sent as given, after libcurl's own; a header named here replaces libcurl's (e.g. Host).
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;  // sent for POST and other methods that carry one
  // The whole exchange; zero or less fails at once without sending anything.
  std::chrono::milliseconds timeout{0};
  // Reply body bytes kept; reading stops silently at the cap.
  std::size_t maxBody = 2 * 1024 * 1024;
  // Called once the reply's (final) head has arrived, with its status; returning false ends the
  // exchange before any body byte is read (the reply keeps its status).
  std::function<bool(int status)> onHead;
  // Streaming: when set, body bytes are handed here as they arrive instead of being kept in
  // the reply (maxBody is then not applied); returning false ends the exchange.
  std::function<bool(std::string_view)> onBody;
  // Asked about once a second and whenever data moves; returning false ends the exchange
  // (for example when the page that waits for a stream has gone).
  std::function<bool()> keepGoing;
};

struct LoopbackReply {
  int status = 0;            // 0: no reply head arrived
  std::string contentType;   // the reply's Content-Type header, as sent
  std::string body;          // what arrived, at most maxBody bytes
  bool capped = false;       // more than maxBody bytes were offered; body holds the first maxBody
  bool stopped = false;      // onHead, onBody or keepGoing ended the exchange
  TransportFailure failure = TransportFailure::none;
  std::string error;         // text of the failure; empty when there is none

  bool headArrived() const { return status != 0; }
  bool failed() const { return failure != TransportFailure::none; }
};

LoopbackReply loopbackExchange(const LoopbackRequest& request);

// Short name of a failure kind, for logs and tests ("refused", "timeout", ...).
std::string_view transportFailureName(TransportFailure failure);

}  // namespace velkin
