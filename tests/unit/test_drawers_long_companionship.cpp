// The long-companionship drawer: its four scrubbers over documents that carry what the partner
// must not see, the lantern layer of a read, and the four writes as a table of (request -> what
// reaches the day service, or the sentence that refuses it).
#include "features/drawers/long_companionship_scrub.h"
#include "features/drawers/longterm_request.h"
#include "unit/drawer_write_table.h"

#include <gtest/gtest.h>

namespace velkin {
namespace {

// Expected and actual values are compared as parsed documents, so line breaks and indentation
// inside the raw strings of the tables have no effect on a result.
Json doc(const char* text) { return Json::parse(text); }

// Builds the texts at the edge of a length limit. The limits count characters, not bytes:
// repeat("习", 40) is 40 characters but 120 bytes in UTF-8, and must still pass as a title.
std::string repeat(const char* text, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += text;
  return out;
}

TEST(LongCompanionshipScrub, NoObjectInNoObjectOutAndTheInputIsKept) {
  // One value of each kind that a caller could hand over instead of an object: null, list, text
  // and number. All four scrubbers must answer null for them, so a caller can tell "no document"
  // from a document that was scrubbed down to little.
  for (const Json& value : {Json(nullptr), Json::array(), Json("x"), Json(3)}) {
    EXPECT_TRUE(scrubPartnerFirstRoomHabits(value).is_null()) << value.dump();
    EXPECT_TRUE(scrubPartnerGiftsLantern(value).is_null()) << value.dump();
    EXPECT_TRUE(scrubPartnerResumeHub(value).is_null()) << value.dump();
    EXPECT_TRUE(scrubPartnerVersionNode(value).is_null()) << value.dump();
  }
  // The input holds something for each of the three document scrubbers to remove or stamp: a room
  // note, an ungiven gift, lantern entries and a project cue. They run in turn on the same object,
  // so an edit by one of them would show in the comparison with the copy taken first.
  const Json input = doc(R"({"first_room":{"note":"n"},"shared_gifts":{"gifts":[{"author_side":"her","stage":"draft"}]},
                             "memory_lantern":{"entries":[1]},"project_cue":{"has_active_project":true}})");
  const Json before = input;
  (void)scrubPartnerFirstRoomHabits(input);
  (void)scrubPartnerGiftsLantern(input);
  (void)scrubPartnerResumeHub(input);
  EXPECT_EQ(input, before);
}

TEST(LongCompanionshipScrub, FirstRoomPlantLinksAndHabits) {
  // One document carries a case for each rule, and the items of plant_sketch_links differ by a
  // single condition each. When adding an item, adjust the indexes below, because dropped items
  // shift those that follow them.
  const Json out = scrubPartnerFirstRoomHabits(doc(R"({
      "view": "subject", "private_text_included": true, "extra": 1,
      "first_room": {"captured": true, "album_artifact_id": "album-private", "note": "紧张", "item_delta": 3},
      "plant_sketch_links": {"home_plants": ["薄荷"], "visible_count": 9, "items": [
        {"link_id": "a", "plant_name": "薄荷", "target_kind": "project", "target_status": "available",
         "target_artifact_id": "work-1", "observation_note": "新叶", "shared": true, "private_mood": "想你"},
        {"link_id": "b", "target_kind": "album", "target_status": "available", "target_artifact_id": "album-7"},
        {"link_id": "c", "shared": false, "observation_note": "不想给人看"},
        {"link_id": "d", "plant_id": 5, "target_kind": "project", "target_status": "withheld", "target_artifact_id": "w", "shared": "false"},
        {"link_id": "e", "target_kind": "project", "target_status": "available", "target_artifact_id": ""},
        "stray"]},
      "shared_habits": {"items": [{"habit_id": "h", "author_side": "her"}]}})"));
  // The view and the privacy flag are overwritten whatever the input said, while an unknown
  // top-level member such as "extra" passes through. A new private member at this level would
  // therefore reach the partner unless the scrubber learns to remove it.
  EXPECT_EQ(out["view"], "partner_default");
  EXPECT_EQ(out["private_text_included"], false);
  EXPECT_EQ(out["extra"], 1);
  // The note and the album id are removed from the room, the harmless members stay as they came,
  // and one stamp is added.
  EXPECT_EQ(out["first_room"], doc(R"({"captured": true, "item_delta": 3, "no_absence_guilt": true})"));
  const Json& links = out["plant_sketch_links"];
  EXPECT_EQ(links["home_plants"], doc(R"(["薄荷"])"));
  // The count is computed again from what is left, not copied from the 9 in the input. Six
  // elements come in, "stray" falls out because it is no object and "c" because it is not shared,
  // which leaves a, b, d and e.
  EXPECT_EQ(links["visible_count"], 4) << "shared false hides; missing, true and the text \"false\" keep";
  // A kept link is rebuilt from a fixed set of members, so private_mood and shared do not survive.
  // A missing plant name or plant id becomes an empty text, whereas a missing note or time becomes
  // null.
  EXPECT_EQ(links["items"][0], doc(R"({"link_id": "a", "plant_id": "", "plant_name": "薄荷", "target_kind": "project",
      "target_status": "available", "target_artifact_id": "work-1", "observation_note": "新叶", "updated_at": null})"));
  // The target id passes when three things hold together: the kind is project, the status is
  // available and the id is not empty. This link fails on the kind, the next two on the status and
  // on the empty id.
  EXPECT_EQ(links["items"][1], doc(R"({"link_id": "b", "plant_id": "", "plant_name": "", "target_kind": "album",
      "target_status": "available", "observation_note": null, "updated_at": null})"))
      << "an album's id never reaches the partner";
  // Index 2 is link "d", since "c" was dropped before it.
  EXPECT_FALSE(links["items"][2].contains("target_artifact_id")) << "a withheld project";
  // The input had the number 5 here. A plant id that is not text is treated like a missing one and
  // not converted to "5".
  EXPECT_EQ(links["items"][2]["plant_id"], "");
  EXPECT_FALSE(links["items"][3].contains("target_artifact_id")) << "an empty id";
  EXPECT_EQ(out["shared_habits"], doc(R"({"items": [{"habit_id": "h", "author_side": "her"}], "no_hard_constraint": true,
      "does_not_hijack_decision": true})"));

  // A first_room that is no object passes without stamps, but plant items that are no list become
  // an empty list with count 0, so a reader can loop over them without checking the kind.
  const Json odd = scrubPartnerFirstRoomHabits(doc(R"({"first_room": "x", "plant_sketch_links": {"items": {"a": 1}}})"));
  EXPECT_EQ(odd["first_room"], "x");
  EXPECT_EQ(odd["plant_sketch_links"], doc(R"({"items": [], "visible_count": 0})"));
}

TEST(LongCompanionshipScrub, VersionNodes) {
  // The status picks one of two shapes. Exactly "available" keeps the ids and texts and sets
  // reason_code to null, even when the input had "X". Anything else, "Available" with a capital
  // included, becomes "withheld": the ids go, the texts turn null, and a missing or empty code is
  // replaced by VERSION_NOT_DELIVERED. In both shapes purpose and taken_at appear only if the
  // input had them.
  const struct {
    const char* name;
    const char* node;
    const char* shown;
  } cases[] = {
      {"available, with purpose and taken_at",
       R"({"status":"available","artifact_id":"w","version_id":"v","share_id":"s","title":"t","excerpt":"e",
           "created_at":"c","purpose":"p","taken_at":null,"source_path":"/private"})",
       R"({"reason_code":null,"status":"available","artifact_id":"w","version_id":"v","share_id":"s","title":"t",
           "excerpt":"e","created_at":"c","purpose":"p","taken_at":null})"},
      {"available without the optional ones", R"({"status":"available","reason_code":"X"})",
       R"({"reason_code":null,"status":"available","artifact_id":null,"version_id":null,"share_id":null,"title":null,
           "excerpt":null,"created_at":null})"},
      {"withheld without a code", R"({"status":"pending","title":"秘密","excerpt":"正文","created_at":"c","artifact_id":"w"})",
       R"({"status":"withheld","reason_code":"VERSION_NOT_DELIVERED","title":null,"excerpt":null,"created_at":null})"},
      {"archived keeps its code and blanks purpose", R"({"status":"Available","reason_code":"ARCHIVED_SOURCE","purpose":"p"})",
       R"({"status":"withheld","reason_code":"ARCHIVED_SOURCE","title":null,"excerpt":null,"created_at":null,"purpose":null})"},
      {"an empty code and no status", R"({"reason_code":"","taken_at":"t"})",
       R"({"status":"withheld","reason_code":"VERSION_NOT_DELIVERED","title":null,"excerpt":null,"created_at":null,"taken_at":null})"},
  };
  for (const auto& c : cases) EXPECT_EQ(scrubPartnerVersionNode(doc(c.node)), doc(c.shown)) << c.name;
}

