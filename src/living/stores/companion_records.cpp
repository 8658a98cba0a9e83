/*
 * Turns the bytes of a companion store into typed rows, and rows back into JSON.
 * decodeCompanionStore decodes the items through the bindFields overloads and keeps the rows
 * isCompleteRow accepts; writing goes through the same field lists, so keys agree in both
 * directions. No state is shared between calls.
 */
#include "living/stores/companion_records.h"

#include "common/text.h"

namespace velkin {

namespace {

bool blank(const std::string& text) { return trimSpace(text).empty(); }

// The file's one object, with only its items bound.
template <class Entry>
struct StoreDocument {
  std::vector<Entry> items;
};

template <class Entry>
void bindFields(RecordFields& fields, StoreDocument<Entry>& doc) {
  fields.add("items", doc.items);
}

}  // namespace

void bindFields(RecordFields& fields, FutureQuestionEntry& e) {
  fields.add("id", e.id)
      .add("artifact_id", e.artifactID)
      .add("artifact_title", e.artifactTitle)
      .add("version_id", e.versionID)
      .add("version_number", e.versionNumber)
      .add("question", e.question)
      .add("reflection", e.reflection)
      .add("reflected_at", e.reflectedAt)
      .add("created_at", e.createdAt)
      .add("updated_at", e.updatedAt);
}

void bindFields(RecordFields& fields, SharedPhraseEntry& e) {
  fields.add("id", e.id)
      .add("phrase", e.phrase)
      .add("meaning", e.meaning)
      .add("origin", e.origin)
      .add("created_at", e.createdAt)
      .add("updated_at", e.updatedAt);
}

void bindFields(RecordFields& fields, ActionReceiptEntry& e) {
  fields.add("id", e.id)
      .add("recorded_at", e.recordedAt)
      .add("epoch_ms", e.epochMs)
      .add("tool", e.tool)
      .add("kind", e.kind)
      .add("label", e.label)
      .add("detail", e.detail)
      .add("nav_target", e.navTarget)
      .add("operation_key", e.operationKey);
}

// A missing id does not drop a row; the texts tested here alone decide.
bool isCompleteRow(const FutureQuestionEntry& e) { return !blank(e.artifactID) && !blank(e.question); }
bool isCompleteRow(const SharedPhraseEntry& e) { return !blank(e.phrase) && !blank(e.meaning); }
bool isCompleteRow(const ActionReceiptEntry& e) { return !blank(e.label); }

template <class Entry>
DecodedStore<Entry> decodeCompanionStore(std::string_view bytes) {
  DecodedStore<Entry> out;
  const std::string_view text = trimSpace(withoutBOM(bytes));
  // decodes stays true here, so a caller can tell an empty store from a broken one.
  if (text.empty() || text == "null") return out;
  StoreDocument<Entry> doc;
  // One wrongly typed value fails the whole file; the rows decoded before it are not handed out.
  if (Status decoded = decodeRecord(text, doc); !decoded.ok()) {
    out.decodes = false;
    out.why = decoded.error();
    return out;
  }
  for (Entry& row : doc.items) {
    if (isCompleteRow(row)) out.items.push_back(std::move(row));
  }
  return out;
}

std::string companionJSONBytes(const OrderedJson& value) { return dumpJson(value, 2) + "\n"; }

OrderedJson companionRowJson(const FutureQuestionEntry& e) { return recordJson(e); }
OrderedJson companionRowJson(const SharedPhraseEntry& e) { return recordJson(e); }

OrderedJson companionRowJson(const ActionReceiptEntry& e) {
  OrderedJson row = recordJson(e);
  // recordJson writes every bound field, so the empty key has to be taken out afterwards.
  if (e.operationKey.empty()) row.erase("operation_key");
  return row;
}

// The template's body is visible only in this file, so a new entry type needs its own
// instantiation here or its callers will not link.
template DecodedStore<FutureQuestionEntry> decodeCompanionStore(std::string_view);
template DecodedStore<SharedPhraseEntry> decodeCompanionStore(std::string_view);
template DecodedStore<ActionReceiptEntry> decodeCompanionStore(std::string_view);

}  // namespace velkin
