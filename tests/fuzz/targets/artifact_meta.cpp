// A day-service reply to a new work or a commit, as extractArtifactMetaFromDoc reads it to store
// the future question left with it.
//
// Holds: any reply (or none) gives a version number of at least 1; an artifact id, when found, is
// the non-empty text of an "artifact_id" or "id" member within the reply's first three levels of
// objects, and a version id likewise of "version_id" or "head_version_id"; the reply is not changed.
#include "fuzz_target.h"

#include "common/json.h"
#include "features/works/artifact_meta.h"

#include <initializer_list>

namespace velkin {
namespace {

// Whether one of the keys holds exactly this text in an object of the first `levels` levels.
bool heldWithin(const Json& doc, const std::string& text, std::initializer_list<std::string_view> keys, int levels) {
  if (!doc.is_object() || levels == 0) return false;
  for (const auto key : keys) {
    const Json* v = jsonMember(doc, key);
    if (v && v->is_string() && v->get<std::string>() == text) return true;
  }
  for (const auto& [name, member] : doc.items()) {
    if (heldWithin(member, text, keys, levels - 1)) return true;
  }
  return false;
}

void check(std::string_view input) {
  const Result<Json> parsed = parseJson(input);
  const Json* reply = parsed.ok() ? &*parsed : nullptr;
  const Json copy = reply ? *reply : Json();
  const ArtifactMeta meta = extractArtifactMetaFromDoc(reply);
  FUZZ_CHECK(meta.versionNumber >= 1, "version number {}", meta.versionNumber);
  if (!reply) {
    FUZZ_CHECK(meta.artifactID.empty() && meta.versionID.empty(), "ids from no reply");
    return;
  }
  FUZZ_CHECK(*reply == copy, "the reply was changed");
  FUZZ_CHECK(meta.artifactID.empty() || heldWithin(*reply, meta.artifactID, {"artifact_id", "id"}, 3),
             "artifact id {} is not in the reply", fuzz::excerpt(meta.artifactID));
  FUZZ_CHECK(meta.versionID.empty() || heldWithin(*reply, meta.versionID, {"version_id", "head_version_id"}, 3),
             "version id {} is not in the reply", fuzz::excerpt(meta.versionID));
}

}  // namespace
}  // namespace velkin

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  velkin::check(velkin::fuzz::asText(data, size));
  return 0;
}
