// How the run client reads the gateway's replies once they have arrived (creation, a poll of a
// run's state, a stop). Pure, so that every reply the gateway could send is checked apart from
// the transport. Run ids are taken only when validRunID accepts them.
#pragma once

#include "common/json.h"
#include "common/result.h"

#include <optional>
#include <string>
#include <string_view>

namespace velkin {

struct RunWait {
  std::string output;
  std::string status;  // the run's "completed", "failed", "cancelled"; or "unknown", "timeout"
  std::optional<std::string> error;
};

struct RunStop {
  std::optional<Json> doc;  // the reply as a JSON object, or {"raw": <its first 200 bytes>}
  int status = 0;           // 0 when no reply came
  std::optional<std::string> error;
};

// A run id fit for a path: validProtoID and not ".".
bool validRunID(std::string_view id);

// The first n bytes of a reply text, with "…" when there was more (the cut may fall inside a
// character).
std::string cutReply(std::string_view text, std::size_t n);

// Creation's reply body: the error of a body that does not decode as the reply record; else its
// `run_id` when valid, else (alsoID, the channel path) its `id` when valid, else nothing.
Result<std::optional<std::string>> createdRunID(std::string_view body, bool alsoID);

// A poll's reply body: the run's end ("completed"; "failed" and "cancelled" with the reply's error,
// or "run <status>" when it has none), "unknown" with "状态返回不是 JSON" for a body that does not
// decode, or nothing while the run goes on.
std::optional<RunWait> finishedRun(std::string_view body);

// A stop's reply: any status below 400, 404 (gone) and 409 (already finished) count as stopped;
// any other status gives "HTTP <status>: <first 160 bytes>".
RunStop stopReply(int status, std::string_view body);

}  // namespace velkin
