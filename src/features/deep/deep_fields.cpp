/*
 * Carries out the field rules that action builders chain. Each rule reads a member of the body,
 * cleans or converts it, and either stores the result for sending or records a refusal. The first
 * refusal is kept for good: later rules return at once, and result() answers with it whatever was
 * stored before. The free functions do the cleaning without any state, so they can also be used
 * outside a chain.
 */
#include "features/deep/deep_fields.h"

#include "common/text.h"
#include "living/kit/proxy_kit.h"

#include <algorithm>

namespace velkin {

std::string v02CutField(const Json* value, int n) {
  if (value == nullptr || !value->is_string()) return {};
  return v04TruncateRunes(value->get_ref<const std::string&>(), n);
}

// Absent gives no value with ok true; a wrong type gives no value with ok false. Callers must test
// ok first to tell them apart.
GivenBool v02BoolField(const Json* value) {
  if (value == nullptr || value->is_null()) return {};
  if (!value->is_boolean()) return {.value = std::nullopt, .ok = false};
  return {.value = value->get<bool>(), .ok = true};
}

std::optional<std::string> v02OneOfField(const Json* value, int n, WordCase wordCase,
                                         std::initializer_list<std::string_view> words) {
  // The cut comes before the comparison, so n should exceed the longest word: with n 5, "fresher"
  // would be cut to "fresh" and match it.
  std::string word = v02CutField(value, n);
  if (wordCase == WordCase::lower) word = toLowerUnicode(word);
  if (wordCase == WordCase::upper) word = toUpperUnicode(word);
  if (word.empty() || std::find(words.begin(), words.end(), word) == words.end()) return std::nullopt;
  return word;
}

std::optional<std::string> v02WordField(const Json& value, WordCase wordCase,
                                        std::initializer_list<std::string_view> words) {
  if (!value.is_string()) return std::nullopt;
  // Nothing is cut here, so an overlong text simply fails to match.
  std::string word(trimSpace(value.get_ref<const std::string&>()));
  if (wordCase == WordCase::lower) word = toLowerUnicode(word);
  if (wordCase == WordCase::upper) word = toUpperUnicode(word);
  if (word.empty() || std::find(words.begin(), words.end(), word) == words.end()) return std::nullopt;
  return word;
}

DeepFields& DeepFields::cut(std::string_view key, int n, Need need, std::string_view code) {
  if (failed()) return *this;
  std::string text = v02CutField(member(key), n);
  // Only a required field uses code; an empty optional one falls through to sendText, which drops
  // it.
  if (text.empty() && need == Need::required) return fail(code);
  return sendText(key, std::move(text));
}

DeepFields& DeepFields::opt(std::string_view key, int n, std::string_view code) {
  if (failed()) return *this;
  std::optional<std::string> text = v02OptStr(body_, key, n);
  // No value means a wrong type and fails; an empty string means absent and is only left out.
  if (!text) return fail(code);
  return sendText(key, std::move(*text));
}

DeepFields& DeepFields::req(std::string_view key, int n, std::string_view code) {
  if (failed()) return *this;
  const Json* value = member(key);
  // A missing member is turned into the same failure as an unacceptable one.
  std::optional<std::string> text = value ? v08CleanRequiredStr(*value, 1, n) : std::nullopt;
  if (!text) return fail(code);
  return sendText(key, std::move(*text));
}

DeepFields& DeepFields::id(std::string_view key, int n, std::string_view code) {
  if (failed()) return *this;
  const Json* value = member(key);
  std::optional<std::string> text = value ? v02CleanSafeID(*value, n) : std::nullopt;
  if (!text) return fail(code);
  return sendText(key, std::move(*text));
}

DeepFields& DeepFields::integer(std::string_view key, std::int64_t lo, std::int64_t hi, std::string_view code) {
  if (failed()) return *this;
  const Json* value = member(key);
  // Absence is never a failure here. A caller that needs the number must check for it separately.
  if (value == nullptr || value->is_null()) return *this;
  const std::optional<std::int64_t> number = v02StrictIntRange(*value, lo, hi);
  if (!number) return fail(code);
  return send(key, *number);
}

DeepFields& DeepFields::number(std::string_view key, double lo, double hi, std::string_view code) {
  if (failed()) return *this;
  const Json* value = member(key);
  if (value == nullptr || value->is_null()) return *this;
  const std::optional<double> number = v02StrictFloatRange(*value, lo, hi);
  if (!number) return fail(code);
  return send(key, *number);
}

DeepFields& DeepFields::boolean(std::string_view key, std::string_view code) {
  if (failed()) return *this;
  const GivenBool given = v02BoolField(member(key));
  if (!given.ok) return fail(code);
  // Tests whether a value was given, not whether it is true, so false is sent as well.
  return given.value ? send(key, *given.value) : *this;
}

DeepFields& DeepFields::oneOf(std::string_view key, int n, WordCase wordCase,
                              std::initializer_list<std::string_view> words, std::string_view code) {
  if (failed()) return *this;
  std::optional<std::string> word = v02OneOfField(member(key), n, wordCase, words);
  if (!word) return fail(code);
  return sendText(key, std::move(*word));
}

DeepFields& DeepFields::word(std::string_view key, WordCase wordCase, std::initializer_list<std::string_view> words,
                             std::string_view code, Need need, std::string_view fallback) {
  if (failed()) return *this;
  const Json* value = member(key);
  if (value == nullptr || value->is_null()) {
    // The fallback is tried before need, so a required word that has one can't fail for being
    // missing: a null suggested_decision is sent as "rescale_with_partner". An unknown word still
    // fails below. The fallback isn't compared with words, so the caller must pass a valid one.
    if (!fallback.empty()) return send(key, std::string(fallback));
    return need == Need::required ? fail(code) : *this;
  }
  std::optional<std::string> word = v02WordField(*value, wordCase, words);
  if (!word) return fail(code);
  return send(key, std::move(*word));
}

DeepFields& DeepFields::send(std::string_view key, Json value) {
  // A second send under the same key replaces the first value. Empty strings are stored too; only
  // sendText leaves them out.
  if (!failed()) fields_[std::string(key)] = std::move(value);
  return *this;
}

DeepFields& DeepFields::fail(std::string_view code, int status) {
  // Keeps the first refusal, so the order of rules in a chain decides which code is answered.
  if (!failed()) refusal_ = PartnerRefusal{.status = status, .reason = std::string(code)};
  return *this;
}

DeepBuild DeepFields::result() const {
  if (refusal_) return *refusal_;
  // Copies the fields, so the payload stays valid after the builder is gone. A caller that wants a
  // fallback sets it on the returned payload.
  return DeepPayload{.fields = fields_, .fallback = std::nullopt};
}

DeepFields& DeepFields::sendText(std::string_view key, std::string text) {
  if (text.empty()) return *this;
  return send(key, std::move(text));
}

}  // namespace velkin
