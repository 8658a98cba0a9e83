// The answer of the stray-gateway check (bash output read back from the distribution):
// parseStrayList.
//
// Holds: "NONE" and a blank answer list nothing; otherwise the entries are the lines of the
// trimmed answer, each without its line feed, none lost and none added.
#include "fuzz_target.h"

#include "common/text.h"
#include "conversation/gateway/gateway_processes.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace velkin;
  const std::string_view answer = fuzz::asText(data, size);
  const std::vector<std::string> entries = parseStrayList(answer);
  const std::string_view text = trimSpace(answer);
  if (text.empty() || text == "NONE") {
    FUZZ_CHECK(entries.empty(), "{} listed {} processes", fuzz::excerpt(answer), entries.size());
    return 0;
  }
  std::string joined;
  for (const auto& entry : entries) {
    FUZZ_CHECK(entry.find('\n') == std::string::npos, "entry {}", fuzz::excerpt(entry));
    joined += (joined.empty() && &entry == &entries.front() ? "" : "\n") + entry;
  }
  FUZZ_CHECK(joined == text, "the entries of {} are not its lines", fuzz::excerpt(answer));
  return 0;
}
