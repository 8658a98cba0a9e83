// A character pack document as the day service hands it (readCharacterPack and the helpers under
// it), and applying it (SyncCharacterPackToIdentityAndSOUL) over a persona the user wrote.
//
// Holds: what a pack gives is usable: a name of 1 to 40 characters, a pronoun of 1 to 16, texts
// trimmed, habits neither blank nor repeated; applying a pack document changes nothing unless it
// is an object; otherwise the identity takes the pack's name and pronoun, SOUL.md stays within
// 8000 characters and a newline, and the user's own text in it (outside its title line and pack
// block) is kept.
#include "fuzz_target.h"
#include "persona_own_text.h"

#include "common/config.h"
#include "common/text.h"
#include "conversation/identity/character_pack.h"
#include "conversation/identity/character_pack_sync.h"
#include "conversation/identity/identity_file.h"
#include "conversation/identity/persona_file.h"
#include "conversation/identity/persona_text.h"
#include "support/fake_wsl_host.h"

#include <algorithm>
#include <set>

namespace velkin {
namespace {

constexpr std::string_view kOwnText = "# 旧名\n\n她喜欢海边的清晨。\n";

void checkReading(const Json& doc) {
  const CharacterPackPersona persona = readCharacterPack(doc);
  if (persona.name) {
    FUZZ_CHECK(!trimSpace(*persona.name).empty() && runeCount(*persona.name) <= kMaxNameRunes, "name {}",
               fuzz::excerpt(*persona.name));
  }
  if (persona.pronoun) {
    FUZZ_CHECK(!trimSpace(*persona.pronoun).empty() && runeCount(*persona.pronoun) <= kMaxPronounRunes, "pronoun {}",
               fuzz::excerpt(*persona.pronoun));
  }
  const std::set<std::string> distinct(persona.habits.begin(), persona.habits.end());
  FUZZ_CHECK(distinct.size() == persona.habits.size(), "repeated habits");
  for (const auto& habit : persona.habits) FUZZ_CHECK(trimmed(habit) == habit && !habit.empty(), "habit {}", fuzz::excerpt(habit));
  const std::string text = packValToString(doc);
  FUZZ_CHECK(trimmed(text) == text, "text {}", fuzz::excerpt(text));
  FUZZ_CHECK(runeCount(extractPackPronoun(doc)) <= kMaxPronounRunes, "pronoun {}", fuzz::excerpt(extractPackPronoun(doc)));
}

void checkApplying(const Json& doc) {
  FakeWslHost host;
  Config cfg;
  host.addFile(cfg.distro, cfg.profile + "/SOUL.md", std::string(kOwnText));
  const Result<IdentityView> applied = SyncCharacterPackToIdentityAndSOUL(host, cfg, doc);
  FUZZ_CHECK(applied.ok(), "applying {} failed: {}", fuzz::excerpt(dumpJson(doc)), applied.error());
  const std::string soul = readSOULFile(host, cfg).bytes;
  if (!doc.is_object()) {
    FUZZ_CHECK(soul == kOwnText && !host.shareExists(identityPath(host, cfg)), "a pack that is no object changed files");
    return;
  }
  const CharacterPackPersona persona = readCharacterPack(doc);
  const Identity identity = ReadIdentity(host, cfg);
  FUZZ_CHECK(identity.name == persona.name.value_or("TA") && identity.pronoun == persona.pronoun.value_or("TA"),
             "identity {} {} after {}", fuzz::excerpt(identity.name), fuzz::excerpt(identity.pronoun),
             fuzz::excerpt(dumpJson(doc)));
  FUZZ_CHECK(runeCount(soul) <= kMaxSoulRunes + 1 && soul.ends_with('\n'), "SOUL.md of {} characters",
             runeCount(soul));
  FUZZ_CHECK(fuzz::ownPersonaText(soul) == fuzz::ownPersonaText(kOwnText), "the user's text became {}",
             fuzz::excerpt(soul));
}

}  // namespace
}  // namespace velkin

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace velkin;
  const Result<Json> doc = parseJson(fuzz::asText(data, size));
  if (!doc.ok()) return 0;
  checkReading(*doc);
  checkApplying(*doc);
  return 0;
}
