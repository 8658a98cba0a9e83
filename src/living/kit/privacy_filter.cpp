#include "living/kit/privacy_filter.h"

#include "common/text.h"

#include <algorithm>

namespace velkin {

namespace {

std::string normalisedKey(std::string_view key) { return toLowerUnicode(trimSpace(key)); }

// normalisedKey without a copy where it can: the key itself when it is printable ASCII without
// capitals (most are), else storage, which then holds the folded key.
std::string_view foldedKey(std::string_view key, std::string& storage) {
  const auto folded = [](char c) { return c > ' ' && c < 0x7f && !isAsciiUpper(c); };
  if (std::all_of(key.begin(), key.end(), folded)) return key;
  storage = normalisedKey(key);
  return storage;
}

// Whether text, trimmed and in any case, is "subject_only".
bool isFoldedSubjectOnly(std::string_view text) {
  std::string storage;
  return foldedKey(text, storage) == "subject_only";
}

bool isOneOf(std::string_view k, std::initializer_list<std::string_view> names) {
  return std::find(names.begin(), names.end(), k) != names.end();
}

bool startsWithAny(std::string_view k, std::initializer_list<std::string_view> prefixes) {
  return std::any_of(prefixes.begin(), prefixes.end(), [k](std::string_view p) { return k.starts_with(p); });
}

bool isTrue(const Json& object, const char* key) {
  const auto it = object.find(key);
  return it != object.end() && it->is_boolean() && it->get<bool>();
}

bool isFalse(const Json& object, const char* key) {
  const auto it = object.find(key);
  return it != object.end() && it->is_boolean() && !it->get<bool>();
}

// The key rule on a key already trimmed and lower-cased, told apart by the first letter first.
bool isSubjectPrivateNormalisedKey(std::string_view k) {
  if (k.empty()) return false;
  switch (k.front()) {
    case 'c':
      return k == "capability_token";
    case 'd':
      return k == "diary_excerpt" || k.starts_with("diary_ref");
    case 'i':
      return k == "internal_note" || k == "internal_monologue" || k.starts_with("internal_thought");
    case 'o':
      return k == "operation_key";
    case 'p':
      return k.starts_with("private_") &&
             !isOneOf(k, {"private_space", "private_text_included", "private_diary_isolated"});
    case 'r':
      return k.starts_with("raw_");
    case 's':
      if (k.starts_with("solo_")) return !isOneOf(k, {"solo_talk", "solo_and_memory", "solo_partition_redacted"});
      return k == "sexual_seed" || startsWithAny(k, {"subject_only", "secret_"});
    default:
      return false;
  }
}

// Whether a member (its key trimmed and lower-cased) marks the entry holding it as the subject's
// alone: "subject_only" true, or a "scope" or "visibility" of "subject_only" (trimmed, any case).
template <class J>
bool marksSubjectOnly(std::string_view k, const J& value) {
  if (k == "subject_only") return value.is_boolean() && value.template get<bool>();
  if (k != "scope" && k != "visibility") return false;
  return value.is_string() && isFoldedSubjectOnly(value.template get_ref<const std::string&>());
}

// Whether a member's name needs folding before the two rules above can judge it. Every name they
// know starts with one of "cdioprsv"; a name that starts with any other printable ASCII byte but a
// capital folds to a name starting with that same byte, so neither rule can hold for it.
bool mayFallUnderMemberRules(std::string_view name) {
  if (name.empty()) return false;
  const char first = name.front();
  switch (first) {
    case 'c':
    case 'd':
    case 'i':
    case 'o':
    case 'p':
    case 'r':
    case 's':
    case 'v':
      return true;
    default:
      return first <= ' ' || first >= 0x7f || isAsciiUpper(first);
  }
}

bool isKept(std::string_view k, PartnerKeptNames kept) { return std::find(kept.begin(), kept.end(), k) != kept.end(); }

template <class J>
bool scrubSubjectPrivacyInPlace(J& value, int depth, PartnerKeptNames kept);

// The walk of a member or an element at its level. Most are scalars within the depth limit, which
// the walk leaves as they are: those are settled here without descending.
template <class J>
bool scrubChildInPlace(J& child, int depth, PartnerKeptNames kept) {
  return (child.is_structured() || depth > kPartnerWalkMaxDepth) && scrubSubjectPrivacyInPlace(child, depth, kept);
}

// The subject-private walk on a value of the caller's own: private members and subject-only
// entries dropped where they stand. True when the value is an object below level 0 marked
// subject-only: its container drops it whole (its inside is then left half walked).
template <class J>
bool scrubSubjectPrivacyInPlace(J& value, int depth, PartnerKeptNames kept) {
  if (depth > kPartnerWalkMaxDepth) {
    value = nullptr;
    return false;
  }
  if (value.is_object()) {
    auto& members = value.template get_ref<typename J::object_t&>();
    std::string folded;
    for (auto it = members.begin(); it != members.end();) {
      bool drop = false;
      if (mayFallUnderMemberRules(it->first)) {
        const std::string_view k = foldedKey(it->first, folded);
        if (depth > 0 && marksSubjectOnly(k, it->second)) return true;
        drop = isSubjectPrivateNormalisedKey(k) && !isKept(k, kept);
      }
      drop = drop || scrubChildInPlace(it->second, depth + 1, kept);
      it = drop ? members.erase(it) : std::next(it);
    }
  } else if (value.is_array()) {
    auto& elements = value.template get_ref<typename J::array_t&>();
    auto end = elements.begin();
    for (auto it = elements.begin(); it != elements.end(); ++it) {
      if (scrubChildInPlace(*it, depth + 1, kept)) continue;
      if (end != it) *end = std::move(*it);
      ++end;
    }
    elements.erase(end, elements.end());
  }
  return false;
}

// The v0.8 filter on a value of the caller's own.
void v08FilterPrivateInPlace(Json& value, int depth) {
  if (depth > kPartnerWalkMaxDepth) return;
  if (value.is_object()) {
    auto& members = value.get_ref<Json::object_t&>();
    std::string folded;
    for (auto it = members.begin(); it != members.end();) {
      const std::string_view k = foldedKey(it->first, folded);
      if (startsWithAny(k, {"hidden_", "unshared_"}) || k == "private_count" || v08IsPrivateEntry(it->second)) {
        it = members.erase(it);
      } else {
        v08FilterPrivateInPlace(it->second, depth + 1);
        ++it;
      }
    }
  } else if (value.is_array()) {
    auto& elements = value.get_ref<Json::array_t&>();
    std::erase_if(elements, [](const Json& element) { return v08IsPrivateEntry(element); });
    for (Json& element : elements) v08FilterPrivateInPlace(element, depth + 1);
  }
}

}  // namespace

bool isSubjectPrivateKeyForPartner(std::string_view key) { return isSubjectPrivateNormalisedKey(normalisedKey(key)); }

// A kept value: one copy of the whole (the library's own, which copies the structure without
// looking a member up), then the members that go are dropped from it.
Json scrubPartnerSubjectPrivacyDeepDepth(const Json& value, int depth) { return scrubPartnerSubjectPrivacyDeepDepth(Json(value), depth); }

Json scrubPartnerSubjectPrivacyDeepDepth(Json&& value, int depth) {
  Json out = std::move(value);
  if (scrubSubjectPrivacyInPlace(out, depth, {})) return nullptr;
  return out;
}

Json scrubPartnerMapDeep(const Json& object) { return scrubPartnerSubjectPrivacyDeepDepth(object, 0); }
Json scrubPartnerMapDeep(Json&& object) { return scrubPartnerSubjectPrivacyDeepDepth(std::move(object), 0); }

void scrubPartnerReplyInPlace(Json& reply, PartnerKeptNames kept) { scrubSubjectPrivacyInPlace(reply, 0, kept); }
void scrubPartnerReplyInPlace(OrderedJson& reply, PartnerKeptNames kept) { scrubSubjectPrivacyInPlace(reply, 0, kept); }

bool isV04PrivateKeyName(std::string_view key, std::span<const std::string_view> extraLowerCase) {
  const std::string k = normalisedKey(key);
  if (startsWithAny(k, {"private_", "internal_"})) return true;
  if (k.find("affinity") != std::string::npos || k.find("diary_ref") != std::string::npos) return true;
  if (k.ends_with("_moisture_pct")) return true;
  if (isOneOf(k, {"raw_body", "raw_html", "raw_diary", "raw_prompt", "raw_payload", "raw_internal", "raw_injection",
                  "secret_note", "subject_note", "subject_only_note", "operation_key", "diary_excerpt",
                  "internal_note", "unredacted_payload", "diary_ref", "diary_refs"})) {
    return true;
  }
  return std::find(extraLowerCase.begin(), extraLowerCase.end(), k) != extraLowerCase.end();
}

bool isSubjectOnlyEntry(const Json& entry) {
  if (!entry.is_object()) return false;
  std::string folded;
  for (const auto& [key, value] : entry.items()) {
    if (marksSubjectOnly(foldedKey(key, folded), value)) return true;
  }
  return false;
}

bool v08IsPrivateEntry(const Json& entry) {
  if (!entry.is_object()) return false;
  if (isSubjectOnlyEntry(entry)) return true;
  if (isTrue(entry, "private_only") || isTrue(entry, "is_private") || isTrue(entry, "private")) return true;
  if (const auto it = entry.find("visibility"); it != entry.end() && it->is_string()) {
    const std::string v = normalisedKey(it->get_ref<const std::string&>());
    if (isOneOf(v, {"hidden", "private", "unshared", "solo_only", "owner_only", "subject_only", "partner_hidden"})) {
      return true;
    }
  }
  return isFalse(entry, "shared") || isFalse(entry, "shared_with_partner") || isFalse(entry, "public");
}

Json v08FilterPrivateDeepDepth(const Json& value, int depth) { return v08FilterPrivateDeepDepth(Json(value), depth); }

Json v08FilterPrivateDeepDepth(Json&& value, int depth) {
  Json out = std::move(value);
  v08FilterPrivateInPlace(out, depth);
  return out;
}

}  // namespace velkin
