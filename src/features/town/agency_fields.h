// The field checks of the v0.9 partner actions. An action's check reads the page's body and
// builds the upstream body from the cleaned values only; the first check that fails answers, and
// the ones after it do nothing.
//
//   AgencyFields f(body);
//   f.requiredText("topic_cn", 2, 120, "MISSING_REQUIRED_FIELDS")
//    .optionalText("prompt_cn", 240, "INVALID_FIELDS");
//   return f.result();
//
// Texts: a required text is a string that, trimmed, holds min to max characters; an optional
// text is absent, null or blank (then not sent) or a string of at most max characters after
// trimming. Longer texts are refused, never cut. Optional members are sent only when present.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string_view>
#include <variant>

#include "common/json.h"
#include "features/town/agency_guards.h"

namespace velkin {

// What an action sends upstream (without action and operation_key), and whether it asks the
// backend's language model (a longer time limit, and the reply read in that mode).
struct AgencyWrite {
  Json fields = Json::object();
  bool llm = false;
};
using AgencyBuild = std::variant<AgencyWrite, PartnerRefusal>;

class AgencyFields {
 public:
  explicit AgencyFields(const Json& body) : body_(body) {}

  // The member (null when absent or null), and the first present alias (v09FirstPresent).
  const Json* member(std::string_view key) const;
  const Json* firstOf(std::initializer_list<std::string_view> aliases) const;

  // By key, sent under the same name; by value, sent under `as`.
  AgencyFields& requiredText(std::string_view key, int min, int max, std::string_view code);
  AgencyFields& requiredText(const Json* value, int min, int max, std::string_view code, std::string_view as);
  AgencyFields& optionalText(std::string_view key, int max, std::string_view code);
  AgencyFields& optionalText(const Json* value, int max, std::string_view code, std::string_view as);
  AgencyFields& idToken(std::string_view key, bool required, std::string_view code);
  // A boolean when present and not null, sent as it came.
  AgencyFields& optionalBool(std::string_view key, std::string_view code);
  // Fails with code unless the value is there.
  AgencyFields& present(const Json* value, std::string_view code);
  // A boolean when present and not null, not sent; its value (false when absent) in *out.
  AgencyFields& flag(std::string_view key, std::string_view code, bool* out);
  // A whole number within [lo, hi] (v02StrictIntRange: numbers or decimal texts), sent as an integer.
  AgencyFields& optionalInt(std::string_view key, std::int64_t lo, std::int64_t hi, std::string_view code);
  // A JSON number within [lo, hi] (texts and booleans refused), sent as a number.
  AgencyFields& optionalNumber(std::string_view key, double lo, double hi, std::string_view code);
  // An object when present and not null, sent unchanged.
  AgencyFields& optionalObject(std::string_view key, std::string_view code);

  AgencyFields& fail(int status, std::string_view code, Json extra = Json::object());
  AgencyFields& send(std::string_view key, Json value);
  // Sends the value unless something is sent under the key already (a default).
  AgencyFields& sendIfMissing(std::string_view key, Json value);
  bool failed() const { return refusal_.has_value(); }
  AgencyBuild result(bool llm = false) const;

 private:
  const Json& body_;
  Json fields_ = Json::object();
  std::optional<PartnerRefusal> refusal_;
};

// A JSON number (integer or not) within [lo, hi]; strings, booleans and other values are refused.
std::optional<double> v09CleanPositiveFloatRange(const Json& value, double lo, double hi);

}  // namespace velkin
