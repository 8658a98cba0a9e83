/*
 * Finds a built-in file by a linear search for its exact set and name, where the first match wins.
 */
#include "server/embedded_assets.h"

namespace velkin {

std::optional<std::string_view> findEmbeddedAsset(std::string_view set, std::string_view name) {
  return findEmbeddedAsset(embeddedAssets(), set, name);
}

std::optional<std::string_view> findEmbeddedAsset(std::span<const EmbeddedAsset> assets, std::string_view set,
                                                  std::string_view name) {
  for (const auto& asset : assets) {
    // An entry with a null begin is passed over as if absent.
    if (asset.begin != nullptr && set == asset.set && name == asset.name) return asset.bytes();
  }
  return std::nullopt;
}

}  // namespace velkin
