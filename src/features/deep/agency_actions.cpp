// The agency-depth route's six partner actions: a low-cost option left within reach and withdrawn,
// a shared gentle rule, a clue for an inquiry or an open question, and a commitment trade-off.
// The inquiry clue and the trade-off's texts are refused above their limit; every other text is
// cut to it.
#include "features/deep/deep_actions.h"

namespace velkin {

namespace {

constexpr std::string_view kMissing = "MISSING_REQUIRED_FIELDS";

DeepBuild shareInquiryClue(Json& body, const DeepCall&) {
  DeepFields f(body);
  f.req("inquiry_id", 96, kMissing).req("clue_text", 160, kMissing);
  return f.result();
}

DeepBuild offerLowCostOption(Json& body, const DeepCall&) {
  DeepFields f(body);
  f.cut("domain", 80, Need::required, kMissing)
      .cut("option_title", 160, Need::required, kMissing)
      .cut("note", 300, Need::optional, {});
  return f.result();
}

DeepBuild shareIncubationClue(Json& body, const DeepCall&) {
  DeepFields f(body);
  f.cut("clue_text", 400, Need::required, kMissing)
      .cut("question_id", 96, Need::optional, {})
      .cut("topic", 160, Need::optional, {});
  return f.result();
}

DeepBuild withdrawPartnerOption(Json& body, const DeepCall&) {
  DeepFields f(body);
  f.cut("option_id", 96, Need::required, kMissing);
  return f.result();
}

DeepBuild proposeSharedGentleRule(Json& body, const DeepCall&) {
  DeepFields f(body);
  f.cut("title", 160, Need::required, kMissing)
      .cut("trigger_window", 120, Need::required, kMissing)
      .cut("reason_cn", 300, Need::optional, {});
  return f.result();
}

DeepBuild proposeCommitmentTradeoff(Json& body, const DeepCall&) {
  DeepFields f(body);
  f.opt("resp_id", 96, "INVALID_FIELDS")
      .req("resp_title", 160, kMissing)
      .req("new_value_cn", 240, kMissing)
      .req("conflict_note_cn", 320, kMissing);
  f.word("suggested_decision", WordCase::lower, {"keep_and_adapt", "hand_off_and_retire", "rescale_with_partner"},
         "INVALID_SUGGESTED_DECISION", Need::required, "rescale_with_partner");
  return f.result();
}

constexpr DeepAction kActions[] = {
    {"share_inquiry_clue", shareInquiryClue},
    {"offer_low_cost_option", offerLowCostOption},
    {"share_incubation_clue", shareIncubationClue},
    {"withdraw_partner_option", withdrawPartnerOption},
    {"propose_shared_gentle_rule", proposeSharedGentleRule},
    {"propose_commitment_tradeoff", proposeCommitmentTradeoff},
};

}  // namespace

std::span<const DeepAction> v02AgencyDepthActions() { return kActions; }

}  // namespace velkin
