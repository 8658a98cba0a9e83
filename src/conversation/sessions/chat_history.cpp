/*
 * Runs a Python snippet on the message store and turns the one JSON object it prints into a
 * ChatHistory. readHistory sends profile, session and limit, decodes the reply, strips envelopes
 * once more and drops messages left blank. A failed run or decode goes through failedHistory,
 * while a failure inside the snippet arrives as an ordinary reply with an empty list and its own
 * error text.
 */
#include "conversation/sessions/chat_history.h"

#include "common/error_text.h"
#include "common/record_decode.h"
#include "common/text.h"
#include "conversation/profile/backend_paths.h"
#include "conversation/sessions/store_snippet.h"
#include "conversation/sessions/turn_envelope.h"

#include <algorithm>

namespace velkin {

namespace {

using namespace std::chrono_literals;

constexpr std::chrono::milliseconds kHistorySnippetLimit = 25s;
constexpr int kDefaultHistoryLimit = 80;

// Rows are fetched by descending id and then reversed, so the limit cuts off the oldest: with ids
// 1 to 5 and limit 3, it fetches 5, 4, 3 and prints 3, 4, 5. Blank rows are filtered before the
// limit counts, envelope-only rows after it, so fewer than limit can come back.
constexpr std::string_view kHistorySnippet = R"PY(
HISTORY = """SELECT role, content, timestamp FROM messages
WHERE session_id = ? AND active = 1 AND role IN ('user', 'assistant')
  AND content IS NOT NULL AND trim(content, ' ' || char(9, 10, 11, 12, 13)) <> ''
ORDER BY id DESC LIMIT ?"""

def main():
    db_path = os.path.join(_IN["prof"], "state.db")
    if not os.path.isfile(db_path):
        print(json.dumps({"messages": [], "error": "没有会话库"}, ensure_ascii=False))
        return
    limit = int(_IN.get("limit") or 0) or 80
    try:
        with closing(open_ro(db_path)) as db:
            rows = db.execute(HISTORY, (_IN["sid"], limit)).fetchall()
    except Exception as e:
        print(json.dumps({"messages": [], "error": type(e).__name__}))
        return
    messages = []
    for role, content, ts in reversed(rows):
        text = strip_envelope(text_of(content)).strip()
        if text:
            messages.append({"role": text_of(role), "text": text, "at": iso_utc(ts)})
    print(json.dumps({"messages": messages, "error": ""}, ensure_ascii=False))
)PY";

// Leaves messages unset, which sets a failed run apart from a session with an empty list.
ChatHistory failedHistory(const std::string& session, std::string error) {
  ChatHistory history;
  history.session = session;
  history.error = std::move(error);
  return history;
}

}  // namespace

void bindFields(RecordFields& fields, ChatMessage& m) { fields.add("role", m.role).add("text", m.text).add("at", m.at); }

void bindFields(RecordFields& fields, ChatHistory& h) {
  fields.add("session", h.session).add("messages", h.messages).add("error", h.error);
}

ChatHistory readHistory(const Paths& paths, const std::string& session, int limit) {
  const Json input = {{"prof", snippetProfile(paths)},
                      {"sid", session},
                      {"limit", limit > 0 ? limit : kDefaultHistoryLimit}};
  const Result<std::string> out = runStoreSnippet(paths, kHistorySnippet, input, "error", kHistorySnippetLimit);
  if (!out.ok()) return failedHistory(session, shortErr(out.error()));
  ChatHistory history;
  if (!decodeRecord(*out, history).ok()) return failedHistory(session, "解析失败");
  // The snippet's reply carries no session key, so the id is filled in here.
  history.session = session;
  if (history.messages) {
    std::vector<ChatMessage>& messages = *history.messages;
    for (ChatMessage& m : messages) m.text = trimmed(stripInjectedTurnEnvelope(m.text));
    std::erase_if(messages, [](const ChatMessage& m) { return m.text.empty(); });
  }
  return history;
}

}  // namespace velkin