TEST(LongCompanionshipScrub, GiftsOfTheCompanionStayHiddenUntilGiven) {
  // The two gifts at the top must disappear: author_side is "her" and the stage is not "gifted",
  // with a missing stage treated as not given. The 7 is dropped as no object. Of six elements
  // three remain, in their input order.
  const Json out = scrubPartnerGiftsLantern(doc(R"({"shared_gifts": {"hidden_count": 2, "her_draft_count": 2, "limit": 12, "gifts": [
      {"gift_id": "her-wrapped", "author_side": "her", "stage": "wrapped", "title": "贝壳灯", "draft_seed_note": "捡了一下午"},
      {"gift_id": "her-draft", "author_side": "her", "title": "围巾"},
      {"gift_id": "her-given", "author_side": "her", "stage": "gifted", "title": "诗稿", "draft_seed_note": "一句话",
       "linked_work_status": "available", "linked_work_excerpt": "潮水", "artifact_id": "w", "version_id": "",
       "private_reflection": "手在抖"},
      {"gift_id": "capital", "author_side": "Her", "stage": "wrapped", "title": "大写"},
      {"gift_id": "mine", "author_side": "partner", "stage": "draft", "title": "明信片", "linked_work_status": "withheld",
       "linked_work_excerpt": "不该看到", "artifact_id": "w2"},
      7]}})"));
  const Json& gifts = out["shared_gifts"];
  // These two counts are removed because a number alone would tell the partner that hidden drafts
  // exist. The limit says nothing of that kind and stays.
  EXPECT_FALSE(gifts.contains("hidden_count"));
  EXPECT_FALSE(gifts.contains("her_draft_count"));
  EXPECT_EQ(gifts["limit"], 12);
  ASSERT_EQ(gifts["gifts"].size(), 3u) << gifts.dump();
  // The given gift is rebuilt: missing members are filled with null, and private_reflection is
  // left out. The ids of the linked work are treated differently, since an empty version_id is
  // omitted while the filled artifact_id is kept.
  EXPECT_EQ(gifts["gifts"][0], doc(R"({"gift_id": "her-given", "author_side": "her", "stage": "gifted", "title": "诗稿",
      "draft_seed_note": "一句话", "finished_note": null, "gifted_at": null, "linked_work_status": "available",
      "linked_work_reason": null, "created_at": null, "updated_at": null, "linked_work_excerpt": "潮水", "artifact_id": "w"})"));
  EXPECT_EQ(gifts["gifts"][1]["gift_id"], "capital") << "only an exact \"her\" hides";
  // The linked work of this gift is withheld, so its excerpt is present but null and its artifact
  // id is absent, although the gift is the partner's own.
  EXPECT_EQ(gifts["gifts"][2]["linked_work_excerpt"], nullptr);
  EXPECT_FALSE(gifts["gifts"][2].contains("artifact_id"));
  EXPECT_EQ(gifts["visible_count"], 3);
  // Both counts are taken from the kept gifts. Three are visible, but "capital" is wrapped and
  // "mine" is a draft, so a single one counts as gifted.
  EXPECT_EQ(gifts["gifted_count"], 1);
  EXPECT_EQ(gifts["preserves_draft_journey"], true);

  // The incoming visible_count of 5 must not survive when the gifts are no list.
  const Json none = scrubPartnerGiftsLantern(doc(R"({"shared_gifts": {"gifts": "x", "visible_count": 5}})"));
  EXPECT_EQ(none["shared_gifts"], doc(R"({"gifts": [], "visible_count": 0, "gifted_count": 0, "preserves_draft_journey": true})"));
}

