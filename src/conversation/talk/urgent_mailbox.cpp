/*
 * Tells the day service about an urgent turn and clears the mailbox message it answered. Clearing
 * first tries the known id, then fetches the pending list and matches entries against the user's
 * text.
 */
#include "conversation/talk/urgent_mailbox.h"

#include "common/text.h"
#include "living/kit/phone_client.h"
#include "living/kit/phone_paths.h"

namespace velkin {

namespace {

using namespace std::chrono_literals;

constexpr auto kProbe = 240ms;

// The first member among the keys that is a non-empty string, or "".
std::string firstString(const Json& entry, std::initializer_list<const char*> keys) {
  for (const char* key : keys) {
    std::string value = jsonString(entry, key);
    if (!value.empty()) return value;
  }
  return "";
}

std::string_view withoutSuffix(std::string_view s, std::string_view suffix) {
  return s.ends_with(suffix) ? s.substr(0, s.size() - suffix.size()) : s;
}

// The pointer refers into doc and is valid only as long as doc is. An empty list under
// reply_rhythm does not count, so the search goes on to data's own list, which may itself be
// empty.
const Json* pendingList(const Json& doc) {
  const auto data = doc.find("data");
  if (data == doc.end() || !data->is_object()) return nullptr;
  const auto rhythm = data->find("reply_rhythm");
  if (rhythm != data->end() && rhythm->is_object()) {
    const auto list = rhythm->find("pending_messages");
    if (list != rhythm->end() && list->is_array() && !list->empty()) return &*list;
  }
  const auto list = data->find("pending_messages");
  return list != data->end() && list->is_array() ? &*list : nullptr;
}

PhoneReply clearMessages(PhoneClient& phone, const std::vector<std::string>& ids) {
  const Json body = {{"action", "clear_delivered_messages"}, {"msg_ids", ids}};
  return phone.phonePostJSON(kAutonomyRhythmPath, body, 1500ms);
}

}  // namespace

void notifyPartnerArriveAsync(PhoneClient& phone, bool urgent) {
  if (!phone.dayServiceUp(kProbe)) return;
  const Json body = {{"action", "partner_arrive"}, {"partner_urgent", urgent}};
  (void)phone.phonePostJSON(kEmotionTensionPath, body, 1200ms);  // the reply changes nothing
}

std::vector<std::string> selectUrgentPendingIDs(const Json& doc, std::string_view msgID, std::string_view userText) {
  std::vector<std::string> ids;
  const Json* list = doc.is_object() ? pendingList(doc) : nullptr;
  if (!list) return ids;
  const std::string_view m = trimSpace(msgID);
  const std::string_view u = trimSpace(userText);
  for (const Json& entry : *list) {
    if (!entry.is_object()) continue;
    const std::string id = trimmed(firstString(entry, {"msg_id", "id"}));
    const std::string preview = trimmed(firstString(entry, {"preview_text", "text", "user_text"}));
    // The "…" goes first, then the "...": "wait...…" becomes "wait", but "wait…..." keeps its "…".
    // The view points into preview, which must stay alive beside it.
    const std::string_view shortPreview =
        trimSpace(withoutSuffix(withoutSuffix(preview, "…"), "..."));
    // A shortened preview such as "Can you call…" matches "Can you call me tonight?". The
    // emptiness test matters because any text begins with an empty string, so an entry without a
    // preview would match every turn.
    const bool matchesText = !shortPreview.empty() && (preview == u || u.starts_with(shortPreview));
    const bool ready = equalFoldUnicode(jsonString(entry, "status"), "READY_TO_REPLY");
    const bool asked = jsonBool(entry, "urgent") || !m.empty();
    // An equal id is enough, whatever the entry's status or text. The text match needs all its
    // conditions, since several messages can begin alike.
    if ((!m.empty() && id == m) || (ready && asked && matchesText && !id.empty())) ids.push_back(id);
  }
  return ids;
}

void consumeUrgentPendingMessage(PhoneClient& phone, const std::string& msgID,
                                 const std::string& userText) {
  if (!phone.dayServiceUp(kProbe)) return;
  const std::string m = trimmed(msgID);
  if (!m.empty()) {
    const PhoneReply cleared = clearMessages(phone, {m});
    // Only a 200 ends the work here; a failed call or another status falls through to the search
    // by text.
    if (!cleared.failed() && cleared.status == 200) return;
  }
  if (trimSpace(userText).empty()) return;
  const PhoneReply rhythm = phone.phoneGetJSON(kAutonomyRhythmPath, 1500ms);
  if (rhythm.failed() || rhythm.status != 200 || !rhythm.doc) return;
  // The id is passed along again, so an entry bearing it is picked for a second attempt together
  // with those matched by text.
  const std::vector<std::string> ids = selectUrgentPendingIDs(rhythm.doc->members(), m, userText);
  if (!ids.empty()) (void)clearMessages(phone, ids);  // best effort
}

}  // namespace velkin
