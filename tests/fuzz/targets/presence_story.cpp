// The talk presence card and the day story, shaped from a day-service document: the input, when
// it is a JSON object, is the reply of all seven presence reads at once, the proactive status and
// the today story.
//
// Holds: every key of the card is present with its type (texts, lists, the intimacy object,
// integer counts, the ping an object or null) and, after the privacy pass the route's writer
// makes, no key anywhere is one the partner may not see; the day story's reply is
// {ok, supported, story_items (a list), summary, data (an object whose story_items is the same
// list)} and holds no such key.
#include "fuzz_target.h"
#include "partner_views.h"

#include "common/json.h"
#include "features/outreach/day_story.h"
#include "features/outreach/talk_presence.h"
#include "living/kit/privacy_filter.h"

#include <string>

namespace velkin {
namespace {

void checkCard(const Json& card) {
  for (const char* key : {"place_name", "posture", "availability", "availability_label", "hand_summary",
                          "wearing_summary", "feeling_summary", "latest_because_tag"}) {
    FUZZ_CHECK(card.contains(key) && card[key].is_string(), "card key {}: {}", key, card.dump());
  }
  for (const char* key : {"held_threads", "active_refusals", "pending_deferred"}) {
    FUZZ_CHECK(card.contains(key) && card[key].is_array(), "card key {}", key);
  }
  for (const char* key : {"ready_reply_count", "unread_count"}) {
    FUZZ_CHECK(card.contains(key) && card[key].is_number_integer(), "card key {}", key);
  }
  FUZZ_CHECK(card["ok"] == true, "ok");
  FUZZ_CHECK(card.contains("adult_intimacy") && card["adult_intimacy"].is_object(), "adult_intimacy");
  FUZZ_CHECK(card.contains("proactive_ping") && (card["proactive_ping"].is_object() || card["proactive_ping"].is_null()),
             "proactive_ping");
  FUZZ_CHECK(card.size() == 16, "card size {}", card.size());
}

}  // namespace
}  // namespace velkin

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace velkin;
  using fuzz::checkNoPrivateKey;
  const Result<Json> parsed = parseJson(fuzz::asText(data, size));
  if (!parsed.ok() || !parsed->is_object()) return 0;
  const Json& doc = *parsed;
  const PhoneReply read{doc, 200, std::nullopt};
  const TalkPresenceReads reads{read, read, read, read, read, read, read, doc};
  const Json card = scrubPartnerSubjectPrivacyDeepDepth(shapeTalkPresence(reads), 0);
  checkCard(card);
  checkNoPrivateKey(card, "card");
  checkCard(scrubPartnerSubjectPrivacyDeepDepth(talkPresenceOffline(doc), 0));

  const Json story = shapeDayStory(doc);
  FUZZ_CHECK(story["ok"] == true && story["supported"] == true, "story flags");
  FUZZ_CHECK(story.contains("summary"), "summary");
  FUZZ_CHECK(story["story_items"].is_array(), "story_items");
  FUZZ_CHECK(story["data"].is_object() && story["data"]["story_items"] == story["story_items"], "data.story_items");
  checkNoPrivateKey(story, "story");
  return 0;
}
