// The unified outbox: what the companion has left for the user, gathered from eight sources into
// pending items of one shape. Pure functions over one evaluation's state; the evaluation
// (proactive_status.h) reads the day service and calls the collectors in the sources' order:
//
//   1 outbound messages      "outbox:" / "outbox-deferred:"   collectOutboundMessages
//   2 ecology deliveries     "eco:"                           collectEcologyDeliveries
//   3 ready deferred replies "ready-reply-"                   collectReadyReplies
//   4 shares                 "share:"                         collectShares
//   5 desk notes             "note:"                          collectDeskItems(kDeskNoteSource)
//   6 slow letters           "letter:"                        collectDeskItems(kSlowLetterSource)
//   7 common ground          "cg:"                            collectCommonGround
//   8 open future questions  "fq:"                            collectFutureQuestions
//
// Every item has `id` (the dismissal key: prefix and source id), `kind`, `source_id`, `title`,
// `body`, `at` and `reply_prompt`, all strings; source 1 adds the outbound record's own fields.
//
// The seen set drops duplicates across sources by source id. Sources 1, 2, 4, 5, 6 and 7 put an
// id in before the dismissal test, so a dismissed record still hides a later record with the same
// id; source 1 also puts in the records it holds back (closed, withheld, private, not deliverable
// now). Sources 3 and 8 put an id in only when they list it.
//
// Bad input adds nothing: a reply that is no object, a list member that is no list, entries that
// are no objects, and ids, statuses and times of the wrong type are skipped. Flags count only as
// boolean true. A closed record (read, acknowledged, drafted, expired, ...) is never offered.
#pragma once

#include "common/clock.h"
#include "common/json.h"
#include "living/stores/companion_records.h"

#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace velkin {

// One evaluation's working state, shared by its collectors in order.
struct OutboxState {
  std::unordered_set<std::string> dismissed;  // trimmed dismissal keys, blanks skipped
  std::unordered_set<std::string> seen;       // source ids taken up or held back so far
  std::unordered_set<std::string> ready;      // message ids of ready deferred replies counted
  int readyCount = 0;
  std::string displayName = "TA";
  std::string pronoun = "TA";
  bool upstreamQuiet = false;  // the day service reported its own quiet hours
  std::vector<Json> items;     // the pending items in collection order
  bool claimWanted = false;    // a due QUEUED_ON_PHONE message asks for one claim

  // The dismissed set from the settings' ids; room for 8 items.
  OutboxState(const std::vector<std::string>& dismissedIDs, std::string displayName, std::string pronoun);
  bool isDismissed(std::string_view key) const { return dismissed.contains(std::string(key)); }
};

// UNREAD, DELIVERED, READY_TO_REPLY, SENT_PENDING_ACK, CLAIMED_BY_TRANSPORT or
// APPROVED_FOR_DELIVERY, after trimming and upper-casing.
bool isUnifiedOutboxDeliverableStatus(std::string_view status);

// The Chinese headline of an outbound message, from its item kind, reason and channel.
std::string unifiedOutboxTitle(std::string_view displayName, std::string_view pronoun, std::string_view itemKind,
                               std::string_view reason, std::string_view channel);

// Whether a record is closed: a read/consumed/replied flag that is true, a read/ack/consume/reply
// time, or a status such as READ, ACKED, DRAFT, EXPIRED or WITHDRAWN.
bool isOutboxRecordClosed(const Json& record);

// Source 1 over the outbound read's reply (its working document's `items`).
void collectOutboundMessages(const Json& reply, OutboxState& state);
// Source 2 over the ecology read's reply: its `data` object only, after the partner scrub.
void collectEcologyDeliveries(const Json& reply, OutboxState& state);
// Source 3 over the rhythm read's reply; `now` decides whether a queued message is due.
void collectReadyReplies(const Json& reply, SystemTime now, OutboxState& state);
// Source 4 over the shares read's reply.
void collectShares(const Json& reply, OutboxState& state);

// Sources 5 and 6 share one collector.
struct DeskItemSource {
  std::string_view prefix;              // "note:" or "letter:"
  std::string_view kind;                // "desk_note" or "slow_letter"
  Json (*scrub)(const Json&);           // the family's partner cut; null ends the source
  std::string_view defaultTitleSuffix;  // after the display name
};
extern const DeskItemSource kDeskNoteSource;
extern const DeskItemSource kSlowLetterSource;
void collectDeskItems(const Json& reply, const DeskItemSource& source, OutboxState& state);

// Source 7 over the common-ground read's reply, after its partner scrub.
void collectCommonGround(const Json& reply, OutboxState& state);
// Source 8 over the future-question store's rows, in store order.
void collectFutureQuestions(const std::vector<FutureQuestionEntry>& rows, OutboxState& state);

}  // namespace velkin
