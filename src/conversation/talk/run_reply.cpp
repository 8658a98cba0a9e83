/*
 * Turns the bytes of a gateway reply into the small results the run client acts on. Creation and
 * poll bodies are decoded into local structs through their bindFields overloads, while a stop body
 * is parsed as free-form Json because the whole document is handed on to the caller.
 */
#include "conversation/talk/run_reply.h"

#include "common/record_decode.h"
#include "living/kit/proxy_kit.h"

#include <fmt/format.h>

namespace velkin {

namespace {

struct RunState {
  std::string status;
  std::string output;
  std::string error;
};

void bindFields(RecordFields& fields, RunState& state) {
  fields.add("status", state.status).add("output", state.output).add("error", state.error);
}

// What creation answers; the id is `run_id`, or `id` on the channel path.
struct CreatedRun {
  std::string runID;
  std::string id;
  std::string status;
};

void bindFields(RecordFields& fields, CreatedRun& run) {
  fields.add("run_id", run.runID).add("id", run.id).add("status", run.status);
}

}  // namespace

bool validRunID(std::string_view id) { return validProtoID(id); }

std::string cutReply(std::string_view text, std::size_t n) {
  if (text.size() <= n) return std::string(text);
  // The mark comes on top of the n bytes, so a cut text is longer than n: with n = 160, a 161-byte
  // body gives 160 bytes plus the mark.
  return std::string(text.substr(0, n)) + "…";
}

Result<std::optional<std::string>> createdRunID(std::string_view body, bool alsoID) {
  CreatedRun created;
  if (const Status decoded = decodeRecord(body, created); !decoded.ok()) return Error{decoded.error()};
  if (validRunID(created.runID)) return std::optional<std::string>(created.runID);
  // An unusable `run_id` is no error: it falls through to `id`, and then to an ok result holding
  // nothing, which callers must tell apart from Error.
  if (alsoID && validRunID(created.id)) return std::optional<std::string>(created.id);
  return std::optional<std::string>();
}

std::optional<RunWait> finishedRun(std::string_view body) {
  RunState state;
  if (!decodeRecord(body, state).ok()) return RunWait{"", "unknown", "状态返回不是 JSON"};
  if (state.status == "completed") return RunWait{state.output, state.status, std::nullopt};
  if (state.status == "failed" || state.status == "cancelled") {
    // The output is kept beside the error, since the caller looks for a safety refusal in both.
    return RunWait{state.output, state.status, state.error.empty() ? "run " + state.status : state.error};
  }
  return std::nullopt;
}

RunStop stopReply(int status, std::string_view body) {
  Result<Json> parsed = parseJson(body);
  // Valid JSON that is no object, such as an array or a number, is wrapped as raw text too, so doc
  // is an object either way.
  Json doc = parsed.ok() && parsed->is_object() ? std::move(parsed).value() : Json{{"raw", cutReply(body, 200)}};
  if (status < 400 || status == 404 || status == 409) return {std::move(doc), status, std::nullopt};
  return {std::move(doc), status, fmt::format("HTTP {}: {}", status, cutReply(body, 160))};
}

}  // namespace velkin
