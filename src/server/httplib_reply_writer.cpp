#include "server/httplib_reply_writer.h"

#include "common/tasks.h"
#include "server/connection_socket.h"

#include <httplib.h>

namespace velkin {

namespace {

class ChunkSink final : public StreamSink {
 public:
  ChunkSink(httplib::DataSink& sink, int socket) : sink_(sink), socket_(socket) {}
  bool write(std::string_view chunk) override {
    if (clientGone()) return false;
    if (chunk.empty()) return true;
    if (!sink_.write(chunk.data(), chunk.size())) gone_ = true;
    return !gone_;
  }
  bool clientGone() const override {
    if (!gone_ && (!sink_.is_writable() || (socket_ >= 0 && socketPeerClosed(socket_)))) gone_ = true;
    return gone_;
  }

 private:
  httplib::DataSink& sink_;
  int socket_;  // the connection's socket, when it was found
  mutable bool gone_ = false;
};

}  // namespace

void HttplibReplyWriter::setHeader(std::string_view name, std::string value) {
  removeHeader(name);
  res_.headers.emplace(std::string(name), std::move(value));
}

void HttplibReplyWriter::addHeader(std::string_view name, std::string value) {
  res_.headers.emplace(std::string(name), std::move(value));
}

void HttplibReplyWriter::removeHeader(std::string_view name) { res_.headers.erase(std::string(name)); }

std::string HttplibReplyWriter::header(std::string_view name) const {
  return res_.get_header_value(std::string(name));
}

void HttplibReplyWriter::send(int status, std::string body) {
  if (replied_) return;
  replied_ = true;
  res_.status = status;
  res_.body = std::move(body);
}

void HttplibReplyWriter::stream(int status, StreamProducer producer) {
  if (replied_) return;
  replied_ = true;
  res_.status = status;
  std::string contentType = res_.get_header_value("Content-Type");
  res_.headers.erase("Content-Type");
  res_.set_chunked_content_provider(
      contentType, [producer = std::move(producer), localPort = localPort_, remotePort = remotePort_](
                       std::size_t, httplib::DataSink& sink) {
        ChunkSink out(sink, findConnectionSocket(localPort, remotePort));
        bool ok = true;
        try {
          producer(out);
        } catch (const std::exception& e) {
          writePanic("http stream", e.what(), currentStackTrace());
          ok = false;
        } catch (...) {
          writePanic("http stream", "unknown failure", currentStackTrace());
          ok = false;
        }
        if (ok) sink.done();
        return ok;  // false aborts the connection mid-reply
      });
}

void HttplibReplyWriter::closeConnection() { setHeader("Connection", "close"); }

void HttplibReplyWriter::failed(const std::string& name, const std::string& what) {
  writePanic(name, what, currentStackTrace());
  if (!replied_) {
    setHeader("Content-Type", "application/json; charset=utf-8");
    send(500, R"({"ok":false,"reason":"internal error"})");
    return;
  }
  // Part of a reply exists: end the connection instead of appending to it.
  res_.body.clear();
  res_.set_chunked_content_provider("", [](std::size_t, httplib::DataSink&) { return false; });
  closeConnection();
}

}  // namespace velkin
