// The partner's view of the living-agency and world-commitments documents.
#include <gtest/gtest.h>

#include "features/town/agency_scrubbers.h"

namespace velkin {
namespace {

const Json kSealed = Json::parse(R"({
  "choice_id": "bc-1", "topic_cn": "周末去哪儿", "status": " open_subject_committed ",
  "options": [{"option_id": "a", "label_cn": "海边"}], "partner_choice_id": null,
  "subject_committed": true, "subject_commit_sha256": "5e0f", "subject_committed_at": "2024-05-02T21:14:00+08:00",
  "subject_choice_id": "a", "initial_subject_choice_id": "a", "subject_commit_nonce": "n-1",
  "subject_reasons": ["想听海浪"], "initial_subject_reasons": ["想听海浪"], "retained_reservations": ["怕晒"],
  "subject_note_cn": "早就想好了", "judgment_flipped": true, "new_evidence": {"x": 1}, "api_key": "k"
})");

TEST(BlindChoices, StaySealedUntilRevealed) {
  const Json sealed = v09ScrubBlindChoiceEntry(kSealed);
  EXPECT_EQ(sealed["status"], "OPEN_SUBJECT_COMMITTED");
  EXPECT_EQ(sealed["subject_committed"], true);
  EXPECT_EQ(sealed["subject_commit_sha256"], "5e0f");
  EXPECT_EQ(sealed["subject_committed_at"], "2024-05-02T21:14:00+08:00");
  EXPECT_EQ(sealed["seal_status"], "SEALED_UNTIL_PARTNER_SUBMITS");
  for (const char* key : {"subject_choice_id", "initial_subject_choice_id", "subject_commit_nonce", "new_evidence",
                          "revealed_at", "resolution_mode"}) {
    EXPECT_TRUE(sealed[key].is_null()) << key;
  }
  for (const char* key : {"subject_reasons", "initial_subject_reasons", "retained_reservations", "discussion_notes"}) {
    EXPECT_EQ(sealed[key], Json::array()) << key;
  }
  EXPECT_EQ(sealed["subject_note_cn"], "");
  EXPECT_EQ(sealed["judgment_flipped"], false);
  EXPECT_EQ(sealed["options"], kSealed["options"]) << "the partner's own members stay";
  EXPECT_FALSE(sealed.contains("api_key"));

  Json revealed = kSealed;
  revealed["status"] = "revealed";
  revealed.erase("subject_reasons");
  revealed.erase("retained_reservations");
  const Json open = v09ScrubBlindChoiceEntry(revealed);
  EXPECT_EQ(open["status"], "REVEALED");
  EXPECT_EQ(open["subject_choice_id"], "a");
  EXPECT_EQ(open["subject_reasons"], Json({"想听海浪"}));
  EXPECT_EQ(open["retained_reservations"], Json::array());
  EXPECT_FALSE(open.contains("seal_status"));
}

TEST(BlindChoices, SealStatusFollowsWhoHasCommitted) {
  const struct {
    Json entry;
    const char* status;
    const char* seal;
    bool committed;
  } cases[] = {
      {Json::object(), "OPEN_AWAITING_BOTH", "UNCOMMITTED", false},
      {{{"status", "open_partner_committed"}, {"subject_committed", "yes"}, {"subject_commit_sha256", "h"}},
       "OPEN_PARTNER_COMMITTED",
       "SEALED_UNTIL_SUBJECT_COMMITS",
       false},
      {{{"status", "OPEN_SUBJECT_COMMITTED"}, {"seal_status", " KEPT "}}, "OPEN_SUBJECT_COMMITTED", " KEPT ", false},
      {{{"status", 3}, {"seal_status", 1}}, "OPEN_AWAITING_BOTH", "UNCOMMITTED", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.entry.dump());
    const Json got = v09ScrubBlindChoiceEntry(c.entry);
    EXPECT_EQ(got["status"], c.status);
    EXPECT_EQ(got["seal_status"], c.seal);
    EXPECT_EQ(got["subject_committed"], c.committed);
    EXPECT_TRUE(got["subject_commit_sha256"].is_null()) << "no hash before the companion commits";
  }
  EXPECT_TRUE(v09ScrubBlindChoiceEntry(Json{{"visibility", " Subject_Only "}}).is_null());
  EXPECT_TRUE(v09IsPostRevealStatus(" discussed "));
  EXPECT_FALSE(v09IsPostRevealStatus("REVEALING"));
}

TEST(LivingAgencyDocument, KeepsOnlyWhatThePartnerMaySee) {
  const Json document = Json::parse(R"({
    "revision": 7, "affection_score": 9, "private_notes": "x",
    "blind_choices": [{"choice_id": "bc-1", "status": "REVEALED"}, {"choice_id": "bc-2",
        "visibility": "subject_only"}, 5],
    "growth_stances": [
      {"stance_id": "shared", "shared_with_partner": true, "private_note": "p"},
      {"stance_id": "missing"}, {"stance_id": "text", "shared_with_partner": "true"},
      {"stance_id": "private", "shared_with_partner": true, "private": true}],
    "repurposed_objects": [
      {"object_id": "jar", "notes": [{"n": 1}, {"n": 2, "visibility": "private"}, "loose"], "use_history": "none"},
      {"object_id": "box", "visibility": "public"}],
    "custom_categories": [
      {"category_id": "window", "visibility": " SHARED ", "item_ids": ["shell", " letter ", 7, "stone"],
          "item_count": 4},
      {"category_id": " heart ", "visibility": "public", "item_ids": ["ticket"]}],
    "categorized_items": [
      {"item_id": "shell", "category_id": "window", "revision_history": [
        {"from_category_id": "heart", "from_category_title_cn": "心事盒", "to_category_id": "window",
            "to_category_title_cn": "窗台"},
        "loose"]},
      {"item_id": "letter", "category_id": "window", "private": true},
      {"item_id": "stone", "category_id": ""},
      {"item_id": "ticket", "category_id": "heart"}],
    "ranked_capability_gaps": [
      {"cluster_id": "piano", "sample_attempts": [{"visibility": "private"}, {"private_only": true}]},
      {"cluster_id": "swim"},
      {"cluster_id": "bike", "sample_attempts": [{"n": 1}, {"is_private": true}]},
      {"cluster_id": "empty", "sample_attempts": []}],
    "capability_gaps_summary": {"top_gaps": [{"cluster_id": "piano",
        "sample_attempts": [{"shared": false}]}], "hidden_count": 1},
    "action_receipt": {"blind_choice": {"visibility": "hidden"},
        "growth_stance": {"shared_with_partner": false}, "ok": true},
    "summary": {"note_cn": "最近", "affinity": 0.9}
  })");
  const Json before = document;
  const Json got = scrubPartnerV09LivingAgency(document);
  EXPECT_EQ(document, before) << "the input is not changed";

