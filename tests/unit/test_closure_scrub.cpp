// The closure sections of the deep documents and the key rules the deep scrubbers share.
#include <gtest/gtest.h>

#include "features/deep/view/closure_scrub.h"
#include "unit/scrub_views.h"

#include <string>
#include <tuple>

namespace velkin {
namespace {

// Malformed JSON makes this throw, so a typing error in a literal fails its test instead of being
// compared as some other value.
Json parse(const char* text) { return Json::parse(text); }

TEST(ClosureScrub, KeyRules) {
  // One key with the expected answer of each of the three rules. No key in the table matches more
  // than one of them.
  struct Case {
    const char* key;
    bool hiddenCount, chat, path;
  };
  // Keys as the rules receive them: trimmed and lower-cased.
  const Case cases[] = {
      {"hidden_count", true, false, false},      {"message_count", true, false, false},
      {"hidden_regret_count", true, false, false}, {"kept_item_count", true, false, false},
      {"memo_total_count", true, false, false},  {"cue_unshared_count", true, false, false},
      {"visible_count", false, false, false},    {"count", false, false, false},
      {"hidden_notes", false, false, false},     {"chat_history", false, true, false},
      {"chat_anything", false, true, false},     {"verbatim_quote", false, true, false},
      {"turns", false, true, false},             {"chat_omitted", false, false, false},
      {"chat_excluded", false, false, false},    {"chatless_mode", false, false, false},
      {"chatter", false, false, false},          {"path", false, false, true},
      {"filepath", false, false, true},          {"image_path", false, false, true},
      {"x_filepath", false, false, true},        {"pathway", false, false, false},
  };
  // The near misses mark the borders. `chatter` and `pathway` share only a beginning with matching
  // keys, `hidden_notes` is no count, and `visible_count` may be shown. `chat_omitted`,
  // `chat_excluded` and `chatless_mode` must pass, because the review view keeps them to say that
  // chat is absent.
  for (const Case& c : cases) {
    EXPECT_EQ(isV02ClosureHiddenCountKey(c.key), c.hiddenCount) << c.key;
    EXPECT_EQ(isV02ClosureChatKey(c.key), c.chat) << c.key;
    EXPECT_EQ(isV02PathKey(c.key), c.path) << c.key;
  }

  // `chat` and `path` are the switches handed to the rule, and `sensitive` is the expected answer.
  struct Sensitive {
    const char* key;
    bool chat, path, sensitive;
  };
  // Unlike the rules above, this one takes raw keys and does the trimming and lower-casing itself.
  // Chat and path keys count only while their own switch is on: `image_path` passes with just the
  // chat switch set. Private, internal, sealed, operation and hidden-count keys are sensitive with
  // both switches off.
  const Sensitive sensitive[] = {
      {" Chat_History ", true, false, true},  {"chat_history", false, false, false}, {" IMAGE_PATH", false, true, true},
      {"image_path", true, false, false},     {"Private_Memo", false, false, true},  {"internal_x", false, false, true},
      {"sealed_content", false, false, true}, {"operation_key", false, false, true}, {"Hidden_Count", false, false, true},
      {"title", true, true, false},           {"  ", true, true, false},             {"visible_count", true, true, false},
  };
  for (const Sensitive& c : sensitive) EXPECT_EQ(isV02ClosureSensitiveKey(c.key, c.chat, c.path), c.sensitive) << c.key;
}

TEST(ClosureScrub, UnsharedAndWithheldObjects) {
  // Flags count only as real booleans, so the text "false" and the number 1 do not make an entry
  // unshared. Visibility is compared after trimming and lower-casing. A list is not searched for
  // flags inside it, hence the last row.
  const std::pair<const char*, bool> unshared[] = {
      {R"({"private_only": true})", true},         {R"({"is_private": true})", true},
      {R"({"shared": false})", true},              {R"({"share_with_room": false})", true},
      {R"({"shared_with_partner": false})", true}, {R"({"visibility": " Owner_Only "})", true},
      {R"({"visibility": "solo_only"})", true},    {R"({"shared": "false"})", false},
      {R"({"private_only": 1})", false},           {R"({"visibility": "public"})", false},
      {R"({"private": true})", false},             {"null", false},
      {R"([{"shared": false}])", false},
  };
  for (const auto& [text, expected] : unshared) EXPECT_EQ(isV02MapUnshared(parse(text)), expected) << text;
  // A private entry is withheld too, though not unshared.
  for (const char* text : {R"({"private": true})", R"({"visibility": "hidden"})", R"({"public": false})",
                           R"({"visibility": "partner_hidden"})", R"({"shared": false})"}) {
    EXPECT_TRUE(isV02Withheld(parse(text))) << text;
  }
  // Without this check a rule that withholds everything would pass the loop above.
  EXPECT_FALSE(isV02Withheld(parse(R"({"shared": true, "public": true})")));
}

TEST(ClosureScrub, ValueScrubDropsWithheldAndSensitiveAtDepth) {
  // Several reasons for dropping meet here: `private_note` goes by its key, `Chat_Log` and
  // `x_path` through the switches, and `secret` because its value is unshared.
  const Json in = parse(R"({
    "title": "t", "gone": null, "private_note": "x", "Chat_Log": ["a"], "x_path": "/p",
    "inner": {"keep": 1, "hidden_count": 3, "secret": {"shared": false}},
    "list": [{"a": 1}, {"private": true}, {"visibility": "owner_only"}, 5, null]})");
  // Kept to show at the end that the scrub works on a copy and leaves its argument alone.
  const Json before = in;
  // A null that was in the input stays, both as a member and in the list, whereas a withheld
  // object disappears with its key or its place. The scrub must therefore tell the two apart,
  // although a withheld value at the top comes back as null.
  EXPECT_EQ(v02ClosureScrubValue(in, true, true, 1), parse(R"({
    "title": "t", "gone": null, "inner": {"keep": 1}, "list": [{"a": 1}, 5, null]})"));
  // With both switches off the same two keys survive with their values.
  EXPECT_EQ(v02ClosureScrubValue(in, false, false, 1)["Chat_Log"], parse(R"(["a"])"));
  EXPECT_EQ(v02ClosureScrubValue(in, false, false, 1)["x_path"], "/p");
  EXPECT_EQ(in, before);
  EXPECT_TRUE(v02ClosureScrubValue(parse(R"({"shared": false, "a": 1})"), true, true, 1).is_null());
  // Below level 64 values are handed on as they are.
  const Json deep = parse(R"({"private_note": "x"})");
  // The last argument is the level of the value itself. At 65 not even a private key is removed,
  // so content nested that deep passes through unscrubbed.
  EXPECT_EQ(v02ClosureScrubValue(deep, true, true, 65), deep);
}

TEST(ClosureScrub, ChatlessReview) {
  // The drawer is replaced, not filtered: its key comes back trimmed and lower-cased, its items
  // are gone, and of its content only `present` is kept. A given `visible_count` is recomputed,
  // here 9 becomes 2 because one of three items is unshared; `reading_bookmarks` brought none and
  // gets none. `chat_excluded` is forced to true even when the input says false. A review that
  // must not be shown gives null.
  checkViews(scrubPartnerV02ChatlessReview, {
    {"drawer present, chat and counts gone",
     parse(R"({"title_cn": "一年", "chat_history": ["x"], "conversation_log": [], "chat_omitted": true,
               "chatless_mode": "summary", "chat_excluded": false, "nested": {"deep": {"chat_history": 1, "k": 2}},
               "works_and_versions": {"items": [{"a": 1}, {"b": 2, "shared": false}, {"c": 3}],
                                      "visible_count": 9, "hidden_count": 4, "total_count": 12, "note": "n"},
               "reading_bookmarks": {"items": [{"a": 1}], "hidden_count": 1},
               " Subject_Private_Drawer ": {"present": true, "items": [{"title": "秘密"}]}})"),
     parse(R"({"title_cn": "一年", "chat_omitted": true, "chatless_mode": "summary", "chat_excluded": true,
               "nested": {"deep": {"k": 2}},
               "works_and_versions": {"items": [{"a": 1}, {"c": 3}], "visible_count": 2, "note": "n"},
               "reading_bookmarks": {"items": [{"a": 1}]},
               "subject_private_drawer": {"item_count": null, "withheld": true, "present": true},
               "view": "partner_default", "private_text_included": false})")},
    {"drawer given as a string",
     parse(R"({"subject_private_drawer": "sealed"})"),
     parse(R"({"subject_private_drawer": {"item_count": null, "withheld": true}, "view": "partner_default",
               "chat_excluded": true, "private_text_included": false})")},
    {"a withheld review", parse(R"({"visibility": "owner_only", "title_cn": "x"})"), nullptr},
    {"a private review", parse(R"({"private": true, "title_cn": "x"})"), nullptr},
    {"not an object", parse(R"(["x"])"), nullptr},
  });
}

