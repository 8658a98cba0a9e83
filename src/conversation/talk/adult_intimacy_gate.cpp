/*
 * Does the network side of the adult gate: it probes the day service, fetches the document, lets
 * decideAdultGate judge it and sends the resulting post before handing back the verdict. The same
 * send helper carries the disconnect notice and its fallback. Failures do not reach the caller as
 * errors; they end in an empty verdict, a log line or a dropped result.
 */
#include "conversation/talk/adult_intimacy_gate.h"

#include "common/log.h"
#include "common/text.h"
#include "living/kit/phone_client.h"

#include <chrono>

namespace velkin {

namespace {

using namespace std::chrono_literals;

constexpr auto kDocumentLimit = 900ms;
constexpr auto kEcologyLimit = 500ms;

// What came back, for a log line: the status and the client's error (never a request body).
std::string outcome(const PhoneReply& reply) {
  std::string text = "status " + std::to_string(reply.status);
  if (reply.error) text += ", " + *reply.error;
  return text;
}

PhoneReply send(PhoneClient& phone, const PhonePost& post) {
  return phone.phonePostJSON(post.path, post.body, post.limit);
}

// A stop the service did not take is sent once more in the background.
void sendStop(PhoneClient& phone, const PhonePost& post, TaskGroup& background) {
  const PhoneReply first = send(phone, post);
  if (dayServiceAccepted(first)) return;
  logf("adult gate: the day service did not take stop_scene ({}); sending it once more", outcome(first));
  // The post is copied because the caller's decision is gone by the time this runs. The phone
  // client is held by reference and must outlive the task group's work.
  background.spawn("adult.stop.retry", [&phone, post] {
    const PhoneReply again = send(phone, post);
    if (!dayServiceAccepted(again)) logf("adult gate: stop_scene not taken on retry ({})", outcome(again));
  });
}

}  // namespace

AdultGateVerdict evaluateAdultIntimacyBeforeTalk(PhoneClient& phone, std::string_view message,
                                                 TaskGroup& background) {
  if (trimSpace(message).empty() || !phone.dayServiceUp(kDayProbeLimit)) return {};
  const PhoneReply reply = phone.phoneGetJSON(kAdultIntimacyPath, kDocumentLimit);
  const Json* data = okDataObject(reply);
  if (data == nullptr) return {};

  const AdultGateDecision decision = decideAdultGate(*data, message, std::chrono::system_clock::now(),
                                                     [&] { return isV03EcologyBlockingIntimacy(phone); });
  if (decision.post) {
    if (decision.verdict.stop) {
      sendStop(phone, *decision.post, background);
    } else {
      (void)send(phone, *decision.post);
    }
  }
  return decision.verdict;
}

// An unreachable service or a reply without a data object counts as not blocking.
bool isV03EcologyBlockingIntimacy(PhoneClient& phone) {
  if (!phone.dayServiceUp(kDayProbeLimit)) return false;
  const PhoneReply reply = phone.phoneGetJSON(kV03EcologyPath, kEcologyLimit);
  const Json* data = okDataObject(reply);
  return data != nullptr && ecologyIllnessBlocksIntimacy(*data);
}

void notifyAdultDisconnect(PhoneClient& phone, std::string_view permitID) {
  if (!phone.dayServiceUp(kDayProbeLimit)) return;
  const PhoneReply notice = send(phone, disconnectNoticePost(permitID));
  if (const auto fallback = disconnectFallbackPost(permitID, notice)) (void)send(phone, *fallback);
}

}  // namespace velkin
