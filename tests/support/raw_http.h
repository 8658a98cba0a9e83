// A small HTTP/1.1 client over a plain socket, for tests that need exact control of what goes on
// the wire (Host, Origin, methods, cookies) and want the reply as it came.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace velkin {

struct RawResponse {
  int status = 0;  // 0: no reply
  std::multimap<std::string, std::string> headers;  // names lower-cased
  std::string body;                                  // de-chunked
  bool complete = false;                             // the body ended as announced

  std::string header(const std::string& lowerName) const;
  std::vector<std::string> headerValues(const std::string& lowerName) const;
};

// Sends the request text as is on a new connection and reads one reply (HEAD: headers only).
RawResponse rawExchange(int port, const std::string& requestText, bool headOnly = false, int timeoutMs = 5000);

// One connection that carries request after request (keep-alive); each reply is read whole before
// exchange returns. A reply without a length or chunks is read until the server closes.
class RawConnection {
 public:
  explicit RawConnection(int port);
  // From another loopback address (127.0.0.2, ...), as a second device on the network would come.
  RawConnection(int port, const std::string& fromIP);
  ~RawConnection();
  RawConnection(const RawConnection&) = delete;
  RawConnection& operator=(const RawConnection&) = delete;

  bool connected() const { return fd_ >= 0; }
  RawResponse exchange(const std::string& requestText, bool headOnly = false, int timeoutMs = 5000);
  // Sends the request and reads until the bytes received contain the marker (or the time is up);
  // the rest of the reply is left unread. Gives what was received.
  std::string sendAndReadUntil(const std::string& requestText, const std::string& marker, int timeoutMs = 5000);
  // Sends bytes as they are (a request cut short, say); false when the send failed.
  bool send(const std::string& bytes);
  // Waits until the server has closed the connection (end of stream or a reset), discarding what
  // it sent; false when it is still open after timeoutMs (0: looks once, without waiting).
  bool closedByServer(int timeoutMs);
  // Closes the connection now, in the middle of a reply as the case may be.
  void close();
  // The TCP segments with data this end has received so far (the kernel's count), or -1.
  long dataSegmentsReceived() const;

 private:
  int fd_ = -1;
};

// A loopback port that nothing listens on: bound for a moment and let go.
int closedLoopbackPort();

// Builds a request: method, target, headers (Host and Content-Length are added when absent).
std::string buildRequest(const std::string& method, const std::string& target, int port,
                         const std::vector<std::pair<std::string, std::string>>& headers = {},
                         const std::string& body = "");

}  // namespace velkin
