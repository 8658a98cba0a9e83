// World package resolution over small day-root folders, and the bundle with its cache.
#include "common/files.h"
#include "living/world/world_package.h"
#include "living/world/world_package_paths.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>

namespace velkin {
namespace {

// Makes the parent folders first, and replaces the file if it is there. A failed ASSERT leaves
// only this helper, not the test that called it, so the test runs on with the file missing and may
// report further failures.
void put(const std::string& path, const std::string& text) {
  ASSERT_TRUE(makeDirs(dirName(path)).ok()) << path;
  ASSERT_TRUE(writeFileAtomic(path, text).ok()) << path;
}

// A package folder that counts as real.
void package(const std::string& dir) { put(dir + "/topology.json", R"~({"locations":[]})~"); }

Config dayRootConfig(const std::string& dayRoot) {
  Config cfg;
  cfg.distro = "";  // this machine
  cfg.dayRoot = dayRoot;
  return cfg;
}

// A segment counts as traversal only when it is exactly "..", with either slash as separator, so
// "a/..b" is an ordinary name. Containment is decided on the path's text, and none of these
// folders needs to exist.
TEST(WorldPackagePaths, TraversalAndContainmentRules) {
  const std::pair<const char*, bool> traversal[] = {
      {"../x", true}, {"a/../b", true}, {"a\\..\\b", true}, {"a/..", true},
      {"a/..b", false}, {"...", false}, {"a//b", false}, {"", false},
  };
  for (const auto& [path, want] : traversal) EXPECT_EQ(hasPathTraversalSegment(path), want) << path;

  struct Within {
    const char* path;
    const char* base;
    bool want;
  };
  // Dots are resolved before comparing: "/d/./a/../b" is "/d/b" and lies inside, "/d/../e" is "/e"
  // and does not. A match has to end at a separator, which keeps "/dx/a" out of "/d". Drive and
  // UNC paths compare without regard to case, and a blank path or an empty base is never a match.
  const Within within[] = {
      {"/d/world-package", "/d", true}, {"/d", "/d/", true},          {"/d/./a/../b", "/d", true},
      {"/d/../e", "/d", false},         {"/dx/a", "/d", false},       {"/e", "/d", false},
      {"  ", "/d", false},              {"/d/a", "", false},          {"C:\\Day\\pkg", "c:\\day", true},
      {"C:\\Day2", "C:\\Day", false},   {"D:\\Day\\a", "C:\\Day", false}, {"/d/a", "C:\\d", false},
      {"\\\\wsl.localhost\\Debian\\d\\a", "\\\\wsl.localhost\\debian\\d", true},
  };
  for (const auto& c : within) EXPECT_EQ(isPathWithinBase(c.path, c.base), c.want) << c.path << " in " << c.base;
}

TEST(WorldPackagePaths, InstanceFilePaths) {
  TempDir dir;
  const std::string file = dir.path() + "/instance.json";
  // The key at the top level comes first although it is written after the object. " pkg " is
  // trimmed and then makes "dir" a duplicate, 5 is no text, and the value with a line break in it
  // is dropped.
  put(file, R"({"world_package": {"path": " pkg ", "dir": "pkg", "root": 5, "package_dir": "p\nq"},
               "world_package_dir": "first", "other": "x"})");
  EXPECT_EQ(extractInstanceWorldPackageRawPaths(file), (std::vector<std::string>{"first", "pkg"}));
  // A document that is no object and a file that is missing both give an empty list, not an error.
  put(file, "[1]");
  EXPECT_TRUE(extractInstanceWorldPackageRawPaths(file).empty());
  EXPECT_TRUE(extractInstanceWorldPackageRawPaths(dir.path() + "/missing.json").empty());
}

TEST(WorldPackagePaths, Resolution) {
  struct Case {
    const char* what;
    // Lays out one day root. The folder it gets is new and empty, so a case has just the files it
    // puts there.
    std::function<void(const std::string& root)> lay;
    std::string want;  // relative to the day root; "" means the empty answer
  };
  // Paths named by instance files come before the fixed fallbacks, and of those
  // one-day/world-package comes before world-package. Several rows expect "/world-package" without
  // laying it: there no candidate held a package, and the unchecked last resort came back.
  const Case cases[] = {
      {"last resort, unchecked", [](const std::string&) {}, "/world-package"},
      {"fallbacks in order",
       [](const std::string& d) {
         package(d + "/world-package");
         package(d + "/one-day/world-home/world-package");
       },
       "/world-package"},
      {"first fallback wins",
       [](const std::string& d) {
         package(d + "/world-package");
         package(d + "/one-day/world-package");
       },
       "/one-day/world-package"},
      {"relative path of instance.json",
       [](const std::string& d) {
         package(d + "/worlds/a");
         package(d + "/world-package");
         put(d + "/instance.json", R"~({"world_package_dir": "worlds/a"})~");
       },
       "/worlds/a"},
      {"'..' anywhere is skipped",
       [](const std::string& d) {
         package(d + "/worlds/a");
         package(d + "/x");
         // Resolved, "worlds/../x" would be the real package x inside the day root. It is skipped
         // all the same, because the rule looks at the segments as written.
         put(d + "/instance.json", R"~({"world_package": {"path": "worlds/../x", "dir": "../x"}})~");
       },
       "/world-package"},
      {"relative path of instance.json is not tried against one-day",
       [](const std::string& d) {
         package(d + "/one-day/pkg");
         put(d + "/instance.json", R"~({"world_package_dir": "pkg"})~");
       },
       "/world-package"},
      {"relative path of one-day/instance.json: the day root first",
       [](const std::string& d) {
         package(d + "/pkg");
         package(d + "/one-day/pkg");
         put(d + "/one-day/instance.json", R"~({"world_package_dir": "pkg"})~");
       },
       "/pkg"},
      {"relative path of one-day/instance.json: then one-day",
       [](const std::string& d) {
         package(d + "/one-day/pkg");
         put(d + "/one-day/instance.json", R"~({"world_package_dir": "pkg"})~");
       },
       "/one-day/pkg"},
      {"a symlinked package folder is never chosen",
       [](const std::string& d) {
         package(d + "/real");
         // The target is a full package, so being a link is the one thing that can rule this
         // folder out.
         ASSERT_EQ(::symlink((d + "/real").c_str(), (d + "/linked").c_str()), 0);
         put(d + "/instance.json", R"~({"world_package_dir": "linked"})~");
       },
       "/world-package"},
      {"a folder holding only world.json counts",
       [](const std::string& d) {
         put(d + "/w/world.json", "{}");
         put(d + "/instance.json", R"~({"world_package_dir": "w"})~");
       },
       "/w"},
      {"topology.json as a folder does not count",
       [](const std::string& d) {
         // A folder by that name exists, so a check for mere existence would take it. The marker
         // has to be a file.
         ASSERT_TRUE(makeDirs(d + "/w/topology.json").ok());
         put(d + "/instance.json", R"~({"world_package_dir": "w"})~");
       },
       "/world-package"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    c.lay(dir.path());
    // The day root is passed with a trailing slash and the answer is expected without a doubled
    // one.
    EXPECT_EQ(resolveWorldPackageDir(dayRootConfig(dir.path() + "/")), dir.path() + c.want) << c.what;
  }
}

TEST(WorldPackagePaths, AbsoluteAndWindowsPaths) {
  TempDir day;
  TempDir elsewhere;
  package(elsewhere.path() + "/pkg");
  // An absolute path may lead outside the day root and is used as it stands. The folder's path
  // goes into the JSON unescaped, which holds as long as it has no quotes or backslashes.
  put(day.path() + "/instance.json", R"({"world_package_dir": ")" + elsewhere.path() + R"(/pkg"})");
  EXPECT_EQ(resolveWorldPackageDir(dayRootConfig(day.path())), elsewhere.path() + "/pkg");
  // A Windows-volume day root names no file here: only the unchecked last resort comes back,
  // and an absolute POSIX path gives no candidate at all.
  Config windows = dayRootConfig("C:\\Velkin\\day\\");
  // The join keeps the day root's own kind of separator and does not double the one it ends with.
  EXPECT_EQ(resolveWorldPackageDir(windows), "C:\\Velkin\\day\\world-package");
  EXPECT_EQ(resolveWorldPackageDir(dayRootConfig("   ")), "");
  // A folder that cannot be read still gives a bundle, one whose ok is false, so callers check
  // that key.
  EXPECT_EQ(buildWorldPackageBundle(resolveWorldPackageDir(windows))["ok"], false);
}

// Each heading names the plan drawn in the svg after it, with a second name in its span. The
// headings cover a plain plan, one with class and style, one with script in it, a repeated name
// and two that must yield no plan.
const char* kPreview = R"(<html><body>
<h2>家<span class="t">home</span></h2><svg viewBox="0 0 100 100" style="a"><rect x="1"/></svg>
<h2> 咖啡馆 <span>cafe</span></h2><svg viewBox="0 0 100 100"><rect class="bar" style="opacity:1" x="2"/></svg>
<h2>坏<span></span></h2><svg viewBox="0 0 100 100"><script>x</script><rect onclick="y" width="1"/></svg>
<h2>重复<span></span></h2><svg viewBox="0 0 100 100"><g/></svg>
<h2>重复<span></span></h2><svg viewBox="0 0 100 100"><circle r="1"/></svg>
<h2>拒绝<span></span></h2><svg viewBox="0 0 100 100"><text>&nbsp;</text></svg>
<h2>错位<span></span></h2><svg width="1" viewBox="0 0 100 100"></svg>
</body></html>)";

void layPackage(const std::string& dir) {
  put(dir + "/world.json", R"~({"name": "雾町"})~");
  // Only the first location can pass a plan on to its ID. The one with an empty name and the entry
  // that is no object must be passed over without spoiling the rest.
  put(dir + "/topology.json",
      R"~({"locations": [{"location_id": "cafe", "name": "咖啡馆"}, {"location_id": "x", "name": ""}, "odd"]})~");
  put(dir + "/rules.json", R"~({"walk": 1})~");
  put(dir + "/content.json", "[1, 2]");
  put(dir + "/npcs.json", R"~({"npcs": [{"npc_id": "a"}]})~");
  put(dir + "/ambient.json", R"~({"other": 1})~");
  // The 200 nested arrays are well-formed JSON, so nothing but their depth can get this file
  // refused.
  put(dir + "/objects.json", std::string(200, '[') + std::string(200, ']'));
  put(dir + "/scene.json", R"~({"navigation": [1]})~");
  put(dir + "/preview.html", kPreview);
}

TEST(WorldPackageBundle, KeysAndFloorplans) {
  TempDir dir;
  layPackage(dir.path());
  const Json b = buildWorldPackageBundle(dir.path());
  // Counts the keys, so that one added or lost is noticed even if no line below reads it. Parts
  // that could not be used are still there, as null or as an empty object.
  EXPECT_EQ(b.size(), 10u);
  EXPECT_EQ(b["ok"], true);
  EXPECT_EQ(b["world"]["name"], "雾町");
  EXPECT_EQ(b["rules"], Json({{"walk", 1}}));
  EXPECT_EQ(b["content"], Json::object());      // not an object
  // The bundle holds the list from inside npcs.json, not the document around it. The ambient part
  // is read the same way, and its file lacks that key.
  EXPECT_EQ(b["npcs"], Json::parse(R"~([{"npc_id": "a"}])~"));
  EXPECT_TRUE(b["ambient"].is_null());           // key missing
  EXPECT_TRUE(b["objects"].is_null());           // too deep: counts as missing
  EXPECT_EQ(b["navigation"], Json::object());    // not an object
  const Json& plans = b["floorplans"];
  // Tags are written out anew, which turns a self-closing rect into an opening and a closing tag.
  // The svg gets the indoor-svg class in the place of its style, and in the next plan even without
  // having had one.
  EXPECT_EQ(plans["家"], R"~(<svg viewBox="0 0 100 100" class="indoor-svg"><rect x="1"></rect></svg>)~");
  // The class-and-style tag keeps its class and loses the style; the heading is trimmed and the
  // location of that name gets the plan too.
  EXPECT_EQ(plans["咖啡馆"], R"~(<svg viewBox="0 0 100 100" class="indoor-svg"><rect class="bar" x="2"></rect></svg>)~");
  EXPECT_EQ(plans["cafe"], plans["咖啡馆"]);
  // The script element and the onclick attribute are gone, while the plan itself is kept with what
  // remains.
  EXPECT_EQ(plans["坏"], R"~(<svg viewBox="0 0 100 100" class="indoor-svg"><rect width="1"></rect></svg>)~");
  // Two headings share this name, and the later one, with the circle, replaces the earlier.
  EXPECT_EQ(plans["重复"], R"~(<svg viewBox="0 0 100 100" class="indoor-svg"><circle r="1"></circle></svg>)~");
  EXPECT_FALSE(plans.contains("拒绝"));
  EXPECT_FALSE(plans.contains("错位"));
  // Four headings that gave a plan, plus the location ID cafe.
  EXPECT_EQ(plans.size(), 5u);
}

// This step works on the tag's text and leaves self-closing tags as they are. A style goes if its
// tag has a class, else the indoor-svg class takes its place, once even for two styles. An
// attribute whose name merely ends in class, such as data-class, does not count as one.
TEST(WorldPackageBundle, StyleRewrite) {
  const std::pair<const char*, const char*> cases[] = {
      {R"~(<svg style="a"><rect style="b" x="1"/></svg>)~", R"~(<svg class="indoor-svg"><rect class="indoor-svg" x="1"/></svg>)~"},
      {R"~(<rect class="k" style="b"/>)~", R"~(<rect class="k"/>)~"},
      {R"~(<rect style="b" class="k"/>)~", R"~(<rect class="k"/>)~"},
      {R"~(<rect style="a" style="b"/>)~", R"~(<rect class="indoor-svg"/>)~"},
      {R"~(<rect data-class="k" style="b"/>)~", R"~(<rect data-class="k" class="indoor-svg"/>)~"},
      {"no styles", "no styles"},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(rewriteFloorplanStyles(in), want) << in;
}

// The cache reuses its bundle while the folder's stamp stays the same. The tests compare the
// returned pointers, not the contents, since a rebuild of unchanged files would look equal.
TEST(WorldPackageBundle, CacheFollowsTheStamp) {
  TempDir day;
  const Config cfg = dayRootConfig(day.path());
  WorldPackageCache cache;
  // No files at all: an empty stamp, the empty bundle, and a rebuild on every call.
  EXPECT_EQ(computeWorldPackageStamp(day.path() + "/world-package"), "");
  const auto none = cache.loadWorldPackageBundle(cfg);
  EXPECT_EQ((*none)["ok"], false);
  // An empty stamp must not count as unchanged, or a package that appears later could be missed.
  EXPECT_NE(cache.loadWorldPackageBundle(cfg), none);

  const std::string pkg = day.path() + "/world-package";
  layPackage(pkg);
  const std::string stamp = computeWorldPackageStamp(pkg);
  EXPECT_NE(stamp.find("world.json:"), std::string::npos);
  EXPECT_NE(stamp.find(";preview.html:"), std::string::npos);
  const auto first = cache.loadWorldPackageBundle(cfg);
  EXPECT_EQ(cache.loadWorldPackageBundle(cfg), first);  // unchanged folder: the cached bundle

  put(pkg + "/rules.json", R"~({"walk": 2})~");
  // The new text is as long as the old one, and two quick writes may get the same time from a
  // coarse file clock. Setting the modification time by hand makes the stamp differ for certain;
  // UTIME_OMIT leaves the access time alone.
  struct timespec times[2] = {{0, UTIME_OMIT}, {1700000000, 5}};
  ASSERT_EQ(::utimensat(AT_FDCWD, (pkg + "/rules.json").c_str(), times, 0), 0);
  const auto rebuilt = cache.loadWorldPackageBundle(cfg);
  EXPECT_NE(rebuilt, first);
  EXPECT_EQ((*rebuilt)["rules"]["walk"], 2);
  // The time stands in the stamp in nanoseconds: 1700000000 seconds and 5 nanoseconds make
  // 1700000000000000005.
  EXPECT_NE(computeWorldPackageStamp(pkg).find("rules.json:1700000000000000005:"), std::string::npos);

  // Nothing in the folder has changed since the last load, so a new bundle can come only from this
  // call.
  cache.invalidateWorldPackageCache();
  EXPECT_NE(cache.loadWorldPackageBundle(cfg), rebuilt);
}

}  // namespace
}  // namespace velkin
