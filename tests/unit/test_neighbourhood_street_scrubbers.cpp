// The partner views of the companion's street and playful days: the neighbourhood's walks, the
// keeper's life, the journey and the season words, and the elastic play's fourteen steps, as
// tables of upstream data and the view made of it. Every case also checks that the input is left
// as it came.
#include "features/neighbourhood/elastic_play_scrub.h"
#include "features/neighbourhood/view/neighbourhood_scrub.h"
#include "features/neighbourhood/view/neighbourhood_season.h"

#include "unit/scrub_views.h"

#include <gtest/gtest.h>

#include <string>

namespace velkin {
namespace {

// Pins down what a partner may see by feeding small JSON documents to the scrubbers and comparing
// whole results, so an extra member fails a case just as a missing one does. Most tables hand
// checkViews rows of a name, the upstream data and the expected view. Expected neighbourhood
// documents pass through street, and expected elastic play documents through play, which supply
// the members the scrubber stamps on. The shelf, the keeper's life, the entry flags and the season
// texts are also tested through their own functions, whose results carry no stamps. The tests
// share no state and can run in any order.
std::string runes(std::size_t n, const char* rune = "字") {
  std::string text;
  // The default rune takes three bytes in UTF-8, so runes(100) is 300 bytes long. A limit that
  // counted bytes instead of characters would therefore give a different text from the one the
  // tables expect.
  for (std::size_t i = 0; i < n; ++i) text += rune;
  return text;
}

// ---- the neighbourhood ----

Json street(Json members) {
  // The stamps are written last, so they replace whatever the case put under these two names. An
  // empty object comes out as the stamps alone, which is the expected view of a document that
  // withholds itself.
  members["view"] = "partner_default";
  members["private_text_included"] = false;
  return members;
}

// A value nested `levels` objects deep under "inner", with a private member at the bottom.
Json nested(int levels) {
  // The two members answer different questions: a surviving title shows that the bottom object was
  // reached, and a surviving concern_text shows that it was not filtered.
  Json value = {{"title", "bottom"}, {"concern_text", "private"}};
  // Each round wraps the value so far, so nested(2) is {"inner": {"inner": {title, concern_text}}}
  // and nested(0) is the bottom object itself.
  for (int i = 0; i < levels; ++i) value = {{"inner", value}};
  return value;
}

// The deepest object under "inner" chains, and how many levels down it is.
std::pair<const Json*, int> bottom(const Json& value) {
  // The pointer walks inside the caller's value and no copy is made, so that value has to outlive
  // the returned pair. Passing a temporary and keeping the result would leave the pointer
  // dangling.
  const Json* at = &value;
  int depth = 0;
  // The checks run from left to right: the lookup on a const value must not be tried for a missing
  // key. The walk also stops where "inner" holds something other than an object, so a null or a
  // scalar there does not add to the depth.
  while (at->is_object() && at->contains("inner") && (*at)["inner"].is_object()) {
    at = &(*at)["inner"];
    ++depth;
  }
  return {at, depth};
}

TEST(NeighbourhoodV04Scrubbers, TheGeneralWalk) {
  // Private names are matched by prefix as well as in full, so even a bare "unshared_" goes. Flags
  // count only as booleans: the text "true" under private_only hides nothing, yet that key still
  // disappears because of its own name, while visibility 1 stays. For inscriptions a boolean
  // shared_or_displayed decides before shared and displayed do; the text "no" is passed over, and
  // shared false then withholds the card text. The withheld mark appears only where inscribed_text
  // itself was removed.
  checkViews(scrubPartnerV04Neighborhood, {
      {"the stamps over what the document says", {{"view", "subject"}, {"private_text_included", true}, {"a", 1}},
       street({{"a", 1}})},
      {"a document that withholds itself", {{"private_only", true}, {"a", 1}}, street(Json::object())},
      {"private names at every depth, trimmed and in any case",
       {{"private_diary", 1},
        {"a", {{"Internal_Note", 1}, {"b", {{{" raw_prompt ", 1}, {"garden_affinity", 2}, {"leaf_moisture_pct", 3},
                                             {"concern_text", 4}, {"unshared_anything", 5}, {"unshared_", 6},
                                             {"moisture_pct", 7}, {"kept", 8}}}}}}},
       street({{"a", {{"b", {{{"kept", 8}}}}}}})},
      {"subject_only leaves its object and its list; private survives",
       {{"mood", {{"visibility", " Subject_Only "}}},
        {"list", {{{"visibility", "subject_only"}}, {{"visibility", "private"}, {"n", 1}}, 3, nullptr}},
        {"flags of another type decide nothing", {{"private_only", "true"}, {"visibility", 1}}}},
       street({{"list", {{{"visibility", "private"}, {"n", 1}}, 3, nullptr}},
               {"flags of another type decide nothing", {{"visibility", 1}}}})},
      {"inscriptions withheld by shared_or_displayed false",
       {{"card", {{"title", "t"}, {"inscribed_text", "i"}, {"Card_Text", "c"}, {"inscription_body", "b"},
                  {"shared_or_displayed", false}}}},
       street({{"card", {{"title", "t"}, {"shared_or_displayed", false}, {"inscribed_text_withheld", true}}}})},
      {"shared_or_displayed true shows them even when shared is false",
       {{"card", {{"inscribed_text", "i"}, {"shared_or_displayed", true}, {"shared", false}}}},
       street({{"card", {{"inscribed_text", "i"}, {"shared_or_displayed", true}, {"shared", false}}}})},
      {"shared false withholds unless displayed; no mark without inscribed_text",
       {{"cards", {{{"inscribed_text", "a"}, {"shared", false}},
                   {{"inscribed_text", "b"}, {"shared", false}, {"displayed", true}},
                   {{"card_text", "c"}, {"shared", false}, {"shared_or_displayed", "no"}}}}},
       street({{"cards", {{{"shared", false}, {"inscribed_text_withheld", true}},
                          {{"inscribed_text", "b"}, {"shared", false}, {"displayed", true}},
                          {{"shared", false}, {"shared_or_displayed", "no"}}}}})},
      {"a shelf that withholds itself, or is null, leaves its key out",
       {{"concern_tinted_shelf", {{"private_only", true}}}, {"bookstore", {{"concern_tinted_shelf", nullptr}}}},
       street({{"bookstore", Json::object()}})},
      {"the keeper's life at any depth", {{"bookstore", {{"shopkeeper_life", "closed today"}}}},
       street({{"bookstore", {{"shopkeeper_life", "closed today"}}}})},
  });
  // Only an object has a view. Null gives null, and so does an array, even one holding an object,
  // so a caller gets no stamps for such input.
  EXPECT_EQ(scrubPartnerV04Neighborhood(nullptr), nullptr);
  EXPECT_EQ(scrubPartnerV04Neighborhood(Json::array({Json::object()})), nullptr);
}

TEST(NeighbourhoodV04Scrubbers, Booklets) {
  // This entry passes every booklet rule, so it marks in each row what must come through
  // unchanged.
  const Json shared = {{"note", "river fog"}, {"shared", true}};
  // Booklet entries follow stricter rules than the general walk: visibility "private" removes an
  // entry here but survives there. A withheld or null booklet becomes an empty entries list with a
  // withheld mark, while a list whose entries are all withheld stays a plain empty list without
  // one. In the note_shared row, entries shrinks to one and pages has three, so count and
  // visible_count both go from 9 to 3. The same flag on an entry of a list removes that whole
  // entry.
  checkViews(scrubPartnerV04Neighborhood, {
      {"a list keeps what is shared, and entries stay as they are",
       {{"place_booklets", {{{"note", "a"}, {"shared", false}}, {{"note", "b"}, {"note_shared", false}}, shared, "loose"}}},
       street({{"place_booklets", {shared, "loose"}}})},
      {"a booklet not shared with the partner", {{"place_booklet", {{"shared_with_partner", false}, {"entries", {shared}}}}},
       street({{"place_booklet", {{"entries", Json::array()}, {"withheld_private", true}}}})},
      {"withheld by shared_or_displayed false, and null, under public_life",
       {{"public_life", {{"place_booklet", {{"shared_or_displayed", false}}}, {"place_booklets", nullptr}}}},
       street({{"public_life", {{"place_booklet", {{"entries", Json::array()}, {"withheld_private", true}}},
                                {"place_booklets", {{"entries", Json::array()}, {"withheld_private", true}}}}}})},
      {"a list that withholds everything is an empty list",
       {{"place_booklets", {{{"visibility", "Private"}}, {{"is_private", true}}, {{"public", false}}}}},
       street({{"place_booklets", Json::array()}})},
      {"note_shared false keeps the entries but not the notes; the counts follow the last list",
       {{"place_booklet",
         {{"note_shared", false}, {"note", "n"}, {"Text", "t"}, {"body", "b"}, {"content", "c"}, {"booklet_note", "bn"},
          {"title", "kept"}, {"private_count", 2}, {"unshared_count", 1}, {"moisture_pct", 5}, {"count", 9},
          {"visible_count", 9}, {"entries", {shared, {{"note", "x"}, {"visibility", "subject_only"}}}},
          {"pages", {1, 2, 3}}}}},
       street({{"place_booklet", {{"note_shared", false}, {"title", "kept"}, {"count", 3}, {"visible_count", 3},
                                  {"entries", {shared}}, {"pages", {1, 2, 3}}}}})},
      {"no count is added", {{"place_booklet", {{"entries", {shared}}}}}, street({{"place_booklet", {{"entries", {shared}}}}})},
  });
}

TEST(NeighbourhoodV04Scrubbers, TheShelf) {
  const Json book = {{"title", "rain poems"}, {"public_blurb", "by the window"}};
  // Starting from a copy of book means the expected entry is exactly what was there before the
  // private members were added.
  Json withPrivate = book;
  withPrivate.update({{"matched_concerns", {"homesick"}}, {"tint_reason_private", "low"}, {"Internal_Reason", "r"},
                      {"unshared_x", 1}, {"private_diary", "d"}});
  // Called directly, the shelf function returns null for a shelf that withholds itself. The
  // neighbourhood walk turns that null into a missing key, as the general walk's table shows.
  checkViews(v04ScrubConcernTintedShelf, {
      {"an entry loses its concerns", {{"shelf_books", {withPrivate, "old atlas"}}}, {{"shelf_books", {book, "old atlas"}}}},
      {"objects that withhold themselves leave", {{"items", {{{"private_only", true}}, book}}, {"x", {{"visibility", "SUBJECT_ONLY"}}}},
       {{"items", {book}}}},
      {"null stays null", nullptr, nullptr},
      {"a shelf that withholds itself", {{"private_only", true}}, nullptr},
  });
  // 31 levels of "inner" put the bottom object at level 31: its private member goes, nothing else.
  const Json kept = v04ScrubConcernTintedShelf(nested(31));
  // The chain must keep its full length: a limit set one level too low would shorten it here.
  EXPECT_EQ(bottom(kept).second, 31);
  // Comparing the whole object proves two things at once: title is still there and concern_text is
  // not, so filtering still works this close to the limit.
  EXPECT_EQ(*bottom(kept).first, Json({{"title", "bottom"}})) << "the bottom object is still filtered";

  // 40 levels: the entry below level 32 is gone, and nothing deeper comes back unfiltered.
  const Json deep = {{"archive", nested(40)}};
  const Json cut = v04ScrubConcernTintedShelf(deep);
  // The count starts at the object under "archive", which is already one level below the root.
  // That is why the next check adds one before comparing with the limit.
  const auto [last, depth] = bottom(cut["archive"]);
  EXPECT_LE(depth + 1, kV04ShelfMaxDepth);
  // The search covers the whole serialized result, so a private member would be found wherever it
  // ended up, not just at the end of the chain that bottom follows.
  EXPECT_FALSE(cut.dump().find("concern_text") != std::string::npos) << cut.dump();
  // The source's only title sits in its bottom object, 40 levels down. Finding none here shows
  // that the walk ended at a cut and did not reach that object.
  EXPECT_FALSE(last->contains("title"));

  // A scalar below the limit is null in place (here at level 33, in a list at level 32).
  Json scalars = {{"list", {"keep"}}};
  // The object holding the list starts as the root, and 31 wraps push it down to level 31.
  for (int i = 0; i < 31; ++i) scalars = {{"inner", scalars}};
  const Json shown = v04ScrubConcernTintedShelf(scalars);
  // The list keeps its length of one, with null where "keep" was. bottom stops at this object
  // because it has a "list" member and no "inner".
  EXPECT_EQ(*bottom(shown).first, Json({{"list", {nullptr}}})) << shown.dump();

  Json inNeighbourhood = {{"concern_tinted_shelf", deep}};
  // The same shelf gives the same result one key deeper in a larger document, so its depth is
  // counted from the shelf and not from the document's root. Counting from the root would cut it
  // one level earlier.
  EXPECT_EQ(scrubPartnerV04Neighborhood(inNeighbourhood)["concern_tinted_shelf"], cut);
}

TEST(NeighbourhoodV04Scrubbers, TheKeeperAndTheJourney) {
  // The null refutation note is there on purpose: the expected view erases it, which shows that a
  // fixed field without a value is left out and not passed on as null.
  const Json rumor = {{"rumor_id", "r1"}, {"source_name", "baker"}, {"route_id", "street_to_riverside"},
                      {"claim_cn", "railing repairs"}, {"heard_at", "t"}, {"verified_firsthand", true},
                      {"refutation_note_cn", nullptr}, {"verification_note_cn", "seen"}};
  Json rumorAsSent = rumor;
  // source_phone has no private-looking prefix, so a filter by name would let it through. It goes
  // because the projection copies a fixed set of fields.
  rumorAsSent.update({{"source_phone", "138"}, {"private_note", "p"}});
  const Json suggestion = {{"suggestion_id", "s1"}, {"card_id", "c1"}, {"spot_note", "poems"}, {"suggested_at", "t"},
                           {"status", "adopted"}, {"outcome_reason_cn", "fits"}, {"resolved_at", "t2"}};
  Json suggestionAsSent = suggestion;
  // The plain score plays the same part as source_phone above, next to internal_score, which the
  // name rule would catch as well.
  suggestionAsSent.update({{"internal_score", 3}, {"score", 1}});
  // The life is rebuilt from known fields, so a new upstream field stays hidden until the
  // projection learns it. Here mood and ledger_private_total vanish for that reason. Within
  // heard_rumors the text "gossip" is dropped because it is no object, and a heard_rumors that is
  // not a list is left out altogether.
  checkViews(v04ProjectShopkeeperLife, {
      {"only the fixed fields",
       {{"shopkeeper_name", "Zhou"}, {"current_task_cn", "sorting"}, {"current_task", nullptr}, {"ambient_changes", {"fern"}},
        {"warehouse_access", "keeper"}, {"inventory_rewrite_authority", false}, {"ledger_private_total", 12840},
        {"mood", "ok"}, {"heard_rumors", {rumorAsSent, "gossip"}}, {"card_spot_suggestions", {suggestionAsSent}},
        {"remembered_interactions", {{{"kind", "card_left"}, {"ref_id", "c1"}, {"note_cn", "n"}, {"at", "t"}, {"mood", 1}}}}},
       {{"shopkeeper_name", "Zhou"}, {"current_task_cn", "sorting"}, {"ambient_changes", {"fern"}},
        {"warehouse_access", "keeper"}, {"inventory_rewrite_authority", false},
        {"heard_rumors", {[&] { Json r = rumor; r.erase("refutation_note_cn"); return r; }()}},
        {"card_spot_suggestions", {suggestion}},
        {"remembered_interactions", {{{"kind", "card_left"}, {"ref_id", "c1"}, {"note_cn", "n"}, {"at", "t"}}}}}},
      {"a list that is not a list is left out", {{"heard_rumors", "none"}, {"shopkeeper_name", "Zhou"}},
       {{"shopkeeper_name", "Zhou"}}},
      {"not an object: as it is", "closed today", "closed today"},
  });
  // The walk must hand a nested shopkeeper_life to the same projection, or the ledger total would
  // be judged by name alone.
  EXPECT_EQ(scrubPartnerV04Neighborhood({{"bookstore", {{"shopkeeper_life", {{"ledger_private_total", 1}, {"shopkeeper_name", "Z"}}}}}}),
            street({{"bookstore", {{"shopkeeper_life", {{"shopkeeper_name", "Z"}}}}}}));

  const auto journey = [](Json members) { return Json{{"journey", std::move(members)}}; };
  // Trimming comes before cutting: the place of 100 runes with a space at each end gives exactly
  // 80 runes, not a space and 79. A place containing "hidden" is dropped whole, not shortened.
  // active_route_sheltered passes only as a boolean, so "yes" and null both go, while the
  // neighbouring halt_reason is not touched.
  checkViews(scrubPartnerV04Neighborhood, {
      {"a long transit place is cut to 80", journey({{"transit_location_cn", " " + runes(100) + " "}, {"active_route_sheltered", false}}),
       street(journey({{"transit_location_cn", runes(80)}, {"active_route_sheltered", false}}))},
      {"private-looking, blank or not text: gone",
       journey({{"transit_location_cn", "the hidden lane"}, {"active_route_sheltered", "yes"}, {"halt_reason", "rain"}}),
       street(journey({{"halt_reason", "rain"}}))},
      {"blank", journey({{"transit_location_cn", "  "}}), street(journey(Json::object()))},
      {"a number", journey({{"transit_location_cn", 5}, {"active_route_sheltered", nullptr}}), street(journey(Json::object()))},
      {"a journey that is no object stays", journey("resting"), street(journey("resting"))},
  });
}

TEST(NeighbourhoodV04Scrubbers, SeasonWords) {
  // The three arguments land in the places where the season rules apply, so one row can exercise
  // the ecology, the festival and the plants together.
  const auto doc = [](Json ecology, Json festival, Json plants) {
    return Json{{"environment", {{"season_ecology", std::move(ecology)}}},
                {"public_life", {{"seasonal_festival", std::move(festival)}}},
                {"courtyard", {{"plants", std::move(plants)}}}};
  };
  // The summary is built with an explicit length of 12 because it holds a NUL in the middle;
  // without the length the string would end at "short". Season, phase and state are trimmed and
  // lowercased, and a season outside the known ones, like "monsoon", is dropped. Counts become
  // whole numbers, so 3.7 gives 3 and "2" gives 2, while -1 and "many" are dropped. In
  // residue_objects the number and the private-looking text go, and the 50 runes are cut to 40.
  checkViews(scrubPartnerV04Neighborhood, {
      {"accepted forms",
       doc({{"season", " Winter "}, {"season_summary_cn", std::string(" short\0days ", 12)}, {"sunlight_window", "07:10-17:00"},
            {"other", "kept"}},
           {{"phase", "Residual_Traces"}, {"title_cn", runes(170)}, {"residue_objects", {"confetti", 3, "private stub", runes(50)}}},
           {{{"seasonal_state", "Dormant"}, {"leaf_count", 3.7}, {"wilt_recovered_count", "2"}, {"new_leaf_note_cn", "a leaf"}},
            "not a plant"}),
       street(doc({{"season", "winter"}, {"season_summary_cn", "shortdays"}, {"sunlight_window", "07:10-17:00"}, {"other", "kept"}},
                  {{"phase", "residual_traces"}, {"title_cn", runes(160)}, {"residue_objects", {"confetti", runes(40)}}},
                  {{{"seasonal_state", "dormant"}, {"leaf_count", 3}, {"wilt_recovered_count", 2}, {"new_leaf_note_cn", "a leaf"}},
                   "not a plant"}))},
      {"rejected forms",
       doc({{"season", "monsoon"}, {"season_phase", 3}, {"daylight_note_cn", "Hidden log"}, {"ecology_note_cn", "  "}},
           {{"phase", "ACTIVE "}, {"summary_cn", "subject_private_drawer"}, {"residue_objects", "confetti"}},
           {{{"leaf_count", -1}, {"wilt_recovered_count", "many"}, {"seasonal_state", "private_rest"}, {"recovery_note_cn", nullptr}}}),
       street(doc(Json::object(), {{"phase", "active"}}, {Json::object()}))},
      {"a season that is no string", doc({{"season", 1}}, {{"phase", nullptr}}, Json::array()),
       street(doc(Json::object(), Json::object(), Json::array()))},
  });
  // Plant rules hold for a single potted_plant as well as for the lists. The ecology rules depend
  // on the place: directly under the root, outside "environment", even "monsoon" stays as it came.
  checkViews(scrubPartnerV04Neighborhood, {
      {"the other plant places", {{"potted_plant", {{"leaf_count", "5"}}}, {"potted_plants", {{{"leaf_count", -2}}}},
                                  {"plants", {{{"seasonal_state", " Leafy "}}}}},
       street({{"potted_plant", {{"leaf_count", 5}}}, {"potted_plants", {Json::object()}}, {"plants", {{{"seasonal_state", "leafy"}}}}})},
      {"a season object elsewhere is left alone", {{"season_ecology", {{"season", "monsoon"}}}},
       street({{"season_ecology", {{"season", "monsoon"}}}})},
  });
}

TEST(NeighbourhoodV04Scrubbers, EntriesAndSafeTexts) {
  // The flags are tried one at a time, then in combinations. displayed overrides shared false only
  // as a boolean, so the text "true" leaves the entry unshared. In the last row private_only,
  // shared and public each carry another type, and the entry counts as shared. Null, text and an
  // empty object hold no flag and are not unshared.
  const struct {
    Json entry;
    bool unshared;
  } entries[] = {
      {nullptr, false},
      {"text", false},
      {Json::object(), false},
      {{{"private_only", true}}, true},
      {{{"is_private", true}}, true},
      {{{"visibility", " PRIVATE "}}, true},
      {{{"visibility", "subject_only"}}, true},
      {{{"visibility", "public"}}, false},
      {{{"shared_with_partner", false}}, true},
      {{{"shared", false}}, true},
      {{{"shared", false}, {"displayed", true}}, false},
      {{{"shared", false}, {"displayed", "true"}}, true},
      {{{"public", false}}, true},
      {{{"private_only", "true"}, {"shared", "false"}, {"public", 0}}, false},
  };
  for (const auto& e : entries) EXPECT_EQ(isV04EntryUnshared(e.entry), e.unshared) << e.entry.dump();

  const struct {
    Json value;
    // The longest result allowed, in characters: runes(5) with a limit of 3 gives runes(3), which
    // is nine bytes.
    int n;
    // Empty means the text was refused outright, whether blank, private-looking or not a string.
    // It is never an empty string, so callers can tell a missing text from a short one.
    std::optional<std::string> text;
  } texts[] = {
      {std::string(" a\0b ", 5), 10, "ab"},
      {runes(5), 3, runes(3)},
      {"  ", 10, std::nullopt},
      {"Hidden path", 10, std::nullopt},
      {"subject_private_drawer", 30, std::nullopt},
      {7, 10, std::nullopt},
      {nullptr, 10, std::nullopt},
  };
  for (const auto& t : texts) EXPECT_EQ(v04SeasonSafeString(t.value, t.n), t.text) << t.value.dump();
}

// ---- the elastic play ----

Json play(Json members) {
  // These members appear even for a document that says nothing about phrasings, so the view itself
  // does not reveal whether any drafts exist.
  Json view = {{"view", "partner_default"},
               {"private_text_included", false},
               {"two_phrasings", {{"drafts", Json::array()}, {"withheld_private", true}}},
               {"private_two_phrasings", Json::array()},
               {"withheld_private", true}};
  // The case's members win here, the reverse of street. update replaces a top-level key as a
  // whole, so a case that gives two_phrasings has to spell out its empty drafts and its withheld
  // mark again.
  view.update(members);
  return view;
}

TEST(NeighbourhoodV04Scrubbers, ElasticPlayPrivacyAndPhrasings) {
  // active_concerns is private only at the top: the 4 inside "a" stays and the 6 beside it goes.
  // The unshared_ prefix, which the neighbourhood walk removes, is kept in this document. A
  // withheld_private of false from upstream comes out as true, and phrasings that are no object
  // give way to the default.
  checkViews(scrubPartnerV04ElasticPlay, {
      {"a document that withholds itself", {{"private_only", true}, {"a", 1}}, play(Json::object())},
      {"private names at every depth; concerns only at the top",
       {{"a", {{"imagined_reply_cn", 1}, {"private_notes", 2}, {" Private_Two_Phrasings", 3}, {"active_concerns", 4}, {"b", 5}}},
        {"active_concerns", 6}, {"Waiting_Surprise_Count", 7}, {"hidden", {{"visibility", "Subject_Only"}}},
        {"unshared_note", 8}},
       play({{"a", {{"active_concerns", 4}, {"b", 5}}}, {"unshared_note", 8}})},
      {"the two phrasings keep only what is not a draft",
       {{"two_phrasings", {{"candidate_a", "a"}, {"Draft_B", "b"}, {"selected_tone", "gentle"}, {"drafts", {"x", "y"}},
                           {"count", 2}, {"withheld_private", false}}},
        {"private_two_phrasings", {"p"}}},
       play({{"two_phrasings", {{"selected_tone", "gentle"}, {"drafts", Json::array()}, {"withheld_private", true}}}})},
      {"two phrasings as a string", {{"two_phrasings", "draft"}}, play(Json::object())},
  });
  EXPECT_EQ(scrubPartnerV04ElasticPlay(nullptr), nullptr);
}

TEST(NeighbourhoodV04Scrubbers, ElasticPlaySurprises) {
  // active_concerns stays in the expected view because it sits below the top level; only
  // internal_score is taken out.
  const Json revealed = {{"surprise_id", "s3"}, {"status", "revealed"}, {"content_cn", "poem"}, {"active_concerns", {"a"}},
                         {"internal_score", 1}};
  const Json offered = {{"surprise_id", "s4"}, {"status", "Offered"}, {"invite_hint", "open it?"}, {"teaser", nullptr},
                        {"content_cn", "secret"}, {"kind", "gift"}};
  // An offered surprise shows its invitation and kind but not its content, and the mark says so.
  // The null teaser is left out, and the status keeps its original capital.
  const Json offeredView = {{"surprise_id", "s4"}, {"status", "Offered"}, {"invite_hint", "open it?"}, {"kind", "gift"},
                            {"content_withheld", true}};
  Json revealedView = revealed;
  revealedView.erase("internal_score");
  // Upstream counts would betray how many surprises are still waiting, so they are removed and
  // visible_count is worked out from what remains: four items, two of them waiting or in draft,
  // give 2. A missing status is shown as null with the content withheld, but an empty one or a
  // number drops the surprise. In the third row the empty "list" sets the count to 0 although
  // items holds one, and "entries" is not counted because it is text.
  checkViews(scrubPartnerV04ElasticPlay, {
      {"an object with its counts and four surprises",
       {{"prepared_surprises", {{"waiting_count", 2}, {"hidden_count", 1}, {"Count", 4}, {"label", "box"},
                                {"items", {{{"status", "waiting"}}, {{"status", " Draft "}}, revealed, offered}}}}},
       play({{"prepared_surprises", {{"label", "box"}, {"visible_count", 2}, {"items", {revealedView, offeredView}}}}})},
      {"a list; no status is withheld with status null; a status of another type is dropped",
       {{"prepared_surprises", {{{"surprise_id", "s5"}, {"hint", "h"}}, {{"status", 3}}, {{"status", ""}},
                                {{"status", "private_waiting"}}, {{"status", "prepared_waiting"}}, "text"}}},
       play({{"prepared_surprises", {{{"surprise_id", "s5"}, {"hint", "h"}, {"status", nullptr}, {"content_withheld", true}}}}})},
      {"the last list gives visible_count",
       {{"prepared_surprises", {{"items", {offered}}, {"list", Json::array()}, {"entries", "none"}}}},
       play({{"prepared_surprises", {{"items", {offeredView}}, {"list", Json::array()}, {"entries", "none"}, {"visible_count", 0}}}})},
      {"another value stays", {{"prepared_surprises", "none"}}, play({{"prepared_surprises", "none"}})},
  });
}

TEST(NeighbourhoodV04Scrubbers, ElasticPlayWorkNotesAndDirection) {
  const Json shared = {{"text", "paused at the umbrella"}, {"shared", true}};
  // A note marked shared false still shows when the partner wrote it. The blank author makes the
  // scrubber fall back to author_side, which is trimmed and compared without regard to case.
  const Json byPartner = {{"text", "start with the umbrella"}, {"shared", false}, {"author", " "}, {"author_side", " Partner"}};
  // A filled author beats author_side, so the "draft" note by the subject goes.
  // shared_with_partner false outweighs shared true. Work notes need a positive sign before they
  // show, whereas a direction without flags, like id 3, is kept. The directions left are ids 1 and
  // 3, so count goes from 4 to 2.
  checkViews(scrubPartnerV04ElasticPlay, {
      {"an object of notes becomes a plain list",
       {{"preserved_work_notes",
         {{"notes", {shared, byPartner, {{"text", "mine"}, {"shared", true}, {"shared_with_partner", false}},
                     {{"text", "private"}, {"shared", true}, {"private_only", "yes"}, {"concern_text", "c"}, {"private_reason", "r"}},
                     {{"text", "draft"}, {"author", "subject"}, {"author_side", "partner"}}, "loose"}}}}},
       play({{"preserved_work_notes", {shared, byPartner, {{"text", "private"}, {"shared", true}}}}})},
      {"notes of another kind are an empty list", {{"preserved_work_notes", "none"}}, play({{"preserved_work_notes", Json::array()}})},
      {"the day's direction",
       {{"day_direction", {{"stage", "in_progress"}, {"count", 4}, {"private_count", 2}, {"private_directions", {"x"}},
                           {"Active_Concerns", {"c"}}, {"matched_concern_text", "m"},
                           {"optional_directions", {{{"id", 1}, {"shared", true}}, {{"id", 2}, {"shared_with_partner", false}},
                                                    {{"id", 3}}, {{"id", 4}, {"shared", false}}, "loose"}},
                           {"preserved_work_notes", {shared, {{"text", "mine"}}}}}}},
       play({{"day_direction", {{"stage", "in_progress"}, {"count", 2},
                                {"optional_directions", {{{"id", 1}, {"shared", true}}, {{"id", 3}}}},
                                {"preserved_work_notes", {shared}}}}})},
  });
}

TEST(NeighbourhoodV04Scrubbers, ElasticPlayProjectsAlternativesAndEdits) {
  // A project needs at least one entry whose shared is the boolean true; p2 has only the text
  // "true" and disappears. Missing place_id and entry_status are filled with empty strings, while
  // an empty linked_work_ref is left out. The "yes" under world_fact_authority and under
  // subject_prior_consent_fabricated comes out as false, so text cannot pass for a granted
  // authority. The wrapping objects are dropped and plain lists remain.
  checkViews(scrubPartnerV04ElasticPlay, {
      {"projects with a shared entry, on fixed fields",
       {{"personal_projects",
         {{"projects",
           {{{"project_id", "p1"}, {"purpose_cn", runes(130)}, {"medium_kind", "place_booklet"}, {"status", "active"},
             {"artistic_expression_only", true}, {"world_fact_authority", "yes"}, {"next_step_cn", " bridge "},
             {"linked_work_ref", ""}, {"secret", 1},
             {"entries", {{{"place_id", "river"}, {"entry_status", "visited_noted"}, {"note_cn", "fog"}, {"shared", true},
                           {"recorded_at", "t"}},
                          {{"note_cn", "no place"}, {"shared", true}},
                          {{"place_id", "alley"}, {"shared", false}}}}},
            {{"project_id", "p2"}, {"entries", {{{"shared", "true"}}}}},
            "loose"}}}}},
       play({{"personal_projects",
              {{{"project_id", "p1"}, {"purpose_cn", runes(120)}, {"medium_kind", "place_booklet"}, {"status", "active"},
                {"artistic_expression_only", true}, {"world_fact_authority", false}, {"next_step_cn", "bridge"},
                {"entries", {{{"place_id", "river"}, {"entry_status", "visited_noted"}, {"note_cn", "fog"}, {"shared", true},
                              {"recorded_at", "t"}},
                             {{"place_id", ""}, {"entry_status", ""}, {"note_cn", "no place"}, {"shared", true}}}}}}}})},
      {"alternatives and edits, none filtered out",
       {{"grounded_alternatives", {{{"alternative_id", "a1"}, {"alternative_cn", "porch"}, {"private_reason", "tired"},
                                    {"action_ref", "route:x"}}}},
        {"admin_world_edits", {{"edits", {{{"edit_id", "e1"}, {"change_summary_cn", "bench moved"}, {"recorded_as", "admin"},
                                           {"subject_prior_consent_fabricated", "yes"}, {"subject_opinion_cn", " fine now "},
                                           {"modification_kind", "move_bench"}}}}}}},
       play({{"grounded_alternatives", {{{"alternative_id", "a1"}, {"target_suggestion_cn", ""}, {"alternative_cn", "porch"},
                                         {"grounded_basis_cn", ""}, {"action_ref", "route:x"}}}},
             {"admin_world_edits", {{{"edit_id", "e1"}, {"change_summary_cn", "bench moved"}, {"recorded_as", "admin"},
                                     {"subject_prior_consent_fabricated", false}, {"subject_opinion_cn", "fine now"}}}}})},
  });
}

TEST(NeighbourhoodV04Scrubbers, ElasticPlayAnnotationsAndPairs) {
  // The expected view of one annotation, reused as a partner's side of a pair. The scrubber adds
  // comprehension_score_exists itself, as the upstream data does not carry it.
  const Json seen = {{"comprehension_score_exists", false}, {"noticed_detail_cn", "a cat in the corner"},
                     {"material_title", "atlas"}, {"page", 12}, {"author", "partner"}};
  // The detail may come under several names, such as note_cn, detail_cn or noticed_cn, and always
  // leaves as noticed_detail_cn. Page "12" becomes the number 12, and 100001 is left out without
  // losing the annotation. A single annotation needs shared_with_partner and a detail. A pair
  // needs a detail on only one side, so p2 stays with its left half, and p3 goes because its right
  // side has just a quote and theirs is text.
  checkViews(scrubPartnerV04ElasticPlay, {
      {"annotations shared with the partner, as views; counts gone",
       {{"hidden_annotation_count", 2}, {"Annotation_Total_Count", 1}, {"annotation_notes", "kept"},
        {"distinct_annotations",
         {{"total_count", 3}, {"visible_count", 9}, {"label", "margins"},
          {"items",
           {{{"noticed_detail_cn", "a cat in the corner"}, {"material_title", "atlas"}, {"page", "12"}, {"author", "partner"},
             {"shared_with_partner", true}, {"created_at", "t"}, {"comprehension_score", 0.9}},
            {{"note_cn", " rain pause "}, {"source_ref", "poems"}, {"page", 100001}, {"actor", "subject"},
             {"shared_with_partner", true}},
            {{"noticed_detail_cn", "mine"}, {"material_title", "atlas"}},
            {{"material_title", "no detail"}, {"shared_with_partner", true}}}}}}},
       play({{"annotation_notes", "kept"},
             {"distinct_annotations",
              {{"label", "margins"}, {"visible_count", 2},
               {"items", {[&] { Json v = seen; v.update({{"shared_with_partner", true}, {"created_at", "t"}}); return v; }(),
                          {{"comprehension_score_exists", false}, {"noticed_detail_cn", "rain pause"}, {"source_ref", "poems"},
                           {"actor", "subject"}, {"shared_with_partner", true}}}}}}})},
      {"pairs: either side shown, kept when one side noticed something",
       {{"distinct_annotation_pairs",
         {{{"pair_id", "p1"}, {"material_title", "atlas"}, {"page", 12}, {"same_spot_resonance", true},
           {"subject", {{"noticed_detail_cn", "the ferry"}, {"author", "subject"}}},
           {"partner", {{"noticed_detail_cn", "a cat in the corner"}, {"material_title", "atlas"}, {"page", 12}, {"author", "partner"}}},
           {"comprehension_score", 0.8}},
          {{"pair_id", "p2"}, {"left", {{"detail_cn", "left side only"}}}, {"same_spot_resonance", "yes"}},
          {{"pair_id", "p3"}, {"right", {{"quote_excerpt_cn", "no detail"}}}, {"theirs", "text"}}}}},
       play({{"distinct_annotation_pairs",
              Json::array({Json{{"comprehension_score_exists", false}, {"pair_id", "p1"}, {"material_title", "atlas"},
                                {"page", 12}, {"same_spot_resonance", true},
                                {"subject", {{"comprehension_score_exists", false}, {"noticed_detail_cn", "the ferry"},
                                             {"author", "subject"}}},
                                {"partner", seen}},
                           Json{{"comprehension_score_exists", false}, {"pair_id", "p2"},
                                {"left", {{"comprehension_score_exists", false}, {"noticed_detail_cn", "left side only"}}}}})}})},
      {"pairs as an object get visible_count",
       {{"distinct_annotation_pairs", {{"pair_count", 5}, {"pairs", Json::array({{{"right", {{"noticed_cn", "n"}}}}})}}}},
       play({{"distinct_annotation_pairs",
              {{"visible_count", 1},
               {"pairs", Json::array({{{"comprehension_score_exists", false},
                                       {"right", {{"comprehension_score_exists", false}, {"noticed_detail_cn", "n"}}}}})}}}})},
  });
}

}  // namespace
}  // namespace velkin
