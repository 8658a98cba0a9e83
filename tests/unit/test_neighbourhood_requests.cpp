// The neighbourhood routes' request rules that the frame's field kinds do not state: each a table of
// body -> the members sent upstream or the refusing code, and the older request forms as tables of
// rebuilt request -> the request sent once more (null: none).
#include "features/neighbourhood/ecology_request.h"
#include "features/neighbourhood/embodied_request.h"

#include <gtest/gtest.h>

namespace velkin {
namespace {

// One row of a rule table. An empty refusal marks a row that must be accepted, so leaving the last
// member out is how an accepting row is written.
struct RuleCase {
  const char* name;
  Json body;
  // Compared as a whole, so a member the rule adds, drops or fails to normalise makes the row
  // fail.
  Json members;             // what is sent upstream, when accepted
  const char* refusal = "";  // the code, when refused
};

// The empty object only fills the members slot: a rule that refuses as expected never has its
// members compared.
RuleCase refused(const char* name, Json body, const char* code) { return {name, std::move(body), Json::object(), code}; }

// Runs one rule over its table. The refusal is compared first, in both directions: an accepting
// row expects an empty code, so an unexpected refusal fails here, and so does a missing one.
void checkRule(RuleOutcome (*rule)(const Json&), const std::vector<RuleCase>& cases) {
  for (const RuleCase& c : cases) {
    const RuleOutcome got = rule(c.body);
    // The string_view makes this a comparison of the characters rather than of the pointer held in
    // the row.
    EXPECT_EQ(got.refusal, std::string_view(c.refusal)) << c.name;
    // Members are looked at only after an acceptance. What a refusing rule leaves in them is not
    // part of the contract checked here.
    if (got.refusal.empty()) {
      EXPECT_EQ(got.members, c.members) << c.name;
    }
  }
}

struct FormCase {
  const char* name;
  Json rebuilt;
  // Null means that there is no older form worth sending, so no second request should follow.
  Json older;
};

// Each older form is a function of the rebuilt request alone, so a row needs nothing but that
// request and the expected result. The whole result is compared, which also catches a member that
// should have been left out.
void checkForm(Json (*form)(const Json&), const std::vector<FormCase>& cases) {
  for (const FormCase& c : cases) EXPECT_EQ(form(c.rebuilt), c.older) << c.name;
}

// The accepted range is 1 to 10'000'000 cents, both ends included. A fractional number is cut, so
// 1500.7 gives 1500, but text must be a whole number after trimming, so "15.5" gives nothing. A
// boolean is not taken as 1.
TEST(NeighbourhoodRequests, StipendAmount) {
  const struct {
    Json amount;
    std::optional<std::int64_t> cents;
  } cases[] = {
      {1, 1},           {10'000'000, 10'000'000}, {"3000", 3000},          {" 42 ", 42},
      {1500.7, 1500},   {0, std::nullopt},        {10'000'001, std::nullopt}, {"abc", std::nullopt},
      {-5, std::nullopt}, {true, std::nullopt},   {nullptr, std::nullopt}, {"15.5", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(stipendAmountCents({{"amount_cents", c.amount}}), c.cents) << c.amount.dump();
  // An absent amount gives the same result as an explicit null.
  EXPECT_EQ(stipendAmountCents(Json::object()), std::nullopt);
}

TEST(NeighbourhoodRequests, OutboundQuota) {
  // One character over the 48 that a channel name keeps, so the row using it shows the name being
  // cut rather than refused.
  const std::string longName(49, 'q');
  // Caps accept 0 and 200 and refuse -1 and 201; text such as "2" becomes a number and 2.9 is cut
  // to 2. A daily limit also fills daily_proactive_cap unless one is given: daily_limit "2" yields
  // both members as 2. Caps are judged before times, so 300 together with 25:00 reports the cap.
  // Null, blank times and times of the wrong type count as absent, and a request left with nothing
  // is refused as empty. An empty channels object still counts as a setting, so it is accepted.
  checkRule(outboundQuotaRequest, {
      {"both limits, and the daily cap from the first",
       {{"daily_max_messages", 3}, {"daily_limit", 3}},
       {{"daily_max_messages", 3}, {"daily_limit", 3}, {"daily_proactive_cap", 3}}},
      {"the daily cap from daily_limit", {{"daily_limit", "2"}}, {{"daily_limit", 2}, {"daily_proactive_cap", 2}}},
      {"a given daily cap stays", {{"daily_proactive_cap", 1}, {"daily_max_messages", 3}},
       {{"daily_proactive_cap", 1}, {"daily_max_messages", 3}}},
      {"the other caps; fractions cut, null ignored",
       {{"weekly_proactive_cap", 200}, {"monthly_letter_cap", 0}, {"backoff_streak_limit", 2.9},
        {"daily_proactive_quota", nullptr}},
       {{"weekly_proactive_cap", 200}, {"monthly_letter_cap", 0}, {"backoff_streak_limit", 2}}},
      refused("a cap of 201", {{"daily_limit", 201}}, "INVALID_OUTBOUND_QUOTA_CAP"),
      refused("a cap of -1", {{"monthly_letter_cap", -1}}, "INVALID_OUTBOUND_QUOTA_CAP"),
      refused("a cap that is no number", {{"weekly_proactive_cap", "many"}}, "INVALID_OUTBOUND_QUOTA_CAP"),
      refused("caps are checked before times", {{"daily_limit", 300}, {"quiet_hours_start", "25:00"}},
              "INVALID_OUTBOUND_QUOTA_CAP"),
      {"a bare hour and a time, normalised", {{"quiet_hours_start", "7"}, {"quiet_hours_end", " 6:30 "}},
       {{"quiet_hours_start", "07:00"}, {"quiet_hours_end", "06:30"}}},
      {"the short names too", {{"quiet_start_hhmm", "22:00"}, {"quiet_end_hhmm", "06:30"}},
       {{"quiet_start_hhmm", "22:00"}, {"quiet_end_hhmm", "06:30"}}},
      {"a time given as a number is ignored", {{"quiet_hours_start", 7}, {"daily_limit", 1}},
       {{"daily_limit", 1}, {"daily_proactive_cap", 1}}},
      refused("24:00", {{"quiet_hours_start", "24:00"}}, "INVALID_QUIET_HOURS_HHMM"),
      refused("7:60", {{"quiet_end_hhmm", "7:60"}}, "INVALID_QUIET_HOURS_HHMM"),
      refused("a blank time gives nothing", {{"quiet_hours_start", "  "}}, "EMPTY_OUTBOUND_QUOTA_CONFIG"),
      {"channels as an object: booleans under non-blank names",
       {{"enabled_channels", {{"qq", true}, {" ", true}, {"weixin", "yes"}, {" telegram ", false}, {longName, true}}}},
       {{"enabled_channels", {{"qq", true}, {"telegram", false}, {std::string(48, 'q'), true}}}}},
      {"channels as a list: non-blank strings",
       {{"enabled_channels", {" qq ", "", 3, "telegram", "  "}}},
       {{"enabled_channels", {"qq", "telegram"}}}},
      {"channels with nothing kept still count", {{"enabled_channels", Json::object()}},
       {{"enabled_channels", Json::object()}}},
      refused("channels as a text", {{"enabled_channels", "qq"}}, "INVALID_ENABLED_CHANNELS"),
      refused("channels null is left out", {{"enabled_channels", nullptr}}, "EMPTY_OUTBOUND_QUOTA_CONFIG"),
      refused("the operation alone", {{"op", "configure_outbound_quota"}}, "EMPTY_OUTBOUND_QUOTA_CONFIG"),
  });
}

// The short names win over the long ones, separately for start and end: with 22:00 and 21:00 both
// given the start is 22:00, while the end still comes from quiet_hours_end. An empty short name
// falls through to the long one, so 23:00 is used.
TEST(NeighbourhoodRequests, QuietHoursTheDesktopKeeps) {
  const struct {
    Json request;
    // No value means that the request says nothing about this end of the quiet hours, which is
    // different from an empty time.
    std::optional<std::string> start;
    std::optional<std::string> end;
  } cases[] = {
      {{{"quiet_start_hhmm", "22:00"}, {"quiet_hours_start", "21:00"}, {"quiet_hours_end", "06:30"}}, "22:00", "06:30"},
      {{{"quiet_end_hhmm", "07:00"}}, std::nullopt, "07:00"},
      {{{"quiet_start_hhmm", ""}, {"quiet_hours_start", "23:00"}}, "23:00", std::nullopt},
      {{{"daily_limit", 2}}, std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    const QuietHoursChange change = quietHoursChangeOf(c.request);
    EXPECT_EQ(change.start, c.start) << c.request.dump();
    EXPECT_EQ(change.end, c.end) << c.request.dump();
    // Either end alone is enough to count as a change. The last row, which only sets a daily
    // limit, must report none.
    EXPECT_EQ(change.any(), c.start || c.end) << c.request.dump();
  }
}

TEST(NeighbourhoodRequests, EcologyOlderForms) {
  // The older form knows one id, sent as escrow_id. When the request has no escrow, the stipend id
  // travels under that name instead, so s-1 becomes the escrow_id. The operation key is dropped.
  checkForm(olderWithdrawStipend, {
      {"the escrow first, without the key",
       {{"action", "withdraw_stipend"}, {"escrow_id", "e-1"}, {"stipend_id", "s-1"}, {"operation_key", "k"}},
       {{"action", "withdraw_stipend"}, {"escrow_id", "e-1"}}},
      {"else the stipend", {{"action", "withdraw_stipend"}, {"stipend_id", "s-1"}},
       {{"action", "withdraw_stipend"}, {"escrow_id", "s-1"}}},
  });
  // Several current names fold into one older name, and the first source present wins: a quota of
  // 4 beats a cap of 3, and quiet_end_hhmm 06:30 beats quiet_hours_end 05:00. A start given only
  // as quiet_hours_start is renamed to quiet_start_hhmm. Channels have no older name, so they are
  // dropped, and a request holding nothing else gives null. The action is written even when the
  // rebuilt request in the table lacks it.
  checkForm(olderOutboundQuota, {
      {"the older names, the first source of each",
       {{"action", "configure_outbound_quota"}, {"daily_proactive_cap", 3}, {"daily_max_messages", 3},
        {"quiet_hours_start", "22:00"}, {"quiet_end_hhmm", "06:30"}, {"quiet_hours_end", "05:00"},
        {"backoff_streak_limit", 2}, {"enabled_channels", {{"qq", true}}}},
       {{"action", "configure_outbound_quota"}, {"daily_proactive_quota", 3}, {"quiet_start_hhmm", "22:00"},
        {"quiet_end_hhmm", "06:30"}, {"backoff_streak_limit", 2}}},
      {"the quota over the cap", {{"daily_proactive_quota", 4}, {"daily_proactive_cap", 3}},
       {{"action", "configure_outbound_quota"}, {"daily_proactive_quota", 4}}},
      {"nothing the older form knows", {{"action", "configure_outbound_quota"}, {"enabled_channels", {"qq"}}}, nullptr},
  });
}

// Words are trimmed and matched in any case, then synonyms fold to one of four results: accept,
// decline, later or gentle_shift. Text outside the list, an empty text, a number and a missing
// decision share one refusal code, so no default decision is ever assumed in these rows.
TEST(NeighbourhoodRequests, ContactDecision) {
  checkRule(contactDecision, {
      {"ACCEPT", {{"decision", "ACCEPT"}}, {{"decision", "accept"}}},
      {"accepted", {{"decision", " accepted "}}, {{"decision", "accept"}}},
      {"Reject", {{"decision", "Reject"}}, {{"decision", "decline"}}},
      {"declined", {{"decision", "declined"}}, {{"decision", "decline"}}},
      {"defer", {{"decision", "defer"}}, {{"decision", "later"}}},
      {"gentle_defer", {{"decision", "gentle_defer"}}, {{"decision", "later"}}},
      {"shift", {{"decision", "SHIFT"}}, {{"decision", "gentle_shift"}}},
      {"gentle_shift", {{"decision", "gentle_shift"}}, {{"decision", "gentle_shift"}}},
      refused("maybe", {{"decision", "maybe"}}, "INVALID_CONTACT_DECISION"),
      refused("empty", {{"decision", ""}}, "INVALID_CONTACT_DECISION"),
      refused("a number", {{"decision", 1}}, "INVALID_CONTACT_DECISION"),
      refused("absent", Json::object(), "INVALID_CONTACT_DECISION"),
  });
}

TEST(NeighbourhoodRequests, PartnerPresence) {
  // The words of presence are translated where the upstream name differs, as beside_bed becomes
  // bed_side_user, while upstream names given as presence_mode pass through. presence_mode has
  // priority, but only when it is non-blank text: a blank or the number 3 gives way to presence. A
  // wrong word such as roof is refused even though the presence beside it is valid, so a mistake
  // in the preferred member is not hidden by the other one.
  checkRule(partnerPresenceMode, {
      {"beside_bed", {{"presence", "beside_bed"}}, {{"presence_mode", "bed_side_user"}}},
      {"at_entryway", {{"presence", " At_Entryway "}}, {{"presence_mode", "doorway_shoe_zone"}}},
      {"the mode over presence", {{"presence_mode", "Beside_At_Desk"}, {"presence", "absent"}},
       {{"presence_mode", "beside_at_desk"}}},
      {"a blank mode gives way", {{"presence_mode", " "}, {"presence", "absent"}}, {{"presence_mode", "absent"}}},
      {"a mode that is no text gives way", {{"presence_mode", 3}, {"presence", "same_room_apart"}},
       {{"presence_mode", "same_room_apart"}}},
      {"the day service's own words", {{"presence_mode", "doorway_shoe_zone"}}, {{"presence_mode", "doorway_shoe_zone"}}},
      refused("on_bed", {{"presence", "on_bed"}}, "INVALID_PARTNER_PRESENCE"),
      refused("a wrong mode does not give way", {{"presence_mode", "roof"}, {"presence", "absent"}},
              "INVALID_PARTNER_PRESENCE"),
      refused("nothing", Json::object(), "INVALID_PARTNER_PRESENCE"),
  });
}

TEST(NeighbourhoodRequests, PantryRestock) {
  // Builds the full set of five members expected upstream, so a row also checks the category and
  // unit filled in from the id when the request names neither.
  const auto restocked = [](const char* id, const char* label, int units, const char* category, const char* unit) {
    return Json{{"ingredient_id", id}, {"label", label}, {"units_added", units}, {"category", category}, {"unit_name", unit}};
  };
  // The id is matched exactly as written: egg becomes eggs and gets protein and 枚, but Egg is
  // unknown, stays as it is and gets the fallbacks other and 份. Units run from 1 to 99. An integer
  // units_added wins over units, giving 3 rather than 5; when it is not an integer, units decides,
  // so "x" with units 0 is refused. A label wins over the title, and one of them must hold
  // non-blank text. A given category is trimmed and lower-cased but not checked against a list.
  checkRule(pantryRestock, {
      {"egg becomes eggs", {{"ingredient_id", "egg"}, {"units", 2}, {"title", "土鸡蛋"}},
       restocked("eggs", "土鸡蛋", 2, "protein", "枚")},
      {"Egg keeps its case", {{"ingredient_id", "Egg"}, {"units", 2}, {"label", "鸡蛋"}}, restocked("Egg", "鸡蛋", 2, "other", "份")},
      {"units_added wins over units", {{"ingredient_id", "honey"}, {"units_added", 3}, {"units", 5}, {"label", "蜂蜜"}},
       restocked("honey", "蜂蜜", 3, "seasoning", "勺")},
      {"a label over the title, units as text", {{"ingredient_id", "dried_noodles"}, {"units", " 4 "}, {"label", "挂面"}, {"title", "面"}},
       restocked("dried_noodles", "挂面", 4, "staple", "把")},
      {"a given category, lower-cased and unchecked; a given unit",
       {{"ingredient_id", "tofu"}, {"units", 1}, {"title", " 豆腐 "}, {"category", " Snacks "}, {"unit_name", " 盒 "}},
       restocked("tofu", "豆腐", 1, "snacks", "盒")},
      {"the produce and drinks", {{"ingredient_id", "seasonal_produce"}, {"units", 99}, {"title", "时令果蔬"}},
       restocked("seasonal_produce", "时令果蔬", 99, "produce", "份")},
      {"ids are cut to 64", {{"ingredient_id", std::string(70, 'i')}, {"units", 1}, {"title", "x"}},
       restocked(std::string(64, 'i').c_str(), "x", 1, "other", "份")},
      refused("no units", {{"ingredient_id", "eggs"}, {"units", 0}, {"title", "蛋"}}, "INVALID_PANTRY_RESTOCK"),
      refused("100 units", {{"ingredient_id", "eggs"}, {"units", 100}, {"title", "蛋"}}, "INVALID_PANTRY_RESTOCK"),
      refused("no label", {{"ingredient_id", "eggs"}, {"units", 2}, {"title", "  "}}, "INVALID_PANTRY_RESTOCK"),
      refused("no id", {{"units", 2}, {"title", "蛋"}}, "INVALID_PANTRY_RESTOCK"),
      refused("units_added not an integer falls to units", {{"ingredient_id", "eggs"}, {"units_added", "x"}, {"units", 0},
                                                            {"title", "蛋"}},
              "INVALID_PANTRY_RESTOCK"),
  });
}

// Unlike the other rules in these tables, this one never refuses a row: hours outside 1 to 720, or
// that are no number, are left out and the request goes on without them. A new row for a bad
// duration therefore expects an empty object, not a code.
TEST(NeighbourhoodRequests, LoanHours) {
  checkRule(loanHours, {
      {"within range", {{"duration_hours", 720}}, {{"duration_hours", 720}}},
      {"as text", {{"duration_hours", "24"}}, {{"duration_hours", 24}}},
      {"0 is left out", {{"duration_hours", 0}}, Json::object()},
      {"721 is left out", {{"duration_hours", 721}}, Json::object()},
      {"a word is left out", {{"duration_hours", "soon"}}, Json::object()},
      {"absent", Json::object(), Json::object()},
  });
}

TEST(NeighbourhoodRequests, EmbodiedOlderForms) {
  // Only the decision changes; the proposal id has to stay, since leaving it out is the job of the
  // next older form.
  checkForm(olderUpperCaseDecision, {
      {"the same request, the decision in capitals",
       {{"action", "respond_contact"}, {"decision", "gentle_shift"}, {"proposal_id", "cp-1"}},
       {{"action", "respond_contact"}, {"decision", "GENTLE_SHIFT"}, {"proposal_id", "cp-1"}}},
  });
  // The proposal id is the one thing removed, and the note is kept when there is one. Without a
  // proposal the older request would equal the one already sent, so the form gives null and no
  // retry follows.
  checkForm(olderContactWithoutProposal, {
      {"without the proposal", {{"action", "respond_contact"}, {"decision", "accept"}, {"proposal_id", "cp-1"},
                                {"reason_note", "好"}},
       {{"action", "respond_contact"}, {"decision", "accept"}, {"reason_note", "好"}}},
      {"no note to keep", {{"action", "respond_contact"}, {"decision", "later"}, {"proposal_id", "cp-1"}},
       {{"action", "respond_contact"}, {"decision", "later"}}},
      {"no proposal, no retry", {{"action", "respond_contact"}, {"decision", "accept"}}, nullptr},
  });
  // Reduces the request to the action and the mode, whichever extra member was present. When those
  // two are all there is, sending them again would repeat the same request, hence null.
  checkForm(olderPresenceModeOnly, {
      {"the mode alone", {{"action", "set_partner_presence"}, {"presence_mode", "absent"}, {"pose", "站着"}},
       {{"action", "set_partner_presence"}, {"presence_mode", "absent"}}},
      {"after minutes too", {{"action", "set_partner_presence"}, {"presence_mode", "absent"}, {"declared_minutes", 5}},
       {{"action", "set_partner_presence"}, {"presence_mode", "absent"}}},
      {"nothing to leave out", {{"action", "set_partner_presence"}, {"presence_mode", "absent"}}, nullptr},
  });
}

}  // namespace
}  // namespace velkin
