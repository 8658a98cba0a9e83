// The chat history of a session, read out of the gateway's message store <profile>/state.db
// (table messages: id, session_id, role, content, timestamp, active) by a read-only snippet.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace velkin {

class Paths;
class RecordFields;

struct ChatMessage {
  std::string role;  // "user" or "assistant"
  std::string text;  // without the turn envelope, trimmed, never blank
  std::string at;    // ISO 8601 in UTC with "+00:00", or ""
};

struct ChatHistory {
  std::string session;
  std::optional<std::vector<ChatMessage>> messages;  // null when the snippet failed
  std::string error;
};

// {role, text, at}
void bindFields(RecordFields& fields, ChatMessage& m);
// {session, messages, error}
void bindFields(RecordFields& fields, ChatHistory& h);

// The newest `limit` live user and assistant messages of the session (80 when limit is 0 or less),
// oldest first. No store gives no messages and the error "没有会话库"; a store that fails gives
// no messages and the class name of the failure; a failed run null messages and the bridge's
// error (shortErr), an undecodable reply null messages and "解析失败".
ChatHistory readHistory(const Paths& paths, const std::string& session, int limit);

}  // namespace velkin
