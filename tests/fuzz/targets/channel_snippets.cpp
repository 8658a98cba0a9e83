// What the settings page's Python snippets print, as the desktop decodes it: the channel read
// (channelsFromOutput), the two Weixin QR steps (weixinQRFromOutput, weixinQRStateFromOutput) and
// the model test (modelTestResultFromOutput).
//
// Holds: output that is not one JSON object gets the decoder's refusal ("解析失败：" and the
// output's head, or the model test's fixed reason), never a half-filled record; whatever is
// accepted encodes and decodes again to the same record; the model test passes an object through
// exactly as printed.
#include "fuzz_target.h"

#include "common/json.h"
#include "common/record_decode.h"
#include "conversation/channels/channels.h"
#include "conversation/profile/model_test.h"

namespace velkin {
namespace {

// What a decoder says of output it cannot use: the prefix and the output's first n bytes.
std::string refusal(std::string_view output, std::size_t n) {
  return "解析失败：" + std::string(output.substr(0, n)) + (output.size() > n ? "…" : "");
}

bool isObjectText(std::string_view output) {
  const Result<Json> doc = parseJson(output);
  return doc.ok() && doc->is_object();
}

void checkChannels(std::string_view output) {
  const Channels got = channelsFromOutput(output);
  const OrderedJson refused = channelsJson(Channels{.error = refusal(output, 120)});
  if (!isObjectText(output)) {
    FUZZ_CHECK(channelsJson(got) == refused, "channels from {}", fuzz::excerpt(output));
    return;
  }
  if (channelsJson(got) == refused) return;
  const std::string encoded = dumpJson(channelsJson(got));
  FUZZ_CHECK(channelsJson(channelsFromOutput(encoded)) == channelsJson(got), "channels {} do not decode again",
             fuzz::excerpt(encoded));
}

template <typename Record>
void checkRoundTrip(const Record& got, std::string_view output, const Record& refused, Record (*decode)(std::string_view)) {
  if (!isObjectText(output)) {
    FUZZ_CHECK(recordJson(got) == recordJson(refused), "{} decoded from {}", dumpJson(recordJson(got)),
               fuzz::excerpt(output));
    return;
  }
  if (recordJson(got) == recordJson(refused)) return;
  const std::string encoded = dumpJson(recordJson(got));
  FUZZ_CHECK(recordJson(decode(encoded)) == recordJson(got), "{} does not decode again", fuzz::excerpt(encoded));
}

void checkModelTest(std::string_view output) {
  const OrderedJson got = modelTestResultFromOutput(output);
  const Result<OrderedJson> doc = parseOrderedJson(output);
  if (doc.ok() && doc->is_object()) {
    FUZZ_CHECK(got == *doc, "the model test's object changed: {}", fuzz::excerpt(output));
  } else {
    FUZZ_CHECK(got == (OrderedJson{{"ok", false}, {"reason", "解析测试结果失败"}}), "model test of {} gave {}",
               fuzz::excerpt(output), dumpJson(got));
  }
}

}  // namespace
}  // namespace velkin

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace velkin;
  const std::string_view output = fuzz::asText(data, size);
  checkChannels(output);
  checkRoundTrip(weixinQRFromOutput(output), output, WeixinQR{.error = refusal(output, 160)}, &weixinQRFromOutput);
  checkRoundTrip(weixinQRStateFromOutput(output), output,
                 WeixinQRState{.phase = "error", .error = refusal(output, 160)}, &weixinQRStateFromOutput);
  checkModelTest(output);
  return 0;
}
