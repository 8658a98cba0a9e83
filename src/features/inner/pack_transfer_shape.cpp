/*
 * Shapes packs on their way in and out without talking to any service. For import,
 * v07ExtractImportPack finds the pack in a body that may hold it as an object, as text or as the
 * body itself. For export, v07ExportablePack removes members that must stay behind and fills in
 * the required marks, and v07PackExportFileName then picks a name for the result. All work on
 * copies and leave their input alone.
 */
#include "features/inner/pack_transfer_shape.h"

#include "common/text.h"
#include "living/kit/partner_view_shape.h"

#include <array>

namespace velkin {

namespace {

constexpr std::string_view kFileSuffix = ".pack.json";
constexpr std::string_view kUnnamedFile = "character";

// What a pack carries of its deployment and of the partner's limits, never exported.
constexpr std::array<std::string_view, 10> kNotExported = {
    "adult_gate",     "state_head", "updated_at",      "attestation",      "attested_by",
    "private_note",   "partner_limits", "adult_confirmed", "private_memories", "deployer_attestation"};

bool isObjectWithMembers(const Json* value) { return value != nullptr && value->is_object() && !value->empty(); }

bool isNonBlankText(const Json* value) {
  return value != nullptr && value->is_string() && !trimSpace(value->get_ref<const std::string&>()).empty();
}

// A pack given as text: it must parse to an object with members.
Result<Json> packFromText(const std::string& text) {
  Result<Json> parsed = parseJson(text);
  if (!parsed.ok() || !parsed->is_object() || parsed->empty()) return Error{std::string(kInvalidPackJSON)};
  return std::move(*parsed);
}

// The pack under key: an object with members, or a non-blank text giving one; nullopt when the
// member is neither (the next source is tried).
std::optional<Result<Json>> packMember(const Json& body, std::string_view key) {
  // An empty object, a blank text, a number or null is passed over, but a non-blank text settles
  // the search: if it does not parse, its error is the result and no later key is tried.
  const Json* value = jsonMember(body, key);
  if (isObjectWithMembers(value)) return Result<Json>(*value);
  if (isNonBlankText(value)) return packFromText(value->get<std::string>());
  return std::nullopt;
}

bool hasNonNull(const Json& body, std::string_view key) {
  const Json* value = jsonMember(body, key);
  return value != nullptr && !value->is_null();
}

// Refuses path separators and control characters. The cast matters where char is signed: the bytes
// of Chinese text would otherwise be negative and fall below 0x20. An empty name passes, so the
// suffix is checked by the caller.
bool isBareFileName(std::string_view name) {
  for (const char c : name) {
    if (c == '/' || c == '\\' || static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return false;
  }
  return true;
}

// The range check comes before the cast, which would otherwise cut U+0141 down to 0x41 and take it
// for the letter A.
bool keptInFileName(char32_t c) {
  return (c < 0x80 && (isAsciiAlnum(static_cast<char>(c)) || c == '-' || c == '_')) || (c >= 0x4E00 && c <= 0x9FFF);
}

// The first non-blank text of pack_id and id, else display_name as a text; trimmed.
std::string fileNameSource(const Json& pack) {
  for (const std::string_view key : {"pack_id", "id"}) {
    if (const Json* value = jsonMember(pack, key); isNonBlankText(value)) return trimmed(value->get<std::string>());
  }
  return trimmed(jsonString(pack, "display_name"));
}

// Drops unwanted characters without a replacement, then trims dashes and underscores at both ends.
// "--Mi Lo_1--" becomes "--MiLo_1--", with the first kept index 2 and the last 7, so 6 characters
// remain: "MiLo_1". When nothing else is left, the stem is "character".
std::string fileStem(std::string_view source) {
  std::string kept;
  for (std::size_t i = 0; i < source.size();) {
    const char32_t c = decodeRune(source, i);
    if (keptInFileName(c)) appendRune(kept, c);
  }
  const std::size_t first = kept.find_first_not_of("-_");
  if (first == std::string::npos) return std::string(kUnnamedFile);
  return kept.substr(first, kept.find_last_not_of("-_") - first + 1);
}

}  // namespace

Result<Json> v07ExtractImportPack(const Json& body) {
  for (const std::string_view key : {"pack", "pack_json"}) {
    if (std::optional<Result<Json>> found = packMember(body, key)) return std::move(*found);
  }
  // The body itself is taken as the pack when one of these members is present and not null; op and
  // action belong to the request and are left out.
  if (hasNonNull(body, "kind") || hasNonNull(body, "persona") || hasNonNull(body, "pack_id")) {
    Json pack = copyWithoutMembers(body, {"op", "action"});
    if (!pack.empty()) return pack;
  }
  return Error{std::string(kEmptyPackJSON)};
}

Json v07ExportablePack(const Json& pack) {
  if (!pack.is_object()) return nullptr;
  Json cleaned = copyWithoutFoldedMembers(pack, kNotExported);
  // Only a missing member is filled in; one that is present keeps its value, even null.
  if (!cleaned.contains("kind")) cleaned["kind"] = kCharacterPackKind;
  if (!cleaned.contains("fictional")) cleaned["fictional"] = true;
  return cleaned;
}

std::string v07PackExportFileName(const Json& pack, std::string_view suggested) {
  const std::string kept = trimmed(suggested);
  // Lower-casing serves the comparison alone: "Luna.PACK.JSON" is accepted and keeps its spelling.
  // A suggestion without the suffix, such as "Luna.json", is dropped and the name is built from
  // the pack.
  if (endsWith(toLowerUnicode(kept), kFileSuffix) && isBareFileName(kept)) return kept;
  return fileStem(fileNameSource(pack)) + std::string(kFileSuffix);
}

}  // namespace velkin
