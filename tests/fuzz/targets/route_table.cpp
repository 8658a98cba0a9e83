// Path cleaning and the lookup of the desktop's route table (every family mounted).
//
// Input: the first line is the path as the library hands it (percent-decoded, not cleaned); the
// second, when there is one, the raw query (one with control bytes never gets here: the server
// refuses such a target with 400).
//
// Holds: a cleaned path is absolute, has no empty, "." or ".." segment and cleans to itself; a
// clean path is served without a redirect, unless only its prefix pattern with a slash exists; a
// redirect goes to the path's clean form (or that with a slash) on this server, never to another
// host, keeps the query, carries no line break, and its target is served without a further
// redirect; with "/" mounted every path is served.
#include "fuzz_target.h"

#include "app/route_mount.h"
#include "server/request.h"
#include "server/route_table.h"

#include <httplib.h>

namespace velkin {
namespace {

const RouteTable& routes() {
  static const RouteTable table = [] {
    RouteTable t;
    mountRoutes(t);
    return t;
  }();
  return table;
}

void checkClean(const std::string& path, const std::string& clean) {
  FUZZ_CHECK(clean.starts_with('/'), "clean path {} of {}", fuzz::excerpt(clean), fuzz::excerpt(path));
  FUZZ_CHECK(cleanURLPath(clean) == clean, "cleaning {} again changes it", fuzz::excerpt(clean));
  std::string_view rest = std::string_view(clean).substr(1);
  if (rest.ends_with('/')) rest.remove_suffix(1);
  while (!rest.empty()) {
    const auto slash = rest.find('/');
    const std::string_view segment = rest.substr(0, slash);
    FUZZ_CHECK(!segment.empty() && segment != "." && segment != "..", "segment {} left in {}",
               fuzz::excerpt(segment), fuzz::excerpt(clean));
    rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
  }
}

void checkRedirect(const std::string& path, const std::string& rawQuery, const std::string& clean,
                   const Redirect& redirect) {
  const std::string& location = redirect.location;
  FUZZ_CHECK(location.starts_with('/') && !location.starts_with("//") && !location.starts_with("/\\"),
             "a redirect leaves the server: {}", fuzz::excerpt(location));
  FUZZ_CHECK(location.find_first_of("\r\n") == std::string::npos, "a line break in the redirect {}",
             fuzz::excerpt(location));
  const auto mark = location.find('?');
  const std::string target = httplib::detail::decode_url(location.substr(0, mark), false);
  FUZZ_CHECK(target == clean || target == clean + "/", "{} redirects to {}", fuzz::excerpt(path), fuzz::excerpt(target));
  const std::string query = mark == std::string::npos ? "" : location.substr(mark + 1);
  FUZZ_CHECK(query == rawQuery, "the redirect of {} changes the query to {}", fuzz::excerpt(path), fuzz::excerpt(query));
  FUZZ_CHECK(!std::holds_alternative<Redirect>(routes().lookup(target, rawQuery)), "{} redirects twice",
             fuzz::excerpt(path));
}

}  // namespace
}  // namespace velkin

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace velkin;
  const std::string_view input = fuzz::asText(data, size);
  const auto newline = input.find('\n');
  const std::string path(input.substr(0, newline));
  const std::string rawQuery(newline == std::string_view::npos ? std::string_view() : input.substr(newline + 1));
  if (targetHasControlBytes(rawQuery)) return 0;

  const std::string clean = cleanURLPath(path);
  checkClean(path, clean);
  const auto found = routes().lookup(path, rawQuery);
  FUZZ_CHECK(!std::holds_alternative<std::monostate>(found), "{} is not served though / is mounted",
             fuzz::excerpt(path));
  if (const auto* redirect = std::get_if<Redirect>(&found)) {
    FUZZ_CHECK(clean != path || routes().has(clean + "/"), "the clean path {} is redirected", fuzz::excerpt(path));
    checkRedirect(path, rawQuery, clean, *redirect);
  } else {
    FUZZ_CHECK(clean == path, "{} is served without its redirect to {}", fuzz::excerpt(path), fuzz::excerpt(clean));
  }
  return 0;
}
