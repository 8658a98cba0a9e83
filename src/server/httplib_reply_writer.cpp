#include "server/httplib_reply_writer.h"

#include "common/tasks.h"
#include "server/connection_socket.h"
#include "server/httplib_server.h"

#include <httplib.h>

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <vector>

namespace velkin {

namespace {

// One chunk a write: the library checks the socket once and sends the chunk in one call.
class ChunkSink final : public StreamSink {
 public:
  ChunkSink(httplib::DataSink& sink, int socket) : sink_(sink), socket_(socket) {}
  bool write(std::string_view chunk) override {
    if (gone_) return false;
    if (chunk.empty()) return true;
    if (!sink_.write(chunk.data(), chunk.size())) gone_ = true;
    return !gone_;
  }
  bool clientGone() const override {
    if (!gone_ && (socket_ >= 0 ? socketPeerClosed(socket_) : !sink_.is_writable())) gone_ = true;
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

void HttplibReplyWriter::sendStaticParts(int status, std::span<const std::string_view> parts) {
  if (replied_) return;
  replied_ = true;
  res_.status = status;
  std::vector<std::string_view> pieces;
  std::size_t total = 0;
  for (const std::string_view part : parts) {
    if (part.empty()) continue;
    pieces.push_back(part);
    total += part.size();
  }
  if (total == 0) return;
  const std::string contentType = res_.get_header_value("Content-Type");
  res_.headers.erase("Content-Type");
  // The library asks from an offset on (a Range may have moved it); each call writes on from there
  // to the end of the part it falls in.
  res_.set_content_provider(total, contentType,
                            [pieces = std::move(pieces)](std::size_t offset, std::size_t length,
                                                         httplib::DataSink& sink) {
                              for (const std::string_view piece : pieces) {
                                if (offset >= piece.size()) {
                                  offset -= piece.size();
                                  continue;
                                }
                                return sink.write(piece.data() + offset, std::min(length, piece.size() - offset));
                              }
                              return false;
                            });
}

void HttplibReplyWriter::sendFile(int status, UniqueFd file, std::uint64_t size) {
  if (replied_) return;
  replied_ = true;
  res_.status = status;
  const std::string contentType = res_.get_header_value("Content-Type");
  res_.headers.erase("Content-Type");
  res_.headers.erase("Content-Length");  // the library writes the size given here
  if (size == 0) return;
  // The provider is kept by the response, so the descriptor closes when the reply has gone out
  // (or the connection broke off).
  auto fd = std::make_shared<UniqueFd>(std::move(file));
  res_.set_content_provider(static_cast<std::size_t>(size), contentType,
                            [fd](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                              char buf[65536];
                              const std::size_t want = std::min(length, sizeof buf);
                              ssize_t n = -1;
                              do {
                                n = ::pread(fd->get(), buf, want, static_cast<off_t>(offset));
                              } while (n < 0 && errno == EINTR);
                              // A file that shrank or failed ends the connection short of its length.
                              if (n <= 0) return false;
                              return sink.write(buf, static_cast<std::size_t>(n));
                            });
}

void HttplibReplyWriter::stream(int status, StreamProducer producer) {
  if (replied_) return;
  replied_ = true;
  res_.status = status;
  std::string contentType = res_.get_header_value("Content-Type");
  res_.headers.erase("Content-Type");
  res_.set_chunked_content_provider(
      contentType, [producer = std::move(producer), name = streamName_](std::size_t, httplib::DataSink& sink) {
        ChunkSink out(sink, servingSocket());
        bool ok = true;
        try {
          producer(out);
        } catch (const std::exception& e) {
          writePanic(name, e.what(), currentStackTrace());
          ok = false;
        } catch (...) {
          writePanic(name, "unknown failure", currentStackTrace());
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
