/*
 * Works out which outbound item an acknowledgement is about and shapes the ids, the operation key
 * and the reply that go with it. resolveOutboxAckTarget reduces the loosely filled request to one
 * target with a bare item id and a kind; the id builders and the reply start from that target, so
 * the prefix rules are applied in one place. The answer helpers read success and item status from
 * a phone reply, and outboundAckJson joins both sides.
 */
#include "features/outreach/outbox_ack.h"

#include "common/text.h"
#include "features/outreach/v07_pick.h"

#include <algorithm>

namespace velkin {

namespace {

std::string lowerTrimmed(std::string_view text) { return toLowerUnicode(trimSpace(text)); }

// The trimmed rest after the prefix, or nullopt when the text does not start with it.
std::optional<std::string> afterPrefix(std::string_view text, std::string_view prefix) {
  if (!startsWith(text, prefix)) return std::nullopt;
  return trimmed(text.substr(prefix.size()));
}

// "deferred_ready" is accepted as another spelling of the deferred kind; resolveOutboxAckTarget
// later rewrites it to kDeferredReplyKind.
bool namesOutboundKind(std::string_view kind) {
  return kind == kOutreachKind || kind == kDeferredReplyKind || kind == "deferred_ready";
}

bool isIDByte(char c) { return isAsciiAlnum(c) || c == '.' || c == '_' || c == ':' || c == '-'; }

// The item id and the kind its prefix implies, from an id that may carry an outbox prefix.
struct PrefixedItem {
  std::string itemID;
  std::string_view impliedKind;
};
std::optional<PrefixedItem> outboxPrefixed(std::string_view id) {
  // The deferred prefix is tried first, so an id that begins with both prefixes counts as
  // deferred.
  if (auto rest = afterPrefix(id, kOutboxDeferredPrefix)) return PrefixedItem{std::move(*rest), kDeferredReplyKind};
  if (auto rest = afterPrefix(id, kOutboxPrefix)) return PrefixedItem{std::move(*rest), kOutreachKind};
  return std::nullopt;
}

}  // namespace

void bindFields(RecordFields& fields, ProactiveRequest& body) {
  fields.add("action", body.action)
      .add("enabled", body.enabled)
      .add("quiet_start", body.quietStart)
      .add("quiet_end", body.quietEnd)
      .add("ping_id", body.pingID)
      .add("id", body.id)
      .add("item_id", body.itemID)
      .add("item_kind", body.itemKind)
      .add("status", body.status)
      .add("transport_receipt_id", body.transportReceiptID);
}

OutboxAckTarget resolveOutboxAckTarget(const ProactiveRequest& body) {
  OutboxAckTarget target;
  target.pingID = trimmed(body.pingID);
  // The ping id falls back from ping_id to id and last to item_id, taking the first that is not
  // blank after trimming.
  if (target.pingID.empty()) target.pingID = trimmed(body.id);
  const std::string item = trimmed(body.itemID);
  target.itemKind = lowerTrimmed(body.itemKind);
  if (target.pingID.empty()) target.pingID = item;

  std::string_view impliedKind;
  if (!item.empty()) {
    // A filled item_id makes the target outbound whatever the ping id looks like; the ping id is
    // examined only when item_id is blank.
    target.outbound = true;
    target.itemID = item;
    impliedKind = kOutreachKind;
    if (auto prefixed = outboxPrefixed(item)) {
      // The prefix is taken off so that canonicalOutboxID can put one on without doubling it.
      target.itemID = std::move(prefixed->itemID);
      impliedKind = prefixed->impliedKind;
    }
  } else if (auto prefixed = outboxPrefixed(target.pingID)) {
    target.outbound = true;
    target.itemID = std::move(prefixed->itemID);
    impliedKind = prefixed->impliedKind;
  } else if (startsWith(target.pingID, "out_")) {
    target.outbound = true;
    // Here "out_" belongs to the item's own id and stays: "out_7" gives the item id "out_7".
    target.itemID = target.pingID;
    impliedKind = kOutreachKind;
  } else if (!target.pingID.empty() && namesOutboundKind(target.itemKind)) {
    // A ping id without a known prefix counts as outbound only because the request named an
    // outbound kind, so no implied kind is needed.
    target.outbound = true;
    target.itemID = target.pingID;
  }
  // An ordinary ping ends here, with an empty item id and the kind as the request gave it,
  // lower-cased.
  if (!target.outbound) return target;

  // A kind stated in the request wins over the one its prefix implies.
  if (target.itemKind.empty()) target.itemKind = impliedKind;
  if (target.itemKind == "deferred_ready") target.itemKind = kDeferredReplyKind;
  if (target.itemKind.empty()) {
    const bool readyReply = startsWith(target.pingID, "ready-reply-") || startsWith(target.pingID, kOutboxDeferredPrefix);
    target.itemKind = readyReply ? kDeferredReplyKind : kOutreachKind;
  }
  return target;
}

std::string canonicalOutboxID(const OutboxAckTarget& target) {
  // The prefix follows the resolved kind, not the one the id arrived with, so an id sent with the
  // plain prefix but a deferred kind gets the deferred prefix.
  const std::string_view prefix = target.itemKind == kDeferredReplyKind ? kOutboxDeferredPrefix : kOutboxPrefix;
  return std::string(prefix) + target.itemID;
}

std::vector<std::string> outboxDismissalCandidates(const OutboxAckTarget& target) {
  std::vector<std::string> ids;
  // The id as the client sent it comes first; the canonical form follows only when it differs, so
  // the list has no duplicate.
  if (!target.pingID.empty()) ids.push_back(target.pingID);
  if (target.hasOutboundItem()) {
    std::string canonical = canonicalOutboxID(target);
    if (canonical != target.pingID) ids.push_back(std::move(canonical));
  }
  return ids;
}

std::string sanitizeUnifiedOutboxIDPart(std::string_view part) {
  std::string out(trimSpace(part));
  // Replaces byte by byte: "a/b" becomes "a_b", and a three-byte character becomes three
  // underscores. Different ids can therefore end up the same.
  std::replace_if(out.begin(), out.end(), [](char c) { return !isIDByte(c); }, '_');
  return out;
}

std::string buildUnifiedOutboxOpKey(std::string_view action, std::string_view itemID) {
  std::string act = sanitizeUnifiedOutboxIDPart(action);
  // A blank action counts as "ack". Action " done " with item "out:7" gives "desk_done_out:7", and
  // the same pair gives the same key each time.
  if (act.empty()) act = "ack";
  std::string key = "desk_" + act + "_" + sanitizeUnifiedOutboxIDPart(itemID);
  // Only ASCII is left after sanitizing, so cutting by bytes cannot split a character. Long ids
  // that differ only beyond the limit share a key.
  if (key.size() > kOutboxOpKeyBytes) key.resize(kOutboxOpKeyBytes);
  return key;
}

bool outboundAnswerSucceeded(const PhoneReply& answer) {
  if (answer.status < 200 || answer.status > 299) return false;  // 0: no answer arrived
  if (answer.transport != TransportFailure::none) return false;
  const Json* ok = answer.doc ? jsonMember(answer.doc->members(), "ok") : nullptr;
  // Only an explicit `ok` false turns a 2xx answer into a failure; a missing `ok` or one of
  // another type counts as success.
  return !(ok && ok->is_boolean() && !ok->get<bool>());
}

std::string outboundItemStatus(const PhoneReply& answer) {
  if (!answer.doc) return "";
  const Json* data = jsonObject(answer.doc->members(), "data");
  std::string status = v07PickStr(data, {"item_status", "current_status", "outbound_status", "status"});
  // A plain `status` is accepted only inside `data`; at the top level it is not consulted.
  if (status.empty()) status = v07PickStr(answer.doc->members(), {"item_status", "current_status", "outbound_status"});
  return status;
}

Json outboundAckJson(const OutboxAckTarget& target, std::string_view action, const PhoneReply& standing,
                     const std::vector<std::string>& steps) {
  // Success and item status come from the same standing answer; the steps are only listed and do
  // not affect `ok`.
  return Json{{"ok", outboundAnswerSucceeded(standing)},
              {"item_id", target.itemID},
              {"item_kind", target.itemKind},
              {"action", action},
              {"item_status", outboundItemStatus(standing)},
              {"http_status", standing.status},
              {"steps", steps}};
}

}  // namespace velkin