TEST(LongCompanionshipScrub, TheLanternFollowsTheDocumentsOwnLayer) {
  // Entry e1 has every later part, including a remake that is not available and one that is plain
  // text. Entry e2 has a snapshot of the wrong kind and a reflection whose shared member is the
  // text "true". The closing 3 is no entry at all.
  const char* entries = R"([{"entry_id": "e1", "then_snapshot": {"status": "available", "title": "初稿", "excerpt": "一"},
      "later_remakes": [{"status": "available", "title": "三稿"}, {"status": "draft", "excerpt": "没寄出"}, "x"],
      "later_reflection": {"reflection_id": "r1", "reflection_note": "回望", "shared": true, "private": "p"}},
     {"entry_id": "e2", "then_snapshot": "x", "later_reflection": {"reflection_note": "只给自己", "shared": "true"}}, 3])";
  // Puts the same entries under the given layer, so the runs differ in nothing else. The result is
  // returned by value, as a copy that outlives the temporary scrubbed document.
  const auto lantern = [&](const char* layer) {
    return scrubPartnerGiftsLantern(Json{{"memory_lantern", {{"layer", layer}, {"entries", Json::parse(entries)}}}})["memory_lantern"];
  };

  const Json later = lantern("with_later_context");
  EXPECT_EQ(later["layer"], "with_later_context");
  EXPECT_EQ(later["later_context_included"], true);
  EXPECT_EQ(later["past_knows_future"], false);
  // The number 3 is not counted, so three elements give two entries.
  EXPECT_EQ(later["entry_count"], 2);
  const Json& first = later["entries"][0];
  EXPECT_EQ(first["then_snapshot"]["title"], "初稿");
  // The text "x" is dropped, but the remake with status "draft" stays as a withheld node with a
  // null excerpt, so the partner sees that it exists without reading it.
  ASSERT_EQ(first["later_remakes"].size(), 2u);
  EXPECT_EQ(first["later_remakes"][1]["status"], "withheld");
  EXPECT_EQ(first["later_remakes"][1]["excerpt"], nullptr);
  EXPECT_EQ(first["later_reflection"], doc(R"({"reflection_id": "r1", "reflection_note": "回望", "shared": true,
      "recorded_at": null, "updated_at": null})"));
  // The wrong snapshot becomes null and the missing remakes become an empty list, which gives the
  // entry the same members as a complete one.
  EXPECT_EQ(later["entries"][1], doc(R"({"entry_id": "e2", "then_snapshot": null, "later_remakes": [], "later_reflection": null})"))
      << "a reflection shared as text stays private";

  // Any layer other than the exact name falls back to the narrow one. The output then names the
  // layer that was really applied, not the one that was asked for, and the later parts are emptied
  // but remain present.
  for (const char* layer : {"then_only", "With_Later_Context", ""}) {
    const Json then = lantern(layer);
    EXPECT_EQ(then["layer"], "then_only") << layer;
    EXPECT_EQ(then["later_context_included"], false) << layer;
    EXPECT_EQ(then["entries"][0]["later_remakes"], Json::array()) << layer;
    EXPECT_EQ(then["entries"][0]["later_reflection"], nullptr) << layer;
  }
  const Json empty = scrubPartnerGiftsLantern(doc(R"({"memory_lantern": {"entries": null}})"))["memory_lantern"];
  EXPECT_EQ(empty["entries"], Json::array());
  EXPECT_EQ(empty["entry_count"], 0);
}

