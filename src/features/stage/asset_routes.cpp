/*
 * Serves embedded style sheets and scripts by flat name. A table row supplies prefix, asset set,
 * extension and content type; registration binds one handler per row, and each request has its
 * name checked before the embedded set is searched.
 */
#include "features/stage/asset_routes.h"

#include "common/text.h"
#include "living/kit/route_registry.h"
#include "server/embedded_assets.h"
#include "server/request_helpers.h"

#include <optional>
#include <string>

namespace velkin {

namespace {

struct AssetRoute {
  const char* prefix;
  const char* set;
  const char* extension;
  const char* contentType;
};

// Extensions must be written in lower case here, because assetName compares them with the
// lower-cased name.
constexpr AssetRoute kAssetRoutes[] = {
    {"/styles/", "styles", ".css", "text/css; charset=utf-8"},
    {"/js/", "js", ".js", "application/javascript; charset=utf-8"},
};

// The flat file name below the prefix, or nothing when the name may not be served.
std::optional<std::string_view> assetName(std::string_view path, std::string_view prefix,
                                          std::string_view extension) {
  if (!startsWith(path, prefix)) return std::nullopt;
  const std::string_view name = path.substr(prefix.size());
  if (name.empty() || name == "." || name.find("..") != std::string_view::npos ||
      name.find('/') != std::string_view::npos || name.find('\\') != std::string_view::npos) {
    return std::nullopt;
  }
  // Only the test ignores letter case; the name is returned as requested. "App.JS" passes here,
  // yet is found only if the set holds exactly that spelling.
  if (!endsWith(toLowerUnicode(name), extension)) return std::nullopt;
  return name;
}

}  // namespace

void serveV05StageAsset(ReplyWriter& w, const Request& r, std::string_view prefix, std::string_view set,
                        std::string_view extension, std::string_view contentType) {
  if (!requireMethod(r, w, {"GET", "HEAD"}, MethodRefusal::named)) return;
  const auto name = assetName(r.path, prefix, extension);
  // A refused name skips the lookup and ends in the same 404 as an unknown file.
  const auto bytes = name ? findEmbeddedAsset(set, *name) : std::nullopt;
  if (!bytes) {
    w.setHeader("X-Content-Type-Options", "nosniff");
    writePlainNotFound(w);
    return;
  }
  w.setHeader("X-Content-Type-Options", "nosniff");
  w.setHeader("Referrer-Policy", "no-referrer");
  w.setHeader("X-Frame-Options", "DENY");
  w.setHeader("Cache-Control", "no-store");
  w.setHeader("Content-Type", std::string(contentType));
  w.sendStatic(200, *bytes);
}

void registerStageAssetRoutes(PartnerRouteBindings& bindings) {
  for (const AssetRoute& route : kAssetRoutes) {
    // The row is captured by value, so the handler carries its own copy of the four pointers.
    bindings.bind(route.prefix, [route](Desktop&, const Request& r, ReplyWriter& w) {
      serveV05StageAsset(w, r, route.prefix, route.set, route.extension, route.contentType);
    });
  }
}

}  // namespace velkin
