// The emergent-echoes scrubber over a fixture that holds what must not reach the partner:
// unshared and private entries, inactive threads, craft entries without the shared-tip flag,
// rituals with nothing to show, and score members at depth.
#include "features/traces/echoes_scrub.h"

#include <gtest/gtest.h>

namespace velkin {
namespace {

Json parsed(const std::string& text) { return Json::parse(text); }

// {"a": {"a": ... inner ...}} with inner at level `depth`.
Json nestedAt(int depth, Json inner) {
  // Each turn adds one outer layer, so nestedAt(2, x) is {"a": {"a": x}} and depth 0 returns x
  // unwrapped.
  for (int i = 0; i < depth; ++i) inner = Json{{"a", std::move(inner)}};
  return inner;
}

TEST(EmergentEchoesScrub, KeepsOnlyWhatTheCompanionShared) {
  // Both strings are longer than the view allows: the 30-character page reference is expected back
  // cut to 24, and the 90-character title cut to 80.
  const std::string ref30(30, 'p');
  const std::string title90 = std::string(90, 't');
  // Most lists pair one entry that may pass with near misses that each fail for one reason.
  // "private": true overrides a shared visibility, an absent visibility counts as not shared, and
  // the text "true" does not stand in for the boolean in shared_with_partner. A subject_only
  // visibility likewise overrides the shared-tip flag.
  const Json upstream = parsed(R"({
    "ok": true, "schema": "echoes/1",
    "shared_idioms": [
      {"idiom_id": "i1", "phrase": "檐下那口茶", "status": "confirmed", "visibility": "shared"},
      {"idiom_id": "i2", "phrase": "只给自己", "visibility": "private"},
      {"idiom_id": "i3", "phrase": "没说出口", "shared_with_partner": false}
    ],
    "future_self_questions": [
      {"question_cn": "明年还去渡口吗", "visibility": " Shared "},
      {"question_cn": "没分享的", "visibility": "shared", "private": true},
      {"question_cn": "没写可见性"},
      "text"
    ],
    "style_and_interest_sparks": {"items": [{"title_cn": "x", "visibility": "shared"}]},
    "memory_reinterpretations": [
      {"shared_with_partner": true},
      {"shared_with_partner": true, "reinterpretation_id": " r2 ", "title_cn": ")" + title90 + R"(",
       "new_view_cn": " 原来是在等人 ", "hypothesis_status": " Confirmed ", "exact_page_known": true,
       "exact_page_ref": " )" + ref30 + R"( ", "raw_note": "x", "intimacy_score": 9},
      {"shared_with_partner": true, "hypothesis_status": "guessing", "exact_page_known": "yes",
       "exact_page_ref": "p12", "summary_cn": "  "},
      {"shared_with_partner": "true", "title_cn": "字符串不算"},
      {"title_cn": "没分享"}
    ],
    "craft_genealogy": [
      {"shared_tip_only": true, "genealogy_id": "g1", "shareable_tip_cn": " 先泡后晒 ", "secret": "s"},
      {"shared_tip_only": true, "operation_count": 3},
      {"genealogy_id": "g3", "shareable_tip_cn": "没标记可分享"},
      {"shared_tip_only": true, "visibility": "subject_only", "shareable_tip_cn": "私藏"}
    ],
    "personal_rituals": [
      {"visibility": "shared", "status": "someday"},
      {"visibility": "SHARED", "title_cn": " 傍晚关窗前看一眼海 ", "status": " Faded_Quietly ",
       "omission_debt": 4, "auto_declared_by_count": true},
      {"visibility": "shared", "ritual_id": "r3", "omission_debt": 2},
      {"title_cn": "没有可见性"}
    ],
    "lingering_threads": [
      {"thread_cn": "那句没说完的话", "visibility": "shared", "active_now": true, "status": " Active "},
      {"thread_cn": "已经散了", "visibility": "shared", "active_now": false, "status": "active"},
      {"thread_cn": "只在心里", "visibility": "private", "active_now": true, "status": "active"},
      {"thread_cn": "没写可见性", "active_now": true, "status": "active"},
      {"thread_cn": "暂停着", "visibility": "shared", "active_now": true, "status": "paused"}
    ],
    "day_directions": [{"label_cn": "去旧书店", "visibility": "shared"}, {"label_cn": "不说", "visibility": "hidden"}],
    "divergent_notices": [{"target_ref": "desk", "partner_notice_cn": "月牙", "affinity": 3, "hidden_note": "h"}],
    "relationship": {"intimacy": 5, "Favorability ": 2, "trust_level": "steady", "affection_score": 7},
    "private_count": 4, "unshared_total": 2
  })");
  // Lists are treated in two ways. Idioms, questions, threads and directions are filtered and pass
  // on as they came, so " Shared " and " Active " keep their padding although the filter matched
  // them trimmed and lowercased. Reinterpretations, craft entries and rituals are rebuilt from
  // known fields, so their texts come out trimmed, statuses lowercased, and raw_note and secret
  // vanish. An unknown status such as "guessing" is left out, and "yes" for exact_page_known
  // becomes false, which also drops the page reference.
  const Json expected = parsed(R"({
    "ok": true, "schema": "echoes/1",
    "shared_idioms": [{"idiom_id": "i1", "phrase": "檐下那口茶", "status": "confirmed", "visibility": "shared"}],
    "future_self_questions": [{"question_cn": "明年还去渡口吗", "visibility": " Shared "}],
    "style_and_interest_sparks": [],
    "memory_reinterpretations": [
      {"exact_page_known": false, "shared_with_partner": true},
      {"reinterpretation_id": "r2", "title_cn": ")" + std::string(80, 't') + R"(", "new_view_cn": "原来是在等人",
       "hypothesis_status": "confirmed", "exact_page_known": true, "exact_page_ref": ")" + std::string(24, 'p') + R"(",
       "shared_with_partner": true},
      {"exact_page_known": false, "shared_with_partner": true}
    ],
    "craft_genealogy": [{"genealogy_id": "g1", "shareable_tip_cn": "先泡后晒"}],
    "personal_rituals": [
      {"title_cn": "傍晚关窗前看一眼海", "status": "faded_quietly", "omission_debt": 0, "auto_declared_by_count": false},
      {"ritual_id": "r3", "omission_debt": 0, "auto_declared_by_count": false}
    ],
    "lingering_threads": [{"thread_cn": "那句没说完的话", "visibility": "shared", "active_now": true, "status": " Active "}],
    "day_directions": [{"label_cn": "去旧书店", "visibility": "shared"}],
    "divergent_notices": [{"target_ref": "desk", "partner_notice_cn": "月牙"}],
    "relationship": {"trust_level": "steady"},
    "view": "partner_default", "private_text_included": false
  })");
  // The whole document is compared, so a member that slips through fails the test even when
  // nothing names it. That covers private_count and unshared_total, and the rituals' omission_debt
  // of 4 and 2, which must both come out as 0. A craft entry or ritual left with nothing to show,
  // such as the one with only operation_count, is dropped whole instead of becoming an empty
  // object.
  EXPECT_EQ(scrubPartnerEmergentEchoes(upstream), expected);
}

