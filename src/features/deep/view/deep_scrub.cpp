/*
 * Cuts five kinds of day-service documents down to what the partner may see. Each route scrubber
 * takes its document through walkedDocument, which drops private keys and withheld objects and
 * repairs the counts, and then works on that copy alone. Sections that need a finer cut than the
 * walk's are rewritten next, some of them read again from the untouched source, and the nesting is
 * cut last. The order matters: whatever is put back from the source has to be in place before the
 * album ids are checked and the final cut is made.
 */
#include "features/deep/view/deep_scrub.h"

#include "common/text.h"
#include "features/deep/view/closure_scrub.h"
#include "living/kit/privacy_filter.h"

#include <array>
#include <utility>

namespace velkin {

namespace {

using namespace std::string_view_literals;

// The order of the names counts: repairCounts goes through them in turn and a later list
// overwrites an earlier one, so an object with three items and five marks ends with count 5.
constexpr std::array kCountedLists{"items"sv,       "entries"sv,         "list"sv,
                                   "preferences"sv, "parked_conflicts"sv, "open_incubations"sv,
                                   "second_order_rules"sv, "palette_studies"sv, "reading_uncertainty_marks"sv,
                                   "studies"sv,     "marks"sv,           "options"sv};

constexpr std::array kAgencyPrivate{"regret_reflections"sv, "regret_reflection"sv, "regret_notes"sv,
                                    "regret_note"sv,        "regret_count"sv,      "hidden_regret_count"sv,
                                    "unshared_regrets"sv,   "private_regrets"sv,   "hidden_count"sv,
                                    "private_count"sv,      "unshared_count"sv};

constexpr std::array kCrossmodalPrivate{
    "album_artifact_id"sv, "private_album_id"sv, "source_album_id"sv, "album_path"sv,   "image_path"sv,
    "source_path"sv,       "file_path"sv,        "storage_path"sv,    "local_path"sv,   "disk_path"sv,
    "artifact_path"sv,     "raw_path"sv,         "path"sv,            "image_base64"sv, "raw_image"sv,
    "image_bytes"sv,       "sha256"sv,           "regret_reflections"sv, "hidden_count"sv, "private_count"sv,
    "unshared_count"sv};

constexpr std::array kCommonGroundPrivate{"private_unshared"sv,   "cognition_summary"sv, "unseen_move_log"sv,
                                          "regret_reflections"sv, "hidden_count"sv,      "private_count"sv,
                                          "unshared_count"sv};

constexpr std::array kRecallPrivate{"cognition_summary"sv,  "raw_verbatim"sv, "verbatim_text"sv,
                                    "archive_path"sv,       "regret_reflections"sv, "hidden_count"sv,
                                    "private_count"sv,      "unshared_count"sv};

// Used twice by the runtime scrubber, for the whole document and again for the two sections it
// restores, so both are held to the same names.
constexpr std::array kRuntimePrivate{"api_key"sv,     "secret_key"sv,         "access_token"sv,
                                     "private_path"sv, "raw_path"sv,          "regret_reflections"sv,
                                     "hidden_count"sv, "private_count"sv,     "unshared_count"sv};

// One yes is enough to drop a key. The path test gets the key trimmed and lower-cased here; the
// other two are handed it as it came.
bool droppedByWalk(std::string_view key, std::span<const std::string_view> extra, bool pathKeys) {
  return isSubjectPrivateKeyForPartner(key) || isV04PrivateKeyName(key, extra) ||
         (pathKeys && isV02PathKey(toLowerUnicode(trimSpace(key))));
}

void repairCounts(Json& object) {
  for (std::string_view listKey : kCountedLists) {
    const auto list = object.find(listKey);
    if (list == object.end() || !list->is_array()) continue;
    const std::size_t shown = list->size();
    // A count is corrected but not introduced: an object that came without one stays without one.
    if (object.contains("count")) object["count"] = shown;
    if (object.contains("visible_count")) object["visible_count"] = shown;
  }
}

// The start every route scrubber shares: the walk, with an empty object for a withheld document.
Json walkedDocument(const Json& doc, std::span<const std::string_view> extra, bool pathKeys) {
  // Depth 0 starts the level count for a whole document. A list or a plain value also ends as an
  // empty object, so callers can set members on the result without checking its type.
  Json walked = v02WalkScrub(doc, extra, pathKeys, 0);
  return walked.is_object() ? std::move(walked) : Json::object();
}

Json stampedAndCut(Json view) {
  view["view"] = "partner_default";
  view["private_text_included"] = false;
  return scrubPartnerMapDeep(std::move(view));
}

// Puts the scrubbed form of a closure section taken from the source document in place of what
// the walk made of it, or removes it when the section scrubber gives nothing.
void replaceFromSource(Json& view, const Json& source, const char* key, Json (*scrub)(const Json&)) {
  const Json* original = jsonMember(source, key);
  // A section missing or null in the source leaves the view as the walk made it, and the section
  // scrubber is not called.
  if (original == nullptr || original->is_null()) return;
  Json scrubbed = scrub(*original);
  if (scrubbed.is_null()) {
    view.erase(key);
  } else {
    view[key] = std::move(scrubbed);
  }
}

bool isSafeAlbumChar(char c) { return isAsciiLower(c) || isAsciiDigit(c) || c == '_' || c == '.' || c == ':' || c == '-'; }

}  // namespace

Json v02WalkScrub(const Json& value, std::span<const std::string_view> extra, bool pathKeys, int depth) {
  return v02WithholdingWalk(
      value, [extra, pathKeys](std::string_view key) { return droppedByWalk(key, extra, pathKeys); }, repairCounts,
      depth);
}

Json scrubPartnerV02AgencyDepth(const Json& doc) {
  if (doc.is_null()) return nullptr;
  Json view = walkedDocument(doc, kAgencyPrivate, false);
  view["view"] = "partner_default";
  view["private_text_included"] = false;
  // Has to come after the walk, which drops this very key through kAgencyPrivate; set earlier, the
  // empty list would be lost.
  view["regret_reflections"] = Json::array();
  view["regret_reflections_withheld"] = true;
  scrubPartnerV02AgencyClosure(view);
  return scrubPartnerMapDeep(std::move(view));
}

Json scrubPartnerV02Crossmodal(const Json& doc) {
  if (doc.is_null()) return nullptr;
  Json view = walkedDocument(doc, kCrossmodalPrivate, true);
  // The box scrubber gets each section as it came in, not what the walk left of it.
  replaceFromSource(view, doc, "unshown_work_box", scrubPartnerV02UnshownBox);
  replaceFromSource(view, doc, "unshown_box", scrubPartnerV02UnshownBox);
  // Runs once both boxes are in place, so album ids that came back with them are checked as well.
  sanitizeCrossmodalAlbumIDs(view);
  if (const Json* notes = jsonMember(view, "audio_notes"); notes != nullptr && notes->is_array()) {
    // Counted on the walked view, so withheld notes are left out: five notes sent with two
    // withheld give 3.
    view["audio_note_count"] = notes->size();
  }
  return stampedAndCut(std::move(view));
}

Json scrubPartnerV02RuntimeMigration(const Json& doc) {
  if (doc.is_null()) return nullptr;
  Json view = walkedDocument(doc, kRuntimePrivate, true);
  for (const char* key : {"annual_decay_matrix_22", "antipuppet_scorecard"}) {
    const Json* original = jsonMember(doc, key);
    // Restores a section only where the walk left none, as when the whole document was withheld
    // and the view is empty. The walk below starts at depth 1 because the section is a member of
    // the document at depth 0.
    if (view.contains(key) || original == nullptr || !original->is_object() || isV02Withheld(*original)) continue;
    // Walked like the rest, so that no withheld entry inside it comes back with it.
    view[key] = scrubPartnerMapDeep(v02WalkScrub(*original, kRuntimePrivate, true, 1));
  }
  replaceFromSource(view, doc, "chatless_life_review", scrubPartnerV02ChatlessReview);
  return stampedAndCut(std::move(view));
}

Json scrubPartnerV02CommonGround(const Json& doc) {
  if (doc.is_null()) return nullptr;
  Json view = walkedDocument(doc, kCommonGroundPrivate, true);
  if (const auto items = view.find("items"); items != view.end() && items->is_array()) {
    Json kept = Json::array();
    for (Json& item : *items) {
      // Entries that are not objects are left out too, as they hold no ground_status to judge.
      if (!item.is_object()) continue;
      const Json* status = jsonMember(item, "ground_status");
      // Compared trimmed and upper-cased, so " private_unshared " is caught as well; an item with
      // no status, or one that is not a string, is kept.
      if (status != nullptr && status->is_string() &&
          toUpperUnicode(trimSpace(status->get_ref<const std::string&>())) == "PRIVATE_UNSHARED") {
        continue;
      }
      // The entry is moved out, which leaves the old list hollow until it is replaced right after
      // the loop.
      kept.push_back(std::move(item));
    }
    *items = std::move(kept);
    repairCounts(view);  // the counts follow what is left to show
  }
  scrubPartnerV02CommonGroundClosure(view);
  return stampedAndCut(std::move(view));
}

Json scrubPartnerV02RecallProjection(const Json& doc) {
  if (doc.is_null()) return nullptr;
  return stampedAndCut(walkedDocument(doc, kRecallPrivate, true));
}

std::optional<std::string> isSafePartnerAlbumID(const Json& value) {
  if (!value.is_string()) return std::nullopt;
  const std::string_view id = trimSpace(value.get_ref<const std::string&>());
  // The size is taken after trimming: " trip-01 " gives "trip-01". "a..b" fails here, and
  // "Trip-01" fails on its first letter below.
  if (id.empty() || id.size() > 96 || id.find("..") != id.npos) return std::nullopt;
  if (!isAsciiLower(id.front()) && !isAsciiDigit(id.front())) return std::nullopt;
  for (char c : id) {
    if (!isSafeAlbumChar(c)) return std::nullopt;
  }
  // Only ASCII is left, so the id is its own lower-case form.
  for (std::string_view word : {"leak"sv, "private"sv, "secret"sv}) {
    if (id.find(word) != id.npos) return std::nullopt;
  }
  return std::string(id);
}

void sanitizeCrossmodalAlbumIDs(Json& value) {
  if (value.is_object()) {
    if (const auto id = value.find("album_id"); id != value.end()) {
      if (std::optional<std::string> safe = isSafePartnerAlbumID(*id)) {
        *id = std::move(*safe);
      } else {
        // Also reached by an album_id that is not a string. The iterator is not used after the
        // erase; the loop below starts afresh over the members left.
        value.erase(id);
      }
    }
    for (Json& child : value) sanitizeCrossmodalAlbumIDs(child);
  } else if (value.is_array()) {
    for (Json& child : value) sanitizeCrossmodalAlbumIDs(child);
  }
}

}  // namespace velkin