TEST(ClosureScrub, UnshownBoxItemRule) {
  // The curation state is required, and every other field can only take the item away again. Of
  // the statuses here just "shelved" does so; a number is ignored. Withdrawal needs a real true,
  // and a blank `invalidated_at` counts as not set.
  const std::pair<const char*, bool> cases[] = {
      {R"({"curation_state": "  SELECTED_to_show "})", true},
      {R"({"curation_state": "selected_to_show", "status": "shown"})", true},
      {R"({"curation_state": "selected_to_show", "status": 3})", true},
      {R"({"curation_state": "selected_to_show", "status": " Shelved "})", false},
      {R"({"curation_state": "selected_to_show", "withdrawn": true})", false},
      {R"({"curation_state": "selected_to_show", "withdrawn": "yes"})", true},
      {R"({"curation_state": "selected_to_show", "invalidated_at": "2026-01-01"})", false},
      {R"({"curation_state": "selected_to_show", "invalidated_at": "  "})", true},
      {R"({"curation_state": "selected_to_show", "private": true})", false},
      {R"({"curation_state": "selected_to_show", "shared": false})", false},
      {R"({"status": "shown"})", false},
      {R"("selected_to_show")", false},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(isV02UnshownBoxItemPublic(parse(text)), expected) << text;
}

TEST(ClosureScrub, UnshownBox) {
  // 50 over the limit, so the summary must come out with 200 characters.
  const std::string longTitle(250, 'a');
  // A `visible_items` list wins outright: item 3 in `items` is not merged in. Paths are removed
  // from an item but chat keys are not, so `chat_log` stays. The NUL is appended as a single
  // character because a C string would end there; it is trimmed like the spaces. A title that is
  // blank after trimming is left out.
  checkViews(scrubPartnerV02UnshownBox, {
    {"visible items first; only public ones, no paths; titles cut",
     Json{{"visible_items", parse(R"([{"id": 1, "curation_state": "selected_to_show", "file_path": "/x", "chat_log": 1},
                                      {"id": 2, "curation_state": "kept"}])")},
          {"items", parse(R"([{"id": 3, "curation_state": "selected_to_show"}])")},
          {"title_cn", std::string(" 盒子") + '\0' + " "}, {"summary_cn", longTitle}, {"box_title_cn", "  "},
          {"unshown_count", 4}, {"owner_note", "x"}},
     Json{{"visible_items", parse(R"([{"id": 1, "curation_state": "selected_to_show", "chat_log": 1}])")},
          {"title_cn", "盒子"}, {"summary_cn", std::string(200, 'a')},
          {"view", "partner_default"}, {"private_text_included", false}, {"unshown_counts_withheld", true}}},
    {"visible_items not a list falls back on items",
     parse(R"({"visible_items": "x", "items": [{"id": 3, "curation_state": "selected_to_show"}]})"),
     parse(R"({"visible_items": [{"id": 3, "curation_state": "selected_to_show"}], "view": "partner_default",
               "private_text_included": false, "unshown_counts_withheld": true})")},
    {"a withheld box", parse(R"({"shared": false, "items": []})"), nullptr},
    {"not an object", Json("box"), nullptr},
  });
}

TEST(ClosureScrub, AgencyClosureSections) {
  // Sharing must be stated here: an item needs `shared` as a real true. Of the five cues the one
  // with "true" as text, the one without the flag, the private one and the bare string all go,
  // which leaves a count of 1.
  Json view = parse(R"({
    "placed_memory_cues": {"items": [{"id": 1, "shared": true, "cue_path": "/x", "turns": []},
                                     {"id": 2, "shared": "true"}, {"id": 3}, {"id": 4, "shared": true, "private": true},
                                     "text"],
                           "hidden_count": 4, "title": "dropped"},
    "info_environment_curations": [{"id": 5, "shared": true}, {"id": 6, "shared": false}],
    "future_self_capsules": {"visibility": "subject_only", "items": [{"id": 7, "shared": true}]},
    "optional_next_gestures": {"note": "no list"},
    "legacy_tool_endings": "archived",
    "gentle_responsibility_reviews": null,
    "message_count": 40, "Hidden_Regret_Count": 2, "notes_total_count": 9, "visible_count": 1,
    "image_path": "/kept/outside/sections"})");
  // Works in place, so `view` itself is the result.
  scrubPartnerV02AgencyClosure(view);
  // A section given as an object is rebuilt with just its items and their count, while a plain
  // list stays a list. An object without a list becomes an empty section, a withheld or text
  // section disappears, and null stays null. Outside the sections hidden counts are dropped but
  // paths are kept, unlike `cue_path` inside one.
  EXPECT_EQ(view, parse(R"({
    "placed_memory_cues": {"items": [{"id": 1, "shared": true}], "visible_count": 1},
    "info_environment_curations": [{"id": 5, "shared": true}],
    "optional_next_gestures": {"items": [], "visible_count": 0},
    "gentle_responsibility_reviews": null,
    "visible_count": 1, "image_path": "/kept/outside/sections"})"));
}