TEST(LongCompanionshipScrub, TheResumeHub) {
  // The private texts here are the title of the unfinished project, the title of the book and the
  // list of closed projects. Each sits next to a harmless flag or count that has to survive.
  const Json out = scrubPartnerResumeHub(doc(R"({
      "topic_cue": {"has_recent_topic": true, "latest_share_title": "潮汐"},
      "project_cue": {"has_active_project": true, "active_project_title": "没写完的信",
                      "latest_delivered_share": {"share_id": "s", "title": "潮汐笔记", "extra": 1}},
      "reading_cue": {"has_book": true, "title": "私藏日记", "current_page": 12},
      "closed_projects": {"archived_count": 3, "items": [{"title": "放弃的长篇"}]},
      "recovery_overview": {"status": "degraded", "read_only": false}})"));
  EXPECT_EQ(out["view"], "partner_default");
  for (const char* stamp : {"read_only", "no_absence_guilt", "no_nagging"}) EXPECT_EQ(out[stamp], true) << stamp;
  EXPECT_EQ(out["private_text_included"], false);
  EXPECT_EQ(out["topic_cue"]["latest_share_title"], "潮汐");
  // The delivered share passes whole, even its "extra", and five of its members are repeated one
  // level up, as null where the share lacks them. The active project's title is gone while the
  // flag that there is one remains.
  EXPECT_EQ(out["project_cue"], doc(R"({"has_active_project": true, "latest_delivered_share": {"share_id": "s", "title": "潮汐笔记",
      "extra": 1}, "share_id": "s", "title": "潮汐笔记", "artifact_id": null, "version_id": null, "delivered_at": null})"));
  EXPECT_EQ(out["reading_cue"], doc(R"({"has_book": true, "current_page": 12})"));
  EXPECT_EQ(out["closed_projects"], doc(R"({"archived_count": 3, "closed_cleanly": true, "no_nagging": true})"));
  // The input said read_only false, and the stamp must win inside the overview as well as at the
  // top level.
  EXPECT_EQ(out["recovery_overview"], doc(R"({"status": "degraded", "read_only": true})"));

  // The text "yes" is not the boolean true, so it counts as no active project, and a share that is
  // a list counts as no share. The repeated members are then all null.
  const Json bare = scrubPartnerResumeHub(doc(R"({"project_cue": {"has_active_project": "yes", "latest_delivered_share": []},
                                                   "closed_projects": {}})"));
  EXPECT_EQ(bare["project_cue"], doc(R"({"has_active_project": false, "latest_delivered_share": null, "share_id": null,
      "title": null, "artifact_id": null, "version_id": null, "delivered_at": null})"));
  EXPECT_EQ(bare["closed_projects"]["archived_count"], nullptr);
}

