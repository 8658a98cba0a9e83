// The current-session file (.velkin-session.json in the backend profile), which the user or a
// crash may leave in any state: CurrentSession reads it and makes the default session current
// when it cannot use it.
//
// Holds: the session is the stored id, exactly as stored, when the file decodes and its id is
// not blank; otherwise it is "velkin-desktop", and the file then holds that whole session record
// with its start time.
#include "fuzz_target.h"

#include "common/config.h"
#include "common/record_decode.h"
#include "common/text.h"
#include "conversation/sessions/current_session.h"
#include "support/fake_wsl_host.h"

namespace velkin {
namespace {

struct StoredSession {
  std::string id;
  std::string startedAt;
  bool operator==(const StoredSession&) const = default;
};

void bindFields(RecordFields& fields, StoredSession& s) { fields.add("id", s.id).add("started_at", s.startedAt); }

}  // namespace
}  // namespace velkin

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace velkin;
  const std::string input(fuzz::asText(data, size));
  FakeWslHost host;
  Config cfg;
  host.addFile(cfg.distro, cfg.profile + "/.velkin-session.json", input);

  const std::string session = CurrentSession(host, cfg);
  StoredSession stored;
  if (decodeRecord(input, stored).ok() && !trimSpace(stored.id).empty()) {
    FUZZ_CHECK(session == stored.id, "the stored id {} came back as {}", fuzz::excerpt(stored.id), fuzz::excerpt(session));
    FUZZ_CHECK(host.shareRead(sessionPath(host, cfg)).bytes == input, "a usable session file was rewritten");
    return 0;
  }
  FUZZ_CHECK(session == kDefaultSessionID, "session {} from {}", fuzz::excerpt(session), fuzz::excerpt(input));
  StoredSession written;
  const std::string after = host.shareRead(sessionPath(host, cfg)).bytes;
  FUZZ_CHECK(decodeRecord(after, written).ok() && written.id == kDefaultSessionID && written.startedAt.size() >= 20,
             "the default session was written as {}", fuzz::excerpt(after));
  return 0;
}
