// ReplyWriter over a cpp-httplib response. Only the server glue uses it.
#pragma once

#include "server/reply_writer.h"

namespace httplib {
struct Response;
}

namespace velkin {

class HttplibReplyWriter final : public ReplyWriter {
 public:
  explicit HttplibReplyWriter(httplib::Response& res) : res_(res) {}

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
  bool replied_ = false;
};

}  // namespace velkin