TEST(ClosureScrub, CommonGroundClosureSections) {
  // Here an item passes unless something withholds it, so item 1 stays without any `shared` flag.
  Json view = parse(R"({
    "dual_rationale_decisions": [{"id": 1, "subject_rationale_private": "x", "why": "y"}, {"id": 2, "shared": false}],
    "missed_moment_reconnections": {"entries": [{"id": 3, "chat_excerpts": ["a"]}], "hidden_count": 2},
    "async_coauthor_contributions": [{"id": 4, "origin": " TOWN_RESIDENT:wang"}, {"id": 5, "origin": "npc", "is_simulated": false},
                                     {"id": 6, "author_id": "partner"}, {"id": 7, "kind": 3, "source": "Simulated feed"}],
    "contact_directory": {"shared": false},
    "message_count": 18, "unshown_gift_count": 2, "visible_count": 2})");
  scrubPartnerV02CommonGroundClosure(view);
  // `entries` comes back under the name `items`. Only the coauthor entries gain `is_simulated`: a
  // given boolean wins over the origin "npc", item 4 is recognised despite the space and capitals,
  // and item 7 skips the number in `kind` and is decided by `source`.
  EXPECT_EQ(view, parse(R"({
    "dual_rationale_decisions": [{"id": 1, "why": "y"}],
    "missed_moment_reconnections": {"items": [{"id": 3}], "visible_count": 1},
    "async_coauthor_contributions": [{"id": 4, "origin": " TOWN_RESIDENT:wang", "is_simulated": true},
                                     {"id": 5, "origin": "npc", "is_simulated": false},
                                     {"id": 6, "author_id": "partner", "is_simulated": false},
                                     {"id": 7, "kind": 3, "source": "Simulated feed", "is_simulated": true}],
    "visible_count": 2})"));
}

