// The field rules of the /api/v07 partner writes, declared per operation and checked in order by
// the frame (v07_frame.h). Each rule reads one member of the request body, refuses it or puts the
// checked value into the rebuilt upstream request under the same name (or `sendAs`). A missing
// member and a null one are alike.
//
//   v07Enum("weather", {"rain", "clear", "drizzle"}, v07Code("INVALID_WEATHER"))
//   v07Enum("airflow", {"weak", "medium", "strong"}, v07Code("INVALID_AIRFLOW")).orDefault("medium")
//       .refusingNonString()
//   v07Text("title", 80, v07Code("EMPTY_NOTICE_CONTENT"))           // clipped to 80, required
//   v07Text("title", 60, v07Sentence("请写下标题")).refusingLonger(v07Sentence("标题请控制在 60 字以内"))
//   v07Integer("valid_hours", 1, 168, v07Code("INVALID_VALID_HOURS")).orDefault(24)
//   v07Bool("blocked", v07Code("INVALID_BLOCKED_BOOL"))
//   v07Text("target_mode", 0, v07Code("X")).orFrom({"mode"}).orDefault("quiet_parallel")
//   v07Text("decision", 0, v07Sentence("请选择决定")).upperCased()
//   v07Bool("subject_witnessed", v07Code("X")).ignoringNonBoolean().orFalse()
//   v07Text("target_zone_id", 80, v07Code("INVALID_TARGET_ZONE")).refusingWhen(v08MatterIDLooksPrivate)
//   v07Enum("target_place_id", {"home", "yard", "porch"}, v07Code("INVALID_PLANT_PLACE_ID")).optional()
//       .requiredWhen("op_kind", {"move"}, v07Code("MISSING_TARGET_PLACE_ID"))
//
// Kinds:
//  - text: a string member (anything else reads as empty, or is refused with refusingNonString);
//    NUL removed and trimmed, or made one line (oneLine); longer than the limit (> 0) it is cut,
//    or refused with refusingLonger; upper-cased with upperCased. With orFrom, an empty member
//    gives way to the next named one that is not empty, in order.
//  - enum: a string member trimmed and lower-cased that must be one of the words; the lower-cased
//    word is sent.
//  - integer: asInt64Value (a fraction is cut toward zero), or v02StrictIntRange with strict();
//    it must lie within [lo, hi].
//  - boolean: a JSON true or false; anything else is refused, or read as absent with
//    ignoringNonBoolean.
// Presence (for an empty text or word, or an absent integer or boolean): required (the rule's
// failure), optional (not sent), orDefault (the default is sent; orFalse for a boolean); texts
// also alwaysSent ("" sent). With requiredWhen, such an absence is refused with its own failure
// when a member already rebuilt (a field checked earlier) holds one of the given words.
#pragma once

#include "common/json.h"

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string_view>
#include <vector>

namespace velkin {

// A field refusal, written {ok: false, reason}: a code at HTTP 400, or a Chinese sentence at 200
// in which every "{p}" stands for the companion's pronoun.
struct V07Fail {
  int status = 400;
  std::string_view reason;
};
constexpr V07Fail v07Code(std::string_view code) { return {400, code}; }
constexpr V07Fail v07Sentence(std::string_view sentence) { return {200, sentence}; }

struct V07Field {
  enum class Kind { Text, Enum, Integer, Boolean };
  enum class Presence { Required, Optional, Default, Always };

  Kind kind = Kind::Text;
  std::string_view name;
  V07Fail fail;
  Presence presence = Presence::Required;
  std::string_view sendAs;  // upstream name; empty: the same name
  // text
  int limit = 0;
  bool oneLine = false;
  std::optional<V07Fail> tooLong;  // refuse longer text instead of cutting it
  bool refuseNonString = false;
  bool upper = false;
  std::vector<std::string_view> alternates;  // read in turn while the member is empty
  std::string_view defaultText;
  bool (*refuses)(std::string_view text) = nullptr;
  // any kind: refused when absent while the rebuilt request's member holds one of the words
  std::string_view neededWhenMember;
  std::vector<std::string_view> neededWhenWords;
  V07Fail neededFail;
  // enum
  std::vector<std::string_view> words;
  // integer
  bool strict = false;
  std::int64_t lo = 0;
  std::int64_t hi = 0;
  std::int64_t defaultInt = 0;
  // boolean
  bool nonBooleanAbsent = false;
  bool defaultBool = false;

  V07Field optional() && { presence = Presence::Optional; return std::move(*this); }
  V07Field alwaysSent() && { presence = Presence::Always; return std::move(*this); }
  V07Field orDefault(std::string_view text) && {
    presence = Presence::Default;
    defaultText = text;
    return std::move(*this);
  }
  V07Field orDefault(std::int64_t n) && {
    presence = Presence::Default;
    defaultInt = n;
    return std::move(*this);
  }
  V07Field refusingNonString() && { refuseNonString = true; return std::move(*this); }
  V07Field refusingLonger(V07Fail f) && { tooLong = f; return std::move(*this); }
  V07Field asOneLine() && { oneLine = true; return std::move(*this); }
  V07Field strictInteger() && { strict = true; return std::move(*this); }
  V07Field sentAs(std::string_view upstreamName) && { sendAs = upstreamName; return std::move(*this); }
  V07Field upperCased() && { upper = true; return std::move(*this); }
  V07Field orFrom(std::initializer_list<std::string_view> names) && {
    alternates = names;
    return std::move(*this);
  }
  V07Field refusingWhen(bool (*test)(std::string_view text)) && {
    refuses = test;
    return std::move(*this);
  }
  V07Field requiredWhen(std::string_view member, std::initializer_list<std::string_view> words, V07Fail f) && {
    neededWhenMember = member;
    neededWhenWords = words;
    neededFail = f;
    return std::move(*this);
  }
  V07Field ignoringNonBoolean() && { nonBooleanAbsent = true; return std::move(*this); }
  V07Field orFalse() && {
    presence = Presence::Default;
    defaultBool = false;
    return std::move(*this);
  }
};

V07Field v07Text(std::string_view name, int limit, V07Fail fail);
V07Field v07Enum(std::string_view name, std::initializer_list<std::string_view> words, V07Fail fail);
V07Field v07Integer(std::string_view name, std::int64_t lo, std::int64_t hi, V07Fail fail);
V07Field v07Bool(std::string_view name, V07Fail fail);

// Checks the field against body; on success puts its value (if any) into upstream.
std::optional<V07Fail> applyV07Field(const V07Field& field, const Json& body, Json& upstream);

}  // namespace velkin
