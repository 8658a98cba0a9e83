/*
 * Turns a town's package folder into one JSON bundle and caches it. A load resolves the folder,
 * stamps its files by time and size, and returns the cached bundle while folder and stamp are
 * unchanged; otherwise it reads the documents again and takes the floor plans out of the preview
 * page. Unreadable documents become empty objects, so a partial package still gives a bundle. A
 * mutex guards the cached fields, and callers share the bundle as read-only.
 */
#include "living/world/world_package.h"

#include "common/files.h"
#include "common/text.h"
#include "living/world/floorplan_svg.h"
#include "living/world/world_package_paths.h"
#include "platform/wsl_share.h"

#include <re2/re2.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cstdint>

namespace velkin {

namespace {

// These are the files the bundle is built from. A file read by buildWorldPackageBundle but left
// out here could change without the cache noticing.
constexpr std::array<std::string_view, 9> kPackageFiles = {"world.json",   "topology.json", "rules.json",
                                                           "content.json", "npcs.json",     "ambient.json",
                                                           "objects.json", "scene.json",    "preview.html"};

// Uses a backslash only for a folder that has backslashes and no slash; a mixed path such as
// C:/a\b gets a slash.
std::string inFolder(const std::string& folder, std::string_view name) {
  return folder + (folder.find('\\') != std::string::npos && folder.find('/') == std::string::npos ? "\\" : "/") +
         std::string(name);
}

// Maps trimmed names to ids so that headings in the preview page can be tied to locations. When
// two locations share a name, the later one wins.
std::map<std::string, std::string> locationIdsByName(const Json& topology) {
  std::map<std::string, std::string> ids;
  const auto locations = topology.find("locations");
  if (locations == topology.end() || !locations->is_array()) return ids;
  for (const Json& location : *locations) {
    if (!location.is_object()) continue;
    const auto id = location.find("location_id");
    const auto name = location.find("name");
    if (id == location.end() || name == location.end() || !id->is_string() || !name->is_string()) continue;
    if (id->get_ref<const std::string&>().empty() || name->get_ref<const std::string&>().empty()) continue;
    ids[trimmed(name->get_ref<const std::string&>())] = id->get<std::string>();
  }
  return ids;
}

// Captures the heading text before its span, and the drawing that follows directly, up to the
// first closing svg tag. Only drawings with exactly this viewBox match.
const RE2& sectionPattern() {
  static const RE2 re(R"re(<h2>([^<]+)<span[^>]*>[^<]*</span></h2>(<svg viewBox="0 0 100 100"[\s\S]*?</svg>))re");
  return re;
}

// The leading blank is part of the match: it keeps data-style from matching and is removed along
// with the attribute.
const RE2& stylePattern() {
  static const RE2 re(R"re(\s+style="[^"]*")re");
  return re;
}

const RE2& classAttributePattern() {
  static const RE2 re(R"re(\sclass\s*=)re");
  return re;
}

}  // namespace

// Any failure gives an empty object, so callers can search the result without checking it first.
Json readWorldPackageDocument(const std::string& folder, std::string_view name) {
  if (folder.empty()) return Json::object();
  const FileRead read = shareRead(inFolder(folder, name));
  if (!read.ok()) return Json::object();
  auto doc = parseJson(read.bytes);
  if (!doc.ok() || !doc.value().is_object()) return Json::object();
  return std::move(doc).value();
}

// Joins one entry per file, such as "world.json:1700000000000000005:12;" for time in nanoseconds
// and size. A missing file adds "world.json:-;", so its appearing or vanishing also changes the
// stamp.
std::string computeWorldPackageStamp(const std::string& folder) {
  if (folder.empty()) return "";
  std::string stamp;
  bool any = false;
  for (const auto name : kPackageFiles) {
    const std::string path = inFolder(folder, name);
    struct stat st {};
    if (shareExists(path) && ::stat(path.c_str(), &st) == 0) {
      any = true;
      const std::int64_t ns = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
      stamp += std::string(name) + ":" + std::to_string(ns) + ":" + std::to_string(st.st_size) + ";";
    } else {
      stamp += std::string(name) + ":-;";
    }
  }
  // With none of the files present the stamp is empty, which the cache never accepts as a hit.
  return any ? stamp : "";
}

// Drops every style attribute and gives its tag the indoor-svg class unless it has a class
// already. <g style="a" style="b"> becomes <g class="indoor-svg">, and <g class="x" style="a">
// becomes <g class="x">.
std::string rewriteFloorplanStyles(std::string_view svg) {
  const re2::StringPiece text(svg.data(), svg.size());
  const auto hasClassAttribute = [](std::string_view part) {
    return RE2::PartialMatch(re2::StringPiece(part.data(), part.size()), classAttributePattern());
  };
  std::string out;
  std::size_t copied = 0;
  // Starts at npos - 1 because rfind gives npos for a style with no tag before it; starting at
  // npos would make that look like a tag already classed.
  std::size_t classedTag = std::string_view::npos - 1;  // the tag that got its class from a style
  re2::StringPiece match;
  // Searches the whole text from an offset, so match positions can be measured from the start of
  // svg.
  while (stylePattern().Match(text, copied, svg.size(), RE2::UNANCHORED, &match, 1)) {
    const std::size_t start = static_cast<std::size_t>(match.data() - svg.data());
    const std::size_t end = start + match.size();  // never empty: the pattern takes at least 9 bytes
    const std::size_t tagStart = svg.rfind('<', start);
    const std::size_t from = tagStart == std::string_view::npos ? 0 : tagStart;
    const std::size_t tagEnd = std::min(svg.find('>', end), svg.size());
    // The class may stand before or after the style, so both sides are searched. The source text
    // never shows the class added here, hence the classedTag test for a second style in the same
    // tag.
    const bool hasClass = classedTag == tagStart || hasClassAttribute(svg.substr(from, start - from)) ||
                          hasClassAttribute(svg.substr(end, tagEnd - end));
    out.append(svg.substr(copied, start - copied));
    if (!hasClass) {
      out += " class=\"indoor-svg\"";
      classedTag = tagStart;
    }
    copied = end;
  }
  out.append(svg.substr(copied));
  return out;
}

// Files each plan under its heading and, when the topology knows that name, under the location id
// too. Repeated headings keep the last plan.
Json extractFloorplans(std::string_view previewHtml, const std::map<std::string, std::string>& locationIds) {
  Json plans = Json::object();
  re2::StringPiece input(previewHtml.data(), previewHtml.size());
  std::string heading;
  std::string svg;
  while (RE2::FindAndConsume(&input, sectionPattern(), &heading, &svg)) {
    const std::string clean = sanitizeFloorplanSVG(rewriteFloorplanStyles(svg));
    // A drawing the sanitizer returns empty gets no entry at all.
    if (clean.empty()) continue;
    const std::string key = trimmed(heading);
    plans[key] = clean;
    const auto id = locationIds.find(key);
    if (id != locationIds.end()) plans[id->second] = clean;
  }
  return plans;
}

Json buildWorldPackageBundle(const std::string& folder) {
  const Json world = readWorldPackageDocument(folder, "world.json");
  const Json topology = readWorldPackageDocument(folder, "topology.json");
  const Json scene = readWorldPackageDocument(folder, "scene.json");
  // Points into scene, which must stay alive and unchanged until navigation is copied below.
  const auto navigation = scene.find("navigation");
  Json floorplans = Json::object();
  if (!folder.empty()) {
    const FileRead preview = shareRead(inFolder(folder, "preview.html"));
    if (preview.ok()) floorplans = extractFloorplans(preview.bytes, locationIdsByName(topology));
  }
  Json bundle = Json::object();
  // Rests on the topology alone; any other document may be missing while ok stays true.
  bundle["ok"] = !topology.empty();
  bundle["world"] = world;
  bundle["topology"] = topology;
  bundle["rules"] = readWorldPackageDocument(folder, "rules.json");
  bundle["content"] = readWorldPackageDocument(folder, "content.json");
  bundle["npcs"] = jsonMemberOrNull(readWorldPackageDocument(folder, "npcs.json"), "npcs");
  bundle["ambient"] = jsonMemberOrNull(readWorldPackageDocument(folder, "ambient.json"), "templates");
  bundle["objects"] = jsonMemberOrNull(readWorldPackageDocument(folder, "objects.json"), "objects");
  bundle["navigation"] = navigation != scene.end() && navigation->is_object() ? *navigation : Json::object();
  bundle["floorplans"] = std::move(floorplans);
  return bundle;
}

std::shared_ptr<const Json> WorldPackageCache::loadWorldPackageBundle(const Config& cfg) {
  const std::string folder = resolveWorldPackageDir(cfg);
  // Taken before the files are read. If one changes during the build, the bundle is stored under
  // the older stamp and the next load rebuilds it.
  const std::string stamp = computeWorldPackageStamp(folder);
  {
    std::lock_guard lock(mu_);
    if (bundle_ && folder_ == folder && stamp_ == stamp && !stamp.empty()) return bundle_;
  }
  // Built outside the lock so that slow reads do not block other callers. Two of them may build at
  // once; the last to finish is kept, and both get a valid bundle.
  auto bundle = std::make_shared<const Json>(buildWorldPackageBundle(folder));
  std::lock_guard lock(mu_);
  folder_ = folder;
  stamp_ = stamp;
  bundle_ = bundle;
  return bundle;
}

// Forces the next load to rebuild; bundles already handed out stay valid through their shared
// pointers.
void WorldPackageCache::invalidateWorldPackageCache() {
  std::lock_guard lock(mu_);
  folder_.clear();
  stamp_.clear();
  bundle_.reset();
}

}  // namespace velkin
