// The partner's view of the deep modules' documents: the shared walk with its count repair, album
// ids, and each route's scrubber over a small document.
#include <gtest/gtest.h>

#include "features/deep/view/deep_scrub.h"
#include "living/kit/privacy_filter.h"
#include "unit/scrub_views.h"

#include <array>
#include <string>
#include <string_view>

namespace velkin {
namespace {

using namespace std::string_view_literals;

// Feeds small documents to the partner-view scrubbers and compares mostly whole results, so a
// member too many fails as surely as one missing. The walk helper calls the shared walk directly,
// with one extra withheld key, and the album-id functions are tested on their own. Each route
// scrubber then gets rows of label, input and expected view through checkViews; apart from null,
// the expected views carry the same view and private_text_included stamps at the top. The last
// test puts the five route scrubbers through chains nested to the depth limit.
Json parse(const char* text) { return Json::parse(text); }

Json walk(const Json& value, bool pathKeys = false) {
  // The key is lower-case here while the test document spells it Regret_Note, so the match must
  // ignore case.
  static constexpr std::array extra{"regret_note"sv};
  return v02WalkScrub(value, extra, pathKeys, 0);
}

// A chain of n objects below the top: {"next": {"next": ... {"leaf": true}}}.
Json chain(int n) {
  Json value{{"leaf", true}};
  for (int i = 0; i < n; ++i) value = Json{{"next", std::move(value)}};
  return value;
}

// The value `levels` steps down the chain.
const Json& down(const Json& value, int levels) {
  // A pointer, because a reference cannot be moved on to the next level. The result refers into
  // the argument, so a temporary document is usable only until the end of the full expression.
  const Json* at = &value;
  for (int i = 0; i < levels; ++i) at = &at->at("next");
  return *at;
}

using RouteScrub = Json (*)(const Json&);

TEST(DeepScrub, WalkWithholdsAndRepairsCounts) {
  // box loses its owner_only entry and its count goes from 7 to 2; plain has no count and gains
  // none; both has lists of 2 and 5, and its two counts become 5. In entries, private true and
  // public false withhold, while the text in unshared and the 1 in partner_hidden do not.
  const Json in = parse(R"({
    "title": "t", "none": null, "Regret_Note": "x", "private_note": "y", "operation_key": "k", "image_path": "/p",
    "box": {"items": [{"a": 1}, {"b": 2, "visibility": "owner_only"}, {"c": 3}], "count": 7},
    "plain": {"items": [1, 2]},
    "both": {"items": [1, 2], "options": [1, 2, 3, 4, 5], "visible_count": 0, "count": 1},
    "entries": [{"keep": 1}, {"private": true}, {"unshared": "no flag", "partner_hidden": 1}, {"public": false}],
    "secret": {"is_private": true}, "hidden": {"visibility": "hidden"}})");
  const Json before = in;
  EXPECT_EQ(walk(in), parse(R"({
    "title": "t", "none": null, "image_path": "/p",
    "box": {"items": [{"a": 1}, {"c": 3}], "count": 2},
    "plain": {"items": [1, 2]},
    "both": {"items": [1, 2], "options": [1, 2, 3, 4, 5], "visible_count": 5, "count": 5},
    "entries": [{"keep": 1}, {"unshared": "no flag", "partner_hidden": 1}]})"));
  EXPECT_EQ(in, before);
  // Path keys go only on request: the call above keeps image_path, this one drops it.
  EXPECT_FALSE(walk(in, true).contains("image_path"));
  // A withheld document gives null; a private entry is withheld as an unshared one is.
  EXPECT_TRUE(walk(parse(R"({"shared": false, "a": 1})")).is_null());
  EXPECT_TRUE(walk(parse(R"({"private": true, "a": 1})")).is_null());
  EXPECT_TRUE(walk(Json()).is_null());
}

TEST(DeepScrub, AlbumIDs) {
  // nullptr marks an id that must be refused. The text 96 is a marker too, for the string of 96
  // letters, the greatest length accepted; 97 is refused. privateer and topsecret show that a
  // barred word counts even inside a longer one.
  const std::pair<Json, const char*> cases[] = {
      {Json("  harbor_dusk_01 "), "harbor_dusk_01"},
      {Json("a.b:c-d"), "a.b:c-d"},
      {Json(std::string(96, 'a')), "96"},
      {Json(std::string(97, 'a')), nullptr},
      {Json("Harbor"), nullptr},
      {Json("a..b"), nullptr},
      {Json("_lead"), nullptr},
      {Json("my-leak-1"), nullptr},
      {Json("privateer"), nullptr},
      {Json("topsecret"), nullptr},
      {Json("a/b"), nullptr},
      {Json(""), nullptr},
      {Json(42), nullptr},
  };
  for (const auto& [value, expected] : cases) {
    const std::optional<std::string> id = isSafePartnerAlbumID(value);
    if (expected == nullptr) {
      EXPECT_FALSE(id.has_value()) << value.dump();
    } else if (std::string_view(expected) == "96") {
      // An empty optional never equals a string, so this comparison also fails when the id was
      // refused.
      EXPECT_EQ(id, std::string(96, 'a'));
    } else {
      EXPECT_EQ(id, expected) << value.dump();
    }
  }
  // The good id is trimmed to ok_1. A bad one costs only the album_id member: its object stays,
  // even as {}, and so does the neighbouring x.
  Json doc = parse(R"({"album_id": " ok_1 ", "list": [{"album_id": "Bad"}, {"inner": {"album_id": 5, "x": 1}}]})");
  sanitizeCrossmodalAlbumIDs(doc);
  EXPECT_EQ(doc, parse(R"({"album_id": "ok_1", "list": [{}, {"inner": {"x": 1}}]})"));
}

TEST(DeepScrub, AgencyDepth) {
  // The two lists have opposite defaults: p1 has no shared flag and stays, c2 has none and goes.
  // c1 also loses its cue_path while p1 keeps image_path. regret_reflections is emptied and
  // flagged, and the regret and message counts disappear. A withheld document still yields the
  // fixed members, whereas null yields null.
  checkViews(scrubPartnerV02AgencyDepth, {
    {"regrets withheld, sections shared only, paths kept outside them",
     parse(R"({"preferences": [{"id": "p1", "image_path": "/a.png", "detail": {"private_note": "x", "operation_key": "k"}},
                               {"id": "p2", "visibility": "owner_only"}],
               "regret_reflections": [{"t": "r"}], "regret_count": 3, "hidden_regret_count": 2, "message_count": 9,
               "placed_memory_cues": [{"id": "c1", "shared": true, "cue_path": "/c"}, {"id": "c2"}],
               "view": "subject", "private_text_included": true})"),
     parse(R"({"preferences": [{"id": "p1", "image_path": "/a.png", "detail": {}}],
               "regret_reflections": [], "regret_reflections_withheld": true,
               "placed_memory_cues": [{"id": "c1", "shared": true}],
               "view": "partner_default", "private_text_included": false})")},
    {"a withheld document", parse(R"({"shared": false, "preferences": []})"),
     parse(R"({"regret_reflections": [], "regret_reflections_withheld": true, "view": "partner_default",
               "private_text_included": false})")},
    {"null", nullptr, nullptr},
  });
}

