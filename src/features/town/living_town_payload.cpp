/*
 * Decides which fields of a partner's town request go on to the day service. buildV05Payload finds
 * the action in the table here, prepares an object with the action and its key, and passes it with
 * the body to the matching check. The check adds its fields to that object or returns a refusal
 * carrying a sentence for the page. A refusal discards the object, so a check may stop after it
 * has written some fields.
 */
#include "features/town/living_town_payload.h"

#include "living/kit/proxy_kit.h"

#include <array>

namespace velkin {

namespace {

using Checked = std::optional<PartnerRefusal>;

// These names are tested before the table is searched, so they get a 403 and not the 400 of an
// unknown action.
constexpr std::array<std::string_view, 2> kCompanionOnly = {"set_subject_town_state", "advance_town_pulse"};
constexpr std::int64_t kMaxCarriedHeavy = 10;

// Takes no fields, so the body is ignored whatever it holds.
Checked claimSurplusBag(const Json&, Json&) { return std::nullopt; }

Checked visitThirdSpace(const Json& body, Json& up) {
  if (Checked refused = v05RequireText(body, {"spot_id", "target_spot_id"}, "spot_id", up, "缺少第三空间 spot_id")) {
    return refused;
  }
  v05CopyGivenText(body, "garment_name_cn", up);
  v05CopyGivenText(body, "note_cn", up);
  return std::nullopt;
}

Checked logNeighborFavor(const Json& body, Json& up) {
  if (Checked refused = v05RequireText(body, {"regular_id"}, "regular_id", up, "缺少熟人标识 regular_id")) return refused;
  v05CopyGivenText(body, "favor_kind", up);
  v05CopyGivenText(body, "note_cn", up);
  return std::nullopt;
}

Checked leaveDriftingBook(const Json& body, Json& up) {
  const std::string title = v05Str(body, {"book_title"});
  const std::string slip = v05Str(body, {"slip_note_cn"});
  // Both texts are judged before either is written. The limits count characters, so a title of 60
  // Chinese characters passes although it takes 180 bytes in UTF-8.
  if (!v05RunesWithin(title, 1, 60) || !v05RunesWithin(slip, 1, 160)) {
    return v05InvalidFields("请填写书名（1-60字）与扉页小笺（1-160字）");
  }
  up["book_title"] = title;
  up["slip_note_cn"] = slip;
  const std::string spot = v05Str(body, {"spot_id"});
  // This limit is in bytes: 22 three-byte characters make 66 and the spot is left out, while the
  // book still goes.
  if (v05BytesWithin(spot, 1, 64)) up["spot_id"] = spot;
  return std::nullopt;
}

Checked greetOrFeedKitten(const Json& body, Json& up) {
  // None of these is required; a body without them still gives a valid request.
  for (const std::string_view key : {"interaction_kind", "spot_id", "nickname", "note_cn"}) {
    v05CopyGivenText(body, key, up);
  }
  return std::nullopt;
}

// The walk's destination and what comes along, shared by the invitation and the move.
Checked walkTarget(const Json& body, Json& up, std::string_view missingReason) {
  // The names are tried in the opposite order to visitThirdSpace: with both given, a walk takes
  // target_spot_id and a visit takes spot_id. The reason is a parameter so that each action keeps
  // its own sentence.
  if (Checked refused = v05RequireText(body, {"target_spot_id", "spot_id"}, "target_spot_id", up, missingReason)) {
    return refused;
  }
  v05CopyFlag(body, "bringing_umbrella", up);
  v05CopyGivenText(body, "companion_note", up);
  return std::nullopt;
}

Checked inviteWalkTogether(const Json& body, Json& up) { return walkTarget(body, up, "缺少同行目的地 target_spot_id"); }

Checked movePartnerToSpot(const Json& body, Json& up) {
  if (Checked refused = walkTarget(body, up, "缺少目标地点 target_spot_id")) return refused;
  const std::optional<std::int64_t> heavy = v05WholeNumber(body, "carried_heavy_count");
  // The number is cut toward zero before the range test, so 10.9 is sent as 10 and 11 is dropped.
  // Zero is a real answer and is sent.
  if (heavy && *heavy >= 0 && *heavy <= kMaxCarriedHeavy) up["carried_heavy_count"] = *heavy;
  v05CopyGivenText(body, "carried_kind", up);
  return std::nullopt;
}

Checked postBulletinFollowup(const Json& body, Json& up) {
  const std::string followup = v05Str(body, {"followup_cn"});
  const std::string notice = v05Str(body, {"notice_id"});
  const std::string title = v05Str(body, {"title_cn"});
  // An empty title is within its limits, and an empty notice id passes as well; both are then left
  // out of the request. A follow-up is the one text that must be there.
  if (!v05RunesWithin(followup, 1, 180) || notice.size() > 80 || !v05RunesWithin(title, 0, 60)) {
    return v05InvalidFields("请填写布告栏后续内容（1-180字）");
  }
  up["followup_cn"] = followup;
  v05PutGiven(up, "notice_id", notice);
  v05PutGiven(up, "title_cn", title);
  return std::nullopt;
}

Checked borrowOrAnnotateDriftingBook(const Json& body, Json& up) {
  const std::string book = v05Str(body, {"book_id"});
  const std::string op = v05Str(body, {"op"});
  const std::string margin = v05Str(body, {"margin_note_cn"});
  // The op is compared exactly, so "Borrow" is refused. The margin note may be empty even with
  // return_with_note.
  if (!v05BytesWithin(book, 1, 80) || (op != "borrow" && op != "return_with_note") || !v05RunesWithin(margin, 0, 160)) {
    return v05InvalidFields("请提供有效的书本编号与借阅/批注方式");
  }
  up["book_id"] = book;
  up["op"] = op;
  v05PutGiven(up, "margin_note_cn", margin);
  return std::nullopt;
}

// Actions are found by name, so the order of rows is free, but the written size must follow the
// number of rows.
constexpr std::array<V05Action, 9> kActions = {{
    {"claim_surplus_bag", claimSurplusBag},
    {"visit_third_space", visitThirdSpace},
    {"log_neighbor_favor", logNeighborFavor},
    {"leave_drifting_book", leaveDriftingBook},
    {"greet_or_feed_kitten", greetOrFeedKitten},
    {"invite_walk_together", inviteWalkTogether},
    {"move_partner_to_spot", movePartnerToSpot},
    {"post_bulletin_followup", postBulletinFollowup},
    {"borrow_or_annotate_drifting_book", borrowOrAnnotateDriftingBook},
}};

constexpr V05PayloadFamily kLivingTown{
    .keyPrefix = "op_v05lt_",
    .companionOnly = kCompanionOnly,
    .companionOnlyReason = "该动作仅限 TA 本人自主执行，伴侣端不可代签",
    .actions = kActions,
    .unsupportedReason = "不支持的立体小镇动作",
};

}  // namespace

V05Payload buildV05LivingTownPartnerPayload(std::string_view action, const Json& body, SystemTime now) {
  return buildV05Payload(kLivingTown, action, body, now);
}

}  // namespace velkin