  EXPECT_FALSE(got.contains("affection_score"));
  EXPECT_FALSE(got.contains("private_notes"));
  ASSERT_EQ(got["blind_choices"].size(), 1u);
  EXPECT_EQ(got["blind_choices"][0]["choice_id"], "bc-1");
  EXPECT_EQ(got["active_blind_choices"], Json::array());
  EXPECT_EQ(got["growth_stances"], Json::parse(R"([{"stance_id": "shared", "shared_with_partner": true}])"));
  EXPECT_EQ(got["repurposed_objects"],
            Json::parse(R"([{"object_id": "jar", "notes": [{"n": 1}], "use_history": "none"}])"));

  EXPECT_EQ(got["custom_categories"], Json::parse(R"([
    {"category_id": "window", "visibility": " SHARED ", "item_ids": ["shell", 7, "stone"], "item_count": 3}])"));
  ASSERT_EQ(got["categorized_items"].size(), 2u);
  EXPECT_EQ(got["categorized_items"][0]["revision_history"][0]["from_category_title_cn"], "未公开分类");
  EXPECT_EQ(got["categorized_items"][0]["revision_history"][0]["from_category_id"], "heart");
  EXPECT_EQ(got["categorized_items"][0]["revision_history"][0]["to_category_title_cn"], "窗台");
  EXPECT_EQ(got["categorized_items"][1]["item_id"], "stone");

