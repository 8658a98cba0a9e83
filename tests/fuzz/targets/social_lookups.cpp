// A share or material record of the day service, as the share action and the practice opening
// read it (shareExpectedHeadOf, shareSourceRefOf, materialRefOf), and the same bytes as the scope
// of an invitation (collapseWhiteSpace).
//
// Holds: every value a lookup gives was found in the record: the trimmed text of one of its
// members (or of a member of its `source`, or of the first of its `versions`), or, for a head, a
// number's integer part in decimal; a record that is no object gives nothing. Folding a scope
// twice changes nothing, and a folded scope has no blank at either end and no two in a row.
#include "fuzz_target.h"

#include "common/json.h"
#include "common/text.h"
#include "features/works/social_lookups.h"

#include <cmath>

namespace velkin {
namespace {

// Whether some member of the object holds the text, trimmed, or a number whose integer part it is.
bool heldIn(const Json* object, const std::string& text, bool numbersToo) {
  if (object == nullptr || !object->is_object()) return false;
  for (const auto& [key, value] : object->items()) {
    if (value.is_string() && trimmed(value.get<std::string>()) == text) return true;
    if (!numbersToo || !value.is_number()) continue;
    if (value.is_number_integer() && value.dump() == text) return true;
    if (value.is_number_float()) {
      const double whole = std::trunc(value.get<double>());
      const Result<Json> parsed = parseJson(text);
      if (parsed.ok() && parsed->is_number() && parsed->get<double>() == whole) return true;
    }
  }
  return false;
}

const Json* firstVersion(const Json& record) {
  const Json* versions = jsonMember(record, "versions");
  return versions && versions->is_array() && !versions->empty() ? &versions->front() : nullptr;
}

void checkLookups(const Json& record) {
  const Json copy = record;
  const std::string head = shareExpectedHeadOf(&record);
  const SourceRef share = shareSourceRefOf(&record);
  const SourceRef material = materialRefOf(&record);
  FUZZ_CHECK(record == copy, "the record was changed");
  if (!record.is_object()) {
    FUZZ_CHECK(head.empty() && share == SourceRef{} && material == SourceRef{}, "values from no object");
    return;
  }
  FUZZ_CHECK(head.empty() || heldIn(&record, head, true), "head {} is not in the record", fuzz::excerpt(head));
  const Json* source = jsonObject(record, "source");
  for (const std::string* id : {&share.artifactID, &share.versionID}) {
    FUZZ_CHECK(id->empty() || heldIn(&record, *id, false) || heldIn(source, *id, false),
               "share source id {} is not in the record", fuzz::excerpt(*id));
  }
  FUZZ_CHECK(material.artifactID.empty() || heldIn(&record, material.artifactID, false),
             "material id {} is not in the record", fuzz::excerpt(material.artifactID));
  FUZZ_CHECK(material.versionID.empty() || heldIn(&record, material.versionID, false) ||
                 heldIn(firstVersion(record), material.versionID, false),
             "material version {} is not in the record", fuzz::excerpt(material.versionID));
}

void checkFolding(std::string_view scope) {
  const std::string once = collapseWhiteSpace(scope);
  FUZZ_CHECK(collapseWhiteSpace(once) == once, "folding {} twice changed it", fuzz::excerpt(std::string(scope)));
  FUZZ_CHECK(once == trimmed(once), "folded scope {} has blanks at its ends", fuzz::excerpt(once));
  FUZZ_CHECK(once.find("  ") == std::string::npos, "folded scope {} keeps two blanks", fuzz::excerpt(once));
}

void check(std::string_view input) {
  checkFolding(input);
  if (const Result<Json> parsed = parseJson(input); parsed.ok()) checkLookups(*parsed);
}

}  // namespace
}  // namespace velkin

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  velkin::check(velkin::fuzz::asText(data, size));
  return 0;
}
