/*
 * Turns the day service's "evaluate_turn" reply into the pieces a turn gate needs, and classifies
 * a finished reply by its last characters. A caller first takes the decision object out of the
 * reply, then asks whether it defers, and builds either the deferred document or the guidance from
 * it. The decision is a pointer into the reply, so the reply has to stay alive until that is done.
 */
#include "conversation/talk/autonomy_rhythm.h"

#include "common/text.h"

#include <array>

namespace velkin {

namespace {

constexpr std::size_t kTopicLabelRunes = 36;
constexpr std::array<std::string_view, 6> kCopiedMembers = {"msg_id",        "queued_at",   "deliver_after",
                                                             "delay_minutes", "reason_code", "status_line"};
constexpr std::array<std::string_view, 4> kMidTellingEnds = {"……", "...", "—", "——"};
constexpr std::array<std::string_view, 2> kQuestionEnds = {"？", "?"};

template <std::size_t N>
bool endsWithAny(std::string_view text, const std::array<std::string_view, N>& ends) {
  for (std::string_view end : ends) {
    if (endsWith(text, end)) return true;
  }
  return false;
}

}  // namespace

const Json* rhythmTurnDecision(const PhoneReply& reply) {
  const Json* data = okDataObject(reply);
  return data != nullptr ? jsonObject(*data, "turn_decision") : nullptr;
}

bool defersReply(const Json& turnDecision) {
  const Json* mode = jsonMember(turnDecision, "delivery_mode");
  return mode != nullptr && mode->is_string() && mode->get<std::string>() == "DEFERRED_HOURS";
}

OrderedJson deferredDocument(const Json& turnDecision) {
  OrderedJson doc = OrderedJson::object();
  doc["delivery_mode"] = "DEFERRED_HOURS";
  for (std::string_view key : kCopiedMembers) {
    const Json* value = jsonMember(turnDecision, key);
    // A missing member becomes an explicit null, so the document has the same keys in the same
    // order for every decision.
    doc[std::string(key)] = value != nullptr ? OrderedJson(*value) : OrderedJson(nullptr);
  }
  doc["is_service_error"] = false;
  doc["not_cold_war"] = true;
  return doc;
}

std::string rhythmGuidance(const Json& turnDecision) {
  const Json* guidance = jsonMember(turnDecision, "turn_guidance");
  return guidance != nullptr && guidance->is_string() ? trimmed(guidance->get<std::string>()) : "";
}

std::string joinGuidanceLines(const std::vector<std::string_view>& lines) {
  std::vector<std::string> kept;
  for (std::string_view line : lines) {
    if (!trimSpace(line).empty()) kept.push_back(trimmed(line));
  }
  return joinText(kept, "\n");
}

std::optional<ReplyContext> replyContextOf(std::string_view reply) {
  const std::string_view text = trimSpace(reply);
  if (text.empty()) return std::nullopt;
  ReplyContext context;
  // The label is cut after trimming, so trailing blanks do not use up any of its 36 characters.
  context.topicLabel = std::string(lastRunes(text, kTopicLabelRunes));
  // Only the very end decides: "然后呢？" gives ASKED_USER, while "然后呢？……" gives MID_TELLING although
  // it holds a question.
  if (endsWithAny(text, kMidTellingEnds)) {
    context.reason = "MID_TELLING";
  } else if (endsWithAny(text, kQuestionEnds)) {
    context.reason = "ASKED_USER";
  } else {
    context.reason = "COMPLETED_TURN";
  }
  context.holdThread = context.reason != "COMPLETED_TURN";
  return context;
}

}  // namespace velkin