  EXPECT_EQ(got["ranked_capability_gaps"], Json::parse(R"([
    {"cluster_id": "swim"}, {"cluster_id": "bike", "sample_attempts": [{"n": 1}]},
    {"cluster_id": "empty", "sample_attempts": []}])"));
  EXPECT_EQ(got["blocked_capability_log"], Json::array());
  EXPECT_EQ(got["capability_gaps_summary"], Json::parse(R"({"top_gaps": [], "total_clusters": 3})"));
  EXPECT_EQ(got["action_receipt"], Json::parse(R"({"blind_choice": null, "ok": true})"));
  EXPECT_EQ(got["summary"], Json::parse(R"({
    "note_cn": "最近", "blind_choice_count": 1, "active_blind_choice_count": 0, "growth_stance_count": 1,
    "repurposed_object_count": 1, "custom_category_count": 1, "categorized_item_count": 2,
    "capability_gap_cluster_count": 3})"));
  EXPECT_EQ(got["view"], "partner_default");
  EXPECT_EQ(got["private_text_included"], false);
  EXPECT_EQ(got["llm_calls"], 0);
  EXPECT_EQ(got["revision"], 7);
}

TEST(LivingAgencyDocument, AnEmptyDocumentGivesEmptyListsAndZeros) {
  const Json got = scrubPartnerV09LivingAgency(Json::object());
  EXPECT_EQ(got, Json::parse(R"({
    "blind_choices": [], "active_blind_choices": [], "growth_stances": [], "repurposed_objects": [],
    "custom_categories": [], "categorized_items": [], "blocked_capability_log": [], "ranked_capability_gaps": [],
    "summary": {"blind_choice_count": 0, "active_blind_choice_count": 0, "growth_stance_count": 0,
                "repurposed_object_count": 0, "custom_category_count": 0, "categorized_item_count": 0,
                "capability_gap_cluster_count": 0},
    "view": "partner_default", "private_text_included": false, "llm_calls": 0})"));
  EXPECT_TRUE(scrubPartnerV09LivingAgency(nullptr).is_null());
  EXPECT_TRUE(scrubPartnerV09WorldCommitments(nullptr).is_null());
}

TEST(LivingAgencyReceipt, KeepsASharedStanceAndSealsAChoice) {
  const Json receipt = Json::parse(R"({"blind_choice": {"status": "OPEN_AWAITING_BOTH", "subject_choice_id": "a"},
                                      "growth_stance": {"shared_with_partner": true, "stance_cn": "茶"},
                                      "operation_key": "k", "token": "t"})");
  EXPECT_TRUE(v09ScrubLivingAgencyReceipt(receipt)["blind_choice"]["subject_choice_id"].is_null());
  EXPECT_EQ(v09ScrubLivingAgencyReceipt(receipt)["growth_stance"]["stance_cn"], "茶");
  EXPECT_FALSE(v09ScrubLivingAgencyReceipt(receipt).contains("operation_key"));
  EXPECT_FALSE(v09ScrubLivingAgencyReceipt(receipt).contains("token"));
  EXPECT_TRUE(v09ScrubLivingAgencyReceipt("done").is_null());
}

