// What POST /api/v07/adult-intimacy sends the day service, as pure functions over the decoded
// body: the money-or-gift check, the operation table, the rebuilt request and the three older
// forms a refusal may ask for. The route (adult_intimacy_route.h) runs them on the v07 frame.
//
// The rebuilt request is a fresh object: `action` (the operation's name), the operation's allowed
// fields as the body gives them, its acting-side stamp, and for propose_scene and advance_beat an
// `operation_key`. Nothing else of the body goes upstream.
//  - Copy rule: a field is copied when the body has it with a value other than null, exactly as it
//    came (texts are not trimmed, nothing is type-checked); a text that is blank after trimming is
//    left out, except the field `text`.
//  - Stamps, written after the copy: `by`, `proposer`, `responder` or `speaker` "partner", or
//    `attested_by` "deployer" (configure_adult_gate only when the body's adult_confirmed is the
//    JSON value true).
//  - propose_scene and advance_beat without a key of their own get "desk-propose-<n>" or
//    "desk-beat-<n>", n the Unix time in nanoseconds.
//  - validate_rendered_turn always sends `text` ("" when the body has none).
//  - discuss_intimacy_outside_scene: `topic` upper-cased and trimmed, or "OWN_PREFERENCE" when it is
//    missing, no text, blank or boundary_and_comfort (any case); `co_presence` "ACTIVE" for true,
//    "NONE" for false, a non-blank text as it came, else "ACTIVE".
#pragma once

#include "common/json.h"

#include <array>
#include <string_view>
#include <vector>

namespace velkin {

// Who may ask for an operation: anyone the security chain let in, or only the user at this
// computer (the boundary's set-up).
enum class AdultIntimacySide { Partner, Deployer };

// What an operation does beyond copying its fields and stamping its side.
enum class AdultIntimacyRule {
  None,
  TextAlwaysSent,             // `text` "" when the body has none
  OutsideTalkNormalised,      // topic and co_presence as described above
  AttestedWhenAdultConfirmed, // the stamp only for adult_confirmed true
  SetbackFallback,            // older service: resent as record_setback_or_query
  DisconnectFallback,         // older service: a pause_scene by the host
  ReviewFallback,             // older service: resent without attested_by
};

struct AdultIntimacyStamp {
  std::string_view member{};  // empty: no stamp
  std::string_view value{};
};

struct AdultIntimacyOp {
  std::string_view name{};
  AdultIntimacySide side = AdultIntimacySide::Partner;
  std::vector<std::string_view> fields{};  // allowed, in order
  AdultIntimacyStamp stamp{};
  std::string_view defaultKeyPrefix{};  // "desk-beat-": operation_key when the body gives none
  AdultIntimacyRule rule = AdultIntimacyRule::None;
};

// The twenty-four operations the partner side may ask for (four of them only from this computer).
const std::vector<AdultIntimacyOp>& adultIntimacyOps();
const AdultIntimacyOp* findAdultIntimacyOp(std::string_view name);

// Operations that belong to the companion alone: never sent from here.
inline constexpr std::array<std::string_view, 5> kAdultIntimacySubjectOnlyOps = {
    "update_body_context", "evaluate_solo_window", "query_or_mention_solo", "record_private_memory",
    "revise_subject_preference"};

// The sentence of a request that offers money, gifts or streak points for consent.
inline constexpr std::string_view kMoneyOrGiftSentence = "礼物、金钱或打卡积分绝不能用来换取亲密同意";

// Whether a top-level key of the body, trimmed and lower-cased, is gift, gift_id, money, payment,
// tip, affection_points or streak_days. Nested objects are not looked into.
bool offersMoneyOrGift(const Json& body);

// The request for the day service; nowNanos numbers a default operation key.
Json adultIntimacyRequest(const AdultIntimacyOp& op, const Json& body, long long nowNanos);

// The older forms of a sent request (null when the request has none):
//  - record_setback resent as record_setback_or_query;
//  - handle_disconnect as {action "pause_scene", permit_id (trimmed), by "host", reason
//    "PAUSED_PRESENCE_UNKNOWN"}, only when it names a permit (a text that is not blank);
//  - clear_review resent without attested_by, only when it carried one.
Json adultSetbackAsQuery(const Json& sent);
Json adultDisconnectAsPause(const Json& sent);
Json adultReviewUnattested(const Json& sent);

}  // namespace velkin
