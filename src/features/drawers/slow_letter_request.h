// The partner's slow-letter drafts as the window-keepsake route takes them: the checks of a
// request body and the request rebuilt for the day service from the checked values only.
//
// A body passes in this order, the first failure giving its code (a 400 of the route):
//   1. every member name, trimmed and lower-cased, is one of action, op, operation_key, draft_id,
//      title, body, postmark_place, delay_hours (else INVALID_FIELDS); values are then read under
//      their exact names, so a member that passed only after trimming or lower-casing is ignored;
//   2. the action: `action` when it is a string that is not blank, else `op` when it is a string;
//      trimmed and lower-cased (empty: MISSING_ACTION);
//   3. the action's own checks (slow_letter_request.cpp), unknown actions UNKNOWN_ACTION.
// The rebuilt request holds `action`, `operation_key` (v04OperationKey with "wk-" + the action)
// and the action's checked fields; no partner stamp.
#pragma once

#include "common/json.h"
#include "common/result.h"

#include <cstddef>
#include <string>

namespace velkin {

// A draft text as the checks read it.
struct DraftText {
  std::string text;     // normalised; "" when absent or invalid
  bool present = false; // the member is there and not null
  bool valid = true;    // a string within the limit
};

// Absent or null: not present, valid. Not a string: present, invalid. A string: NUL characters
// removed; one line: CR and LF as blanks, every run of white space one blank, trimmed;
// multi-line: CRLF and then CR as LF, trimmed. More than `limit` characters: invalid.
DraftText normaliseDraftText(const Json* value, std::size_t limit, bool oneLine);

// The day service's request for the body, or the code of the first check it fails.
Result<Json> rebuildSlowLetterRequest(const Json& body);

}  // namespace velkin
