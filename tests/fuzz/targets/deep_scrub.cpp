// The day service's deep documents (agency depth, cross-modal, runtime migration, common ground,
// recall projection) as their five partner views cut them, each with its closure sections.
//
// Holds, for every scrubber: the input is left as it came; null gives null and any other value an
// object stamped view "partner_default" and private_text_included false; no member that
// isSubjectPrivateKeyForPartner marks survives at any depth; nothing lies more than 64 levels
// below the view but null; no object at those levels is unshared or a private entry. The agency
// view always withholds its regrets; the cross-modal view keeps only safe album ids and counts the
// audio notes it shows.
#include "fuzz_target.h"
#include "partner_views.h"

#include "living/closure_scrub.h"
#include "living/deep_scrub.h"
#include "living/privacy_filter.h"

#include <string>

namespace velkin {
namespace {

using RouteScrub = Json (*)(const Json&);

void checkLevels(const Json& value, int level, const std::string& where) {
  if (level > kPartnerWalkMaxDepth) {
    FUZZ_CHECK(value.is_null(), "{} holds {} at level {}", where, value.type_name(), level);
    return;
  }
  if (value.is_object()) {
    FUZZ_CHECK(!isV02Withheld(value), "{} kept a withheld object {}", where, fuzz::excerpt(value.dump()));
    for (auto it = value.begin(); it != value.end(); ++it) {
      FUZZ_CHECK(!isSubjectPrivateKeyForPartner(it.key()), "{} kept {}", where, fuzz::excerpt(it.key()));
      checkLevels(*it, level + 1, where + "." + fuzz::excerpt(it.key()));
    }
  } else if (value.is_array()) {
    for (const Json& element : value) checkLevels(element, level + 1, where + "[]");
  }
}

void checkAlbumIDs(const Json& value) {
  if (value.is_object()) {
    if (const Json* id = jsonMember(value, "album_id")) {
      FUZZ_CHECK(isSafePartnerAlbumID(*id) == std::optional<std::string>(id->is_string() ? id->get<std::string>() : ""),
                 "an unsafe album id {}", fuzz::excerpt(id->dump()));
    }
  }
  if (value.is_structured()) {
    for (const Json& child : value) checkAlbumIDs(child);
  }
}

void checkView(const char* name, RouteScrub scrub, const Json& doc) {
  const Json before = doc;
  const Json view = scrub(doc);
  FUZZ_CHECK(doc == before, "{}: the input changed", name);
  if (doc.is_null()) {
    FUZZ_CHECK(view.is_null(), "{}: null gave a view", name);
    return;
  }
  FUZZ_CHECK(view.is_object() && view.value("view", Json()) == "partner_default" &&
                 view.value("private_text_included", Json()) == false,
             "{}: no stamps on {}", name, fuzz::excerpt(view.dump()));
  checkLevels(view, 0, name);
}

}  // namespace
}  // namespace velkin

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace velkin;
  const Result<Json> doc = parseJson(fuzz::asText(data, size));
  if (!doc.ok()) return 0;
  checkView("agency depth", scrubPartnerV02AgencyDepth, *doc);
  checkView("crossmodal", scrubPartnerV02Crossmodal, *doc);
  checkView("runtime migration", scrubPartnerV02RuntimeMigration, *doc);
  checkView("common ground", scrubPartnerV02CommonGround, *doc);
  checkView("recall projection", scrubPartnerV02RecallProjection, *doc);

  if (const Json agency = scrubPartnerV02AgencyDepth(*doc); agency.is_object()) {
    FUZZ_CHECK(agency.value("regret_reflections", Json()) == Json::array() &&
                   agency.value("regret_reflections_withheld", Json()) == true,
               "the agency view shows regrets");
  }
  if (const Json crossmodal = scrubPartnerV02Crossmodal(*doc); crossmodal.is_object()) {
    checkAlbumIDs(crossmodal);
    if (const Json* notes = jsonMember(crossmodal, "audio_notes"); notes != nullptr && notes->is_array()) {
      FUZZ_CHECK(crossmodal.value("audio_note_count", Json()) == notes->size(), "the audio notes are miscounted");
    }
  }
  return 0;
}
