// A character pack, an import body or a day-service pack document, as the character route and the
// pack transfer read them: v07ExtractImportPack, v07ExportablePack, v07PackExportFileName (with the
// document's filename, and with the input itself, as suggestions), scrubPartnerCharacterPack and
// scrubPartnerSensoryField.
//
// Holds: the input is left as it came; an extracted pack is an object with members, and one taken
// from the body itself has no op or action; a failed extraction says INVALID_PACK_JSON or
// EMPTY_PACK_JSON; a cleaned pack holds none of the ten names (trimmed, lower-cased) and has kind
// and fictional; a file name ends in ".pack.json" (any case), is a kept suggestion with no path
// in it, or else holds only the allowed characters around a stem that neither starts nor ends with
// "-" or "_"; the pack view holds none of the companion's names (its active pack neither), is
// marked partner_default and holds no private name at any depth; the sensory view holds none of
// the four counts and keeps only shared cards, marked as text cards without their keys.
#include "fuzz_target.h"

#include "common/text.h"
#include "features/inner/character_pack_view.h"
#include "features/inner/pack_transfer_shape.h"
#include "living/kit/privacy_filter.h"

#include <initializer_list>
#include <string>

namespace velkin {
namespace {

std::string folded(const std::string& key) { return toLowerUnicode(trimSpace(key)); }

void checkNone(const Json& object, std::initializer_list<const char*> names, std::string_view where) {
  for (const auto& [key, value] : object.items()) {
    for (const char* name : names) FUZZ_CHECK(folded(key) != name, "{} kept {}", where, fuzz::excerpt(key));
  }
}

void checkNoPrivateName(const Json& value, int depth) {
  if (depth > kPartnerWalkMaxDepth) return;
  if (value.is_object()) {
    for (const auto& [key, member] : value.items()) {
      FUZZ_CHECK(!isSubjectPrivateKeyForPartner(key), "the view kept {}", fuzz::excerpt(key));
      checkNoPrivateName(member, depth + 1);
    }
  } else if (value.is_array()) {
    for (const Json& member : value) checkNoPrivateName(member, depth + 1);
  }
}

void checkExtraction(const Json& body) {
  const Result<Json> pack = v07ExtractImportPack(body);
  if (!pack.ok()) {
    FUZZ_CHECK(pack.error() == "INVALID_PACK_JSON" || pack.error() == "EMPTY_PACK_JSON", "failed with {}", pack.error());
    return;
  }
  FUZZ_CHECK(pack->is_object() && !pack->empty(), "extracted {}", fuzz::excerpt(pack->dump()));
  const bool fromBody = !body.contains("pack") && !body.contains("pack_json");
  if (fromBody) FUZZ_CHECK(!pack->contains("op") && !pack->contains("action"), "the body's op went along");
}

void checkCleaned(const Json& pack) {
  const Json cleaned = v07ExportablePack(pack);
  if (!pack.is_object()) {
    FUZZ_CHECK(cleaned.is_null(), "a {} was cleaned", pack.type_name());
    return;
  }
  checkNone(cleaned, {"adult_gate", "state_head", "updated_at", "attestation", "attested_by", "private_note",
                      "partner_limits", "adult_confirmed", "private_memories", "deployer_attestation"},
            "the cleaned pack");
  FUZZ_CHECK(cleaned.contains("kind") && cleaned.contains("fictional"), "no kind or fictional");
}

bool allowedInStem(char32_t c) {
  return (c < 0x80 && (isAsciiAlnum(static_cast<char>(c)) || c == '-' || c == '_')) || (c >= 0x4E00 && c <= 0x9FFF);
}

void checkFileName(const Json& pack, std::string_view suggested) {
  const std::string name = v07PackExportFileName(pack, suggested);
  constexpr std::string_view kSuffix = ".pack.json";
  FUZZ_CHECK(name.size() >= kSuffix.size() && toLowerASCII(name.substr(name.size() - kSuffix.size())) == kSuffix,
             "named {}", fuzz::excerpt(name));
  if (name == trimmed(suggested)) {
    FUZZ_CHECK(name.find_first_of("/\\") == std::string::npos, "a path kept: {}", fuzz::excerpt(name));
    return;
  }
  const std::string_view stem = std::string_view(name).substr(0, name.size() - kSuffix.size());
  FUZZ_CHECK(!stem.empty() && !stem.starts_with('-') && !stem.starts_with('_') && !stem.ends_with('-') &&
                 !stem.ends_with('_'),
             "the stem {}", fuzz::excerpt(name));
  for (std::size_t i = 0; i < stem.size();) {
    const char32_t c = decodeRune(stem, i);
    FUZZ_CHECK(allowedInStem(c), "{} holds U+{:04X}", fuzz::excerpt(name), static_cast<std::uint32_t>(c));
  }
}

void checkPackView(const Json& data) {
  const Json view = scrubPartnerCharacterPack(data);
  if (!data.is_object()) {
    FUZZ_CHECK(view.is_null(), "a {} gave a view", data.type_name());
    return;
  }
  checkNone(view, {"sexual_seed", "stances", "orientation", "solo_inclination", "raw_subject_seed",
                   "optional_processes", "private_note", "raw_doc"},
            "the pack view");
  FUZZ_CHECK(jsonString(view, "subject_view") == "partner_default", "no partner mark");
  if (const Json* active = jsonObject(view, "active_pack")) {
    checkNone(*active, {"sexual_seed", "stances", "orientation", "solo_inclination", "raw_subject_seed",
                        "optional_processes", "private_note"},
              "the active pack");
    if (const Json* seed = jsonObject(*active, "seed_summary")) {
      FUZZ_CHECK(jsonString(*seed, "effective_seed_status") == "DRAFT", "a seed confirmed by the pack");
    }
  }
  checkNoPrivateName(view, 0);
}

void checkSensoryView(const Json& data) {
  const Json view = scrubPartnerSensoryField(data);
  if (!data.is_object()) {
    FUZZ_CHECK(view.is_null(), "a {} gave a view", data.type_name());
    return;
  }
  for (const char* count : {"private_count", "total_count", "hidden_count", "unshared_count"}) {
    FUZZ_CHECK(!view.contains(count), "the sensory view kept {}", count);
  }
  FUZZ_CHECK(jsonMemberOrNull(view, "private_text_included") == false, "private text claimed");
  const Json* given = jsonMember(data, "sound_cards");
  if (given == nullptr || !(given->is_array() || given->is_object())) return;
  const Json& cards = view.at("sound_cards");
  const Json& list = cards.is_array() ? cards : cards.at("items");
  FUZZ_CHECK(list.is_array(), "the cards are no list");
  for (const Json& card : list) {
    FUZZ_CHECK(card.is_object() && jsonBool(card, "shared") && jsonString(card, "medium") == "text_sound_card" &&
                   !card.contains("operation_key"),
               "a card shown: {}", fuzz::excerpt(card.dump()));
  }
}

}  // namespace
}  // namespace velkin

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace velkin;
  const std::string_view text = fuzz::asText(data, size);
  checkFileName(Json::object(), text);
  const Result<Json> doc = parseJson(text);
  if (!doc.ok()) return 0;
  const Json before = *doc;
  if (doc->is_object()) {
    checkExtraction(*doc);
    checkFileName(*doc, jsonString(*doc, "filename"));
  }
  checkCleaned(*doc);
  checkPackView(*doc);
  checkSensoryView(*doc);
  FUZZ_CHECK(*doc == before, "the input changed");
  return 0;
}
