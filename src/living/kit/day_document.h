// A document of the day service, as the phone client hands it back (PhoneReply::doc).
//
// It is no JSON value of its own: nothing that writes JSON to a reply takes it. A route reads its
// members to decide and to scrub (members()), and shows the partner what a scrubber makes of
// them. A route whose contract is to pass the document on unchanged says so through the one door
// below, whose two forms are greppable as "DayDocumentAsIs":
//
//   writeDayDocumentAsIs(w, status, doc)   the whole reply, through the partner-safe writer
//                                          (partner_safe_writer.h) even when w is a bare writer
//   dayDocumentAsIs(doc)                   the document as a member of a reply the route composes;
//                                          that reply goes out through its route's partner-safe
//                                          writer like any other
#pragma once

#include "common/json.h"

#include <utility>

namespace velkin {

class ReplyWriter;

class DayDocument {
 public:
  // Implicit: the client, and tests, build replies from the values they decoded.
  DayDocument(Json value) : value_(std::move(value)) {}  // NOLINT(google-explicit-constructor)

  // The document's members, to decide on and to scrub; never written to a reply as they stand.
  const Json& members() const { return value_; }

 private:
  friend Json dayDocumentAsIs(DayDocument doc);
  Json value_;
};

// The door: the document passed on unchanged (see above).
inline Json dayDocumentAsIs(DayDocument doc) { return std::move(doc.value_); }
void writeDayDocumentAsIs(ReplyWriter& w, int status, DayDocument doc);

}  // namespace velkin
