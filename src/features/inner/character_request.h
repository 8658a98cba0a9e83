// The body of POST /api/v07/sensory-character (and /api/v07/character-pack) as the route's own
// operations read it, and the requests the day service gets for them.
//
// The body is one JSON object decoded as a fixed record: keys matched without regard to case, the
// last duplicate winning, null or absent leaving a member unset, unknown keys ignored, and a value
// of the wrong JSON type failing the whole body (pack and sensory_preferences must be objects,
// everyday_accessories a list of objects, the two call-name lists lists of texts).
//
// Operations (the op, else the action, trimmed and lower-cased), each rebuilt from the members it
// allows; a failed check gives its Chinese sentence and nothing is sent:
//   update_identity, update_pack   -> character pack  {action "update_identity", display_name,
//                                     pronouns, subject_calls_user, user_calls_subject,
//                                     sensory_preferences, everyday_accessories}
//   select_preset, apply_preset    -> character pack  {action "select_preset", preset_id,
//                                     seed_siblings true}
//   apply_custom_pack              -> character pack  {action, pack, seed_siblings true}
//   leave_sensory_note             -> sensory field   {action, text}
//   clear_sensory_notes            -> sensory field   {action}
//   remove_sensory_note            -> sensory field   {action, note_id}
// Character counts are counts of code points.
#pragma once

#include "common/json.h"
#include "common/result.h"
#include "server/reply_writer.h"
#include "server/request.h"

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace velkin {

class RecordFields;

struct CharacterRequest {
  std::string op;
  std::string action;
  std::string presetID;
  std::optional<Json> pack;  // an object
  std::string displayName;
  std::string pronouns;
  std::optional<std::vector<std::string>> subjectCallsUser;
  std::optional<std::vector<std::string>> userCallsSubject;
  std::optional<Json> sensoryPreferences;   // an object
  std::optional<Json> everydayAccessories;  // a list of objects (null entries allowed)
  bool hasAccessories = false;
  std::string text;
  std::string noteID;
};
// {op, action, preset_id, pack, display_name, pronouns, subject_calls_user, user_calls_subject,
//  sensory_preferences, everyday_accessories, has_accessories, text, note_id}
void bindFields(RecordFields& fields, CharacterRequest& request);

// Reads the body (empty refused) under the cap; nullopt when it does not decode or a member has
// the wrong shape.
std::optional<CharacterRequest> readCharacterRequest(ReplyWriter& w, const Request& r, std::size_t cap);

// The operation named: op trimmed and lower-cased, or action so when that is empty.
std::string characterOperation(const CharacterRequest& request);

enum class CharacterModule { Pack, Sensory };

struct CharacterOp {
  std::string_view name;
  CharacterModule module;
  // The request for the day service, or the sentence of the first check that fails.
  Result<Json> (*rebuild)(const CharacterRequest& request);
};

std::span<const CharacterOp> characterOps();
// The operation's row, or nullptr for an unknown operation.
const CharacterOp* findCharacterOp(std::string_view name);

// The pack the identity sync starts from: the request's pack when it has members; otherwise the
// display name and pronouns that are not blank (trimmed); otherwise an empty object.
Json characterRequestPack(const CharacterRequest& request);

}  // namespace velkin