TEST(WorldCommitmentsDocument, PublicEntriesObservedNoticesAndTheBridgesHost) {
  const Json document = Json::parse(R"({
    "internal_state": {"q": 1},
    "dynamic_catalog": {"llm_calls": 4, "items": [{"item_id": "hat"}, {"item_id": "gift", "visibility": "private"}],
                        "events": "none", "note": "n"},
    "npcs": [{"npc_id": "aunt", "relationship_score": 40}, {"npc_id": "x", "private_only": true}],
    "commitments": [{"commitment_id": "bread", "observed_by_partner": false}, {"commitment_id": "solo",
        "shared": false}],
    "venue_notices": [{"notice_id": "rain"}, {"notice_id": "delay", "observed_by_partner": false},
                      {"notice_id": "odd", "observed_by_partner": "no"}],
    "llm_generator_status": {"configured": true, "provider": " stand-in ", "model_name": "m",
      "endpoint_host": "https://bridge:hunter2@llm.local:8443/v1/chat?key=abc", "api_key": "sk-standinsecret0123",
      "api_key_present": true, "stale_bridge_detected": "yes", "default_generation_mode": " LLM ", "source": " "},
    "action_receipt": {"usage": {"total_tokens": -1}, "detail": "Bearer abcdefgh", "private_note": "p"}
  })");
  const Json before = document;
  const Json got = scrubPartnerV09WorldCommitments(document);
  EXPECT_EQ(document, before);

  EXPECT_FALSE(got.contains("internal_state"));
  EXPECT_EQ(got["dynamic_catalog"],
            Json::parse(R"({"llm_calls": 0, "items": [{"item_id": "hat"}], "events": [], "note": "n"})"));
  EXPECT_EQ(got["npcs"], Json::parse(R"([{"npc_id": "aunt"}])"));
  EXPECT_EQ(got["commitments"], Json::parse(R"([{"commitment_id": "bread", "observed_by_partner": false}])"));
  EXPECT_EQ(got["active_commitments"], Json::array());
  EXPECT_EQ(got["venue_notices"],
            Json::parse(R"([{"notice_id": "rain"}, {"notice_id": "odd", "observed_by_partner": "no"}])"));
  EXPECT_EQ(got["observed_venue_notices"], Json::array());
  EXPECT_EQ(got["llm_generator_status"], Json::parse(R"({
    "configured": true, "provider": "stand-in", "model_name": "m", "endpoint_host": "llm.local:8443",
    "api_key_present": true, "stale_bridge_detected": false, "default_generation_mode": "llm", "source": "none"})"));
  EXPECT_EQ(got["action_receipt"], Json::parse(R"({"detail": "Bearer [REDACTED]"})"));
  EXPECT_EQ(got.dump().find("hunter2"), std::string::npos);
  EXPECT_EQ(got["view"], "partner_default");
  EXPECT_EQ(got["llm_calls"], 0);
}

TEST(WorldCommitmentsDocument, TheBridgeStatusAndReceiptsEdgeCases) {
  EXPECT_TRUE(v09ScrubLLMGeneratorStatus("configured").is_null());
  EXPECT_EQ(v09ScrubLLMGeneratorStatus(Json::object()), Json::parse(R"({
    "configured": false, "provider": "", "model_name": "", "endpoint_host": "", "api_key_present": false,
    "stale_bridge_detected": false, "default_generation_mode": "offline", "source": "none"})"));
  EXPECT_EQ(v09ScrubLLMGeneratorStatus(Json{{"source", " Profile.YAML "}})["source"], "profile.yaml");
  EXPECT_TRUE(v09ScrubWorldCommitmentsReceipt(Json{{"private_only", true}}).is_null());
  EXPECT_EQ(v09ScrubWorldCommitmentsReceipt(
                Json::parse(R"({"usage": {"total_tokens": 5, "x": 1}, "registered_items": ["a"]})")),
            Json::parse(R"({"usage": {"total_tokens": 5}, "registered_items": ["a"]})"));
  const Json noStatus = scrubPartnerV09WorldCommitments(Json{{"llm_generator_status", "on"}});
  EXPECT_FALSE(noStatus.contains("llm_generator_status"));
  EXPECT_FALSE(noStatus.contains("dynamic_catalog"));
}

}  // namespace
}  // namespace velkin
