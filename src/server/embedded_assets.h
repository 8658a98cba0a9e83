// Files built into the executable (see cmake/web_assets.cmake): sets "page" (index.html),
// "js", "styles", "img" and "lifecycle" (the backend's bootstrap.sh), each a flat list of files.
#pragma once

#include <optional>
#include <span>
#include <string_view>

namespace velkin {

struct EmbeddedAsset {
  const char* set;
  const char* name;
  const char* begin;
  const char* end;
  std::string_view bytes() const { return {begin, static_cast<std::size_t>(end - begin)}; }
};

std::span<const EmbeddedAsset> embeddedAssets();

// The bytes of set/name (name compared exactly), or nothing; in the built-in files or in a given list.
std::optional<std::string_view> findEmbeddedAsset(std::string_view set, std::string_view name);
std::optional<std::string_view> findEmbeddedAsset(std::span<const EmbeddedAsset> assets, std::string_view set,
                                                  std::string_view name);

}  // namespace velkin
