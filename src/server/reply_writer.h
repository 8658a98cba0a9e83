// How a handler answers: headers and a status, then either one whole body or a stream.
//
//   w.setHeader("Content-Type", "text/plain");
//   w.send(200, "hello");
//
// A stream is produced after the handler returns, on the same worker, by the producer given to
// stream(): each write() goes to the client at once; write() returns false once the client has
// gone. An exception escaping the producer aborts the connection (the head has already gone out).
#pragma once

#include "common/files.h"
#include "server/request.h"

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

namespace velkin {

class StreamSink {
 public:
  virtual ~StreamSink() = default;
  virtual bool write(std::string_view chunk) = 0;
  virtual bool clientGone() const = 0;
};

using StreamProducer = std::function<void(StreamSink&)>;

class ReplyWriter {
 public:
  virtual ~ReplyWriter() = default;

  // Replaces every earlier value of the header.
  virtual void setHeader(std::string_view name, std::string value) = 0;
  virtual void addHeader(std::string_view name, std::string value) = 0;
  virtual void removeHeader(std::string_view name) = 0;
  virtual std::string header(std::string_view name) const = 0;

  // The whole reply. Nothing may be written after it.
  virtual void send(int status, std::string body) = 0;
  // The whole reply from bytes that stay put for the life of the process (the built-in files, the
  // prepared page), in one part or several in order: written from where they stand, with no copy
  // per request.
  void sendStatic(int status, std::string_view body) { sendStaticParts(status, std::span(&body, 1)); }
  virtual void sendStaticParts(int status, std::span<const std::string_view> parts) {
    std::string body;
    for (const std::string_view part : parts) body.append(part);
    send(status, std::move(body));
  }
  // The whole reply from an open file of `size` bytes, read from its start as the client takes
  // it (with a Content-Length); the descriptor is closed when the reply ends. This default reads
  // the file into one body.
  virtual void sendFile(int status, UniqueFd file, std::uint64_t size);
  // A streamed reply; the producer runs after the handler has returned.
  virtual void stream(int status, StreamProducer producer) = 0;
  // The connection is not reused after this reply.
  virtual void closeConnection() = 0;
  // Whether send() or stream() was called.
  virtual bool replied() const = 0;
};

}  // namespace velkin
