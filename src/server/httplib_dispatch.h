// What both of our servers do with a request the library hands over (http_server.h, the desktop's
// own, and lan_http_server.h, the LAN bridge's phone server):
//
//   answerControlBytes   a target with control bytes: 400, the connection closed (true when answered)
//   readBodyUnderCap     the body, read at most to cap + 1 bytes; over the cap it is marked too large
//                        and the connection is not reused. The request keeps the cap (bodyCap)
//   runHandlerGuarded    a handler whose failure (an exception) answers 500 before a reply, or aborts
//                        the connection after one, logged under the given name
//   routeEveryMethod     one catch-all dispatch for GET (HEAD), OPTIONS, POST, PUT, PATCH, DELETE
#pragma once

#include "server/httplib_reply_writer.h"
#include "server/request.h"

#include <httplib.h>

#include <cstddef>
#include <functional>
#include <string>

namespace velkin {

bool answerControlBytes(const httplib::Request& in, httplib::Response& res);

void readBodyUnderCap(const httplib::Request& in, const httplib::ContentReader* reader, std::size_t cap, Request& r,
                      ReplyWriter& w);

void runHandlerGuarded(const std::string& name, HttplibReplyWriter& w, const std::function<void()>& handler);

using LibraryDispatch =
    std::function<void(const httplib::Request&, httplib::Response&, const httplib::ContentReader*)>;
void routeEveryMethod(httplib::Server& srv, const LibraryDispatch& dispatch);

}  // namespace velkin
