// The records of the three companion stores in the profile's tavik folder, and the stores' file
// form. Pure: the store files are read and written by CompanionStores (companion_stores.h).
//
//   future_questions.json     {"items": [FutureQuestionEntry...], "schema": "velkin.future_questions.v1"}
//   shared_phrases.json       {"items": [SharedPhraseEntry...],   "schema": "velkin.shared_phrases.v1"}
//   chat_action_receipts.json {"items": [ActionReceiptEntry...], ...}   written by the backend only
//
// A file is read with a UTF-8 byte-order mark skipped; a blank file or a JSON null holds no
// entries. The rows are decoded by the program's record rules (keys without regard to case,
// unknown keys ignored, null rows as empty rows), and rows that are not complete are dropped:
// a question without artifact id or question, a phrase without phrase or meaning, a receipt
// without a label (all tested trimmed). A file that is no object, holds a value of the wrong type
// anywhere in its rows, or whose items is neither a list, null nor absent does not decode.
//
// Written files hold items then schema, every field of every row (empty texts included),
// indented by two spaces, with a line feed at the end.
#pragma once

#include "common/json.h"
#include "common/record_decode.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace velkin {

// One question the user leaves on a version of a work, answered later by a reflection.
struct FutureQuestionEntry {
  std::string id;              // "fq_" and 10 hex digits
  std::string artifactID;      // at most 180 characters; required
  std::string artifactTitle;   // at most 120
  std::string versionID;       // at most 180
  std::int64_t versionNumber = 1;
  std::string question;        // at most 300; required
  std::string reflection;      // at most 500; empty while unanswered
  std::string reflectedAt;     // empty while the reflection is
  std::string createdAt;
  std::string updatedAt;
};
void bindFields(RecordFields& fields, FutureQuestionEntry& e);

// One phrase of the shared-phrase book: an in-joke and its agreed meaning.
struct SharedPhraseEntry {
  std::string id;       // "phr_" and 10 hex digits
  std::string phrase;   // at most 48 characters; required
  std::string meaning;  // at most 240; required
  std::string origin;   // at most 120
  std::string createdAt;
  std::string updatedAt;
};
void bindFields(RecordFields& fields, SharedPhraseEntry& e);

// One action the companion carried out during chat, as the backend records it.
struct ActionReceiptEntry {
  std::string id;
  std::string recordedAt;  // shown as it is
  std::int64_t epochMs = 0;
  std::string tool;
  std::string kind;
  std::string label;       // required
  std::string detail;
  std::string navTarget;   // the page the receipt links to
  std::string operationKey;
};
void bindFields(RecordFields& fields, ActionReceiptEntry& e);

bool isCompleteRow(const FutureQuestionEntry& e);
bool isCompleteRow(const SharedPhraseEntry& e);
bool isCompleteRow(const ActionReceiptEntry& e);

inline constexpr std::string_view kFutureQuestionsFile = "future_questions.json";
inline constexpr std::string_view kSharedPhrasesFile = "shared_phrases.json";
inline constexpr std::string_view kActionReceiptsFile = "chat_action_receipts.json";
inline constexpr std::string_view kFutureQuestionsSchema = "velkin.future_questions.v1";
inline constexpr std::string_view kSharedPhrasesSchema = "velkin.shared_phrases.v1";

// A store file's complete rows in file order, or why the file does not decode.
template <class Entry>
struct DecodedStore {
  std::vector<Entry> items;
  bool decodes = true;
  std::string why;  // when it does not decode
};

template <class Entry>
DecodedStore<Entry> decodeCompanionStore(std::string_view bytes);

// A value as the store files are written: two-space indent and a final line feed.
std::string companionJSONBytes(const OrderedJson& value);

// The rows as replies carry them: every field, in the record's order; a receipt without an
// operation key leaves the key out.
OrderedJson companionRowJson(const FutureQuestionEntry& e);
OrderedJson companionRowJson(const SharedPhraseEntry& e);
OrderedJson companionRowJson(const ActionReceiptEntry& e);
template <class Entry>
OrderedJson companionRowsJson(const std::vector<Entry>& rows) {
  OrderedJson list = OrderedJson::array();
  for (const Entry& row : rows) list.push_back(companionRowJson(row));
  return list;
}

// The whole object of a store file the desktop writes: items, then schema.
template <class Entry>
OrderedJson companionStoreJson(const std::vector<Entry>& items, std::string_view schema) {
  OrderedJson doc = OrderedJson::object();
  doc["items"] = companionRowsJson(items);
  doc["schema"] = schema;
  return doc;
}

extern template DecodedStore<FutureQuestionEntry> decodeCompanionStore(std::string_view);
extern template DecodedStore<SharedPhraseEntry> decodeCompanionStore(std::string_view);
extern template DecodedStore<ActionReceiptEntry> decodeCompanionStore(std::string_view);

}  // namespace velkin
