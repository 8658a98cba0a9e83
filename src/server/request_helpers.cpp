#include "server/request_helpers.h"

#include "common/text.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace velkin {

namespace {

template <class J>
void writeJSONValue(ReplyWriter& w, int status, const J& value) {
  w.setHeader("Content-Type", "application/json; charset=utf-8");
  w.setHeader("Cache-Control", "no-store");
  std::string body = dumpJson(value);
  if (!body.empty()) body.push_back('\n');
  w.send(status, std::move(body));
}

// The body as a JSON object text, or nullopt when it is refused. Sets `blank` for an empty body.
std::optional<std::string_view> objectText(ReplyWriter& w, const Request& r, std::int64_t limit, bool& blank) {
  const std::size_t cap = limit <= 0 ? 65536 : static_cast<std::size_t>(limit);
  blank = false;
  if (r.bodyTooLarge || r.body.size() > cap) {
    w.closeConnection();
    return std::nullopt;
  }
  std::string_view text = trimSpace(r.body);
  if (text.empty()) {
    blank = true;
    return std::nullopt;
  }
  if (text.front() != '{') return std::nullopt;
  return text;
}

}  // namespace

void writeJSON(ReplyWriter& w, int status, const Json& value) { writeJSONValue(w, status, value); }
void writeJSON(ReplyWriter& w, int status, const OrderedJson& value) { writeJSONValue(w, status, value); }

void writeMethodNotAllowed(ReplyWriter& w) { writeJSON(w, 405, Json{{"ok", false}}); }

bool decodeJSONObjectBody(ReplyWriter& w, const Request& r, std::int64_t limit, bool allowEmpty,
                          const RecordFields& target) {
  bool blank = false;
  const auto text = objectText(w, r, limit, blank);
  if (!text) return blank && allowEmpty;
  return decodeRecord(*text, target).ok();
}

bool decodeJSONObjectBody(ReplyWriter& w, const Request& r, std::int64_t limit, bool allowEmpty,
                          Json* target) {
  bool blank = false;
  const auto text = objectText(w, r, limit, blank);
  if (!text) return blank && allowEmpty;
  Result<Json> parsed = parseJson(*text);
  if (!parsed.ok() || !parsed->is_object()) return false;
  if (target) *target = std::move(parsed).value();
  return true;
}

bool decodeStrictJSONObject(ReplyWriter& w, const Request& r, std::int64_t limit, const RecordFields& target) {
  return decodeJSONObjectBody(w, r, limit, false, target);
}

bool decodeStrictJSONObject(ReplyWriter& w, const Request& r, std::int64_t limit, Json* target) {
  return decodeJSONObjectBody(w, r, limit, false, target);
}

bool portOpenTimeout(int port, std::chrono::milliseconds timeout) {
  if (port <= 0 || port > 65535) return false;
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bool open = false;
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
    open = true;
  } else if (errno == EINPROGRESS) {
    pollfd p{fd, POLLOUT, 0};
    if (::poll(&p, 1, static_cast<int>(timeout.count())) == 1) {
      int err = 0;
      socklen_t len = sizeof err;
      open = ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) == 0 && err == 0;
    }
  }
  ::close(fd);
  return open;
}

namespace {

std::string cleanedErrorText(std::string_view err) { return trimmed(removeNul(err)); }

}  // namespace

std::string shortErr(std::string_view err) {
  std::string s = cleanedErrorText(err);
  const auto slash = s.find_last_of("/\\");
  if (slash != std::string::npos && slash + 1 < s.size()) s = s.substr(slash + 1);
  if (runeCount(s) > 160) s = truncateRunes(s, 160);
  return s;
}

std::string errText(std::string_view err) {
  std::string s = cleanedErrorText(err);
  if (runeCount(s) > 300) s = truncateRunes(s, 300) + "…";
  return s;
}

}  // namespace velkin
