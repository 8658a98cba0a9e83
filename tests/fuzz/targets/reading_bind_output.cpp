// What the reading bind printed (the backend's Python, which also runs the backend's own day-life
// module), as readReadingBindOutput reads it.
//
// Holds: only one JSON object whose ok is the boolean true binds (bound true) or keeps a binding;
// every failure has a reason in valid UTF-8, and one other than "创建共读读物失败" is the
// object's own reason, trimmed; an artifact id is the object's own.
#include "fuzz_target.h"

#include "common/json.h"
#include "common/text.h"
#include "features/works/reading_bind.h"

namespace velkin {
namespace {

void check(std::string_view printed) {
  const ReadingBindOutcome out = readReadingBindOutput(printed);
  const std::optional<Json> doc = outputObject(printed);
  const bool ok = doc && jsonBool(*doc, "ok");
  if (out.kind == ReadingBindKind::failed) {
    FUZZ_CHECK(!ok, "a failure from {}", fuzz::excerpt(printed));
    FUZZ_CHECK(!out.reason.empty() && isValidUTF8(out.reason), "reason {}", fuzz::excerpt(out.reason));
    FUZZ_CHECK(out.artifactID.empty(), "an artifact from a failure");
    if (out.reason != kReadingBindFailed) {
      FUZZ_CHECK(doc && trimmed(jsonString(*doc, "reason")) == out.reason, "reason {} is not the output's",
                 fuzz::excerpt(out.reason));
    }
    return;
  }
  FUZZ_CHECK(ok, "{} from {}", out.kind == ReadingBindKind::bound ? "bound" : "kept", fuzz::excerpt(printed));
  FUZZ_CHECK((out.kind == ReadingBindKind::bound) == jsonBool(*doc, "bound"), "bound read wrongly");
  FUZZ_CHECK(out.reason.empty(), "a reason on success");
  FUZZ_CHECK(out.artifactID == jsonString(*doc, "artifact_id"), "artifact {}", fuzz::excerpt(out.artifactID));
}

}  // namespace
}  // namespace velkin

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  velkin::check(velkin::fuzz::asText(data, size));
  return 0;
}
