// The memory notes: the newest evidence events of the engine's evidence store
// (<profile>/tavik/state/memory/evidence.sqlite), with the user's corrections and suppressions
// from the memory controls (<profile>/tavik/state/memory-controls.sqlite) applied.
#pragma once

#include <string>
#include <vector>

namespace velkin {

class Paths;
class RecordFields;

struct EvidenceItem {
  std::string id;
  std::string at;
  std::string speaker;
  std::string origin;
  std::string epistemic;
  std::string status;
  std::string text;  // the corrected text, or the event's own, without the envelope, 400 characters at most
  bool corrected = false;
  bool suppressed = false;
};

struct EvidencePage {
  int total = 0;  // every stored evidence event
  int shown = 0;  // items returned
  std::vector<EvidenceItem> items;
  std::string error;
};

// {id, at, speaker, origin, epistemic, status, text, corrected, suppressed}
void bindFields(RecordFields& fields, EvidenceItem& e);
// {total, shown, items, error}
void bindFields(RecordFields& fields, EvidencePage& p);

// The target event of a control blocks itself and every event of its turn (the same conversation
// and turn id, both set). A "CORRECT" control records the replacement event's text as
// a correction ("/memory correct <x> <text>" gives <text>). An item is suppressed when it is
// blocked, or when its text is a memory command ("/memory ", "/tavik_memory ") and no correction.
//
// The newest `limit` events (100 unless 1 to 500), newest first. No store gives an empty page
// without running anything; a store that fails gives the class name of the failure; a failed run
// the bridge's error (shortErr) and an undecodable reply "解析失败", both with no items.
EvidencePage readEvidence(const Paths& paths, int limit);

}  // namespace velkin
