/*
 * Reads the character request into a record and rebuilds it as the smaller object that the day
 * service takes. readCharacterRequest decodes the body and checks the shapes, characterOperation
 * picks the name, and the matching row of kOps gives the module and the rebuild function. Each
 * rebuild function returns either the object to send or an Error with the sentence for the user.
 * They rely on the shape check having passed, since they read the JSON members without testing
 * them again.
 */
#include "features/inner/character_request.h"

#include "common/record_decode.h"
#include "common/text.h"
#include "living/kit/action_lookup.h"
#include "server/request_helpers.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace velkin {

namespace {

constexpr std::size_t kMaxDisplayNameRunes = 40;
constexpr std::size_t kMaxPronounRunes = 16;
constexpr std::size_t kMaxAccessories = 2;
constexpr std::size_t kMaxNoteRunes = 140;

std::string lowerTrimmed(std::string_view text) { return toLowerUnicode(trimSpace(text)); }

// Treats an absent value, a non-object and {} alike, so an empty object counts as nothing given.
bool isObjectWithMembers(const std::optional<Json>& value) { return value && value->is_object() && !value->empty(); }

// The members the decoder cannot type itself.
bool wellShaped(const CharacterRequest& request) {
  // An absent member passes; only one that is present with the wrong shape fails the request. The
  // accessory list must be an array here because its size and entries are used later without
  // another check.
  if (request.pack && !request.pack->is_object()) return false;
  if (request.sensoryPreferences && !request.sensoryPreferences->is_object()) return false;
  if (!request.everydayAccessories) return true;
  const Json& list = *request.everydayAccessories;
  return list.is_array() &&
         std::all_of(list.begin(), list.end(), [](const Json& entry) { return entry.is_object() || entry.is_null(); });
}

// A text member trimmed; "" when absent or not a text.
std::string trimmedText(const Json& entry, std::string_view key) { return trimmed(jsonString(entry, key)); }

// The entries trimmed, blank ones dropped.
Json callNames(const std::vector<std::string>& names) {
  Json out = Json::array();
  for (const std::string& name : names) {
    // A list of blanks such as ["  "] becomes an empty list, not an error.
    if (std::string kept = trimmed(name); !kept.empty()) out.push_back(std::move(kept));
  }
  return out;
}

// The accessory entries as the day service takes them; entries without a kind or a label are left out.
Json accessoryEntries(const std::optional<Json>& given) {
  Json out = Json::array();
  if (!given) return out;
  for (const Json& entry : *given) {
    const std::string kind = lowerTrimmed(jsonString(entry, "kind"));
    const std::string label = trimmedText(entry, "label");
    // A null entry, which the shape check lets through, has neither text and is dropped here as
    // well.
    if (kind.empty() || label.empty()) continue;
    const std::string mode = lowerTrimmed(jsonString(entry, "mode"));
    // Kind and mode are folded to lower case while the label keeps its case: {"kind": " Ring ",
    // "label": "Moon"} is sent as kind "ring", label "Moon", mode "wear".
    Json sent{{"kind", kind}, {"label", label}, {"mode", mode.empty() ? "wear" : mode}};
    if (std::string note = trimmedText(entry, "note"); !note.empty()) sent["note"] = std::move(note);
    out.push_back(std::move(sent));
  }
  return out;
}

Result<Json> rebuildUpdateIdentity(const CharacterRequest& r) {
  const std::string name = trimmed(r.displayName);
  const std::string pronouns = trimmed(r.pronouns);
  // Lengths are counted in characters after trimming, not in bytes, so 40 Chinese characters pass
  // and 41 are refused.
  if (runeCount(name) > kMaxDisplayNameRunes) return Error{"显示名请控制在 40 字以内"};
  if (runeCount(pronouns) > kMaxPronounRunes) return Error{"代词请控制在 16 字以内"};
  // Counts the entries as given, before accessoryEntries drops incomplete ones: three entries are
  // refused even if only one of them has a kind and a label.
  if (r.everydayAccessories && r.everydayAccessories->size() > kMaxAccessories) {
    return Error{"随身配饰最多同时配置 2 件"};
  }
  Json sent{{"action", "update_identity"}};
  if (!name.empty()) sent["display_name"] = name;
  if (!pronouns.empty()) sent["pronouns"] = pronouns;
  // A list that is present is sent even when it ends up empty, and that counts as an update; an
  // absent list is left out of the request.
  if (r.subjectCallsUser) sent["subject_calls_user"] = callNames(*r.subjectCallsUser);
  if (r.userCallsSubject) sent["user_calls_subject"] = callNames(*r.userCallsSubject);
  if (isObjectWithMembers(r.sensoryPreferences)) sent["sensory_preferences"] = *r.sensoryPreferences;
  // has_accessories set to true without a list sends an empty list, which lets a client state that
  // there are no accessories instead of leaving them unmentioned.
  if (r.hasAccessories || r.everydayAccessories) sent["everyday_accessories"] = accessoryEntries(r.everydayAccessories);
  // Only the action is in the object at this point when nothing was given, hence the size of 1. A
  // new fixed member in the object above would need this number changed.
  if (sent.size() == 1) return Error{"请至少填写一项要更新的角色身份、感官偏好或随身配饰"};
  return sent;
}

Result<Json> rebuildSelectPreset(const CharacterRequest& r) {
  const std::string preset = lowerTrimmed(r.presetID);
  if (preset.empty()) return Error{"请选择要切换的角色包预设"};
  return Json{{"action", "select_preset"}, {"preset_id", preset}, {"seed_siblings", true}};
}

Result<Json> rebuildApplyCustomPack(const CharacterRequest& r) {
  // Only the outer form is checked; the members of the pack are sent as they came.
  if (!isObjectWithMembers(r.pack)) return Error{"请粘贴有效的角色包 JSON 对象"};
  return Json{{"action", "apply_custom_pack"}, {"pack", *r.pack}, {"seed_siblings", true}};
}

Result<Json> rebuildLeaveNote(const CharacterRequest& r) {
  const std::string text = trimmed(r.text);
  if (text.empty()) return Error{"请写下一句环境或感官贴心留言"};
  // The limit applies to the trimmed text, which is also the text sent, so outer spaces do not use
  // up the 140 characters.
  if (runeCount(text) > kMaxNoteRunes) return Error{"留言请控制在 140 字以内"};
  return Json{{"action", "leave_sensory_note"}, {"text", text}};
}

Result<Json> rebuildClearNotes(const CharacterRequest&) { return Json{{"action", "clear_sensory_notes"}}; }

Result<Json> rebuildRemoveNote(const CharacterRequest& r) {
  const std::string noteID = trimmed(r.noteID);
  if (noteID.empty()) return Error{"请指定要移除的留言编号"};
  return Json{{"action", "remove_sensory_note"}, {"note_id", noteID}};
}

// update_pack and apply_preset are second names for the rows before them. They share the rebuild
// function, so the action sent is update_identity or select_preset whichever name the client used.
// The array size must be kept in step with the rows.
constexpr std::array<CharacterOp, 8> kOps = {{
    {"update_identity", CharacterModule::Pack, rebuildUpdateIdentity},
    {"update_pack", CharacterModule::Pack, rebuildUpdateIdentity},
    {"select_preset", CharacterModule::Pack, rebuildSelectPreset},
    {"apply_preset", CharacterModule::Pack, rebuildSelectPreset},
    {"apply_custom_pack", CharacterModule::Pack, rebuildApplyCustomPack},
    {"leave_sensory_note", CharacterModule::Sensory, rebuildLeaveNote},
    {"clear_sensory_notes", CharacterModule::Sensory, rebuildClearNotes},
    {"remove_sensory_note", CharacterModule::Sensory, rebuildRemoveNote},
}};

}  // namespace