TEST(LongtermRequest, TheLanternLayer) {
  // The argument is nullopt when no layer was given, which selects the default. A result of
  // nullopt means something else: the layer was given but is refused.
  EXPECT_EQ(lanternLayerOf(std::nullopt), "then_only");
  EXPECT_EQ(lanternLayerOf(std::string(" ")), "then_only");
  EXPECT_EQ(lanternLayerOf(std::string(" with_later_context\t")), "with_later_context");
  EXPECT_EQ(lanternLayerOf(std::string("then_only")), "then_only");
  // Case matters here and a wrong name is an error, whereas the scrubber silently narrows
  // "With_Later_Context" to then_only. Blanks around a correct name are forgiven.
  for (const char* bad : {"With_Later_Context", "THEN_ONLY", "later", "then_only,with_later_context"}) {
    EXPECT_EQ(lanternLayerOf(std::string(bad)), std::nullopt) << bad;
  }
}

TEST(LongtermRequest, OperationsAreNamedTrimmedInAnyCase) {
  EXPECT_EQ(longtermOperation(" UPSERT_HABIT\t"), LongtermOp::UpsertHabit);
  EXPECT_EQ(longtermOperation("Send_Gift"), LongtermOp::SendGift);
  // Trimming and case folding are the only leniency: a prefix such as "upsert" or a hyphen in
  // place of the underscore names no operation.
  for (const char* other : {"", "upsert", "gift_gift", "upsert-habit", "delete_habit"}) {
    EXPECT_EQ(longtermOperation(other), std::nullopt) << other;
  }
}

