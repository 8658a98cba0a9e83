// What the session list's store snippet prints, {"sessions": [rows]}, as the list view decodes it
// (sessionsFromListOutput), with a stored title for "velkin-titled" and "velkin-1" current.
//
// Holds: every session has an id, listed once and in the printed order; its title is the stored
// one, else one made of its first user message (at most 18 characters and "…"), else "默认对话"
// for the default session, else its id; it is current exactly when its id is the current one;
// its preview is trimmed.
#include "fuzz_target.h"

#include "common/json.h"
#include "common/text.h"
#include "conversation/sessions/chat_sessions.h"
#include "conversation/sessions/current_session.h"

#include <set>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace velkin;
  const std::string_view output = fuzz::asText(data, size);
  const SessionTitles titles = {{"velkin-titled", "我的标题"}};
  const std::string current = "velkin-1";
  const std::vector<SessionInfo> sessions = sessionsFromListOutput(output, titles, current);

  const Result<Json> doc = parseJson(output);
  const bool listed = doc.ok() && doc->is_object() && doc->contains("sessions") && (*doc)["sessions"].is_array();
  FUZZ_CHECK(sessions.empty() || (listed && sessions.size() <= (*doc)["sessions"].size()),
             "{} sessions from {}", sessions.size(), fuzz::excerpt(output));
  std::set<std::string> seen;
  for (const SessionInfo& s : sessions) {
    FUZZ_CHECK(!s.id.empty() && seen.insert(s.id).second, "id {} empty or repeated", fuzz::excerpt(s.id));
    FUZZ_CHECK(s.current == (s.id == current), "current {} for {}", s.current, fuzz::excerpt(s.id));
    FUZZ_CHECK(!s.title.empty(), "no title for {}", fuzz::excerpt(s.id));
    if (titles.contains(s.id)) {
      FUZZ_CHECK(s.title == titles.at(s.id), "stored title of {} became {}", s.id, fuzz::excerpt(s.title));
    } else {
      const bool fallback = s.title == s.id || (s.id == kDefaultSessionID && s.title == "默认对话");
      FUZZ_CHECK(fallback || (runeCount(s.title) <= 19 && s.title == trimmed(s.title)), "title {} of {}",
                 fuzz::excerpt(s.title), fuzz::excerpt(s.id));
    }
    FUZZ_CHECK(s.preview == trimmed(s.preview), "untrimmed preview {}", fuzz::excerpt(s.preview));
  }
  return 0;
}
