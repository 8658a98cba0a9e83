// ReplyWriter over a cpp-httplib response. Only the server glue uses it.
#pragma once

#include "server/reply_writer.h"

#include <string>

namespace httplib {
struct Response;
}

namespace velkin {

class HttplibReplyWriter final : public ReplyWriter {
 public:
  // A stream learns that its client has gone, while it writes nothing, from the socket of the
  // connection its worker serves (httplib_server.h; without one only failed writes tell). A
  // failure inside a stream's producer is logged under streamName (the handler's own failures
  // under the name given to failed()).
  explicit HttplibReplyWriter(httplib::Response& res, std::string streamName = "http stream")
      : res_(res), streamName_(std::move(streamName)) {}

  void setHeader(std::string_view name, std::string value) override;
  void addHeader(std::string_view name, std::string value) override;
  void removeHeader(std::string_view name) override;
  std::string header(std::string_view name) const override;
  void send(int status, std::string body) override;
  void sendStaticParts(int status, std::span<const std::string_view> parts) override;
  void sendFile(int status, UniqueFd file, std::uint64_t size) override;
  void stream(int status, StreamProducer producer) override;
  void closeConnection() override;
  bool replied() const override { return replied_; }

  // The failure guard: a handler failed with `what`. Before a reply it answers 500
  // {"ok":false,"reason":"internal error"}; after one the connection is aborted.
  void failed(const std::string& name, const std::string& what);

 private:
  httplib::Response& res_;
  std::string streamName_;
  bool replied_ = false;
};

}  // namespace velkin
