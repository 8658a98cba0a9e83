// What goes into a suitcase and what an imported one yields: the file name, the manifest, the
// local fallback bundle and summary, the amendments to a bundle, the read-me, and on import the
// merged identity and the persona text. Pure functions over JSON; the archive itself is
// suitcase_archive.h.
#pragma once

#include "common/clock.h"
#include "common/json.h"
#include "lifecycle/suitcase_archive.h"

#include <string>

namespace velkin {

// The desktop's side of the companion at export time.
struct SuitcaseIdentity {
  std::string name;
  std::string pronoun;
  std::string soul;  // already sanitised
};

struct SuitcaseExportRequest {
  SystemTime exportedAt;
  std::string profileMode;  // trimmed; empty when none was asked for
  bool keepPractice = true;
};

// "velkin-YYYYMMDD-HHMMSS.velkin-suitcase.zip" in local time, or with "-mmm" (the export time's
// milliseconds) before the ending.
std::string suitcaseFileName(SystemTime exportedAt, bool withMillis);

// {name, pronoun, soul_md}
Json suitcaseDesktopIdentity(const SuitcaseIdentity& identity);

// The bundle written when the day service gave none: local_fallback true and empty lists.
Json localFallbackSuitcaseBundle(const SuitcaseExportRequest& request, const SuitcaseIdentity& identity);

// The summary written when the day service gave none.
Json localSuitcaseSummary(const SuitcaseExportRequest& request, const SuitcaseIdentity& identity,
                          const Json& bundle);

// Without bundle_sha256: adds desktop_identity, and character_pack when the bundle has none. A
// bundle with bundle_sha256 stays as it is (its checksum covers it).
void amendSuitcaseBundle(Json& bundle, const SuitcaseIdentity& identity);

OrderedJson suitcaseManifest(const SuitcaseExportRequest& request, const SuitcaseIdentity& identity,
                             const Json& bundle, const Json& summary);

std::string suitcaseReadme(SystemTime exportedAt, const SuitcaseIdentity& identity);

// The four members of an export (two-space JSON with a final newline).
SuitcaseMembers suitcaseMembers(const SuitcaseExportRequest& request, const SuitcaseIdentity& identity,
                                const Json& bundle, const Json& summary);

// The identity an import brings, later sources over earlier: the bundle's character_pack, the
// day service's identity, the receipt's character_pack, then the bundle's desktop_identity and the
// manifest's identity and desktop_identity (their name also as display_name, their pronoun also
// as pronouns). Null members never count.
Json mergeImportedIdentity(const SuitcaseContents& contents, const Json* dayIdentity, const Json& receipt);

// SOUL.md of the archive, else the soul_md of the bundle's desktop_identity, else the manifest's.
std::string importedPersonaText(const SuitcaseContents& contents);

// A persona text that is the built-in template, never customised by anyone.
bool isTemplatePersona(std::string_view soul);

}  // namespace velkin
