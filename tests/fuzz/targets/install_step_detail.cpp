// What one bootstrap step printed (bash output read back from the distribution): stepDetail and
// stepOutputFailed as the install run calls them, then the install state's reply.
//
// Holds: an output without a line of text gives the fallback; otherwise the detail is the first
// text line's non-empty "detail" string when that line is a JSON object, else that line, at most
// 160 bytes of it and never cut inside a character; a fail line is seen wherever it stands; the
// state's reply is one JSON document that carries the detail (invalid UTF-8 replaced by the
// writer), however long, broken or deep the output.
#include "fuzz_target.h"

#include "common/json.h"
#include "common/text.h"
#include "lifecycle/bootstrap_step.h"
#include "lifecycle/install_state.h"
#include "server/request_helpers.h"
#include "support/fake_reply_writer.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace velkin;
  const std::string_view output = fuzz::asText(data, size);
  const std::string detail = stepDetail(output, "TIMEOUT");

  std::string_view firstLine;
  for (std::string_view rest = output; !rest.empty();) {
    const std::size_t end = rest.find('\n');
    firstLine = trimSpace(rest.substr(0, end));
    if (!firstLine.empty() || end == std::string_view::npos) break;
    rest.remove_prefix(end + 1);
  }
  if (firstLine.empty()) {
    FUZZ_CHECK(detail == "TIMEOUT", "{} gave {}", fuzz::excerpt(output), fuzz::excerpt(detail));
  } else {
    const std::optional<Json> doc = outputObject(firstLine);
    const Json* member = doc ? jsonMember(*doc, "detail") : nullptr;
    if (member != nullptr && member->is_string() && !member->get<std::string>().empty()) {
      FUZZ_CHECK(detail == member->get<std::string>(), "{} gave {}", fuzz::excerpt(output), fuzz::excerpt(detail));
    } else {
      FUZZ_CHECK(!detail.empty() && detail.size() <= 160 && firstLine.starts_with(detail), "{} gave {}",
                 fuzz::excerpt(output), fuzz::excerpt(detail));
      FUZZ_CHECK(!isValidUTF8(firstLine) || isValidUTF8(detail), "{} cut inside a character", fuzz::excerpt(output));
    }
  }
  FUZZ_CHECK(stepOutputFailed(output) == (output.find(R"("status":"fail")") != std::string_view::npos), "{}",
             fuzz::excerpt(output));

  InstallState state;
  (void)state.tryBegin(std::chrono::system_clock::now());
  state.stepUpdate("source", "fail", detail);
  FakeReplyWriter w;
  writeJSON(w, 200, state.toJson(std::chrono::system_clock::now()));
  const Result<Json> reply = parseJson(w.body);
  FUZZ_CHECK(reply.ok() && (*reply)["detail"].is_string(), "the reply for {} is {}", fuzz::excerpt(output),
             fuzz::excerpt(w.body));
  FUZZ_CHECK(!isValidUTF8(detail) || (*reply)["detail"] == detail, "the reply for {} is {}", fuzz::excerpt(output),
             fuzz::excerpt(w.body));
  return 0;
}