TEST(EmergentEchoesScrub, EdgesOfTheView) {
  const std::string stamp = R"("view": "partner_default", "private_text_included": false)";
  // These three lists are present in the view even when the input has none of them. The other
  // lists appear only when the input has the key, and then as [] if its value is not a list, null
  // included.
  const std::string alwaysLists = R"("future_self_questions": [], "style_and_interest_sparks": [], "memory_reinterpretations": [])";
  const struct {
    const char* name;
    std::string upstream;
    std::string view;
  } cases[] = {
      {"absent lists: three become [], the others stay absent", R"({"reason": "r"})",
       R"({"reason": "r", )" + alwaysLists + ", " + stamp + "}"},
      {"present lists of the wrong type become []",
       R"({"lingering_threads": "x", "craft_genealogy": {"items": []}, "personal_rituals": 3, "day_directions": null})",
       "{" + alwaysLists + R"(, "lingering_threads": [], "craft_genealogy": [], "personal_rituals": [],
         "day_directions": [], )" + stamp + "}"},
      {"not an object", "[1, 2]", "{" + alwaysLists + ", " + stamp + "}"},
      {"a raw view is stamped over", R"({"view": "raw", "private_text_included": true})", "{" + alwaysLists + ", " + stamp + "}"},
  };
  // Both sides are compared as parsed JSON, so the order in which the view text is pasted together
  // does not matter.
  for (const auto& c : cases) EXPECT_EQ(scrubPartnerEmergentEchoes(parsed(c.upstream)), parsed(c.view)) << c.name;
  // Null is the exception to the rule for non-objects: a list such as [1, 2] still yields a
  // stamped view, but null stays null.
  EXPECT_TRUE(scrubPartnerEmergentEchoes(nullptr).is_null());
}

TEST(EmergentEchoesScrub, ScoreMembersGoAtEveryDepth) {
  const struct {
    int depth;
    // Depth 48 is the last level the walk looks into, so the row there would fail if the limit
    // were one lower. Names are matched without regard to case or padding, and "MoodScore" shows
    // that a name containing "score" is enough.
    const char* key;
  } cases[] = {{0, "score"}, {10, "MoodScore"}, {10, " affinity "}, {48, "closeness_score"}, {47, "intimacy"}};
  for (const auto& c : cases) {
    const Json upstream = nestedAt(c.depth, {{c.key, 1}, {"kept", 2}});
    // The untouched "kept" member shows that only the score goes and that the wrapping objects
    // survive with their depth unchanged.
    EXPECT_EQ(v08EmergentStripScoreKeysDeep(upstream, 0), nestedAt(c.depth, {{"kept", 2}})) << c.key << " at " << c.depth;
  }
  // Below level 48 the walk stops; what it would not look into is dropped, not passed on.
  const Json deep = nestedAt(60, {{"score", 1}});
  // The score sits at level 60, twelve below the limit. The check searches the dumped text instead
  // of comparing a shape, so it holds wherever the walk cuts the branch off.
  const Json stripped = v08EmergentStripScoreKeysDeep(deep, 0);
  EXPECT_EQ(stripped.dump().find("score"), std::string::npos);
  // Starting at 60 is already past the limit, yet the number comes back unchanged.
  EXPECT_EQ(v08EmergentStripScoreKeysDeep(Json(3), 60), Json(3)) << "a plain value carries no member";
  // Removing "scores" leaves {} in the list, so later elements keep their index.
  EXPECT_EQ(v08EmergentStripScoreKeysDeep(parsed(R"([{"scores": [1]}, "score"])"), 0), parsed(R"([{}, "score"])"))
      << "list elements are never dropped; a text is no member name";
}

}  // namespace
}  // namespace velkin
