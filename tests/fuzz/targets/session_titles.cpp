// The user's session titles (.velkin-sessions-meta.json in the backend profile), a file the user
// or a crash may leave in any state (loadSessionTitles, readSessionTitles, writeSessionTitles).
//
// Holds: a file that loads holds one object whose members are texts or null, and the titles are
// its text members; writing them and loading again gives the same titles; a file that does not
// load reads as no titles and is left as it was.
#include "fuzz_target.h"

#include "common/json.h"
#include "conversation/sessions/session_titles.h"
#include "support/fake_wsl_host.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace velkin;
  const std::string input(fuzz::asText(data, size));
  FakeWslHost host;
  Config cfg;
  host.addFile(cfg.distro, cfg.profile + "/.velkin-sessions-meta.json", input);

  const Result<SessionTitles> titles = loadSessionTitles(host, cfg);
  if (!titles.ok()) {
    FUZZ_CHECK(readSessionTitles(host, cfg).empty(), "titles from a file that does not load: {}", fuzz::excerpt(input));
    FUZZ_CHECK(host.shareRead(sessionTitlesPath(host, cfg)).bytes == input, "a file that does not load was changed");
    return 0;
  }
  const Result<Json> doc = parseJson(input);
  FUZZ_CHECK(doc.ok() && doc->is_object(), "titles from {}", fuzz::excerpt(input));
  std::size_t texts = 0;
  for (const auto& [id, title] : doc->items()) {
    FUZZ_CHECK(title.is_null() || title.is_string(), "member {} is no title", fuzz::excerpt(id));
    if (!title.is_string()) continue;
    ++texts;
    FUZZ_CHECK(titles->at(id) == title.get<std::string>(), "the title of {}", fuzz::excerpt(id));
  }
  FUZZ_CHECK(titles->size() == texts, "{} titles from {} texts", titles->size(), texts);

  FUZZ_CHECK(writeSessionTitles(host, cfg, *titles).ok(), "cannot write the titles");
  const Result<SessionTitles> again = loadSessionTitles(host, cfg);
  FUZZ_CHECK(again.ok() && *again == *titles, "the titles of {} do not load again", fuzz::excerpt(input));
  return 0;
}