TEST(DeepScrub, Crossmodal) {
  // audio_note_count is recomputed only when audio_notes is there: four notes turn 9 into 4, but
  // without the list 9 passes. The unsafe id Leak_1 is removed while its title stays. In
  // unshown_work_box, items becomes visible_items with just the selected_to_show entry, and
  // unshown_count gives way to a withheld flag.
  checkViews(scrubPartnerV02Crossmodal, {
    {"paths, hashes and unsafe album ids gone; the box cut; audio counted",
     parse(R"({"palette_studies": [{"album_id": " dusk_1 ", "image_path": "/a", "x_filepath": "/b", "Path": "/c",
                                    "sha256": "ab", "title": "黄昏"},
                                   {"album_id": "Leak_1", "title": "草稿"}],
               "board": {"items": [1, 2, {"visibility": "owner_only"}], "count": 7},
               "audio_notes": [{"n": 1}, {"n": 2}, {"n": 3}, {"n": 4}], "audio_note_count": 9,
               "unshown_work_box": {"items": [{"id": 1, "curation_state": "selected_to_show", "file_path": "/f"},
                                              {"id": 2, "curation_state": "kept"}], "unshown_count": 5},
               "unshown_box": {"shared": false}, "hidden_count": 2})"),
     parse(R"({"palette_studies": [{"album_id": "dusk_1", "title": "黄昏"}, {"title": "草稿"}],
               "board": {"items": [1, 2], "count": 2},
               "audio_notes": [{"n": 1}, {"n": 2}, {"n": 3}, {"n": 4}], "audio_note_count": 4,
               "unshown_work_box": {"visible_items": [{"id": 1, "curation_state": "selected_to_show"}],
                                    "view": "partner_default", "private_text_included": false,
                                    "unshown_counts_withheld": true},
               "view": "partner_default", "private_text_included": false})")},
    {"without audio notes the count passes as it came",
     parse(R"({"audio_note_count": 9})"),
     parse(R"({"audio_note_count": 9, "view": "partner_default", "private_text_included": false})")},
  });
}