TEST(LongtermRequest, BodiesAreDecodedCheckedAndRebuilt) {
  // Sentences shared by several rows. The stage sentence covers "gifted" too, because upsert_gift
  // must not be a second way to send a gift; that takes send_gift.
  const char* kStage = "保存礼物草稿或包装阶段请选 draft 或 wrapped；正式送出请点送礼按钮";
  const char* kHabitLimits = "标题≤40字、习惯内容≤160字、修订附言≤120字";
  const char* kGiftLimits = "礼物名≤40字、草稿初念与成品寄语≤180字";
  // A row gives the body, then the path and the rebuilt request, or nullptr and the refusing
  // sentence. The first row shows the rebuilding: "OP" and "Title" match in any case, texts are
  // trimmed, the blank habit_id and empty revised_reason are left out, and gift_id is dropped
  // because it belongs to another operation. The author side is set to partner. A wide space alone
  // counts as blank. The stage is judged first, so "gifted" without a title gets the stage
  // sentence, not the one about missing fields.
  const std::vector<DrawerWriteCase> cases = {
      {"a new habit, trimmed, empty members left out",
       R"({"OP":" Upsert_Habit ","Title":" 晚安 ","habit_text":" 睡前说晚安 ","habit_id":" ","revised_reason":"","gift_id":"g"})",
       "first-room-habits", R"({"action":"upsert_habit","author_side":"partner","title":"晚安","habit_text":"睡前说晚安"})"},
      {"a revision", R"({"op":"upsert_habit","habit_id":"hb-1","title":"t","habit_text":"x","revised_reason":" 晚一点 "})",
       "first-room-habits",
       R"({"action":"upsert_habit","author_side":"partner","title":"t","habit_text":"x","habit_id":"hb-1","revised_reason":"晚一点"})"},
      {"40, 160 and 120 characters pass",
       R"({"op":"upsert_habit","title":")" + repeat("习", 40) + R"(","habit_text":")" + repeat("惯", 160) +
           R"(","revised_reason":")" + repeat("修", 120) + R"("})",
       "first-room-habits", nullptr},
      {"a title of 41", R"({"op":"upsert_habit","title":")" + repeat("习", 41) + R"(","habit_text":"x"})", nullptr, kHabitLimits},
      {"a text of 161", R"({"op":"upsert_habit","title":"t","habit_text":")" + repeat("惯", 161) + R"("})", nullptr, kHabitLimits},
      {"a reason of 121", R"({"op":"upsert_habit","title":"t","habit_text":"x","revised_reason":")" + repeat("修", 121) + R"("})",
       nullptr, kHabitLimits},
      {"a blank text", R"({"op":"upsert_habit","title":"t","habit_text":"　"})", nullptr, "请填好共同习惯标题与具体内容"},
      {"a retire without a reason", R"({"op":"retire_habit","habit_id":" hb-1 ","retired_reason":" "})", "first-room-habits",
       R"({"action":"retire_habit","author_side":"partner","habit_id":"hb-1"})"},
      {"a retire with one", R"({"op":"retire_habit","habit_id":"hb-1","retired_reason":"搬家了"})", "first-room-habits",
       R"({"action":"retire_habit","author_side":"partner","habit_id":"hb-1","retired_reason":"搬家了"})"},
      {"a retire without an id", R"({"op":"retire_habit","retired_reason":"x"})", nullptr, "请指定要温和收起的习惯条目编号"},
      {"a retire reason of 121", R"({"op":"retire_habit","habit_id":"h","retired_reason":")" + repeat("收", 121) + R"("})", nullptr,
       "收起说明请控制在 120 字以内"},
      {"a gift without a stage is a draft", R"({"op":"upsert_gift","title":"明信片","draft_seed_note":"海边"})", "gifts-lantern",
       R"({"action":"upsert_gift","author_side":"partner","stage":"draft","title":"明信片","draft_seed_note":"海边"})"},
      {"Wrapped with a capital posts wrapped",
       R"({"op":"upsert_gift","stage":" Wrapped ","gift_id":"g1","title":"t","draft_seed_note":"s","finished_note":" 生日快乐 "})",
       "gifts-lantern",
       R"({"action":"upsert_gift","author_side":"partner","stage":"wrapped","title":"t","draft_seed_note":"s","gift_id":"g1","finished_note":"生日快乐"})"},
      {"gifted is refused before the fields", R"({"op":"upsert_gift","stage":"gifted"})", nullptr, kStage},
      {"another stage", R"({"op":"upsert_gift","stage":"sent","title":"t","draft_seed_note":"s"})", nullptr, kStage},
      {"no seed note", R"({"op":"upsert_gift","title":"t"})", nullptr, "请填好礼物名称与最初的灵感草稿"},
      {"a finished note of 181",
       R"({"op":"upsert_gift","title":"t","draft_seed_note":"s","finished_note":")" + repeat("寄", 181) + R"("})", nullptr, kGiftLimits},
      {"a send", R"({"op":"send_gift","gift_id":" g1 ","finished_note":"","title":"x"})", "gifts-lantern",
       R"({"action":"send_gift","author_side":"partner","gift_id":"g1"})"},
      {"a send with a note", R"({"op":"send_gift","gift_id":"g1","finished_note":"给你"})", "gifts-lantern",
       R"({"action":"send_gift","author_side":"partner","gift_id":"g1","finished_note":"给你"})"},
      {"a send without an id", R"({"op":"send_gift"})", nullptr, "请先选择要正式送出的那份礼物"},
      {"a send note of 181", R"({"op":"send_gift","gift_id":"g","finished_note":")" + repeat("寄", 181) + R"("})", nullptr,
       "送礼寄语请控制在 180 字以内"},
      {"a title that is a number", R"({"op":"upsert_habit","title":1})", nullptr, nullptr},
      {"a stage that is a list", R"({"op":"upsert_gift","stage":["draft"]})", nullptr, nullptr},
  };
  // The rows name just the last part of the path, and the common start is given here. The two
  // functions are the steps tested above and in the table: naming the operation, then checking and
  // rebuilding its request.
  checkDrawerWrites(cases, "/api/phone/longterm/", longtermOperation, rebuildLongtermRequest);
}

}  // namespace
}  // namespace velkin
