/*
 * Builds one presence card by letting each answered read write into a shared Card that starts with
 * presentable defaults. The steps run in a fixed order because later ones look at what earlier
 * ones left: some fill only empty fields, some overwrite, and the rhythm step acts on availability
 * only while it is still open. The card then becomes JSON, and the proactive status is copied onto
 * that JSON last. The helpers return pointers into the read documents, so the reads must outlive
 * the shaping.
 */
#include "features/outreach/talk_presence.h"

#include "common/text.h"
#include "features/inner/view/adult_intimacy_view.h"
#include "features/inner/view/autonomy_rhythm_view.h"
#include "features/inner/view/emotional_tension_view.h"
#include "features/neighbourhood/view/everyday_town_scrub.h"
#include "features/outreach/v07_pick.h"

#include <string>

namespace velkin {

namespace {

constexpr std::string_view kOpen = "OPEN";
constexpr std::string_view kBusyLabel = "正忙手头的事（留言稍后回）";

// The card's fields as the steps fill them.
struct Card {
  std::string place;
  std::string posture;
  // Doubles as the marker for "no step has claimed this yet": applyRhythm compares it with kOpen,
  // so a changed default here would stop the rhythm's mode from being applied.
  std::string availability{kOpen};
  std::string availabilityLabel = "在场可聊";
  std::string hands;
  std::string wearing;
  std::string feeling;
  std::string because;
  Json heldThreads = Json::array();
  Json activeRefusals = Json::array();
  Json pendingDeferred = Json::array();
  Json adultIntimacy = Json{{"enabled", false}, {"status", "INACTIVE"}};
};

// The partner view of an answered read's working document; null when the read did not answer or
// the view is no object.
Json answeredView(const PhoneReply& read, Json (*view)(const Json&)) {
  // Must come first, since the next line dereferences the optional document. Null is what the
  // callers' is_object() tests turn into "leave the card as it is".
  if (!v07ReadAnswered(read)) return nullptr;
  const Json& working = v07WorkingDocument(read.doc->members());
  // The world read passes no view and is copied as it stands; the other callers pass their
  // scrubber, so the picking steps see only its result.
  Json shaped = view ? view(working) : working;
  return shaped.is_object() ? shaped : Json(nullptr);
}

// An earlier source wins: the keys are tried only while the field is empty, and a null document
// leaves it empty for the next call.
void fillIfEmpty(std::string& field, const Json* from, std::initializer_list<std::string_view> keys) {
  if (field.empty()) field = v07PickStr(from, keys);
}

// Null covers both a missing member and one of another type. The pointer refers into doc, so it
// must not be kept longer than doc.
const Json* listMember(const Json& doc, std::string_view key) {
  const Json* member = jsonMember(doc, key);
  return member && member->is_array() ? member : nullptr;
}

void applyWorld(const Json& w, Card& card) {
  card.place = v07PickStr(jsonObject(w, "location"), {"name", "label", "place_name", "title"});
  // The location object is preferred; the flat keys count only when it is missing or names
  // nothing. With a blank "name" and a "label" of "Pier", the place is "Pier" and this line
  // changes nothing.
  fillIfEmpty(card.place, &w, {"place_name", "location_name", "current_place_name"});
  if (const Json* body = jsonObject(w, "body")) {
    card.posture = v07PickStr(*body, {"posture_cn", "posture", "pose", "activity_label"});
    card.hands = v07PickStr(*body, {"hand_summary", "holding_cn", "holding", "in_hand"});
    card.wearing = v07PickStr(*body, {"wearing_summary", "outfit_cn", "wearing", "outfit"});
    // Leaving OPEN here also keeps the rhythm's mode from replacing the sleep state later; only
    // applyEmotion can still overwrite it.
    if (jsonBool(*body, "sleeping")) {
      card.availability = "SLEEPING";
      card.availabilityLabel = "正在休息睡眠中";
    }
  }
  fillIfEmpty(card.posture, &w, {"posture", "activity_label"});
  card.feeling = v07PickStr(w, {"mood_summary", "feeling_summary"});
}

// Runs after applyWorld and only fills gaps, so what the world said about posture, hands and
// clothing stays. The nested contact is asked before the top-level keys.
void applyEmbodiedSocial(const Json& e, Card& card) {
  if (const Json* contact = jsonObject(e, "embodied_contact")) {
    fillIfEmpty(card.posture, contact, {"posture_cn", "posture", "body_posture"});
    fillIfEmpty(card.hands, contact, {"hand_summary", "hands_cn", "held_item_name", "holding"});
    fillIfEmpty(card.wearing, contact, {"wearing_summary", "outfit_cn", "wearing"});
  }
  fillIfEmpty(card.hands, &e, {"hand_summary", "hands_summary"});
  fillIfEmpty(card.wearing, &e, {"wearing_summary", "outfit_summary"});
}

// The feeling an active low mood or an open first rupture gives when the tension names none.
std::string unnamedFeeling(const Json& t) {
  // An active low mood ends the search even without a text of its own, in which case the fixed
  // sentence is used; the ruptures are then not looked at.
  const Json* lowMood = jsonObject(t, "low_mood");
  if (lowMood && jsonBool(*lowMood, "active")) {
    const std::string text = v07PickStr(*lowMood, {"summary_cn", "label_cn", "summary", "mood_label"});
    return text.empty() ? "情绪有些低落" : text;
  }
  // Only the first rupture is examined. If it has neither accepted state, the result is empty even
  // when a later one is open.
  const Json* ruptures = listMember(t, "ruptures");
  if (!ruptures || ruptures->empty() || !(*ruptures)[0].is_object()) return {};
  const Json& first = (*ruptures)[0];
  const std::string state = toUpperUnicode(v07PickStr(first, {"status", "state"}));
  if (state != "OPEN" && state != "IN_REPAIR") return {};
  const std::string text = v07PickStr(first, {"summary_cn", "topic", "summary"});
  return text.empty() ? "心里还有点别扭未解开" : text;
}

void applyEmotion(const Json& t, Card& card) {
  const Json* needSpace = jsonObject(t, "need_space");
  // Either sign is enough, and the assignment is unconditional, so SLEEPING set by the world
  // becomes IN_SPACE.
  if (jsonBool(t, "in_space") || (needSpace && jsonBool(*needSpace, "active"))) {
    card.availability = "IN_SPACE";
    card.availabilityLabel = "想自己静一静";
  }
  card.feeling = v07PickStr(t, {"feeling_summary", "mood_summary", "summary_cn", "summary"});
  if (card.feeling.empty()) card.feeling = unnamedFeeling(t);
}

// Matches parts of words in any letter case: "deferred_reply" becomes "DEFERRED_REPLY", which
// contains "DEFER".
bool modeMeansBusy(const std::string& mode) {
  const std::string upper = toUpperUnicode(mode);
  return upper.find("DEFER") != std::string::npos || upper.find("BUSY") != std::string::npos ||
         upper.find("FOCUS") != std::string::npos;
}

// The first list found wins even when it is empty, so an empty active_refusals means no refusals.
// Once a refusal object exists, the top-level "refusals" list is no longer consulted.
Json refusalsOf(const Json& a) {
  if (const Json* list = listMember(a, "active_refusals")) return *list;
  if (const Json* refusal = jsonObject(a, "refusal")) {
    if (const Json* list = listMember(*refusal, "active_refusals")) return *list;
    if (const Json* list = listMember(*refusal, "items")) return *list;
    return Json::array();
  }
  if (const Json* list = listMember(a, "refusals")) return *list;
  return Json::array();
}

void applyRhythm(const Json& a, Card& card) {
  if (const Json* rhythm = jsonObject(a, "reply_rhythm")) {
    const std::string mode = v07PickStr(*rhythm, {"availability", "mode", "state"});
    // Sleep and need for space outrank the rhythm. For mode "focus" without a label, availability
    // becomes "focus" with the busy label; a mode that is not busy and has no label keeps the
    // current label.
    if (!mode.empty() && card.availability == kOpen) {
      card.availability = mode;
      const std::string label = v07PickStr(*rhythm, {"availability_label", "reason_cn", "status_cn"});
      if (!label.empty()) {
        card.availabilityLabel = label;
      } else if (modeMeansBusy(mode)) {
        card.availabilityLabel = kBusyLabel;
      }
    }
    // Stands outside the mode test, so deferred messages are listed even while the companion
    // sleeps or wants space.
    if (const Json* pending = listMember(*rhythm, "pending_messages")) card.pendingDeferred = *pending;
  }
  // Unlike the refusals, an empty list here does not settle the matter: the top-level held_threads
  // is tried next.
  const Json* continuity = jsonObject(a, "topic_continuity");
  const Json* continued = continuity ? listMember(*continuity, "held_threads") : nullptr;
  if (continued && !continued->empty()) {
    card.heldThreads = *continued;
  } else if (const Json* held = listMember(a, "held_threads")) {
    card.heldThreads = *held;
  }
  card.activeRefusals = refusalsOf(a);
}

// The first element of a list member when that is an object.
const Json* firstObject(const Json* list) {
  if (!list || list->empty() || !(*list)[0].is_object()) return nullptr;
  return &(*list)[0];
}

// A story that is unanswered, empty or without a usable reason gives "", which makes the caller
// turn to the decisions.
std::string becauseFromStory(const PhoneReply& story) {
  if (!v07ReadAnswered(story)) return {};
  const Json* first = firstObject(listMember(v07WorkingDocument(story.doc->members()), "story_items"));
  return v07PickStr(first, {"because_tag", "because", "rationale", "reason"});
}

std::string becauseFromDecisions(const PhoneReply& decisions) {
  if (!v07ReadAnswered(decisions)) return {};
  const Json& doc = v07WorkingDocument(decisions.doc->members());
  const Json* list = nullptr;
  // An empty "decisions" list is passed over in favour of "items", but the first non-empty list is
  // final, even if its first element turns out to be no object.
  for (const std::string_view key : {"decisions", "items"}) {
    const Json* candidate = listMember(doc, key);
    if (candidate && !candidate->empty()) {
      list = candidate;
      break;
    }
  }
  const Json* first = firstObject(list);
  if (!first) return {};
  const std::string reason = v07PickStr(*first, {"rationale", "reason"});
  if (!reason.empty()) return reason;
  // Codes are the last resort after a written reason: ["late", "tired"] becomes "late · tired".
  const Json* codes = jsonMember(*first, "reason_codes");
  return codes ? v07JoinReasonCodes(*codes) : std::string();
}

// The ping (an object, else null) and the two counts of the proactive status.
void copyStatus(const std::optional<Json>& status, Json& reply) {
  // Without a status object, the null ping and zero counts that cardJson wrote remain, so this
  // must run after cardJson.
  if (!status || !status->is_object()) return;
  const Json* ping = jsonObject(*status, "pending_ping");
  reply["proactive_ping"] = ping ? *ping : Json(nullptr);
  for (const char* key : {"unread_count", "ready_reply_count"}) {
    // A count of another type, such as "3" or 2.5, is ignored and the zero stays.
    const Json* count = jsonMember(*status, key);
    if (count && count->is_number_integer()) reply[key] = *count;
  }
}

Json cardJson(Card card) {
  return Json{{"ok", true},
              {"place_name", std::move(card.place)},
              {"posture", std::move(card.posture)},
              {"availability", std::move(card.availability)},
              {"availability_label", std::move(card.availabilityLabel)},
              {"hand_summary", std::move(card.hands)},
              {"wearing_summary", std::move(card.wearing)},
              {"feeling_summary", std::move(card.feeling)},
              {"latest_because_tag", std::move(card.because)},
              {"held_threads", std::move(card.heldThreads)},
              {"active_refusals", std::move(card.activeRefusals)},
              {"pending_deferred", std::move(card.pendingDeferred)},
              {"adult_intimacy", std::move(card.adultIntimacy)},
              {"ready_reply_count", 0},
              {"unread_count", 0},
              {"proactive_ping", nullptr}};
}

}  // namespace

Json talkPresenceOffline(const std::optional<Json>& proactiveStatus) {
  Card card;
  card.availability = "OFFLINE";
  card.availabilityLabel = "日常服务未连接";
  card.adultIntimacy = Json{{"enabled", false}, {"status", "OFFLINE"}};
  Json reply = cardJson(std::move(card));
  copyStatus(proactiveStatus, reply);
  return reply;
}

Json shapeTalkPresence(const TalkPresenceReads& reads) {
  Card card;
  if (const Json world = answeredView(reads.world, nullptr); world.is_object()) applyWorld(world, card);
  if (const Json social = answeredView(reads.embodiedSocial, scrubPartnerV03EmbodiedSocial); social.is_object()) {
    applyEmbodiedSocial(social, card);
  }
  if (const Json tension = answeredView(reads.emotion, scrubPartnerEmotionalTension); tension.is_object()) {
    applyEmotion(tension, card);
  }
  if (const Json rhythm = answeredView(reads.rhythm, scrubPartnerAutonomyRhythm); rhythm.is_object()) {
    applyRhythm(rhythm, card);
  }
  card.because = becauseFromStory(reads.todayStory);
  if (card.because.empty()) card.because = becauseFromDecisions(reads.decisions);
  // Not const, unlike the views above, so that the document can be moved into the card. Without an
  // answer the card keeps the disabled, INACTIVE boundary.
  if (Json intimacy = answeredView(reads.adultIntimacy, scrubPartnerAdultIntimacy); intimacy.is_object()) {
    card.adultIntimacy = std::move(intimacy);
  }
  Json reply = cardJson(std::move(card));
  copyStatus(reads.proactiveStatus, reply);
  return reply;
}

}  // namespace velkin
