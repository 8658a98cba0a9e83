// The day service's phone-mailbox document (GET /api/phone/autonomy/rhythm), read to clear the
// messages an urgent turn has answered (selectUrgentPendingIDs). The input's first line is the
// message id the turn carried, the second the user's text, the rest the document.
//
// Holds: the ids to clear are not blank and are, in list order, ids of entries of the pending
// list that decides (reply_rhythm's when it holds entries, else data's); the entry the turn names
// by id is always among them; an entry that is not ready to reply is cleared only when named (an
// id shared by several entries counts for the one that may be cleared).
#include "fuzz_target.h"

#include "common/json.h"
#include "common/text.h"
#include "conversation/talk/urgent_mailbox.h"

#include <algorithm>

namespace velkin {
namespace {

// The pending list that decides, or an empty list.
Json pendingOf(const Json& doc) {
  const Json* data = doc.is_object() ? jsonObject(doc, "data") : nullptr;
  if (data == nullptr) return Json::array();
  const Json* rhythm = jsonObject(*data, "reply_rhythm");
  const Json* list = rhythm != nullptr ? jsonMember(*rhythm, "pending_messages") : nullptr;
  if (list != nullptr && list->is_array() && !list->empty()) return *list;
  list = jsonMember(*data, "pending_messages");
  return list != nullptr && list->is_array() ? *list : Json::array();
}

std::string idOf(const Json& entry) {
  std::string id = jsonString(entry, "msg_id");
  if (id.empty()) id = jsonString(entry, "id");
  return trimmed(id);
}

}  // namespace
}  // namespace velkin

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace velkin;
  const std::string_view input = fuzz::asText(data, size);
  const std::vector<std::string_view> lines = fuzz::splitLines(input);
  if (lines.size() < 3) return 0;
  const std::string_view msgID = lines[0];
  const std::string_view userText = lines[1];
  const Result<Json> doc = parseJson(input.substr(msgID.size() + userText.size() + 2));
  if (!doc.ok()) return 0;

  const std::vector<std::string> ids = selectUrgentPendingIDs(*doc, msgID, userText);
  const Json pending = pendingOf(*doc);
  // Each id must be picked, in list order, from an entry that may be cleared: one that is ready to
  // reply or the one the turn names. Several entries may share an id.
  const auto clearable = [&](const Json& entry, const std::string& id) {
    return entry.is_object() && idOf(entry) == id &&
           (equalFoldUnicode(jsonString(entry, "status"), "READY_TO_REPLY") || id == trimSpace(msgID));
  };
  std::size_t next = 0;
  for (const std::string& id : ids) {
    FUZZ_CHECK(!id.empty(), "a blank id from {}", fuzz::excerpt(input));
    while (next < pending.size() && !clearable(pending[next], id)) ++next;
    FUZZ_CHECK(next < pending.size(), "id {} is not a clearable pending entry's, in order", fuzz::excerpt(id));
    ++next;
  }
  const std::string named = trimmed(msgID);
  for (const Json& entry : pending) {
    if (named.empty() || !entry.is_object() || idOf(entry) != named) continue;
    FUZZ_CHECK(std::count(ids.begin(), ids.end(), named) > 0, "the named entry {} was not cleared", fuzz::excerpt(named));
  }
  return 0;
}