void bindFields(RecordFields& fields, CharacterRequest& request) {
  fields.add("op", request.op)
      .add("action", request.action)
      .add("preset_id", request.presetID)
      .add("pack", request.pack)
      .add("display_name", request.displayName)
      .add("pronouns", request.pronouns)
      .add("subject_calls_user", request.subjectCallsUser)
      .add("user_calls_subject", request.userCallsSubject)
      .add("sensory_preferences", request.sensoryPreferences)
      .add("everyday_accessories", request.everydayAccessories)
      .add("has_accessories", request.hasAccessories)
      .add("text", request.text)
      .add("note_id", request.noteID);
}

std::optional<CharacterRequest> readCharacterRequest(ReplyWriter& w, const Request& r, std::size_t cap) {
  CharacterRequest request;
  RecordFields fields;
  bindFields(fields, request);
  if (!decodeJSONObjectBody(w, r, static_cast<std::int64_t>(cap), false, fields)) return std::nullopt;
  // Runs after decoding because pack, sensory_preferences and everyday_accessories are held as raw
  // JSON, whose kind the record does not fix. Either failure gives the caller nullopt.
  if (!wellShaped(request)) return std::nullopt;
  return request;
}

std::string characterOperation(const CharacterRequest& request) {
  std::string op = lowerTrimmed(request.op);
  // A blank op counts as missing: op "  " with action " Select_Preset " gives "select_preset".
  // When both are blank the result is an empty string.
  return op.empty() ? lowerTrimmed(request.action) : op;
}

std::span<const CharacterOp> characterOps() { return kOps; }

const CharacterOp* findCharacterOp(std::string_view name) {
  return findActionNamed(characterOps(), name);
}

Json characterRequestPack(const CharacterRequest& request) {
  // A pack with members wins outright, and display_name and pronouns beside it are ignored.
  // Otherwise a pack is made from those two, without the length limits of rebuildUpdateIdentity,
  // and it is an empty object when both are blank.
  if (isObjectWithMembers(request.pack)) return *request.pack;
  Json pack = Json::object();
  if (std::string name = trimmed(request.displayName); !name.empty()) pack["display_name"] = std::move(name);
  if (std::string pronouns = trimmed(request.pronouns); !pronouns.empty()) pack["pronouns"] = std::move(pronouns);
  return pack;
}

}  // namespace velkin
