// The world package bundle: one JSON document built from the active package folder (see
// world_package_paths.h) that the page's town engine draws, kept in one cache slot.
//
// A package folder holds up to nine files, all optional: world.json, topology.json, rules.json,
// content.json, npcs.json, ambient.json, objects.json, scene.json and preview.html. The bundle has
// exactly ten keys:
//   ok          topology.json gave an object with at least one key
//   world, topology, rules, content   the documents as objects ({} when missing or no object)
//   npcs, ambient, objects            the "npcs", "templates" and "objects" values (null when missing)
//   navigation  scene.json's "navigation" when it is an object, else {}
//   floorplans  heading (and, where a location of that name exists, its location id) -> the
//               sanitised SVG of each floorplan section of preview.html
// Nothing here fails outward: a missing, unreadable, undecodable or too deeply nested file gives
// its empty part, a refused floorplan is left out.
//
// The cache slot holds the folder, its stamp (name, modification time and size of each of the
// nine files) and the bundle; a call whose folder and non-empty stamp equal the slot's gets the
// cached bundle, every other call rebuilds and stores. The bundle is shared read-only by every
// caller. The stamp, the reads and the sanitising run outside the slot's lock, so two builds may
// run at once; the last to finish keeps the slot.
#pragma once

#include "common/config.h"
#include "common/json.h"

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

namespace velkin {

// The package stamp of a folder: "<name>:<mtime ns>:<size>;" for each of the nine files that can
// be looked at, "<name>:-;" for the others, in the fixed order; "" when none of them exists.
std::string computeWorldPackageStamp(const std::string& folder);

// A JSON document of a package folder as an object; {} when it is missing, unreadable, too deep
// or holds no object.
Json readWorldPackageDocument(const std::string& folder, std::string_view name);

// The bundle of a folder, read afresh ("" gives the empty bundle).
Json buildWorldPackageBundle(const std::string& folder);

// The floorplans of a preview page: every "<h2>heading<span ...>...</span></h2>" followed at once
// by an `<svg viewBox="0 0 100 100" ...>...</svg>`, styles turned into the floorplan class, then
// sanitised; stored under the trimmed heading and under the location id that `locationIds` maps
// the heading to. Later sections replace earlier ones of the same key.
Json extractFloorplans(std::string_view previewHtml, const std::map<std::string, std::string>& locationIds);

// Every ` style="..."` attribute (with the white space before it) becomes ` class="indoor-svg"`,
// but on a tag that already has a class (or got one from an earlier style) the style is removed,
// so that no tag ends up with two class attributes.
std::string rewriteFloorplanStyles(std::string_view svg);

class WorldPackageCache {
 public:
  // The bundle of the active package folder of these settings.
  std::shared_ptr<const Json> loadWorldPackageBundle(const Config& cfg);
  // Empties the slot (a world switch calls it).
  void invalidateWorldPackageCache();

 private:
  std::mutex mu_;  // guards the slot
  std::string folder_;
  std::string stamp_;
  std::shared_ptr<const Json> bundle_;
};

}  // namespace velkin
