// The day service's deep documents (agency depth, cross-modal, runtime migration, common ground,
// recall projection, honest UX, ecology growth, world lineage) as their partner views cut them,
// each with its closure sections.
//
// Holds, for every scrubber: the input is left as it came; null gives null and any other value an
// object stamped view "partner_default" and private_text_included false; no member that
// isSubjectPrivateKeyForPartner marks survives at any depth; nothing lies more than 64 levels
// below the view but null; no object at those levels is unshared or a private entry. The agency
// view always withholds its regrets; the cross-modal view keeps only safe album ids and counts the
// audio notes it shows. The honest-UX and wave-B views hold none of their own private keys at any
// depth, and the honest-UX view shows the crash reconciler's summary only redacted.
#include "fuzz_target.h"
#include "partner_views.h"

#include "features/deep/honest_scrub.h"
#include "features/deep/view/closure_scrub.h"
#include "features/deep/view/deep_scrub.h"
#include "living/kit/privacy_filter.h"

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

using KeyTest = bool (*)(std::string_view);

// The stamp private_text_included reads as a private name; it is the view's own.
Json withoutStamp(Json view) {
  if (view.is_object()) view.erase("private_text_included");
  return view;
}

void checkNoKey(const Json& value, KeyTest isPrivate, const char* name) {
  if (value.is_object()) {
    for (auto it = value.begin(); it != value.end(); ++it) {
      FUZZ_CHECK(!isPrivate(it.key()), "{} kept {}", name, fuzz::excerpt(it.key()));
      checkNoKey(*it, isPrivate, name);
    }
  } else if (value.is_array()) {
    for (const Json& element : value) checkNoKey(element, isPrivate, name);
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
  checkView("honest UX", scrubPartnerV02HonestUX, *doc);
  checkView("wave B", scrubPartnerV02WaveB, *doc);
  checkNoKey(withoutStamp(scrubPartnerV02HonestUX(*doc)), isV02HonestUXPrivateKey, "honest UX");
  checkNoKey(withoutStamp(scrubPartnerV02WaveB(*doc)), isV02WaveBPrivateKey, "wave B");
  if (const Json honest = scrubPartnerV02HonestUX(*doc); honest.is_object() && honest.contains("crash_reconciler_summary")) {
    const Json& summary = honest["crash_reconciler_summary"];
    FUZZ_CHECK(summary.value("perspective_redacted", Json()) == true && summary.value("total_actions", Json()) == 0,
               "the crash summary shows {}", fuzz::excerpt(summary.dump()));
  }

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
