// The page route "/" and the built-in pictures.
#pragma once

#include "common/result.h"
#include "server/embedded_assets.h"

#include <array>
#include <span>
#include <string>
#include <string_view>

namespace velkin {

class RouteTable;

// "/wordmark.png", "/wordmark-dark.png", "/logo-dark.png", "/logo.png", "/favicon.ico".
void registerPageAssetRoutes(RouteTable& table);

// The brand pictures of the image routes: "/<name>" serves the built-in picture img/<name>.
inline constexpr std::string_view kBrandImages[] = {"wordmark.png", "wordmark-dark.png", "logo-dark.png",
                                                    "logo.png"};
// Every brand picture is built in and not empty; else an error naming the first one missing.
// Start-up stops on it, so that a build without a picture never serves it as an empty 200.
Status checkBrandImages(std::span<const EmbeddedAsset> built = embeddedAssets());
// "/": the prepared page for "/" and "/index.html", a plain 404 for anything else.
void registerPageRoute(RouteTable& table);

// index.html with the CSRF and start-route meta tags put before the first "</head>": the built-in
// page's bytes before and after that point, and the tags between them, so that the page goes out
// from the built-in bytes with no copy of its own.
struct PreparedPage {
  std::string_view before;
  std::string tags;
  std::string_view after;

  std::array<std::string_view, 3> parts() const { return {before, tags, after}; }
  std::string text() const { return std::string(before).append(tags).append(after); }
};
PreparedPage preparePage(std::string_view page, std::string_view csrfToken, std::string_view startRoute);
std::string preparePageText(std::string_view page, std::string_view csrfToken, std::string_view startRoute);

inline constexpr std::string_view kPageCSP =
    "default-src 'self'; script-src 'self' 'unsafe-inline'; style-src 'self' 'unsafe-inline'; "
    "img-src 'self' data: blob:; media-src 'self' blob:; font-src 'self' data:; connect-src 'self'; "
    "frame-src 'self' http://127.0.0.1:* http://localhost:*; frame-ancestors 'none'; base-uri 'none'; "
    "form-action 'self'";

}  // namespace velkin
