// What the memory routes' snippets print, as the routes read it: the store dump
// (readMemoryDump) and the memory control (readMemoryControlReply).
//
// Holds: output that is not one JSON object gives the dump nothing and the control its fixed
// refusal {"ok": false, "reason": "解析结果失败"}; one object is taken whole, except that the dump
// leaves out the store head's failure form ({"dump_error": ...}); whatever was taken encodes and
// reads again to the same.
#include "fuzz_target.h"

#include "common/json.h"
#include "common/text.h"
#include "features/works/memory_snippets.h"

namespace velkin {
namespace {

std::optional<Json> objectOf(std::string_view output) {
  Result<Json> doc = parseJson(output);
  if (!doc.ok() || !doc->is_object()) return std::nullopt;
  return std::move(doc).value();
}

void checkDump(std::string_view output, const std::optional<Json>& object) {
  const std::optional<Json> dump = readMemoryDump(output);
  if (!object || object->contains("dump_error")) {
    FUZZ_CHECK(!dump, "a dump taken from {}", fuzz::excerpt(output));
    return;
  }
  FUZZ_CHECK(dump && *dump == *object, "the dump of {} changed", fuzz::excerpt(output));
  const std::string encoded = dumpJson(*dump);
  FUZZ_CHECK(readMemoryDump(encoded) == dump, "the dump {} does not read again", fuzz::excerpt(encoded));
}

void checkControl(std::string_view output, const std::optional<Json>& object) {
  const Json reply = readMemoryControlReply(output);
  if (!object) {
    FUZZ_CHECK(reply == (Json{{"ok", false}, {"reason", kUnreadableControlReply}}), "control of {} gave {}",
               fuzz::excerpt(output), dumpJson(reply));
    return;
  }
  FUZZ_CHECK(reply == *object, "the control's object {} changed", fuzz::excerpt(output));
  const std::string encoded = dumpJson(reply);
  FUZZ_CHECK(readMemoryControlReply(encoded) == reply, "the reply {} does not read again", fuzz::excerpt(encoded));
}

}  // namespace
}  // namespace velkin

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace velkin;
  const std::string_view output = fuzz::asText(data, size);
  const std::optional<Json> object = objectOf(trimSpace(output));
  checkDump(output, object);
  checkControl(output, object);
  return 0;
}
