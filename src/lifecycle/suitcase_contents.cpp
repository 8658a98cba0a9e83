/*
 * Turns the companion's identity into the JSON and text members of a suitcase, and reads an
 * imported suitcase back into an identity and a persona text. On export the bundle, whether the
 * day service gave it or it was built here, is the base: the summary and the manifest take their
 * mode from it, and the members are serialised once it has been amended. On import the identity
 * objects are layered so that later ones win, while the persona comes from the first place that
 * has one. Nothing is kept between calls.
 */
#include "lifecycle/suitcase_contents.h"

#include "common/text.h"
#include "common/version.h"
#include "conversation/identity/persona_text.h"

#include <fmt/format.h>

namespace velkin {

namespace {

// Passes profile_mode on as found, whatever its type, and gives JSON null when it is absent, so
// the key appears in the summary and the manifest either way.
Json nullableMode(const Json& bundle) {
  const Json* mode = jsonMember(bundle, "profile_mode");
  return mode == nullptr ? Json(nullptr) : *mode;
}

// Works on top-level members only: a nested object replaces the earlier one whole. A null leaves
// the earlier value standing, but an empty string overwrites it.
void mergeNonNull(Json& into, const Json* from) {
  if (from == nullptr || !from->is_object()) return;
  for (const auto& [key, value] : from->items()) {
    if (!value.is_null()) into[key] = value;
  }
}

std::string blankOrTrimmed(const Json& object, std::string_view key) {
  const Json* value = jsonMember(object, key);
  return value != nullptr && value->is_string() ? trimmed(value->get<std::string>()) : std::string();
}

// The plain merge must come first, so that the trimmed values then replace the raw copies in both
// spellings. With {"name": " Mia "} over an earlier display_name "Ann", name and display_name both
// end as "Mia".
void mergeIdentityObject(Json& into, const Json* from) {
  if (from == nullptr || !from->is_object()) return;
  mergeNonNull(into, from);
  if (const std::string name = blankOrTrimmed(*from, "name"); !name.empty()) {
    into["name"] = name;
    into["display_name"] = name;
  }
  if (const std::string pronoun = blankOrTrimmed(*from, "pronoun"); !pronoun.empty()) {
    into["pronoun"] = pronoun;
    into["pronouns"] = pronoun;
  }
}

std::string soulOf(const Json* identity) {
  if (identity == nullptr) return {};
  const Json* soul = jsonMember(*identity, "soul_md");
  return soul != nullptr && soul->is_string() ? soul->get<std::string>() : std::string();
}

}  // namespace

std::string suitcaseFileName(SystemTime exportedAt, bool withMillis) {
  const std::string stamp = compactLocalTime(exportedAt);
  if (!withMillis) return fmt::format("velkin-{}.velkin-suitcase.zip", stamp);
  // Padded to three digits: 1700000000007 % 1000 is 7 and becomes "-007".
  return fmt::format("velkin-{}-{:03d}.velkin-suitcase.zip", stamp, unixMillis(exportedAt) % 1000);
}

Json suitcaseDesktopIdentity(const SuitcaseIdentity& identity) {
  return Json{{"name", identity.name}, {"pronoun", identity.pronoun}, {"soul_md", identity.soul}};
}

Json localFallbackSuitcaseBundle(const SuitcaseExportRequest& request, const SuitcaseIdentity& identity) {
  return Json{{"schema", "velkin.suitcase.bundle.v1"},
              {"exported_at", rfc3339Local(request.exportedAt)},
              {"profile_mode", request.profileMode.empty() ? "full_companion" : request.profileMode},
              {"keep_practice", request.keepPractice},
              {"local_fallback", true},
              {"character_pack", {{"display_name", identity.name}, {"pronoun", identity.pronoun}}},
              {"shared_memories", Json::array()},
              {"vocabulary_entries", Json::array()},
              {"migrated_skills", Json::array()},
              {"keepsakes", Json::array()}};
}

Json localSuitcaseSummary(const SuitcaseExportRequest& request, const SuitcaseIdentity& identity,
                          const Json& bundle) {
  return Json{{"exported_at", rfc3339Local(request.exportedAt)},
              {"name", identity.name},
              {"pronoun", identity.pronoun},
              {"profile_mode", nullableMode(bundle)},
              {"keep_practice", request.keepPractice}};
}

void amendSuitcaseBundle(Json& bundle, const SuitcaseIdentity& identity) {
  // Presence alone decides here, so even a null bundle_sha256 leaves the bundle untouched.
  if (!bundle.is_object() || bundle.contains("bundle_sha256")) return;
  bundle["desktop_identity"] = suitcaseDesktopIdentity(identity);
  if (!bundle.contains("character_pack")) {
    bundle["character_pack"] = Json{{"display_name", identity.name}, {"pronoun", identity.pronoun}};
  }
}

OrderedJson suitcaseManifest(const SuitcaseExportRequest& request, const SuitcaseIdentity& identity,
                             const Json& bundle, const Json& summary) {
  // Members keep their insertion order, so these assignments set the order seen in manifest.json.
  OrderedJson manifest = OrderedJson::object();
  manifest["schema"] = "velkin.suitcase.archive.v1";
  manifest["desktop_version"] = kProgramVersion;
  manifest["exported_at"] = rfc3339Local(request.exportedAt);
  manifest["profile_mode"] = nullableMode(bundle);
  manifest["keep_practice"] = request.keepPractice;
  manifest["desktop_identity"] = suitcaseDesktopIdentity(identity);
  manifest["identity"] = {{"name", identity.name}, {"pronoun", identity.pronoun}};
  manifest["summary"] = summary;
  return manifest;
}

std::string suitcaseReadme(SystemTime exportedAt, const SuitcaseIdentity& identity) {
  return fmt::format(
      "Velkin 便携搬家行李箱 (v{})\n导出时间：{}\n个体称呼：{}（{}）\n\n使用方法：\n"
      "打开新设备上的 Velkin 桌面端 -> 设置 / 搬家恢复 -> 选择本 .velkin-suitcase.zip 文件即可导入恢复（不含任何 API "
      "密钥或私钥令牌）。\n",
      kProgramVersion, rfc3339Local(exportedAt), identity.name, identity.pronoun);
}

SuitcaseMembers suitcaseMembers(const SuitcaseExportRequest& request, const SuitcaseIdentity& identity,
                                const Json& bundle, const Json& summary) {
  return SuitcaseMembers{dumpJson(suitcaseManifest(request, identity, bundle, summary), 2) + "\n",
                         dumpJson(bundle, 2) + "\n", identity.soul, suitcaseReadme(request.exportedAt, identity)};
}

// The desktop's objects go last and through mergeIdentityObject because they say name where a
// character pack says display_name. If the day service gives display_name "Bea" and
// desktop_identity gives name "Mia", both members end as "Mia"; a plain merge would leave
// display_name at "Bea".
Json mergeImportedIdentity(const SuitcaseContents& contents, const Json* dayIdentity, const Json& receipt) {
  Json merged = Json::object();
  mergeNonNull(merged, jsonObject(contents.bundle, "character_pack"));
  mergeNonNull(merged, dayIdentity);
  mergeNonNull(merged, jsonObject(receipt, "character_pack"));
  mergeIdentityObject(merged, jsonObject(contents.bundle, "desktop_identity"));
  if (contents.manifest) {
    mergeIdentityObject(merged, jsonObject(*contents.manifest, "identity"));
    mergeIdentityObject(merged, jsonObject(*contents.manifest, "desktop_identity"));
  }
  return merged;
}

std::string importedPersonaText(const SuitcaseContents& contents) {
  // Tests the raw text, so a SOUL.md holding only blanks is still returned here; the import route
  // then skips it as blank.
  if (!contents.soul.empty()) return contents.soul;
  if (std::string soul = soulOf(jsonObject(contents.bundle, "desktop_identity")); !soul.empty()) return soul;
  return contents.manifest ? soulOf(jsonObject(*contents.manifest, "desktop_identity")) : std::string();
}

bool isTemplatePersona(std::string_view soul) {
  // The marker anywhere in the text is enough. The import route does not write such a persona, so
  // a template never replaces a customised one through that step.
  return soul.find(kSoulTemplateMarker) != std::string_view::npos;
}

}  // namespace velkin
