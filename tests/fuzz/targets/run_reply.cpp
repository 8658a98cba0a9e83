// The gateway's run API replies as the run client reads them (conversation/talk/run_reply.h): creation's
// reply, a poll of a run's state, and a stop's reply. The first input byte picks the stop's HTTP
// status; the rest is the body.
//
// Holds: a run id is handed back only when it is fit for a path, and the channel path's reading
// takes at least what the default path's takes; a poll ends only with a run's end status (with
// an error exactly when the run did not complete) or with "unknown" for a body that does not
// decode; a stop's document is the reply's own object or its first 200 bytes, and it fails
// exactly for the statuses that do not count as stopped.
#include "fuzz_target.h"

#include "common/record_decode.h"
#include "common/text.h"
#include "conversation/talk/run_reply.h"
#include "server/reply_writer.h"
#include "server/request_helpers.h"
#include "support/fake_reply_writer.h"

namespace velkin {
namespace {

struct AnyRecord {};
void bindFields(RecordFields&, AnyRecord&) {}

void checkCreation(std::string_view body) {
  const auto defaultPath = createdRunID(body, false);
  const auto channelPath = createdRunID(body, true);
  FUZZ_CHECK(defaultPath.ok() == channelPath.ok(), "the two paths decode {} differently", fuzz::excerpt(body));
  if (!defaultPath.ok()) return;
  if (*defaultPath) {
    FUZZ_CHECK(validRunID(**defaultPath), "run id {}", fuzz::excerpt(**defaultPath));
    FUZZ_CHECK(*channelPath == *defaultPath, "the channel path took another id from {}", fuzz::excerpt(body));
  }
  if (*channelPath) FUZZ_CHECK(validRunID(**channelPath), "run id {}", fuzz::excerpt(**channelPath));
}

void checkPoll(std::string_view body) {
  const std::optional<RunWait> ended = finishedRun(body);
  AnyRecord any;
  const bool decodes = decodeRecord(body, any).ok();
  if (!ended) {
    FUZZ_CHECK(decodes, "a poll of {} goes on", fuzz::excerpt(body));
    return;
  }
  if (ended->status == "unknown") {
    FUZZ_CHECK(ended->error == "状态返回不是 JSON" && ended->output.empty(), "unknown from {}", fuzz::excerpt(body));
    return;
  }
  FUZZ_CHECK(ended->status == "completed" || ended->status == "failed" || ended->status == "cancelled",
             "status {} from {}", fuzz::excerpt(ended->status), fuzz::excerpt(body));
  FUZZ_CHECK(ended->error.has_value() == (ended->status != "completed") && (!ended->error || !ended->error->empty()),
             "the error of a {} run from {}", ended->status, fuzz::excerpt(body));
}

void checkStop(int status, std::string_view body) {
  const RunStop stop = stopReply(status, body);
  FUZZ_CHECK(stop.status == status && stop.doc && stop.doc->is_object(), "stop of {}", fuzz::excerpt(body));
  const Result<Json> parsed = parseJson(body);
  if (parsed.ok() && parsed->is_object()) {
    FUZZ_CHECK(*stop.doc == *parsed, "the stop reply {} changed", fuzz::excerpt(body));
  } else {
    FUZZ_CHECK(stop.doc->size() == 1 && jsonString(*stop.doc, "raw") == cutReply(body, 200), "raw of {}",
               fuzz::excerpt(body));
  }
  const bool stopped = status < 400 || status == 404 || status == 409;
  FUZZ_CHECK(stop.error.has_value() != stopped, "status {} read as {}", status, stopped ? "failed" : "stopped");
  // What a route makes of it reaches the page as valid JSON, whatever bytes the raw cut holds.
  FakeReplyWriter w;
  writeJSON(w, 200, *stop.doc);
  FUZZ_CHECK(isValidUTF8(w.body) && parseJson(w.body).ok(), "the stop reply of {} cannot be written", fuzz::excerpt(body));
}

}  // namespace
}  // namespace velkin

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace velkin;
  if (size == 0) return 0;
  // Statuses around the ones that matter: 200..599, with 404 and 409 reachable.
  const int status = 200 + (data[0] * 400) / 256;
  const std::string_view body = fuzz::asText(data + 1, size - 1);
  checkCreation(body);
  checkPoll(body);
  checkStop(status, body);
  return 0;
}
