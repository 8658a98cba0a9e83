// ReplyWriter over a cpp-httplib response. Only the server glue uses it.
#pragma once

#include "server/reply_writer.h"

namespace httplib {
struct Response;
}

namespace velkin {

class HttplibReplyWriter final : public ReplyWriter {
 public:
  // The ports name the connection, so that a stream can learn that its client has gone while
  // it writes nothing (-1: only failed writes tell).
  explicit HttplibReplyWriter(httplib::Response& res, int localPort = -1, int remotePort = -1)
      : res_(res), localPort_(localPort), remotePort_(remotePort) {}

  void setHeader(std::string_view name, std::string value) override;
  void addHeader(std::string_view name, std::string value) override;
  void removeHeader(std::string_view name) override;
  std::string header(std::string_view name) const override;
  void send(int status, std::string body) override;
  void stream(int status, StreamProducer producer) override;
  void closeConnection() override;
  bool replied() const override { return replied_; }

  // The failure guard: a handler failed with `what`. Before a reply it answers 500
  // {"ok":false,"reason":"internal error"}; after one the connection is aborted.
  void failed(const std::string& name, const std::string& what);

 private:
  httplib::Response& res_;
  int localPort_;
  int remotePort_;
  bool replied_ = false;
};

}  // namespace velkin
