// Our request from the HTTP library's: the method, the path and Host (an absolute-form target
// "http://host/path" names both), the raw query and its parameters, the headers and the peer's
// address. The body is not copied: the route's reader takes it later, under the route's cap.
// The server builds every request through this, for the security chain and for the routes.
#pragma once

#include "server/request.h"

namespace httplib {
struct Request;
}

namespace velkin {

Request toRequest(const httplib::Request& in);

}  // namespace velkin
