/*
 * Joins the library's handlers to one dispatch function and keeps bodies and exceptions within
 * bounds. routeEveryMethod sends every path to the dispatch, which can then call readBodyUnderCap
 * and runHandlerGuarded in turn.
 */
#include "server/httplib_dispatch.h"

#include "server/request_helpers.h"

namespace velkin {

bool answerControlBytes(const httplib::Request& in, httplib::Response& res) {
  if (!targetHasControlBytes(in.target)) return false;
  HttplibReplyWriter w(res);
  w.setHeader("Content-Type", "text/plain; charset=utf-8");
  w.closeConnection();
  w.send(400, "400 Bad Request");
  return true;
}

void readBodyUnderCap(const httplib::Request& in, const httplib::ContentReader* reader, std::size_t cap, Request& r,
                      ReplyWriter& w) {
  r.bodyCap = cap;
  auto take = [&r, cap](const char* data, std::size_t len) {
    if (r.body.size() + len > cap) {
      // Keeps one byte past the cap: with cap 10, 8 bytes held and 5 arriving, 3 are added, making
      // 11. Returning false then ends the read.
      r.body.append(data, cap + 1 - r.body.size());
      r.bodyTooLarge = true;
      return false;
    }
    r.body.append(data, len);
    return true;
  };
  if (reader) {
    (*reader)(take);
  } else {
    // Without a reader the library already holds the body; the same cap applies to it.
    take(in.body.data(), in.body.size());
  }
  // Unread bytes may remain on the connection and would be taken for the next request.
  if (r.bodyTooLarge) w.closeConnection();
}

void runHandlerGuarded(const std::string& name, HttplibReplyWriter& w, const std::function<void()>& handler) {
  try {
    handler();
  } catch (const std::exception& e) {
    w.failed(name, e.what());
  } catch (...) {
    w.failed(name, "unknown failure");
  }
}

void routeEveryMethod(httplib::Server& srv, const LibraryDispatch& dispatch) {
  // The null reader tells the dispatch to use the request's own body.
  auto plain = [dispatch](const httplib::Request& in, httplib::Response& res) { dispatch(in, res, nullptr); };
  auto withBody = [dispatch](const httplib::Request& in, httplib::Response& res,
                             const httplib::ContentReader& reader) { dispatch(in, res, &reader); };
  const std::string any = ".*";
  srv.Get(any, plain);
  srv.Options(any, plain);
  srv.Post(any, withBody);
  srv.Put(any, withBody);
  srv.Patch(any, withBody);
  srv.Delete(any, withBody);
}

}  // namespace velkin