TEST(DeepScrub, RuntimeMigration) {
  // In the first row the drawer keeps present, but its items go and item_count is null. In the
  // second, private_only withholds the document, yet the matrix and the review come back after
  // their own scrub, with rows cut to [1]. The scorecard stays out because it is private itself.
  checkViews(scrubPartnerV02RuntimeMigration, {
    {"keys, chat and the drawer cut",
     parse(R"({"carrier": {"model_id": "m", "API_KEY": "sk", "private_path": "/k", "Access_Token": "t"},
               "archive_path": "/a",
               "chatless_life_review": {"title_cn": "一年", "chat_history": ["x"],
                                        "subject_private_drawer": {"present": true, "items": [1]}},
               "annual_decay_matrix_22": {"rows": [1]}})"),
     parse(R"({"carrier": {"model_id": "m"},
               "chatless_life_review": {"title_cn": "一年", "chat_excluded": true, "view": "partner_default",
                                        "private_text_included": false,
                                        "subject_private_drawer": {"item_count": null, "withheld": true, "present": true}},
               "annual_decay_matrix_22": {"rows": [1]},
               "view": "partner_default", "private_text_included": false})")},
    {"a withheld document still shows its shared matrix and review",
     parse(R"({"private_only": true, "budget_mode": "NORMAL",
               "annual_decay_matrix_22": {"rows": [1, {"domain": "日记", "private": true}], "private_note": "x",
                                          "file_path": "/m"},
               "antipuppet_scorecard": {"score": 1, "private": true},
               "annual_decay_matrix_22_note": "not put back",
               "chatless_life_review": {"title_cn": "一年"}})"),
     parse(R"({"annual_decay_matrix_22": {"rows": [1]},
               "chatless_life_review": {"title_cn": "一年", "chat_excluded": true, "view": "partner_default",
                                        "private_text_included": false},
               "view": "partner_default", "private_text_included": false})")},
    {"a withheld review is dropped",
     parse(R"({"chatless_life_review": {"visibility": "owner_only", "title_cn": "x"}})"),
     parse(R"({"view": "partner_default", "private_text_included": false})")},
  });
}

TEST(DeepScrub, CommonGround) {
  // Of five items, ids 2 and 3 stay: the plain text goes, " private_unshared " matches after
  // trimming, a numeric status does not withhold, and a private flag does. count and visible_count
  // then both read 2. In the reconnections, entries is renamed to items and gains a visible_count
  // of 1.
  checkViews(scrubPartnerV02CommonGround, {
    {"private items, summaries and contact secrets gone",
     parse(R"({"items": ["text", {"id": 1, "ground_status": " private_unshared "}, {"id": 2}, {"id": 3, "ground_status": 5},
                         {"id": 4, "private": true}],
               "count": 5, "private_unshared": [1], "cognition_summary": "x", "unseen_move_log": [],
               "contact_directory": {"contacts": [{"name": "林", "API_KEY": "k", "refresh_token": "t", "email": "e"}]},
               "missed_moment_reconnections": {"entries": [{"id": "m", "chat_excerpts": []}]},
               "message_count": 3, "visible_count": 0})"),
     parse(R"({"items": [{"id": 2}, {"id": 3, "ground_status": 5}], "count": 2,
               "contact_directory": {"contacts": [{"name": "林", "is_simulated": false}]},
               "missed_moment_reconnections": {"items": [{"id": "m"}], "visible_count": 1},
               "visible_count": 2, "view": "partner_default", "private_text_included": false})")},
  });
}

TEST(DeepScrub, RecallProjection) {
  // The subject_only item goes, so visible_count falls from 3 to 1, while private_count is dropped
  // instead of repaired. A withheld document leaves the two stamps and no items member.
  checkViews(scrubPartnerV02RecallProjection, {
    {"verbatim text, summaries and archives gone",
     parse(R"({"items": [{"id": 1, "raw_verbatim": "x", "verbatim_text": "y", "archive_path": "/a", "file_path": "/f"},
                         {"id": 2, "visibility": "subject_only"}],
               "visible_count": 3, "cognition_summary": "c", "private_count": 5})"),
     parse(R"({"items": [{"id": 1}], "visible_count": 1, "view": "partner_default", "private_text_included": false})")},
    {"a withheld document", parse(R"({"visibility": "private", "items": [1]})"),
     parse(R"({"view": "partner_default", "private_text_included": false})")},
  });
}

// Every route scrubber: null in gives null out, and whatever is nested below level 64 is cut.
TEST(DeepScrub, NullAndTheDepthLimit) {
  for (const RouteScrub scrub : {scrubPartnerV02AgencyDepth, scrubPartnerV02Crossmodal, scrubPartnerV02RuntimeMigration,
                                 scrubPartnerV02CommonGround, scrubPartnerV02RecallProjection}) {
    EXPECT_TRUE(scrub(nullptr).is_null());
    // The top object is level 0, so 65 steps put the leaf object at level 65, one past the limit.
    // Level 64 remains an object and keeps its next key, whose value is null.
    const Json view = scrub(chain(65));
    ASSERT_TRUE(down(view, 64).is_object());
    EXPECT_TRUE(down(view, 64).at("next").is_null()) << "level 65 comes out as null";
    // A private key 64 levels down is gone too.
    Json deep{{"private_note", "x"}, {"title", "t"}};
    // 63 wraps place this object at level 63 and its members one step lower, so it is still
    // walked, not cut.
    for (int i = 0; i < 63; ++i) deep = Json{{"next", std::move(deep)}};
    // Following next skips the members a scrubber adds at the top, and the equality shows that
    // title survived alone.
    EXPECT_EQ(down(scrub(deep), 63), (Json{{"title", "t"}}));
  }
}

}  // namespace
}  // namespace velkin
