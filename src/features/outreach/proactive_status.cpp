/*
 * Builds the proactive status document: quiet hours, suppression, waiting items and their counts.
 * The evaluation begins with a complete base document and returns it early when reminders are off,
 * it is quiet locally, or the tension read calls for silence. Otherwise the phone reads, made in
 * parallel, go through collectors that add to one OutboxState, and finish moves that state into
 * the document. The order of the items matters, since the first one becomes the pending ping.
 */
#include "features/outreach/proactive_status.h"

#include "common/config_store.h"
#include "common/log.h"
#include "common/text.h"
#include "conversation/profile/proactive_config.h"
#include "features/outreach/outbox_candidates.h"
#include "features/outreach/proactive_outreach.h"
#include "features/outreach/v07_pick.h"
#include "living/kit/phone_client.h"
#include "living/kit/phone_paths.h"
#include "living/kit/subject_identity.h"
#include "living/stores/companion_stores.h"
#include "server/desktop.h"

#include <array>
#include <initializer_list>

namespace velkin {

namespace {

using namespace std::chrono_literals;

// Added to the reads' own limit: with 950 ms per read, the evaluation waits up to 950 + 180 = 1130
// ms for them.
constexpr auto kReadGrace = 180ms;

// The eight reads, in the order the evaluation uses them.
enum Read : std::size_t { outbound, tension, ecology, rhythm, shares, deskNotes, letters, commonGround };
// Must stay in the order of Read, whose values index the replies; a path moved alone would send
// one document to another's collector.
const std::vector<std::string> kReadPaths = {
    kOutboundPendingPath, kEmotionTensionPath, kV03EcologyPath,  kAutonomyRhythmPath,
    kSharesPath,          kDeskNotesPath,      kHomeLettersPath, kV02CommonGroundPath};

// Whether an object member holds one of the flags; as everywhere here, only boolean true counts
// (jsonBool).
bool flagTrueIn(const Json& data, std::string_view objectKey, std::initializer_list<std::string_view> flags) {
  const Json* inner = jsonObject(data, objectKey);
  if (inner == nullptr) return false;
  for (const std::string_view flag : flags) {
    if (jsonBool(*inner, flag)) return true;
  }
  return false;
}

// Only string values count: "severity": "High" matches after lower-casing, while a number is
// skipped and the next key is tried.
bool severeLowMoodBand(const Json& data) {
  const Json* lowMood = jsonObject(data, "low_mood");
  if (lowMood == nullptr) return false;
  for (const std::string_view key : {"severity", "level", "band", "intensity"}) {
    const Json* value = jsonMember(*lowMood, key);
    if (value == nullptr || !value->is_string()) continue;
    const std::string band = toLowerUnicode(trimmed(value->get_ref<const std::string&>()));
    if (band == "severe" || band == "heavy" || band == "deep" || band == "high") return true;
  }
  return false;
}

Json baseStatus(const ProactiveConfig& cfg, bool inQuietHours) {
  return Json{{"ok", true},
              {"config", Json::parse(dumpJson(proactiveConfigJson(cfg)))},
              {"in_quiet_hours", inQuietHours},
              {"pending_ping", nullptr},
              {"pending_items", Json::array()},
              {"ready_reply_count", 0},
              {"unread_count", 0}};
}

// Steps 9 and 10: the day service's documents, in the sources' order.
void collectFromReads(const std::vector<PhoneReply>& reads, SystemTime now, OutboxState& state, Json& status) {
  // The outbound read goes first because its quiet flag decides whether the other sources are
  // used. Its own messages are collected even when that flag is set.
  if (v07ReadAnswered(reads[outbound])) {
    if (jsonBool(v07WorkingDocument(reads[outbound].doc->members()), "quiet_hours_active")) {
      status["in_quiet_hours"] = true;
      state.upstreamQuiet = true;
    }
    collectOutboundMessages(reads[outbound].doc->members(), state);
  }
  if (state.upstreamQuiet) return;
  if (v07ReadAnswered(reads[ecology])) collectEcologyDeliveries(reads[ecology].doc->members(), state);
  if (v07ReadAnswered(reads[rhythm])) collectReadyReplies(reads[rhythm].doc->members(), now, state);
  if (v07ReadAnswered(reads[shares])) collectShares(reads[shares].doc->members(), state);
  if (v07ReadAnswered(reads[deskNotes])) collectDeskItems(reads[deskNotes].doc->members(), kDeskNoteSource, state);
  if (v07ReadAnswered(reads[letters])) collectDeskItems(reads[letters].doc->members(), kSlowLetterSource, state);
  if (v07ReadAnswered(reads[commonGround])) collectCommonGround(reads[commonGround].doc->members(), state);
}

void finish(OutboxState& state, Json& status) {
  Json items = Json::array();
  for (Json& item : state.items) items.push_back(std::move(item));
  // The front item is copied, and the size taken, before items is moved into the document and
  // gives up its content.
  if (!items.empty()) status["pending_ping"] = items.front();
  status["unread_count"] = items.size();
  status["pending_items"] = std::move(items);
  status["ready_reply_count"] = state.readyCount;
}

}  // namespace

// Needing space is tested first, so it is the reason given when a severe low mood holds too. A
// read that did not answer gives an empty reason and does not suppress.
std::string proactiveSuppressionReason(const PhoneReply& tension) {
  if (!v07ReadAnswered(tension)) return {};
  const Json* data = jsonObject(tension.doc->members(), "data");
  if (data == nullptr) return {};
  if (jsonBool(*data, "in_space") || flagTrueIn(*data, "quarrel", {"in_space"}) ||
      flagTrueIn(*data, "need_space", {"active", "in_space"})) {
    return "IN_SPACE";
  }
  if (jsonBool(*data, "severe_low_mood") || flagTrueIn(*data, "low_mood", {"severe", "suppress_proactive"}) ||
      severeLowMoodBand(*data)) {
    return "SEVERE_LOW_MOOD";
  }
  return {};
}

Json evaluateProactiveStatusWithTimeout(Desktop& desk, std::chrono::milliseconds limit) {
  if (limit <= 0ms) limit = kProactiveCallLimit;
  ProactiveOutreach& outreach = desk.feature<ProactiveOutreach>();
  const ProactiveConfig cfg = loadProactiveConfig(desk.appDataDir());
  const bool localQuiet = isTimeInQuietWindow(outreach.localMinuteOfDay(), cfg.quietStart, cfg.quietEnd);
  Json status = baseStatus(cfg, localQuiet);
  // Leaves before the probe, so a disabled or locally quiet evaluation makes no phone call.
  if (!cfg.enabled || localQuiet) return status;

  try {
    const SubjectIdentity subject = desk.identity().readSubjectIdentity();  // once per evaluation
    OutboxState state(cfg.dismissedIDs, subjectDisplayNameOf(subject), subjectPronounOf(subject));
    if (desk.phone().dayServiceUp(kDayProbeLimit)) {
      const std::vector<PhoneReply> reads = outreach.readAll(kReadPaths, limit, kReadGrace);
      // The other replies are dropped here, so the lists stay empty and no claim is sent.
      if (const std::string reason = proactiveSuppressionReason(reads[tension]); !reason.empty()) {
        status["suppressed"] = true;
        status["suppressed_reason"] = reason;
        return status;
      }
      collectFromReads(reads, outreach.now(), state, status);
      if (state.claimWanted) outreach.claimReadyMessages();
    }
    // Stands outside the probe's branch: the questions come from the desktop's companion stores,
    // so they can be listed while the day service is down.
    if (!state.upstreamQuiet) collectFutureQuestions(desk.companionStores().listFutureQuestions(""), state);
    finish(state, status);
  } catch (const std::exception& e) {
    // Nothing above is expected to throw; should it, the status stays what it was so far.
    logf("proactive: evaluation cut short: {}", e.what());
  }
  return status;
}

}  // namespace velkin
