/*
 * Turns replies of the day service and stored question rows into uniform pending items appended to
 * one shared OutboxState. A reply collector narrows the reply to its lists, after a scrub for some
 * sources, and hands the object entries to a per-record function. That function tests closure,
 * status, id, seen set and dismissals, then fills gaps in title and body with stock phrases.
 * Because the collectors share the seen set, the first source to take an id decides how it is
 * shown, so calling them in another order changes the result.
 */
#include "features/outreach/outbox_candidates.h"

#include "common/text.h"
#include "features/deep/view/deep_scrub.h"
#include "features/drawers/view/drawer_scrub.h"
#include "features/neighbourhood/view/everyday_town_scrub.h"
#include "features/outreach/v07_pick.h"
#include "living/kit/privacy_filter.h"

#include <algorithm>
#include <array>
#include <initializer_list>

namespace velkin {

namespace {

// Compared exactly with item kinds that were lower-cased before, so this value has to stay lower
// case.
constexpr std::string_view kDeferredReplyKind = "deferred_reply_ready";
// Body of a ready reply that carries no text of its own; sources 1 and 3 both fall back to it.
constexpr std::string_view kDeferredReplyWaiting = "刚才留下的那句话，现在可以接着聊了。";
// Follows the display name. Sources 1 and 3 share it, so a deferred reply has the same headline
// whichever of them lists it.
constexpr std::string_view kBackToYourWords = "忙完手头的事了，准备回你刚才留下的话";
constexpr std::string_view kLetterOnDeskCorner = "留了一封已寄达的慢信在桌角";

// The comparison is exact. Callers fold the case first, through upperPick or lowerPick, and pass
// choices in that same case.
bool oneOf(std::string_view value, std::initializer_list<std::string_view> choices) {
  return std::find(choices.begin(), choices.end(), value) != choices.end();
}

bool contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

// Lets "delivered" and "DELIVERED" pass the same status test. An empty result means no usable
// value, and each caller decides whether that is acceptable.
std::string upperPick(const Json& record, std::initializer_list<std::string_view> keys) {
  return toUpperUnicode(v07PickStr(record, keys));
}

std::string lowerPick(const Json& record, std::initializer_list<std::string_view> keys) {
  return toLowerUnicode(v07PickStr(record, keys));
}

// A missing member and one of the wrong type both give null, so callers need one test only. The
// pointer refers into `doc`, which must outlive its use.
const Json* listMember(const Json& doc, std::string_view key) {
  const Json* value = jsonMember(doc, key);
  return value != nullptr && value->is_array() ? value : nullptr;
}

// The first of the members that is a list.
const Json* firstList(const Json& doc, std::initializer_list<std::string_view> keys) {
  // An empty list counts as found: with "items" as [] and "shares" filled, the empty "items" is
  // returned and "shares" is not read.
  for (const std::string_view key : keys) {
    if (const Json* list = listMember(doc, key)) return list;
  }
  return nullptr;
}

// Adds the id to the seen set; false when it was there already.
bool markSeen(OutboxState& state, const std::string& id) { return state.seen.insert(id).second; }

// Counts a ready deferred reply once per message id.
void countReady(OutboxState& state, const std::string& id) {
  // The ready set is separate from the seen set because a reply is counted even when it is
  // dismissed or already listed. Message "m1" arriving through sources 1 and 3 raises readyCount
  // by one, not two.
  if (state.ready.insert(id).second) ++state.readyCount;
}

// `id` is the prefixed dismissal key and `sourceID` the bare one, for example "share:42" and "42".
// Dismissals are matched against the first, duplicates across sources against the second.
Json pendingItem(std::string id, std::string_view kind, const std::string& sourceID, const std::string& title,
                 const std::string& body, const std::string& at, const std::string& replyPrompt) {
  return Json{{"id", std::move(id)}, {"kind", kind},   {"source_id", sourceID},       {"title", title},
              {"body", body},        {"at", at},       {"reply_prompt", replyPrompt}};
}

// Lead "我看到你发来的", body "晚安" and tail "啦。" give 我看到你发来的「晚安」啦。
std::string quotedPrompt(std::string_view lead, const std::string& body, std::string_view tail) {
  return std::string(lead) + "「" + body + "」" + std::string(tail);
}

// ---- source 1 ----

bool outboundVisibilityPrivate(const Json& record) {
  return oneOf(lowerPick(record, {"visibility", "scope"}), {"private", "subject_only", "secret"});
}

// A record's own deliverable_now outranks the service-wide quiet state: true lets it through while
// upstreamQuiet is set, and a present value that is not boolean true holds it back. Without that
// member, upstreamQuiet decides. In both cases quiet_hours_held blocks the record.
bool deliverableNow(const Json& record, bool upstreamQuiet) {
  if (record.contains("deliverable_now")) {
    return jsonBool(record, "deliverable_now") && !jsonBool(record, "quiet_hours_held");
  }
  return !jsonBool(record, "quiet_hours_held") && !upstreamQuiet;
}

bool outboundHeldBack(const Json& record, bool upstreamQuiet) {
  return isOutboxRecordClosed(record) || jsonBool(record, "text_withheld") || outboundVisibilityPrivate(record) ||
         !deliverableNow(record, upstreamQuiet);
}

// The order of the steps matters: held-back records claim their id first, unsuitable statuses
// leave without claiming it, ready replies are counted, and only then do duplicates and dismissals
// drop out.
void collectOutbound(const Json& record, OutboxState& state) {
  const std::string id = v07PickStr(record, {"item_id", "outbound_id", "msg_id", "id"});
  if (id.empty()) return;
  if (outboundHeldBack(record, state.upstreamQuiet)) {
    // The id is claimed although nothing is listed. Otherwise a later source carrying the same id
    // could show a record that this one withholds.
    state.seen.insert(id);
    return;
  }
  const std::string status = upperPick(record, {"status", "state", "delivery_status"});
  // An empty status fails here too. The id stays unclaimed, so a later source may still list the
  // record under its own status rules.
  if (!isUnifiedOutboxDeliverableStatus(status)) return;
  std::string itemKind = lowerPick(record, {"item_kind", "kind"});
  if (itemKind.empty()) itemKind = status == "READY_TO_REPLY" ? kDeferredReplyKind : "proactive_outreach";
  const bool deferred = itemKind == kDeferredReplyKind;
  // Counted before the duplicate and dismissal tests, so readyCount also covers replies that
  // produce no item.
  if (deferred) countReady(state, id);
  if (!markSeen(state, id)) return;
  // The same record may have been dismissed under the key another source gave it: "ready-reply-"
  // from source 3 for a deferred reply, "eco:" from source 2 for other messages. The bare id is
  // accepted as well.
  const bool dismissed = deferred ? state.isDismissed("outbox-deferred:" + id) || state.isDismissed(id) ||
                                        state.isDismissed("ready-reply-" + id)
                                  : state.isDismissed("outbox:" + id) || state.isDismissed(id) ||
                                        state.isDismissed("eco:" + id);
  if (dismissed) return;

  const std::string text = deferred ? v07PickStr(record, {"text", "user_full_text", "partner_text_preview", "preview",
                                                          "summary", "body"})
                                    : v07PickStr(record, {"text", "body", "content", "summary", "preview"});
  const std::string reason = v07PickStr(record, {"reason_kind", "reason_code"});
  const std::string channel = v07PickStr(record, {"channel"});
  const std::string at = v07PickStr(record, {"created_at", "ready_at", "delivered_at", "queued_at", "at"});
  const std::string title = unifiedOutboxTitle(state.displayName, state.pronoun, itemKind, reason, channel);
  // Without text, a deferred reply gets the waiting phrase and any other message repeats its
  // title, so the body is not left empty.
  const std::string body = !text.empty() ? text : deferred ? std::string(kDeferredReplyWaiting) : title;
  const std::string prompt = deferred ? body : quotedPrompt("我看到你发来的", body, "啦。");

  // `kind` has just two values here, while `item_kind` below keeps the record's own. A deferred
  // record shows as kind "deferred_ready" with item_kind "deferred_reply_ready"; any other item
  // kind is shown as "proactive_outreach".
  Json item = pendingItem((deferred ? "outbox-deferred:" : "outbox:") + id, deferred ? "deferred_ready" : "proactive_outreach",
                          id, title, body, at, prompt);
  item["source"] = "unified_outbox";
  item["item_id"] = id;
  item["item_kind"] = itemKind;
  item["status"] = status;
  // Stays empty when the body is a stock phrase, which lets a reader tell real text from the
  // fallback.
  item["text"] = text;
  item["reason_kind"] = reason;
  item["channel"] = channel;
  item["created_at"] = at;
  // Source 3 sets the same member, so a deferred reply can be handled alike from either source.
  if (deferred) item["urgent_message_id"] = id;
  state.items.push_back(std::move(item));
}

// ---- source 2 ----

struct EcoBucket {
  // `list` points into the ecology document and owns nothing, so the buckets must not outlive that
  // document.
  std::string_view kind;
  const Json* list;
};

// The order decides how a duplicate is labelled. An id in both "slow_letters" and "items" is taken
// from the first, so it counts as a slow letter unless its channel says otherwise.
constexpr std::array<std::pair<std::string_view, std::string_view>, 7> kGateBuckets = {{
    {"slow_letters", "slow_letter"},   {"desk_notes", "desk_note"}, {"recent_deliveries", "outbound"},
    {"unread_deliveries", "outbound"}, {"deliveries", "outbound"},  {"records", "outbound"},
    {"items", "outbound"}}};

// Accepts a null owner, so ecologyBuckets can pass the bridge and the gates on without testing
// whether they exist.
void addBucket(std::vector<EcoBucket>& buckets, const Json* owner, std::string_view member, std::string_view kind) {
  if (owner == nullptr) return;
  const Json* list = listMember(*owner, member);
  if (list != nullptr && !list->empty()) buckets.push_back({kind, list});
}

// The twenty buckets in their fixed order.
std::vector<EcoBucket> ecologyBuckets(const Json& eco) {
  std::vector<EcoBucket> buckets;
  addBucket(buckets, &eco, "slow_letters", "slow_letter");
  addBucket(buckets, &eco, "desk_notes", "desk_note");
  const Json* bridge = jsonObject(eco, "reality_bridge");
  addBucket(buckets, bridge, "slow_letters", "slow_letter");
  addBucket(buckets, bridge, "desk_notes", "desk_note");
  addBucket(buckets, bridge, "recent_deliveries", "outbound");
  addBucket(buckets, bridge, "unread_deliveries", "outbound");
  const Json* bridgeGate = bridge ? jsonObject(*bridge, "outbound_gate") : nullptr;
  for (const auto& [member, kind] : kGateBuckets) addBucket(buckets, bridgeGate, member, kind);
  const Json* topGate = jsonObject(eco, "outbound_gate");
  for (const auto& [member, kind] : kGateBuckets) addBucket(buckets, topGate, member, kind);
  return buckets;
}

void collectEcologyEntry(const Json& entry, std::string_view bucketKind, OutboxState& state) {
  if (isOutboxRecordClosed(entry)) return;
  const std::string status = upperPick(entry, {"status", "state", "delivery_status"});
  // A missing status is accepted here, unlike in source 1; a status that is present must be one of
  // these four.
  if (!status.empty() && !oneOf(status, {"SENT_PENDING_ACK", "DELIVERED", "LOCAL_DELIVERED", "UNREAD"})) return;
  const std::string id = v07PickStr(entry, {"record_id", "outbound_id", "delivery_id", "letter_id", "note_id", "id"});
  const std::string summary = v07PickStr(entry, {"summary", "body", "content", "text", "preview"});
  // An entry without an id is identified by its summary. Two such entries with equal text become
  // one item, and the dismissal key is then "eco:" followed by that text.
  const std::string key = !id.empty() ? id : summary;
  // The order of the tests carries meaning: an empty key never enters the seen set, and markSeen
  // runs before the dismissal test so that a dismissed entry still claims its key.
  if (key.empty() || !markSeen(state, key) || state.isDismissed("eco:" + key)) return;

  const std::string channel = lowerPick(entry, {"channel", "kind", "delivery_kind"});
  // The entry's channel outranks its bucket: channel "desk_note" inside "records" gives a desk
  // note. "letter" is tested first and wins if both words occur.
  const std::string_view kind = contains(channel, "letter") ? "slow_letter"
                                : contains(channel, "note") ? "desk_note"
                                                            : bucketKind;
  std::string title = v07PickStr(entry, {"title", "subject"});
  if (title.empty()) {
    title = state.pronoun + (kind == "slow_letter" ? std::string(kLetterOnDeskCorner) : "在书桌上留了一张未读便签");
  }
  const std::string body = !summary.empty() ? summary : title;
  const std::string at = v07PickStr(entry, {"delivered_at", "sent_at", "created_at", "at"});
  state.items.push_back(pendingItem("eco:" + key, kind, key, title, body, at, quotedPrompt("我看到你留下的", body, "啦。")));
}

// ---- source 3 ----

// READY_TO_REPLY, or QUEUED_ON_PHONE whose time has come; `due` tells the second.
bool readyMessage(const Json& message, const std::string& status, SystemTime now, bool& due) {
  due = false;
  if (status == "READY_TO_REPLY") return true;
  if (status != "QUEUED_ON_PHONE") return false;
  // A missing or unreadable time leaves the message not due. A time equal to `now` is due.
  const auto when = parseRFC3339(v07PickStr(message, {"deliver_after", "ready_at"}));
  due = when.has_value() && *when <= now;
  return due;
}

// The nested list wins only when it has entries; if it is absent or empty, the top-level list is
// used. Null when that is no list either.
const Json* pendingMessages(const Json& doc) {
  if (const Json* rhythm = jsonObject(doc, "reply_rhythm")) {
    const Json* list = listMember(*rhythm, "pending_messages");
    if (list != nullptr && !list->empty()) return list;
  }
  return listMember(doc, "pending_messages");
}

void collectReadyMessage(const Json& message, SystemTime now, OutboxState& state) {
  if (isOutboxRecordClosed(message)) return;
  const std::string id = v07PickStr(message, {"msg_id", "message_id", "id"});
  if (id.empty()) return;
  const std::string status = upperPick(message, {"status", "state"});
  bool due = false;
  if (!readyMessage(message, status, now, due)) return;
  // Set before the dismissal and duplicate tests, so a due message asks for the claim even if it
  // adds no item. Nothing in the collectors resets it.
  if (due) state.claimWanted = true;
  countReady(state, id);
  // markSeen comes last so that a dismissed message does not claim its id. A reply that source 1
  // already took stops here too: it is counted once and listed once.
  if (state.isDismissed("ready-reply-" + id) || state.isDismissed(id) || state.isDismissed("outbox-deferred:" + id) ||
      !markSeen(state, id)) {
    return;
  }
  std::string body = v07PickStr(message, {"partner_text_preview", "preview", "summary", "text", "partner_text"});
  if (body.empty()) body = kDeferredReplyWaiting;
  const std::string at = v07PickStr(message, {"ready_at", "deliver_after", "queued_at", "created_at"});
  // The body also serves as the reply prompt, without the quoting used for other kinds, just as
  // source 1 does for deferred replies.
  Json item = pendingItem("ready-reply-" + id, "deferred_ready", id, state.displayName + std::string(kBackToYourWords),
                          body, at, body);
  item["urgent_message_id"] = id;
  state.items.push_back(std::move(item));
}

// ---- source 4 ----

void collectShare(const Json& share, OutboxState& state) {
  if (isOutboxRecordClosed(share)) return;
  const std::string status = upperPick(share, {"status", "delivery_status", "state"});
  // A share needs an explicit delivered status; an empty one is refused, unlike for ecology
  // entries and desk items.
  if (!oneOf(status, {"LOCAL_DELIVERED", "DELIVERED"})) return;
  const std::string id = v07PickStr(share, {"share_id", "artifact_id", "id"});
  if (id.empty() || !markSeen(state, id) || state.isDismissed("share:" + id)) return;
  // The item's headline is a fixed phrase, so the share's own title can appear only here, as a
  // body fallback.
  std::string body = v07PickStr(share, {"caption", "summary", "title", "note", "text"});
  if (body.empty()) body = state.displayName + "刚留了一份想给你看的日常分享";
  const std::string at = v07PickStr(share, {"delivered_at", "created_at", "at"});
  state.items.push_back(pendingItem("share:" + id, "share", id, state.displayName + "给你留了一份新分享", body, at,
                                    quotedPrompt("我看到你分享的", body, "啦。")));
}

// ---- sources 5 and 6 ----

bool deskItemHeldBack(const Json& entry) {
  // Entries whose author is "partner" or "user" drop out because the outbox offers what the
  // companion left. An entry that names no author passes.
  return isOutboxRecordClosed(entry) || jsonBool(entry, "text_withheld") ||
         oneOf(lowerPick(entry, {"author", "from", "sender", "role"}), {"partner", "user"}) ||
         oneOf(lowerPick(entry, {"visibility", "scope"}), {"private", "subject_only"});
}

void collectDeskItem(const Json& entry, const DeskItemSource& source, OutboxState& state) {
  // Returns before the id is claimed, so a held-back desk entry does not hide a later record with
  // the same id, in contrast to source 1.
  if (deskItemHeldBack(entry)) return;
  const std::string status = upperPick(entry, {"status", "delivery_status", "state"});
  if (!status.empty() && !oneOf(status, {"DELIVERED", "LOCAL_DELIVERED", "SENT_PENDING_ACK", "UNREAD", "OPEN"})) return;
  const std::string id = v07PickStr(entry, {"note_id", "letter_id", "artifact_id", "id"});
  // Serves as both dismissal key and item id: prefix "note:" and id "n1" give "note:n1". The seen
  // set takes the bare "n1", so it also matches that id from other sources.
  const std::string key = std::string(source.prefix) + id;
  if (id.empty() || !markSeen(state, id) || state.isDismissed(key)) return;
  std::string title = v07PickStr(entry, {"title", "subject"});
  if (title.empty()) title = state.displayName + std::string(source.defaultTitleSuffix);
  // The title is the last field tried for the body. When it is missing too, the body repeats the
  // default title built above.
  std::string body = v07PickStr(entry, {"summary", "body", "content", "text", "title"});
  if (body.empty()) body = title;
  const std::string at = v07PickStr(entry, {"delivered_at", "created_at", "at"});
  state.items.push_back(pendingItem(key, source.kind, id, title, body, at, quotedPrompt("我看到你留下的", body, "啦。")));
}

// ---- source 7 ----

void collectCommonGroundEntry(const Json& entry, bool pendingList, OutboxState& state) {
  if (isOutboxRecordClosed(entry)) return;
  const std::string status = upperPick(entry, {"status", "state", "clarification_status"});
  // Membership in the pending list is proof enough that a question is open. In the other lists the
  // status must say so, and an empty one is refused.
  if (!pendingList && !oneOf(status, {"PENDING_CLARIFICATION", "NEEDS_CLARIFICATION", "AWAITING_PARTNER"})) return;
  const std::string id = v07PickStr(entry, {"item_id", "move_id", "plan_id", "repair_id", "id"});
  if (id.empty() || !markSeen(state, id) || state.isDismissed("cg:" + id)) return;
  std::string body = v07PickStr(entry, {"question_cn", "summary_cn", "summary", "prompt", "title", "topic"});
  if (body.empty()) body = state.displayName + "有件日常小事想和你确认一下";
  const std::string at = v07PickStr(entry, {"updated_at", "created_at", "at"});
  state.items.push_back(pendingItem("cg:" + id, "common_ground", id, state.displayName + "有件事想和你确认一下", body,
                                    at, quotedPrompt("关于", body, "，我们对齐一下吧。")));
}

// A null list is treated as empty and entries that are no objects are passed over, so the
// per-record functions can read members without checking the type.
template <typename Each>
void forEachObject(const Json* list, Each each) {
  if (list == nullptr) return;
  for (const Json& entry : *list) {
    if (entry.is_object()) each(entry);
  }
}

}  // namespace

OutboxState::OutboxState(const std::vector<std::string>& dismissedIDs, std::string name, std::string pronounText)
    : displayName(std::move(name)), pronoun(std::move(pronounText)) {
  // Trimming makes a stored " eco:7 " match the key "eco:7" that a collector builds, since
  // isDismissed does not trim its argument. Repeated ids collapse in the set.
  for (const std::string& id : dismissedIDs) {
    std::string key = trimmed(id);
    if (!key.empty()) dismissed.insert(std::move(key));
  }
  // Only a starting capacity; the list grows past 8 when needed.
  items.reserve(8);
}

bool isUnifiedOutboxDeliverableStatus(std::string_view status) {
  return oneOf(toUpperUnicode(trimmed(status)), {"UNREAD", "DELIVERED", "READY_TO_REPLY", "SENT_PENDING_ACK",
                                                 "CLAIMED_BY_TRANSPORT", "APPROVED_FOR_DELIVERY"});
}

// The first matching rule wins, so their order is a priority. Reason "weather_alert" with channel
// "slow_letter" gives the weather line, not the letter line. Reason and channel are matched by
// substring after trimming and lower-casing, but `itemKind` is compared as given and must already
// be lower case.
std::string unifiedOutboxTitle(std::string_view displayName, std::string_view pronoun, std::string_view itemKind,
                               std::string_view reason, std::string_view channel) {
  const std::string name(displayName);
  const std::string why = toLowerUnicode(trimmed(reason));
  const std::string via = toLowerUnicode(trimmed(channel));
  if (itemKind == kDeferredReplyKind) return name + std::string(kBackToYourWords);
  if (contains(why, "weather") || contains(why, "rain") || contains(why, "environment")) {
    return name + "看窗外天气变了，顺手提醒你";
  }
  if (contains(via, "letter")) return std::string(pronoun) + std::string(kLetterOnDeskCorner);
  if (contains(why, "share") || contains(why, "life")) return name + "刚想把眼下的小事告诉你";
  if (contains(why, "care") || contains(why, "check")) return name + "轻轻敲了敲门，想问问你近况";
  return name + "轻轻敲了敲门，给你留了句话";
}

// One sign is enough: a record with status DELIVERED and a filled read_at is closed. A time counts
// when its text is non-empty; it is not parsed.
bool isOutboxRecordClosed(const Json& record) {
  for (const std::string_view flag : {"read", "ack_read", "is_read", "partner_read", "consumed", "replied"}) {
    if (jsonBool(record, flag)) return true;
  }
  if (!v07PickStr(record, {"read_at", "acked_at", "consumed_at", "replied_at"}).empty()) return true;
  return oneOf(upperPick(record, {"status", "state", "delivery_status"}),
               {"READ", "ACKED", "DRAFT", "UNSENT", "EXPIRED", "REPLIED", "CONSUMED", "CANCELLED", "WITHDRAWN",
                "SUPPRESSED"});
}

void collectOutboundMessages(const Json& reply, OutboxState& state) {
  forEachObject(listMember(v07WorkingDocument(reply), "items"),
                [&](const Json& record) { collectOutbound(record, state); });
}

void collectEcologyDeliveries(const Json& reply, OutboxState& state) {
  const Json* data = jsonObject(reply, "data");
  if (data == nullptr) return;
  // The scrubbed copy is held in a local for the whole loop because the buckets point into it.
  const Json eco = scrubPartnerV03Ecology(*data);
  if (!eco.is_object()) return;
  for (const EcoBucket& bucket : ecologyBuckets(eco)) {
    forEachObject(bucket.list, [&](const Json& entry) { collectEcologyEntry(entry, bucket.kind, state); });
  }
}

// The same `now` is used for the whole list, so messages with equal times get equal answers.
void collectReadyReplies(const Json& reply, SystemTime now, OutboxState& state) {
  forEachObject(pendingMessages(v07WorkingDocument(reply)),
                [&](const Json& message) { collectReadyMessage(message, now, state); });
}

void collectShares(const Json& reply, OutboxState& state) {
  forEachObject(firstList(v07WorkingDocument(reply), {"items", "shares", "entries"}),
                [&](const Json& share) { collectShare(share, state); });
}

// The header's extern declarations give these constants external linkage; without them, const
// objects at namespace scope would be private to this translation unit.
const DeskItemSource kDeskNoteSource{"note:", "desk_note", scrubPartnerDeskNotes, "在书桌上留了一张便签"};
const DeskItemSource kSlowLetterSource{"letter:", "slow_letter", scrubPartnerLetters, "留了一封慢信在信匣里"};

void collectDeskItems(const Json& reply, const DeskItemSource& source, OutboxState& state) {
  // Kept by value so that the list found below stays valid during the walk. A scrub result that is
  // no object ends the source before any id is claimed.
  const Json doc = source.scrub(v07WorkingDocument(reply));
  if (!doc.is_object()) return;
  // A note she keeps to herself is no candidate (the desk's scrubber keeps what its own view shows).
  forEachObject(firstList(doc, {"notes", "letters", "items", "entries"}), [&](const Json& entry) {
    if (!isSubjectOnlyEntry(entry)) collectDeskItem(entry, source, state);
  });
}

void collectCommonGround(const Json& reply, OutboxState& state) {
  const Json doc = scrubPartnerV02CommonGround(v07WorkingDocument(reply));
  if (!doc.is_object()) return;
  // "pending_clarifications" comes first on purpose of the seen set: an id also found in "items"
  // is then taken without a status test, and its second copy is dropped as a duplicate.
  for (const std::string_view list :
       {"pending_clarifications", "items", "entries", "unseen_moves", "misread_repairs", "shared_plans"}) {
    const bool pendingList = list == "pending_clarifications";
    forEachObject(listMember(doc, list), [&](const Json& entry) { collectCommonGroundEntry(entry, pendingList, state); });
  }
}

void collectFutureQuestions(const std::vector<FutureQuestionEntry>& rows, OutboxState& state) {
  for (const FutureQuestionEntry& row : rows) {
    // A question is open while its reflection is blank, and one made only of spaces still counts
    // as blank. Rows without an id or a question have nothing to key or show.
    if (row.id.empty() || row.question.empty() || !trimmed(row.reflection).empty()) continue;
    // The dismissal test runs first and short-circuits, so a dismissed question leaves its id
    // unclaimed. A row whose id an earlier source took is skipped.
    if (state.isDismissed("fq:" + row.id) || !markSeen(state, row.id)) continue;
    const std::string title = !row.artifactTitle.empty() ? "写《" + row.artifactTitle + "》时留下的问题"
                                                         : state.pronoun + "记挂着一个问题想和你聊聊";
    state.items.push_back(pendingItem("fq:" + row.id, "question", row.id, title, row.question, row.createdAt,
                                      quotedPrompt("你之前记挂着的问题", row.question, "，我们现在聊聊吧。")));
  }
}

}  // namespace velkin
