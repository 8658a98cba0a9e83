/*
 * Reduces the day service's elastic play document to what the partner may see.
 * scrubPartnerV04ElasticPlay first takes a filtered deep copy, then rewrites that copy section by
 * section, so the later filters work on data already stripped of private names and
 * self-withholding objects. Sections reach their filters through replaceSection, which leaves an
 * absent one absent. Two helpers carry the work: filterSection keeps the shape of an object
 * section and recounts it, while shapedList flattens the section to a bare list. Per-element
 * functions return nothing to drop an element, and the closing markers are written last.
 */
#include "features/neighbourhood/elastic_play_scrub.h"

#include "common/text.h"
#include "features/neighbourhood/view/neighbourhood_scrub.h"
#include "living/kit/privacy_filter.h"
#include "living/kit/proxy_kit.h"

#include <algorithm>
#include <initializer_list>
#include <optional>
#include <string>

namespace velkin {

namespace {

constexpr std::int64_t kFirstPage = 1;
constexpr std::int64_t kLastPage = 100'000;

using ListKeys = std::array<std::string_view, 4>;

// Strict test: a missing member or a non-boolean such as "true" or 1 matches neither value.
// flagIs(x, key, false) therefore means explicitly false, not merely unset, and the sharing rules
// below depend on that difference.
bool flagIs(const Json& object, std::string_view key, bool value) {
  const auto it = object.find(key);
  return it != object.end() && it->is_boolean() && it->get<bool>() == value;
}

// Drop lists are written in lower case, so a key such as " Draft_Count " must be folded to
// "draft_count" before it is compared.
std::string filterName(std::string_view key) { return toLowerUnicode(trimSpace(key)); }

bool isOneOf(std::string_view name, std::initializer_list<std::string_view> names) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

// A copy of an object without the members whose filter name drop() names.
template <class Drop>
Json copyWithout(const Json& object, Drop&& drop) {
  Json out = Json::object();
  for (auto it = object.begin(); it != object.end(); ++it) {
    // drop() gets both forms of the key: the folded one for the name lists here, and the raw one
    // for isV04PrivateKeyName.
    if (!drop(filterName(it.key()), it.key())) out[it.key()] = *it;
  }
  return out;
}

Json copyWithoutNames(const Json& object, std::initializer_list<std::string_view> names) {
  return copyWithout(object, [names](const std::string& name, const std::string&) { return isOneOf(name, names); });
}

// ---- clipped fields ----

// The clip of object[key] to n characters: "" unless it is a string that is not blank.
std::string clip(const Json& object, std::string_view key, int n) {
  const auto it = object.find(key);
  if (it == object.end() || !it->is_string()) return {};
  const std::string& text = it->get_ref<const std::string&>();
  // Blank text counts as absent, which lets callers test the result with empty() to choose a
  // fallback key or drop a record.
  return trimSpace(text).empty() ? std::string() : v04TruncateRunes(text, n);
}

// A fixed field: its key, its length, and whether it is written when its clip is empty.
struct ClippedField {
  const char* key;
  int runes;
  bool always = false;
};

void putClips(Json& out, const Json& source, std::initializer_list<ClippedField> fields) {
  for (const ClippedField& f : fields) {
    std::string text = clip(source, f.key, f.runes);
    // A field marked always is written even as "", so the page can rely on the key being there;
    // the others leave no key behind when they have no text.
    if (f.always || !text.empty()) out[f.key] = std::move(text);
  }
}

std::optional<std::int64_t> pageOf(const Json& object) {
  const auto it = object.find("page");
  if (it == object.end()) return std::nullopt;
  const std::optional<std::int64_t> page = asInt64Value(*it);
  // Out-of-range pages are left out and not clamped: 0 and 100001 both give no page, while 1 and
  // 100000 are kept.
  if (!page || *page < kFirstPage || *page > kLastPage) return std::nullopt;
  return page;
}

void putPageWhenValid(Json& out, const Json& source) {
  if (const auto page = pageOf(source)) out["page"] = *page;
}

// ---- sections ----

// The section's list: the value itself, or the first of the keys of an object that holds a list.
const Json& sourceList(const Json& section, const ListKeys& keys) {
  // The result is a reference, either into the section or to this static empty list, so the
  // section must outlive its use.
  static const Json kNone = Json::array();
  if (section.is_array()) return section;
  if (!section.is_object()) return kNone;
  for (const std::string_view key : keys) {
    const auto it = section.find(key);
    // The first key that holds a list wins, even when that list is empty; lists under later keys
    // are then not read.
    if (it != section.end() && it->is_array()) return *it;
  }
  return kNone;
}

// When view[key] is present, replaced by make(it).
template <class Make>
void replaceSection(Json& view, std::string_view key, Make&& make) {
  const auto it = view.find(key);
  // make() builds its result from the old value before the assignment replaces it. A section
  // present as null is passed to make() too, and shapedList turns it into an empty list.
  if (it != view.end()) *it = make(*it);
}

// A new list of shape(element) for the object elements of the section's list; shape may give
// nothing to drop one.
template <class Shape>
Json shapedList(const Json& section, const ListKeys& keys, Shape&& shape) {
  Json out = Json::array();
  for (const Json& element : sourceList(section, keys)) {
    if (!element.is_object()) continue;
    // Dropped elements leave no null or gap, so the output carries no sign of how many were
    // removed.
    if (std::optional<Json> shaped = shape(element)) out.push_back(std::move(*shaped));
  }
  return out;
}

// A section given as a list or as an object of lists (after dropCounts), each list filtered; the
// object form gets visible_count from the last list filtered. Any other value stays.
Json filterSection(const Json& section, const ListKeys& keys, Json (*filter)(const Json& list),
                   bool (*dropCount)(const std::string& name)) {
  if (section.is_array()) return filter(section);
  if (!section.is_object()) return section;
  // The incoming counts cover hidden elements as well, so they go before filtering; otherwise the
  // difference from the shown list would tell the partner how much is withheld.
  Json out = copyWithout(section, [dropCount](const std::string& name, const std::string&) { return dropCount(name); });
  std::optional<std::size_t> visible;
  for (const std::string_view key : keys) {
    const auto it = out.find(key);
    if (it == out.end() || !it->is_array()) continue;
    *it = filter(*it);
    // Overwritten for each list found: with items filtered to 2 and then entries filtered to 5,
    // visible_count is 5.
    visible = it->size();
  }
  if (visible) out["visible_count"] = *visible;
  return out;
}

// ---- step 1: the deep copy ----

std::optional<Json> deepFilter(const Json& value) {
  // An empty optional tells the caller to omit the value altogether. The object's own withholding
  // is tested before its members, so nothing below a withheld object is visited.
  if (value.is_object()) {
    if (v04WithholdsItself(value)) return std::nullopt;
    Json out = Json::object();
    for (auto it = value.begin(); it != value.end(); ++it) {
      if (isV04PrivateKeyName(it.key(), v04ElasticPrivateKeys)) continue;
      // When the member's value withholds itself, its key disappears as well, so the view does not
      // show that something was there.
      if (std::optional<Json> kept = deepFilter(*it)) out[it.key()] = std::move(*kept);
    }
    return out;
  }
  if (value.is_array()) {
    Json out = Json::array();
    for (const Json& element : value) {
      // Withheld elements are skipped and the rest close up in their old order, so positions in
      // this list may differ from those in the source.
      if (std::optional<Json> kept = deepFilter(element)) out.push_back(std::move(*kept));
    }
    return out;
  }
  return value;
}

// ---- step 3: the two phrasings ----

Json withheldPhrasings(const Json& given) {
  // For example, {drafts: ["a", "b"], Draft_Count: 2, tone: "soft"} becomes {tone: "soft", drafts:
  // [], withheld_private: true}. A list, a string or null contributes nothing and gives just the
  // two fixed members.
  Json out = given.is_object()
                 ? copyWithoutNames(given, {"drafts", "private_drafts", "candidate_a", "candidate_b", "draft_a", "draft_b",
                                            "draft_count", "total_drafts", "count", "unselected_draft", "raw_drafts"})
                 : Json::object();
  // Both members are assigned after the copy, so a withheld_private of false in the source cannot
  // survive.
  out["drafts"] = Json::array();
  out["withheld_private"] = true;
  return out;
}

// ---- step 4: surprises ----

// A surprise not yet revealed: its status and the fields that invite the partner to it.
Json withheldSurprise(const Json& surprise) {
  // Built from an allow-list and not by deletion: a member not named here, the content included,
  // stays out of the view even if the day service adds new ones.
  Json out = Json::object();
  for (const char* key : {"surprise_id", "id", "kind", "offered_at", "updated_at", "invite_hint", "invite_prompt",
                          "invite_text", "invite_note", "offer_hint", "offer_prompt", "offer_text", "offer_message",
                          "hint", "prompt", "teaser"}) {
    const auto it = surprise.find(key);
    if (it != surprise.end() && !it->is_null()) out[key] = *it;
  }
  // Written even when the source has no status, in which case it is null.
  out["status"] = jsonMemberOrNull(surprise, "status");
  out["content_withheld"] = true;
  return out;
}

// The surprises the partner may know of, in order.
Json filterSurprises(const Json& list) {
  Json out = Json::array();
  for (const Json& surprise : list) {
    if (!surprise.is_object()) continue;
    const Json status = jsonMemberOrNull(surprise, "status");
    // Three cases: a missing or null status becomes "(none)", which passes the next test and ends
    // in the withheld form; a string is folded; any other type, such as 3, becomes "" and is
    // dropped like a blank status.
    const std::string word = status.is_null() ? std::string("(none)")
                             : status.is_string() ? filterName(status.get_ref<const std::string&>())
                                                  : std::string();
    if (isOneOf(word, {"", "prepared_waiting", "waiting", "draft", "private_waiting"})) continue;
    // Just this one word opens the content. Unknown words take the other branch, so a status
    // introduced later shows its invitation fields and nothing more.
    if (word == "revealed") {
      // This is the same key test as in deepFilter, here on the top level of the surprise; on a
      // view that went through the deep copy it finds nothing further to remove.
      out.push_back(copyWithout(surprise, [](const std::string&, const std::string& key) {
        return isV04PrivateKeyName(key, v04ElasticPrivateKeys);
      }));
    } else {
      out.push_back(withheldSurprise(surprise));
    }
  }
  return out;
}

// Exact names, unlike isAnyCount: a surprise section keeps members that merely contain the word
// count.
bool isSurpriseCount(const std::string& name) {
  return isOneOf(name, {"waiting_count", "prepared_waiting_count", "hidden_count", "total_count", "count"});
}

// ---- steps 6 and 7: work notes and the day's direction ----

bool writtenByPartner(const Json& note) {
  std::string author = jsonString(note, "author");
  // author_side is consulted only when author is blank, so a note with author "companion" and
  // author_side "partner" does not count as the partner's.
  if (trimSpace(author).empty()) author = jsonString(note, "author_side");
  return equalFoldUnicode(trimSpace(author), "partner");
}

// The result is a bare list even when the section was an object, so counts and other members
// beside the list disappear with it.
Json filterWorkNotes(const Json& section) {
  return shapedList(section, {"items", "notes", "entries", "list"}, [](const Json& note) -> std::optional<Json> {
    // These two vetoes come first and win over everything: a note with shared true, or one written
    // by the partner, is still dropped when private_only is true.
    if (flagIs(note, "private_only", true) || flagIs(note, "shared_with_partner", false)) return std::nullopt;
    // Without a veto a note still needs a positive reason to be shown. One with no flags and no
    // author is withheld.
    if (!flagIs(note, "shared", true) && !writtenByPartner(note)) return std::nullopt;
    return copyWithout(note, [](const std::string& name, const std::string& key) {
      return isOneOf(name, {"private_concern", "private_concerns", "active_concerns", "concern_id", "concern_text",
                            "matched_concern_text", "private_reason"}) ||
             isV04PrivateKeyName(key);
    });
  });
}

// Cleans the direction's own members, then its options, then the work notes nested in it. A value
// that is not an object passes through unchanged.
Json sharedDayDirection(const Json& direction) {
  if (!direction.is_object()) return direction;
  Json out = copyWithoutNames(direction, {"private_count", "unshared_count", "private_directions", "private_concern",
                                          "private_concerns", "active_concerns", "concern_id", "concern_text",
                                          "matched_concern_text"});
  if (const auto options = out.find("optional_directions"); options != out.end() && options->is_array()) {
    Json kept = Json::array();
    for (const Json& option : *options) {
      // The default is the reverse of the work notes: an option without flags is kept, and an
      // explicit flag is needed to hide it.
      if (option.is_object() && !flagIs(option, "shared_with_partner", false) && !flagIs(option, "shared", false) &&
          !flagIs(option, "private_only", true)) {
        kept.push_back(option);
      }
    }
    // Taken before the list is moved away, since a moved-from list can no longer be counted.
    const std::size_t n = kept.size();
    *options = std::move(kept);
    // Corrected only where the source had a count: with three options, one of them private, a
    // count of 3 becomes 2.
    if (const auto count = out.find("count"); count != out.end()) *count = n;
  }
  replaceSection(out, "preserved_work_notes", filterWorkNotes);
  return out;
}

// ---- steps 8 to 10: projects, alternatives and edits on fixed fields ----

std::optional<Json> sharedProject(const Json& project) {
  // Entries decide whether the project is shown at all, so they are gathered before any of its own
  // fields.
  Json entries = Json::array();
  const Json given = jsonMemberOrNull(project, "entries");
  if (given.is_array()) {
    for (const Json& entry : given) {
      // Sharing must be stated per entry: an entry without the flag, or with "true" as text, is
      // left out.
      if (!entry.is_object() || !flagIs(entry, "shared", true)) continue;
      Json shown = {{"shared", true}};
      putClips(shown, entry,
               {{"place_id", 64, true}, {"entry_status", 48, true}, {"note_cn", 400, true}, {"recorded_at", 64}});
      entries.push_back(std::move(shown));
    }
  }
  // With no shared entry the whole project is dropped, so its title fields do not reveal that it
  // exists.
  if (entries.empty()) return std::nullopt;
  // Both flags come out as real booleans; missing or non-boolean values read as false.
  Json out = {{"entries", std::move(entries)},
              {"artistic_expression_only", flagIs(project, "artistic_expression_only", true)},
              {"world_fact_authority", flagIs(project, "world_fact_authority", true)}};
  putClips(out, project,
           {{"project_id", 64, true}, {"purpose_cn", 120, true}, {"medium_kind", 40, true}, {"status", 40, true},
            {"linked_work_ref", 96}, {"next_step_cn", 120}});
  return out;
}

// Limits the fields but drops no object: {} still gives a view, with its four required texts as
// "".
std::optional<Json> alternativeView(const Json& alternative) {
  Json out = Json::object();
  putClips(out, alternative,
           {{"alternative_id", 64, true}, {"target_suggestion_cn", 140, true}, {"alternative_cn", 140, true},
            {"grounded_basis_cn", 140, true}, {"action_ref", 96}, {"created_at", 64}});
  return out;
}

// Shows each edit on fixed fields. The consent flag is reported as true only when the source holds
// the boolean true.
std::optional<Json> worldEditView(const Json& edit) {
  Json out = {{"subject_prior_consent_fabricated", flagIs(edit, "subject_prior_consent_fabricated", true)}};
  putClips(out, edit,
           {{"edit_id", 64, true}, {"change_summary_cn", 200, true}, {"recorded_as", 40, true},
            {"subject_opinion_cn", 200}, {"recorded_at", 64}});
  return out;
}

// ---- steps 12 and 13: annotations and pairs ----

// What one side noticed, when it noticed something.
std::optional<Json> annotationView(const Json& value) {
  if (!value.is_object()) return std::nullopt;
  std::string detail;
  // The first key with text wins and is shown as noticed_detail_cn whatever its source name: a
  // blank noticed_detail_cn with detail_cn "rain" gives "rain".
  for (const char* key : {"noticed_detail_cn", "detail_cn", "noticed_cn", "note_cn"}) {
    detail = clip(value, key, 240);
    if (!detail.empty()) break;
  }
  if (detail.empty()) return std::nullopt;
  // The score marker is a constant false and is not read from the source.
  Json out = {{"comprehension_score_exists", false}, {"noticed_detail_cn", std::move(detail)}};
  putClips(out, value,
           {{"material_title", 120}, {"source_ref", 120}, {"quote_excerpt_cn", 160}, {"annotation_ref", 120}});
  // One name is shown: author when it has text, otherwise actor, each under its own key and cut to
  // 24.
  putClips(out, value, {{clip(value, "author", 24).empty() ? "actor" : "author", 24}});
  putPageWhenValid(out, value);
  return out;
}

Json filterAnnotations(const Json& list) {
  Json out = Json::array();
  for (const Json& element : list) {
    // Absence of the flag means not shared, so an annotation must carry the boolean true to be
    // listed.
    if (!element.is_object() || !flagIs(element, "shared_with_partner", true)) continue;
    std::optional<Json> view = annotationView(element);
    if (!view) continue;
    (*view)["shared_with_partner"] = true;
    // Added here and not in annotationView, so the sides of a pair do not show a creation time.
    putClips(*view, element, {{"created_at", 64}});
    out.push_back(std::move(*view));
  }
  return out;
}

// A pair of annotations, both sides shown, kept when one side noticed something.
std::optional<Json> pairView(const Json& pair) {
  // A pair's sides are not tested for shared_with_partner; what keeps a private side out is the
  // deep copy, which must run first.
  Json out = {{"comprehension_score_exists", false}};
  if (const auto same = pair.find("same_spot_resonance"); same != pair.end() && same->is_boolean()) {
    out["same_spot_resonance"] = *same;
  }
  putClips(out, pair, {{"pair_id", 64}, {"material_title", 120}, {"source_ref", 120}});
  putPageWhenValid(out, pair);
  bool anySide = false;
  // Each side found stays under the name it came with. A side without a noticed detail is left out
  // while the other is still shown.
  for (const char* side : {"subject", "subject_annotation", "subject_side", "left", "mine", "partner",
                           "partner_annotation", "partner_side", "right", "theirs"}) {
    const auto it = pair.find(side);
    if (it == pair.end()) continue;
    if (std::optional<Json> view = annotationView(*it)) {
      out[side] = std::move(*view);
      anySide = true;
    }
  }
  // Pair-level fields alone are not enough: a pair with an id and a title but no noticed detail is
  // dropped.
  if (!anySide) return std::nullopt;
  return out;
}

Json filterPairs(const Json& list) {
  Json out = Json::array();
  for (const Json& element : list) {
    if (!element.is_object()) continue;
    if (std::optional<Json> view = pairView(element)) out.push_back(std::move(*view));
  }
  return out;
}

// A substring test, so it also matches names such as "account_ref" that are not counts.
bool isAnyCount(const std::string& name) { return name.find("count") != std::string::npos; }

void eraseTopLevel(Json& view, bool (*drop)(const std::string& name)) {
  for (auto it = view.begin(); it != view.end();) {
    // erase() returns the following element; advancing the erased iterator instead would be
    // invalid.
    it = drop(filterName(it.key())) ? view.erase(it) : std::next(it);
  }
}

}  // namespace

Json scrubPartnerV04ElasticPlay(const Json& doc) {
  if (!doc.is_object()) return nullptr;
  // Everything after this line edits the copy, and the later steps rely on its private names being
  // gone already.
  Json view = deepFilter(doc).value_or(Json::object());
  view["view"] = "partner_default";
  view["private_text_included"] = false;
  // Assigned directly and not through replaceSection, so the section appears even when the
  // document had none.
  view["two_phrasings"] = withheldPhrasings(jsonMemberOrNull(view, "two_phrasings"));
  replaceSection(view, "prepared_surprises", [](const Json& section) {
    return filterSection(section, {"items", "surprises", "entries", "list"}, filterSurprises, isSurpriseCount);
  });
  eraseTopLevel(view, [](const std::string& name) {
    return isOneOf(name, {"private_concern", "private_concerns", "active_concerns"});
  });
  replaceSection(view, "preserved_work_notes", filterWorkNotes);
  replaceSection(view, "day_direction", sharedDayDirection);
  replaceSection(view, "personal_projects",
                 [](const Json& s) { return shapedList(s, {"items", "projects", "entries", "list"}, sharedProject); });
  replaceSection(view, "grounded_alternatives",
                 [](const Json& s) { return shapedList(s, {"items", "alternatives", "entries", "list"}, alternativeView); });
  replaceSection(view, "admin_world_edits",
                 [](const Json& s) { return shapedList(s, {"items", "edits", "entries", "list"}, worldEditView); });
  // Both words must occur: "hidden_annotation_count" goes, while "distinct_annotations" stays for
  // the next step.
  eraseTopLevel(view, [](const std::string& name) {
    return name.find("annotation") != std::string::npos && isAnyCount(name);
  });
  replaceSection(view, "distinct_annotations", [](const Json& section) {
    return filterSection(section, {"items", "annotations", "entries", "list"}, filterAnnotations, isAnyCount);
  });
  replaceSection(view, "distinct_annotation_pairs", [](const Json& section) {
    return filterSection(section, {"items", "pairs", "entries", "list"}, filterPairs, isAnyCount);
  });
  // The deep copy removes this key by name, so it is put back here as an empty list.
  view["private_two_phrasings"] = Json::array();
  view["withheld_private"] = true;
  return view;
}

}  // namespace velkin
