// The field rules of the deep routes' actions. An action's check reads the page's body and builds
// the payload from the cleaned values only; the first rule that fails answers with its code, the
// ones after it do nothing, and nothing is sent. A member is sent only when its result is not
// empty (a boolean only when it was given).
//
//   DeepFields f(body);
//   f.cut("family", 80, Need::required, "MISSING_REQUIRED_FIELDS")
//    .cut("summary_cn", 240, Need::required, "MISSING_REQUIRED_FIELDS")
//    .boolean("is_control", "INVALID_IS_CONTROL");
//   return f.result();
//
// The rules, by the names the actions' tables use:
//   cut N    any value: a string loses NUL characters, is trimmed and cut to N characters; any
//            other value counts as empty. Never refused for length; required fails when empty.
//   opt N    missing or null is empty; a string as cut N; any other type fails.
//   req N    a string that, trimmed, holds 1 to N characters; longer is refused, not cut.
//   id N     as req N, and [A-Za-z0-9][A-Za-z0-9_.:-]* of at most 96 characters, without "..".
//   int A..B a decimal text, an integer or a whole finite number within A..B; sent as an integer.
//   num A..B a numeric text or any finite number within A..B; sent as a number.
//   bool     missing or null is not sent; true or false is sent as it is; anything else fails.
//   one of   cut N, then case-normalised as the action says, must be one of the words; sent
//            normalised. Missing fails too.
//   word     a string that, trimmed (NULs kept) and case-normalised, is one of the words; sent
//            normalised. Missing or null: the fallback word when there is one, else nothing
//            (optional) or the failure (required). Any other value fails.
#pragma once

#include "common/json.h"
#include "living/kit/partner_refusal.h"

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace velkin {

// What an action sends upstream, without action and operation_key; fallback is a whole second
// payload (action included) that the route may send instead when the first is refused.
struct DeepPayload {
  Json fields = Json::object();
  std::optional<Json> fallback;
};
// An action's result: its payload, or the refusal answered before anything is sent.
using DeepBuild = std::variant<DeepPayload, PartnerRefusal>;

enum class Need { optional, required };
enum class WordCase { asSent, lower, upper };

// cut N of any value (nullptr is missing).
std::string v02CutField(const Json* value, int n);
// bool: nullopt when missing or null; a wrong type is reported through ok.
struct GivenBool {
  std::optional<bool> value;
  bool ok = true;
};
GivenBool v02BoolField(const Json* value);
// one of: the cut, case-normalised word when it is one of the words; nullopt otherwise.
std::optional<std::string> v02OneOfField(const Json* value, int n, WordCase wordCase,
                                         std::initializer_list<std::string_view> words);

// word: the trimmed, case-normalised string when it is one of the words; nullopt otherwise.
std::optional<std::string> v02WordField(const Json& value, WordCase wordCase,
                                        std::initializer_list<std::string_view> words);

class DeepFields {
 public:
  explicit DeepFields(const Json& body) : body_(body) {}
  explicit DeepFields(const Json&& body) = delete;  // the fields read the body in place

  // The member, or nullptr when it is missing.
  const Json* member(std::string_view key) const { return jsonMember(body_, key); }

  DeepFields& cut(std::string_view key, int n, Need need, std::string_view code);
  DeepFields& opt(std::string_view key, int n, std::string_view code);
  DeepFields& req(std::string_view key, int n, std::string_view code);
  DeepFields& id(std::string_view key, int n, std::string_view code);
  // Optional: missing or null sends nothing; any other value must pass.
  DeepFields& integer(std::string_view key, std::int64_t lo, std::int64_t hi, std::string_view code);
  DeepFields& number(std::string_view key, double lo, double hi, std::string_view code);
  DeepFields& boolean(std::string_view key, std::string_view code);
  DeepFields& oneOf(std::string_view key, int n, WordCase wordCase, std::initializer_list<std::string_view> words,
                    std::string_view code);
  DeepFields& word(std::string_view key, WordCase wordCase, std::initializer_list<std::string_view> words,
                   std::string_view code, Need need, std::string_view fallback = {});

  DeepFields& send(std::string_view key, Json value);
  DeepFields& fail(std::string_view code, int status = 400);
  bool failed() const { return refusal_.has_value(); }
  // A field's value as the payload holds it now (nullptr when not sent).
  const Json* sent(std::string_view key) const { return jsonMember(fields_, key); }
  DeepBuild result() const;

 private:
  // Sends text under key unless it is empty.
  DeepFields& sendText(std::string_view key, std::string text);

  const Json& body_;
  Json fields_ = Json::object();
  std::optional<PartnerRefusal> refusal_;
};

}  // namespace velkin
