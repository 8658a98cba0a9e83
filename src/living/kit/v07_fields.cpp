/*
 * Checks one request member at a time against its declared rule and puts the accepted value into
 * the request being rebuilt. applyV07Field picks the checker by kind; a checker returns a failure,
 * or nullopt once the value is written or left out. Empty and missing values meet in applyAbsence,
 * which decides between failure, omission and default. A rule may look at members that are already
 * rebuilt, so the caller's order of fields matters.
 */
#include "living/kit/v07_fields.h"

#include "common/text.h"
#include "living/kit/proxy_kit.h"

#include <algorithm>

namespace velkin {

namespace {

// The pointer aims into body, so body must stay alive and unchanged while it is used.
const Json* presentMember(const Json& body, std::string_view name) {
  if (!body.is_object()) return nullptr;
  const auto it = body.find(name);
  return it == body.end() || it->is_null() ? nullptr : &*it;
}

std::string upstreamName(const V07Field& f) { return std::string(f.sendAs.empty() ? f.name : f.sendAs); }

// The member as text for text and enum rules; nullopt when a non-string must be refused.
std::optional<std::string> memberText(const V07Field& f, const Json* value) {
  if (value == nullptr) return std::string();
  if (value->is_string()) return value->get<std::string>();
  if (f.refuseNonString) return std::nullopt;
  return std::string();
}

// Whether the request rebuilt so far asks for the field: its member named by requiredWhen holds
// one of the words.
bool neededByRequest(const V07Field& f, const Json& upstream) {
  // The lookup goes by upstream name: a field renamed with sendAs must be given here under its new
  // name.
  if (f.neededWhenMember.empty() || !upstream.is_object()) return false;
  const auto it = upstream.find(f.neededWhenMember);
  if (it == upstream.end() || !it->is_string()) return false;
  const std::string& word = it->get_ref<const std::string&>();
  return std::find(f.neededWhenWords.begin(), f.neededWhenWords.end(), word) != f.neededWhenWords.end();
}

// What an empty text or word, or an absent number or boolean, turns into.
std::optional<V07Fail> applyAbsence(const V07Field& f, Json& upstream) {
  // Comes before the switch, so a needed field fails even when it is optional or has a default.
  if (neededByRequest(f, upstream)) return f.neededFail;
  switch (f.presence) {
    case V07Field::Presence::Required: return f.fail;
    case V07Field::Presence::Optional: return std::nullopt;
    case V07Field::Presence::Always: upstream[upstreamName(f)] = ""; return std::nullopt;
    // The default is written as declared, without passing the word list, the range or the limit.
    case V07Field::Presence::Default:
      if (f.kind == V07Field::Kind::Integer) {
        upstream[upstreamName(f)] = f.defaultInt;
      } else if (f.kind == V07Field::Kind::Boolean) {
        upstream[upstreamName(f)] = f.defaultBool;
      } else {
        upstream[upstreamName(f)] = f.defaultText;
      }
      return std::nullopt;
  }
  return f.fail;
}

// The member's text as the rule sends it; nullopt when it must be refused.
std::optional<std::string> cleanText(const V07Field& f, const Json* value) {
  const auto raw = memberText(f, value);
  if (!raw) return std::nullopt;
  // NUL goes first, so that blanks behind one are still at the edge when the text is trimmed.
  std::string text = f.oneLine ? collapseWhiteSpace(removeNul(*raw)) : trimmed(removeNul(*raw));
  return f.upper ? toUpperUnicode(text) : text;
}

std::optional<V07Fail> applyText(const V07Field& f, const Json& body, Json& upstream) {
  auto text = cleanText(f, presentMember(body, f.name));
  // Only an empty text moves on to the next name; a refused non-string ends the search and fails
  // the field.
  for (auto next = f.alternates.begin(); text && text->empty() && next != f.alternates.end(); ++next) {
    text = cleanText(f, presentMember(body, *next));
  }
  if (!text) return f.fail;
  // Length is counted in runes after cleaning, not in bytes: with limit 80, a text of 100 Chinese
  // characters keeps its first 80.
  if (f.limit > 0 && runeCount(*text) > static_cast<std::size_t>(f.limit)) {
    if (f.tooLong) return f.tooLong;
    *text = truncateRunes(*text, static_cast<std::size_t>(f.limit));
  }
  if (text->empty()) return applyAbsence(f, upstream);
  // The test sees the text cleaned and cut, as it would be sent; a default does not pass through
  // it.
  if (f.refuses != nullptr && f.refuses(*text)) return f.fail;
  upstream[upstreamName(f)] = std::move(*text);
  return std::nullopt;
}

std::optional<V07Fail> applyEnum(const V07Field& f, const Json* value, Json& upstream) {
  const auto raw = memberText(f, value);
  if (!raw) return f.fail;
  const std::string word = toLowerUnicode(trimSpace(*raw));
  if (word.empty()) return applyAbsence(f, upstream);
  // The input is lower-cased before this exact comparison, so a rule's words must be declared in
  // lower case to match.
  if (std::find(f.words.begin(), f.words.end(), word) == f.words.end()) return f.fail;
  upstream[upstreamName(f)] = word;
  return std::nullopt;
}

std::optional<V07Fail> applyInteger(const V07Field& f, const Json* value, Json& upstream) {
  if (value == nullptr) return applyAbsence(f, upstream);
  // asInt64Value knows no range, so the bounds are tested below for both readings; with 1 to 168,
  // 168 passes and 169 fails.
  const auto n = f.strict ? v02StrictIntRange(*value, f.lo, f.hi) : asInt64Value(*value);
  if (!n || *n < f.lo || *n > f.hi) return f.fail;
  upstream[upstreamName(f)] = *n;
  return std::nullopt;
}

std::optional<V07Fail> applyBool(const V07Field& f, const Json* value, Json& upstream) {
  if (value == nullptr || (f.nonBooleanAbsent && !value->is_boolean())) return applyAbsence(f, upstream);
  if (!value->is_boolean()) return f.fail;
  upstream[upstreamName(f)] = value->get<bool>();
  return std::nullopt;
}

}  // namespace

namespace {

// Presence is left at Required, so a rule without a presence modifier refuses an absent value.
V07Field baseField(V07Field::Kind kind, std::string_view name, V07Fail fail) {
  V07Field f;
  f.kind = kind;
  f.name = name;
  f.fail = fail;
  return f;
}

}  // namespace

V07Field v07Text(std::string_view name, int limit, V07Fail fail) {
  V07Field f = baseField(V07Field::Kind::Text, name, fail);
  f.limit = limit;
  return f;
}

V07Field v07Enum(std::string_view name, std::initializer_list<std::string_view> words, V07Fail fail) {
  V07Field f = baseField(V07Field::Kind::Enum, name, fail);
  f.words = words;
  return f;
}

V07Field v07Integer(std::string_view name, std::int64_t lo, std::int64_t hi, V07Fail fail) {
  V07Field f = baseField(V07Field::Kind::Integer, name, fail);
  f.lo = lo;
  f.hi = hi;
  return f;
}

V07Field v07Bool(std::string_view name, V07Fail fail) { return baseField(V07Field::Kind::Boolean, name, fail); }

std::optional<V07Fail> applyV07Field(const V07Field& field, const Json& body, Json& upstream) {
  const Json* value = presentMember(body, field.name);
  switch (field.kind) {
    // Text gets the whole body instead of value, because it may have to read the alternates too.
    case V07Field::Kind::Text: return applyText(field, body, upstream);
    case V07Field::Kind::Enum: return applyEnum(field, value, upstream);
    case V07Field::Kind::Integer: return applyInteger(field, value, upstream);
    case V07Field::Kind::Boolean: return applyBool(field, value, upstream);
  }
  return field.fail;
}

}  // namespace velkin