TEST(ClosureScrub, ContactDirectory) {
  // The group decides the flag and overrides the entry: `npcs` turns a stated false into true, and
  // `paired_channels` gives false although the channel says "simulated". Keys that look like
  // credentials or contact details are dropped in any letter case, and a group that is not a list
  // is dropped whole.
  EXPECT_EQ(scrubV02ContactDirectory(parse(R"({
      "contacts": [{"name": "林", "API_KEY": "k", "refresh_token": "t", "webhook_url": "w", "email": "e",
                    "Phone_Number": "1", "address_raw": "a", "ssh_key": "s", "DB_Password": "p"},
                   {"name": "藏", "private": true}, "text"],
      "npcs": [{"name": "王伯", "is_simulated": false}],
      "paired_channels": [{"name": "手机", "channel": "simulated"}],
      "list": {"not": "a list"},
      "Title": "通讯录", "private_memo": "x", "hidden_count": 3})")),
            parse(R"({
      "contacts": [{"name": "林", "is_simulated": false}],
      "npcs": [{"name": "王伯", "is_simulated": true}],
      "paired_channels": [{"name": "手机", "channel": "simulated", "is_simulated": false}],
      "Title": "通讯录"})"));
  // A plain list: no forced flag, the inferred one.
  EXPECT_EQ(scrubV02ContactDirectory(parse(R"([{"name": "a", "channel": "npc-town"}, {"name": "b"}, {"shared": false}])")),
            parse(R"([{"name": "a", "channel": "npc-town", "is_simulated": true}, {"name": "b", "is_simulated": false}])"));
  // A withheld directory and one that is neither object nor list both give null, so a caller
  // cannot tell them apart.
  EXPECT_TRUE(scrubV02ContactDirectory(parse(R"({"visibility": "private"})")).is_null());
  EXPECT_TRUE(scrubV02ContactDirectory(Json("x")).is_null());

  EXPECT_EQ(scrubV02ContactDirectoryEntry(parse(R"({"name": "n"})"), true), parse(R"({"name": "n", "is_simulated": true})"));
  // A refused entry is an empty optional, not a JSON null, which lets the lists above shrink
  // without leaving holes.
  EXPECT_FALSE(scrubV02ContactDirectoryEntry(parse(R"({"name": "n", "public": false})"), false).has_value());
  EXPECT_FALSE(scrubV02ContactDirectoryEntry(Json(5), false).has_value());
}

TEST(ClosureScrub, SimulatedFlag) {
  // The columns after the text are the fallback and the expected flag. A boolean `is_simulated`
  // ends the search. Otherwise a field that is not text, or whose text is not recognised, is
  // passed over for the next one: "real" in `channel` does not stop `kind` from deciding. The
  // fallback applies when nothing matches, even for "partner".
  const std::tuple<const char*, bool, bool> cases[] = {
      {R"({"is_simulated": false, "origin": "npc"})", true, false},
      {R"({"channel": 5, "kind": "Town_Resident"})", false, true},
      {R"({"channel": "real", "kind": "npc"})", false, true},
      {R"({"channel": "real", "origin": "partner"})", true, true},
      {R"({"category": "simulation"})", false, true},
      {R"({})", true, true},
      {R"("npc")", false, false},
  };
  for (const auto& [text, fallback, expected] : cases) {
    EXPECT_EQ(inferV02SimulatedFlag(parse(text), fallback), expected) << text;
  }
}

}  // namespace
}  // namespace velkin
