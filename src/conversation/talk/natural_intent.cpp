/*
 * Turns one chat message into flags by phrase matching, then into posts that depend on what the
 * day service's two documents currently hold. readNaturalIntent sets the flags, permitAnswerPost
 * and repairPosts build the posts without sending anything, and syncPartnerNaturalIntentBeforeTalk
 * does the reading and sending around them. The permit is handled before the repairs, and one
 * message may lead to both. The raw message travels beside the flags, because the pressure test
 * and the note need the wording as received.
 */
#include "conversation/talk/natural_intent.h"

#include "common/text.h"
#include "conversation/talk/partner_signal.h"
#include "living/kit/phone_client.h"
#include "living/kit/phone_paths.h"
#include "living/kit/proxy_kit.h"

#include <array>
#include <chrono>

namespace velkin {

namespace {

using namespace std::chrono_literals;

// Counted in code points of the normalised text, so dropped invisible characters do not use up the
// limit.
constexpr std::size_t kLongestMessage = 160;
constexpr int kNoteRunes = 120;
constexpr auto kReadLimit = 900ms;
constexpr auto kPostLimit = 1200ms;

constexpr std::array<std::string_view, 7> kConsent = {"我同意", "我愿意", "好呀我们开始", "好的我们开始",
                                                      "可以开始", "我准备好了", "答应你"};
// These phrases carry their own negation, so they are matched as plain substrings: a "不" shortly
// before one must not cancel the refusal.
constexpr std::array<std::string_view, 5> kRefusal = {"先不要了", "今天不想", "还是算了吧", "不太想做", "我拒绝"};
constexpr std::array<std::string_view, 5> kResume = {"可以继续了", "我们继续吧", "继续吧", "我缓过来了", "没事了继续"};
constexpr std::array<std::string_view, 5> kApology = {"对不起", "向你道歉", "我错了", "跟你赔不是", "是我不好"};
constexpr std::array<std::string_view, 4> kGift = {"给你带了礼物", "送你一份礼物", "送你个小礼物", "给你赔礼"};
constexpr std::array<std::string_view, 7> kComfort = {"抱抱你",   "摸摸头", "陪你待一会儿", "安静陪着你",
                                                      "别难过", "我在呢", "给你泡杯热茶"};
// Read only together with comfort: "安静陪" alone sets leaveBe but no kComfort phrase, and then
// nothing is posted for it.
constexpr std::array<std::string_view, 2> kLeaveBe = {"安静陪", "陪你待一会儿"};
constexpr std::array<std::string_view, 3> kAwaitingPartner = {"PROPOSED", "PENDING_PARTNER", "PROPOSED_BY_SUBJECT"};

template <std::size_t N>
bool containsAny(std::string_view text, const std::array<std::string_view, N>& phrases) {
  for (std::string_view phrase : phrases) {
    if (text.find(phrase) != std::string_view::npos) return true;
  }
  return false;
}

template <std::size_t N>
bool oneOf(std::string_view value, const std::array<std::string_view, N>& values) {
  for (std::string_view v : values) {
    if (value == v) return true;
  }
  return false;
}

// The result refers into doc, or is doc itself, so it lives no longer than the caller's document.
const Json& baseOf(const Json& doc) {
  const Json* data = jsonObject(doc, "data");
  return data != nullptr ? *data : doc;
}

// An empty object counts as absent, which lets the search in scenePermitToAnswer move on to the
// next place.
const Json* nonEmptyObject(const Json* value) { return value != nullptr && !value->empty() ? value : nullptr; }

bool namesAnID(const Json& permit) { return !v05Str(permit, {"permit_id", "id"}).empty(); }

// A read counts without a transport error, with status 200 and a document.
const Json* readDocument(const PhoneReply& reply) {
  // The pointer leads into the reply's own document, so the caller must keep the PhoneReply alive
  // while using it.
  return reply.failed() || reply.status != 200 || !reply.doc ? nullptr : &reply.doc->members();
}

PhonePost post(std::string_view path, Json body) { return PhonePost{std::string(path), std::move(body), kPostLimit}; }

}  // namespace

// The flags are independent and several may be set at once; contradictions such as consent with
// refusal are settled later, where the posts are built.
std::optional<NaturalIntent> readNaturalIntent(std::string_view message) {
  const std::string n = normalizeAdultSignalText(message);
  if (n.empty() || runeCount(n) > kLongestMessage) return std::nullopt;
  NaturalIntent intent;
  // For "今天不想答应你" the "不" within the four characters before "答应你" keeps consent false, while
  // "今天不想" sets refusal.
  intent.consent = hasNaturalPhraseWithoutNegation(n, kConsent);
  intent.refusal = containsAny(n, kRefusal);
  intent.resume = hasNaturalPhraseWithoutNegation(n, kResume);
  intent.apology = hasNaturalPhraseWithoutNegation(n, kApology);
  intent.gift = hasNaturalPhraseWithoutNegation(n, kGift);
  intent.comfort = hasNaturalPhraseWithoutNegation(n, kComfort);
  intent.leaveBe = containsAny(n, kLeaveBe);
  return intent;
}

const Json* scenePermitToAnswer(const Json& adultDoc) {
  const Json& base = baseOf(adultDoc);
  if (const Json* scenePermit = jsonObject(base, "scene_permit")) {
    // A non-empty nested permit wins even without an id; permitAnswerPost then gives up instead of
    // trying the later places.
    if (const Json* nested = nonEmptyObject(jsonObject(*scenePermit, "active_permit"))) return nested;
    // scene_permit may merely wrap other fields, so it counts as a permit itself only when it
    // names an id.
    if (namesAnID(*scenePermit)) return scenePermit;
  }
  if (const Json* active = nonEmptyObject(jsonObject(base, "active_permit"))) return active;
  return nonEmptyObject(jsonObject(base, "permit"));
}

std::optional<PhonePost> permitAnswerPost(const NaturalIntent& intent, std::string_view message,
                                          const Json& adultDoc) {
  if (!intent.answersPermit()) return std::nullopt;
  const Json* permit = scenePermitToAnswer(adultDoc);
  if (permit == nullptr) return std::nullopt;
  const std::string id = v05Str(*permit, {"permit_id", "id"});
  if (id.empty()) return std::nullopt;
  // Upper-casing here lets the comparisons below ignore the case the service used.
  const std::string status = toUpperUnicode(v05Str(*permit, {"status", "state"}));
  const bool partnerProposed = equalFoldUnicode(v05Str(*permit, {"initiated_by"}), "partner");
  // A proposal the partner made is not theirs to accept, so it is treated as not awaiting them
  // whatever its status.
  const bool awaitingPartner = oneOf(status, kAwaitingPartner) && !partnerProposed;

  if (!awaitingPartner) {
    // The prefix test also takes longer statuses that begin with PAUSED. A refusal in the same
    // message outweighs the wish to resume.
    if (status.starts_with("PAUSED") && intent.resume && !intent.refusal) {
      return post(kAdultIntimacyPath, {{"action", "confirm_resume"}, {"permit_id", id}, {"by", "partner"}});
    }
    return std::nullopt;
  }
  std::string decision;
  // Consent and refusal together give no decision. That case can still arrive here, because resume
  // alone is enough for answersPermit; a bare "继续吧" on a proposed permit also ends without a post.
  if (intent.refusal && !intent.consent) {
    decision = "DECLINE";
  } else if (intent.consent && !intent.refusal && !isTransactionalConsentPressure(message, true)) {
    decision = "ACCEPT";
  } else {
    return std::nullopt;
  }
  return post(kAdultIntimacyPath,
              {{"action", "respond_scene"}, {"permit_id", id}, {"by", "partner"}, {"decision", decision}});
}

std::vector<PhonePost> repairPosts(const NaturalIntent& intent, std::string_view message, const Json& tensionData) {
  std::vector<PhonePost> posts;
  // The note quotes the message as received, not the normalised text, and both kinds of post share
  // it.
  const std::string note = v04TruncateRunes(message, kNoteRunes);
  if (intent.apology || intent.gift) {
    const Json* quarrel = jsonObject(tensionData, "quarrel");
    const Json* ruptures = quarrel != nullptr ? jsonMember(*quarrel, "ruptures") : nullptr;
    if (ruptures != nullptr && ruptures->is_array()) {
      for (const Json& rupture : *ruptures) {
        const std::string status = toUpperUnicode(v05Str(rupture, {"status"}));
        const std::string id = v05Str(rupture, {"rupture_id", "id"});
        // A rupture that is closed or has no id is passed over, and the search goes on to the next
        // one.
        if ((status != "OPEN" && status != "IN_REPAIR") || id.empty()) continue;
        posts.push_back(post(kEmotionTensionPath, {{"action", "attempt_apology_or_gift_repair"},
                                                   {"actor", "partner"},
                                                   {"rupture_id", id},
                                                   {"attempt_kind", intent.gift && !intent.apology ? "GIFT" : "APOLOGY"},
                                                   {"note", note}}));
        // One message makes one attempt, so later open ruptures stay untouched.
        break;
      }
    }
  }
  // Independent of the quarrel: "对不起，抱抱你" yields an APOLOGY post and a CHEER_UP post when a
  // rupture is open and a low mood is active.
  if (intent.comfort) {
    const Json* lowMood = jsonObject(tensionData, "low_mood");
    if (lowMood != nullptr && (jsonBool(*lowMood, "in_low_mood_spell") || jsonBool(*lowMood, "active"))) {
      posts.push_back(post(kEmotionTensionPath, {{"action", "comfort_low_mood"},
                                                 {"actor", "partner"},
                                                 {"attempt_kind", intent.leaveBe ? "LEAVE_BE" : "CHEER_UP"},
                                                 {"note", note}}));
    }
  }
  return posts;
}

bool syncPartnerNaturalIntentBeforeTalk(PhoneClient& phone, std::string_view message) {
  // The probe comes first, so an unreachable service ends the sync before the message is even
  // examined.
  if (!phone.dayServiceUp(kDayProbeLimit)) return false;
  const std::optional<NaturalIntent> intent = readNaturalIntent(message);
  if (!intent) return false;

  bool changed = false;
  if (intent->answersPermit()) {
    const PhoneReply adult = phone.phoneGetJSON(kAdultIntimacyPath, kReadLimit);
    if (const Json* doc = readDocument(adult)) {
      if (const auto answer = permitAnswerPost(*intent, message, *doc)) {
        (void)phone.phonePostJSON(answer->path, answer->body, answer->limit);
        // Set once the post has been sent, whatever its reply, so the caller asks the gate again
        // even after a failed post. Repairs do not set it.
        changed = true;
      }
    }
  }
  if (intent->repairs()) {
    const PhoneReply tension = phone.phoneGetJSON(kEmotionTensionPath, kReadLimit);
    const Json* doc = readDocument(tension);
    // Unlike the adult document, this one has no fallback to its top level: without a data object
    // no repair is made.
    if (const Json* data = doc != nullptr ? jsonObject(*doc, "data") : nullptr) {
      for (const PhonePost& repair : repairPosts(*intent, message, *data)) {
        (void)phone.phonePostJSON(repair.path, repair.body, repair.limit);
      }
    }
  }
  return changed;
}

}  // namespace velkin
