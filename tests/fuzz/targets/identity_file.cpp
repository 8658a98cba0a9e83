// The identity file (.velkin-desktop.json in the backend profile), which the user, the backend or a
// crash may leave in any state: ReadIdentity, and a rename (WriteIdentity) over it.
//
// Holds: reading never fails; the name and pronoun are never blank ("TA" stands in) and are
// otherwise as stored, with the stored hash; a rename then leaves a whole identity file with the
// new name and pronoun (trimmed) and the hash of the persona file it generated.
#include "fuzz_target.h"

#include "common/config.h"
#include "common/record_decode.h"
#include "common/text.h"
#include "conversation/identity/identity_file.h"
#include "conversation/identity/identity_store.h"
#include "conversation/identity/persona_file.h"
#include "conversation/identity/persona_text.h"
#include "support/fake_wsl_host.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace velkin;
  const std::string input(fuzz::asText(data, size));
  FakeWslHost host;
  Config cfg;
  host.addFile(cfg.distro, cfg.profile + "/.velkin-desktop.json", input);

  const Identity read = ReadIdentity(host, cfg);
  FUZZ_CHECK(!trimSpace(read.name).empty() && !trimSpace(read.pronoun).empty(), "blank identity from {}",
             fuzz::excerpt(input));
  Identity stored;
  if (decodeRecord(withoutBOM(input), stored).ok()) {
    FUZZ_CHECK((trimSpace(stored.name).empty() ? "TA" : stored.name) == read.name && read.soulHash == stored.soulHash,
               "{} read as {}", fuzz::excerpt(input), fuzz::excerpt(read.name));
  }

  const Result<IdentityView> renamed = WriteIdentity(host, cfg, "  小雾 ", "她");
  FUZZ_CHECK(renamed.ok(), "a rename over {} failed: {}", fuzz::excerpt(input), renamed.error());
  const Identity after = ReadIdentity(host, cfg);
  const std::string soul = readSOULFile(host, cfg).bytes;
  FUZZ_CHECK(after.name == "小雾" && after.pronoun == "她" && after.soulHash == hashText(soul),
             "after a rename over {}: {} {} {}", fuzz::excerpt(input), fuzz::excerpt(after.name),
             fuzz::excerpt(after.pronoun), after.soulHash);
  FUZZ_CHECK(host.shareRead(identityPath(host, cfg)).bytes == dumpJson(recordJson(after), 2),
             "the identity file is not whole after a rename");
  return 0;
}
