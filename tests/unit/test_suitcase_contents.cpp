// What a suitcase carries: its file name, the local fallback bundle, the amendments, the manifest
// and read-me, and on import the merged identity and the persona text.
#include "lifecycle/suitcase_contents.h"

#include <gtest/gtest.h>

namespace velkin {
namespace {

// 2027-01-15 08:00:00.042 UTC; the suite runs in the zone CST-8.
const SystemTime kAt = std::chrono::system_clock::from_time_t(1'800'000'000) + std::chrono::milliseconds(42);
// The trailing newline in the persona text is deliberate: the tests compare it byte for byte, so
// trimming it on the way out would fail them.
const SuitcaseIdentity kIdentity{"阿澄", "她", "她喜欢海\n"};

// In POSIX notation CST-8 lies eight hours ahead of UTC, so 08:00 UTC becomes 160000 in the name.
// The second argument adds the milliseconds, padded to three digits: 42 gives -042.
TEST(SuitcaseContentsInCst8, FileNamesCarryTheLocalExportTime) {
  EXPECT_EQ(suitcaseFileName(kAt, false), "velkin-20270115-160000.velkin-suitcase.zip");
  EXPECT_EQ(suitcaseFileName(kAt, true), "velkin-20270115-160000-042.velkin-suitcase.zip");
}

// The bundle is built from the request and the identity alone. An empty mode falls back to
// full_companion, while a given one such as records_only is kept.
TEST(SuitcaseContentsInCst8, FallbackBundleAndAmendments) {
  const Json fallback = localFallbackSuitcaseBundle({kAt, "", false}, kIdentity);
  EXPECT_EQ(fallback["profile_mode"], "full_companion");
  EXPECT_EQ(fallback["local_fallback"], true);
  EXPECT_EQ(fallback["keep_practice"], false);
  EXPECT_EQ(fallback["exported_at"], "2027-01-15T16:00:00+08:00");
  // The lists must be present as empty arrays; a missing key or a null would not equal
  // Json::array().
  for (const char* list : {"shared_memories", "vocabulary_entries", "migrated_skills", "keepsakes"}) {
    EXPECT_EQ(fallback[list], Json::array()) << list;
  }
  EXPECT_EQ(localFallbackSuitcaseBundle({kAt, "records_only", true}, kIdentity)["profile_mode"], "records_only");

  struct Case {
    const char* name;
    Json bundle;
    Json want;
  };
  // The identity as it is written into a bundle. Note the key change: the persona text appears as
  // soul_md.
  const Json desktop = {{"name", "阿澄"}, {"pronoun", "她"}, {"soul_md", "她喜欢海\n"}};
  // desktop_identity is added in both cases without a checksum, but character_pack only where the
  // bundle has none, so 别名 survives. A bundle that carries bundle_sha256 comes back unchanged,
  // without even desktop_identity.
  const Case cases[] = {
      {"bare", Json{{"m", 1}},
       Json{{"m", 1}, {"desktop_identity", desktop}, {"character_pack", {{"display_name", "阿澄"}, {"pronoun", "她"}}}}},
      {"own pack kept", Json{{"character_pack", {{"display_name", "别名"}}}},
       Json{{"character_pack", {{"display_name", "别名"}}}, {"desktop_identity", desktop}}},
      {"checksummed", Json{{"bundle_sha256", "ab"}, {"m", 1}}, Json{{"bundle_sha256", "ab"}, {"m", 1}}},
  };
  // Taken by copy because amendSuitcaseBundle edits its argument in place and the table is const.
  for (Case c : cases) {
    amendSuitcaseBundle(c.bundle, kIdentity);
    EXPECT_EQ(c.bundle, c.want) << c.name;
  }
}

TEST(SuitcaseContentsInCst8, MembersOfAnExport) {
  const SuitcaseExportRequest request{kAt, "records_only", true};
  const Json bundle = {{"profile_mode", "records_only"}};
  const SuitcaseMembers m = suitcaseMembers(request, kIdentity, bundle, Json{{"n", 1}});
  const OrderedJson manifest = OrderedJson::parse(m.manifestJson);
  // The manifest is parsed as OrderedJson so that the keys come out in the order of the text; that
  // order is part of what is compared.
  std::vector<std::string> keys;
  for (const auto& [key, value] : manifest.items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"schema", "desktop_version", "exported_at", "profile_mode", "keep_practice",
                                            "desktop_identity", "identity", "summary"}));
  EXPECT_EQ(manifest["schema"], "velkin.suitcase.archive.v1");
  EXPECT_EQ(manifest["desktop_version"], "0.8.0");
  EXPECT_EQ(manifest["profile_mode"], "records_only");
  // Both JSON members are indented by two spaces, and the manifest ends with a newline.
  EXPECT_TRUE(m.manifestJson.ends_with("}\n"));
  EXPECT_TRUE(m.bundleJson.starts_with("{\n  \""));
  EXPECT_EQ(m.soul, "她喜欢海\n");
  EXPECT_EQ(m.readme,
            "Velkin 便携搬家行李箱 (v0.8.0)\n导出时间：2027-01-15T16:00:00+08:00\n个体称呼：阿澄（她）\n\n使用方法：\n"
            "打开新设备上的 Velkin 桌面端 -> 设置 / 搬家恢复 -> 选择本 .velkin-suitcase.zip 文件即可导入恢复（不含任何 "
            "API 密钥或私钥令牌）。\n");
  // The mode in the manifest is taken from the bundle, not from the request: the request still
  // says records_only, yet an empty bundle gives null. The local summary below follows the same
  // rule.
  EXPECT_EQ(OrderedJson::parse(suitcaseMembers(request, kIdentity, Json::object(), Json::object()).manifestJson)
                ["profile_mode"],
            nullptr);
  EXPECT_EQ(localSuitcaseSummary(request, kIdentity, Json::object())["profile_mode"], nullptr);
}

// Sources are laid over one another key by key, so a later one replaces only what it names. In the
// third case the day gives 乙 as the name and the receipt gives 她 as the pronoun, and neither 甲 nor
// 他 from the pack remains. A null pronoun in the pack is left out of the result.
TEST(SuitcaseContentsInCst8, ImportedIdentityTakesLaterSourcesOverEarlier) {
  struct Case {
    const char* name;
    Json bundle;
    std::optional<Json> manifest;
    std::optional<Json> day;
    Json receipt;
    Json want;
  };
  // A desktop name is trimmed and fills both display_name and name, and its pronoun fills pronoun
  // and pronouns. In the last case the manifest's 丁 beats the bundle's 丙, and the blank desktop
  // name does not displace it as display_name.
  const Case cases[] = {
      {"nothing", Json{{"m", 1}}, std::nullopt, std::nullopt, Json::object(), Json::object()},
      {"pack only", Json{{"character_pack", {{"display_name", "甲"}, {"pronoun", nullptr}}}}, std::nullopt,
       std::nullopt, Json::object(), Json{{"display_name", "甲"}}},
      {"day over pack, receipt over day",
       Json{{"character_pack", {{"display_name", "甲"}, {"pronoun", "他"}}}}, std::nullopt,
       Json{{"display_name", "乙"}}, Json{{"character_pack", {{"pronoun", "她"}}}},
       Json{{"display_name", "乙"}, {"pronoun", "她"}}},
      {"desktop identity names both keys",
       Json{{"character_pack", {{"display_name", "甲"}}}, {"desktop_identity", {{"name", " 丙 "}, {"pronoun", "它"}}}},
       std::nullopt, std::nullopt, Json::object(),
       Json{{"display_name", "丙"}, {"name", "丙"}, {"pronoun", "它"}, {"pronouns", "它"}}},
      {"manifest last, blanks ignored", Json{{"desktop_identity", {{"name", "丙"}}}},
       Json{{"identity", {{"name", "丁"}}}, {"desktop_identity", {{"name", "  "}, {"pronoun", "她"}}}}, std::nullopt,
       Json::object(), Json{{"display_name", "丁"}, {"name", "  "}, {"pronoun", "她"}, {"pronouns", "她"}}},
  };
  for (const Case& c : cases) {
    SuitcaseContents contents;
    contents.bundle = c.bundle;
    contents.manifest = c.manifest;
    // The day's identity goes in as a pointer, null when there is none.
    EXPECT_EQ(mergeImportedIdentity(contents, c.day ? &*c.day : nullptr, c.receipt), c.want) << c.name;
  }
}

// The sources are added from weakest to strongest, so each expectation shows the new one winning
// over those already present: manifest, then bundle, then the suitcase's own persona text.
TEST(SuitcaseContentsInCst8, ImportedPersonaText) {
  SuitcaseContents contents;
  contents.manifest = Json{{"desktop_identity", {{"soul_md", "清单里的"}}}};
  EXPECT_EQ(importedPersonaText(contents), "清单里的");
  contents.bundle = Json{{"desktop_identity", {{"soul_md", "包里的"}}}};
  EXPECT_EQ(importedPersonaText(contents), "包里的");
  contents.soul = "箱里的";
  EXPECT_EQ(importedPersonaText(contents), "箱里的");
  EXPECT_TRUE(isTemplatePersona("# TA\n你是这个实例的数字个体，名字与人格由使用者自己设定。\n"));
  EXPECT_FALSE(isTemplatePersona("箱里的"));
}

}  // namespace
}  // namespace velkin
