// The strict front door of the two v0.9 partner routes (living agency, world commitments): what
// every POST body must pass before its action is looked at, and the field cleaners both routes
// share. All of it is pure: a refusal comes back as a value and the route writes it.
//
// The guards, in this order (the first failure answers):
//   1. exactly one JSON object within the route's cap          400 BAD_JSON
//   2. no top-level key that is blank or padded with white space  400 INVALID_FIELDS
//   3. no value deeper than 32 levels (the top object's members are level 1)  400 INVALID_FIELDS
//   4. no key "clear_reservations" at any depth                409 SYCOPHANTIC_REASON_ERASURE_FORBIDDEN
//   5. no forbidden client key at any depth                    400 FORBIDDEN_CLIENT_KEY + field
//   6. an action that is a non-blank string                    400 MISSING_ACTION
// Keys are compared trimmed (Unicode white space) and lower-cased (Unicode).
#pragma once

#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "common/json.h"
#include "living/kit/partner_refusal.h"

namespace velkin {

// Nesting allowed below the top object of a body.
inline constexpr int kV09MaxBodyDepth = 32;

// A refusal of a partner request: the HTTP status, the upper-case code as error, reason and
// reason_code, "llm_calls": 0, and the members added to it (field, detail).
PartnerRefusal v09Refusal(int status, std::string_view code, const Json& extra = Json::object());

// A body that passed the common guards, with its action (trimmed, case kept).
struct AgencyPost {
  Json body;
  std::string action;
};

// The 72 names a client may never send, at any depth (lower case).
bool v09IsForbiddenClientKey(std::string_view trimmedLowerKey);
inline constexpr std::string_view kV09ReservationErasureKey = "clear_reservations";

// True when a value lies deeper than limit (the value handed in is at depth).
bool v09ExceedsMaxDepth(const Json& value, int limit, int depth = 0);
// The first key (trimmed and lower-cased) of any object within kV09MaxBodyDepth levels for which
// the predicate holds, or "" when none does. The walk order over an object's members is not fixed.
std::string v09ScanKeyRecursive(const Json& value, const std::function<bool(std::string_view)>& matches, int depth = 0);
// A top-level key that is blank after trimming or carries white space at either end.
bool v09HasBlankOrPaddedTopKey(const Json& object);

// Guards 2 to 6 over a decoded body (guard 1 is the route's decoding).
std::variant<AgencyPost, PartnerRefusal> v09CheckCommonPostGuards(Json body);

// An id token: after trimming, 1 to 96 ASCII letters, digits, "_", ".", ":" or "-", starting
// with a letter or a digit. Case is kept.
struct IDToken {
  std::string text;
  bool present = false;
  bool ok = true;
};
// Missing or null: not present (ok unless required). A string blank after trimming: absent and ok
// unless required (then not ok). A valid token: its trimmed text. Anything else: present, not ok.
IDToken v09CleanIDToken(const Json* value, bool required);

// The value of the first alias whose member exists, is not null and is not a blank string (a
// value of another type counts as present and is handed back for the caller to refuse).
const Json* v09FirstPresent(const Json& body, std::initializer_list<std::string_view> aliases);

}  // namespace velkin
