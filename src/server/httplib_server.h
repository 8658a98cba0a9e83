// The cpp-httplib server under HttpServer. It reads each connection itself, with the library's
// keep-alive rules (request count, idle limit, per-operation time-outs), for two reasons:
//
//  - The library refuses (400, no body) a request line whose target holds a second "?", though a
//    query value may hold a raw "?": the query is all that follows the first "?". So the library
//    is given each request line with every later "?" written "%3F", and the request gets its
//    target back, as sent, before the security chain and the routes see it.
//  - Debian builds the library with zlib and brotli, and it then compresses every text and JSON
//    reply, on every request, whenever the request accepts it; brotli at its top quality makes the
//    page take about 150 ms instead of 2. Over loopback that saves nothing, so "Accept-Encoding" is
//    dropped before routing and every reply goes out as it is (identity).
#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace httplib {
class Server;
}

namespace velkin {

std::unique_ptr<httplib::Server> makeLoopbackHttplibServer();

// The request line as the library is given it: every "?" after the first becomes "%3F".
std::string escapeLaterQueryMarks(std::string_view requestLine);
// The target the library parsed from an escaped line, with its query as requestLine (the line as
// received) holds it: the text after the first "?" up to the next blank, tab, "#" or line end.
std::string targetAsSent(std::string_view parsedTarget, std::string_view requestLine);

}  // namespace velkin
