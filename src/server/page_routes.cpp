/*
 * Serves the index page and the built-in pictures from the embedded bytes. preparePage cuts the
 * page before its closing head tag and makes the tags for the gap; servePage sends the pieces the
 * desktop holds, in order. The picture routes and the start-up check walk the same list of names,
 * so a picture added there is both served and checked.
 */
#include "server/page_routes.h"

#include "server/desktop.h"
#include "server/embedded_assets.h"
#include "server/request_helpers.h"
#include "server/route_table.h"

namespace velkin {

// before and after are views into page, so page must outlive the result. "<head></head><body>"
// splits at 6 into "<head>" and "</head><body>". Token and route go in unescaped and must hold no
// quote.
PreparedPage preparePage(std::string_view page, std::string_view csrfToken, std::string_view startRoute) {
  const auto head = page.find("</head>");
  if (head == std::string_view::npos) return {page, "", ""};
  std::string tags = "<meta name=\"velkin-csrf\" content=\"";
  tags.append(csrfToken).append("\"><meta name=\"velkin-start-route\" content=\"").append(startRoute).append("\">\n");
  return {page.substr(0, head), std::move(tags), page.substr(head)};
}

std::string preparePageText(std::string_view page, std::string_view csrfToken, std::string_view startRoute) {
  return preparePage(page, csrfToken, startRoute).text();
}

namespace {

void serveImage(ReplyWriter& w, std::string_view name) {
  w.setHeader("Content-Type", "image/png");
  w.setHeader("Cache-Control", "public, max-age=86400");
  w.sendStatic(200, findEmbeddedAsset("img", name).value_or(""));
}

void serveFavicon(const Request& r, ReplyWriter& w) {
  if (!requireMethod(r, w, {"GET", "HEAD"}, MethodRefusal::noBody)) return;
  w.setHeader("X-Content-Type-Options", "nosniff");
  w.setHeader("Cache-Control", "public, max-age=86400");
  const auto icon = findEmbeddedAsset("img", "favicon.ico");
  // A missing icon is answered with 204; checkBrandImages does not cover it, so start-up can pass
  // without one.
  if (!icon || icon->empty()) {
    w.send(204, "");
    return;
  }
  w.setHeader("Content-Type", "image/x-icon");
  w.sendStatic(200, *icon);
}

void servePage(Desktop& desk, const Request& r, ReplyWriter& w) {
  w.setHeader("X-Content-Type-Options", "nosniff");
  w.setHeader("Referrer-Policy", "no-referrer");
  w.setHeader("X-Frame-Options", "DENY");
  if (r.path == "/" || r.path == "/index.html") {
    w.setHeader("Content-Type", "text/html; charset=utf-8");
    // The page carries the CSRF token, so caches must not keep it.
    w.setHeader("Cache-Control", "no-store");
    w.setHeader("Content-Security-Policy", std::string(kPageCSP));
    // parts holds only views; what they point into must stay unchanged until the reply is out.
    const auto parts = desk.preparedPage().parts();
    w.sendStaticParts(200, parts);
    return;
  }
  writePlainNotFound(w);
}

}  // namespace

void registerPageAssetRoutes(RouteTable& table) {
  for (const std::string_view name : kBrandImages) {
    const std::string file(name);
    table.add("/" + file, [file](Desktop&, const Request&, ReplyWriter& w) { serveImage(w, file); });
  }
  table.add("/favicon.ico", [](Desktop&, const Request& r, ReplyWriter& w) { serveFavicon(r, w); });
}

void registerPageRoute(RouteTable& table) { table.add("/", servePage); }

Status checkBrandImages(std::span<const EmbeddedAsset> built) {
  for (const std::string_view name : kBrandImages) {
    const auto bytes = findEmbeddedAsset(built, "img", name);
    if (!bytes || bytes->empty()) {
      return Error{std::string("built-in picture missing: img/").append(name)};
    }
  }
  return Status::success();
}

}  // namespace velkin
