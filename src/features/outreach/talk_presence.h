// The talk page's presence card: where the companion is, how it sits, whether it is free to talk,
// what it holds and wears, how it feels, the reason behind its latest action, the topics it keeps
// open, the errands it refuses, the replies it has deferred, the adult-intimacy boundary and the
// proactive ping waiting for the user. Pure shaping over what the route read; the route
// (talk_presence_route.h) does the reading.
//
// Every key of the card is always present:
//   ok, place_name, posture, availability, availability_label, hand_summary, wearing_summary,
//   feeling_summary, latest_because_tag, held_threads, active_refusals, pending_deferred,
//   adult_intimacy, ready_reply_count, unread_count, proactive_ping
#pragma once

#include "common/json.h"
#include "living/kit/phone_types.h"

#include <optional>

namespace velkin {

// The day service's seven documents and the proactive status, as the route collected them. A
// read that failed or missed the budget counts as not answered (features/outreach/v07_pick.h's
// v07ReadAnswered); a status that missed the budget is nullopt.
struct TalkPresenceReads {
  PhoneReply world;
  PhoneReply embodiedSocial;
  PhoneReply emotion;
  PhoneReply rhythm;
  PhoneReply todayStory;
  PhoneReply decisions;
  PhoneReply adultIntimacy;
  std::optional<Json> proactiveStatus;
};

// The card while the day port is closed: OFFLINE, "日常服务未连接", the intimacy boundary
// OFFLINE, and the ping and counts of the proactive status when there is one.
Json talkPresenceOffline(const std::optional<Json>& proactiveStatus);

// The card while the day port is open. Each answered read fills what it knows, in this order:
// the world (place, body, feeling), the embodied-social state for what is still empty, the
// emotion (space wins over sleep; its feeling replaces the world's, even with nothing), the
// rhythm (its mode only overrides "OPEN"; held threads, refusals, deferred replies), the because
// tag (today's story, else the latest decision), the intimacy boundary, then the status. Each
// read's partner view is applied before it is picked from.
Json shapeTalkPresence(const TalkPresenceReads& reads);

}  // namespace velkin
