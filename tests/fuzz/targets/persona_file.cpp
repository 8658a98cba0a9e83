// The persona file SOUL.md in the backend profile, the user's own text or one the desktop made:
// the view of it (ReadIdentityView), a rename over it (WriteIdentity), saving it as the user's
// text (WriteSOUL), and the text functions under them.
//
// Holds: the view shows the file as it is (its first 300 characters as the preview) and calls it
// the user's own unless it carries the template's marker; a rename regenerates only a generated
// file, and over the user's own text changes nothing but its "# " title line and the character
// pack block, which stays the user's own; saving the text stores it with LF line ends and one
// final newline, or refuses it (blank, over 8000 characters) and leaves the file as it was.
#include "fuzz_target.h"
#include "persona_own_text.h"

#include "common/config.h"
#include "common/text.h"
#include "conversation/identity/identity_file.h"
#include "conversation/identity/identity_store.h"
#include "conversation/identity/persona_file.h"
#include "conversation/identity/persona_text.h"
#include "support/fake_wsl_host.h"

namespace velkin {
namespace {

void checkTextFunctions(std::string_view text) {
  FUZZ_CHECK(toLFLineEnds(text).find('\r') == std::string::npos, "a CR survived in {}", fuzz::excerpt(text));
  const bool marked = text.find(kPackBlockStart) != std::string_view::npos;
  FUZZ_CHECK(stripCharacterPackBlock(text).found == marked, "block of {}", fuzz::excerpt(text));
  const std::string block = extractCharacterPackBlock(text);
  FUZZ_CHECK(block.empty() || block.starts_with(kPackBlockStart), "block {}", fuzz::excerpt(block));
  const std::string retitled = retitleSOUL(text, "小雾");
  const auto firstEnd = [](std::string_view t) { return std::min(t.find_first_of("\r\n"), t.size()); };
  FUZZ_CHECK(std::string_view(retitled).substr(firstEnd(retitled)) == text.substr(firstEnd(text)),
             "retitling changed more than the title of {}", fuzz::excerpt(text));
}

void checkView(const FakeWslHost& host, const Config& cfg, const std::string& text) {
  const IdentityView view = ReadIdentityView(host, cfg);
  FUZZ_CHECK(view.soulContent == text, "the view does not show the file {}", fuzz::excerpt(text));
  const std::string preview = runeCount(text) > 300 ? truncateRunes(text, 300) + "…" : text;
  FUZZ_CHECK(view.soulPreview == preview, "preview {}", fuzz::excerpt(view.soulPreview));
  FUZZ_CHECK(view.soulCustomized == (text.find(kSoulTemplateMarker) == std::string::npos), "customised {} for {}",
             view.soulCustomized, fuzz::excerpt(text));
}

void checkRename(FakeWslHost& host, const Config& cfg, const std::string& text) {
  const bool own = text.find(kSoulTemplateMarker) == std::string::npos;
  FUZZ_CHECK(WriteIdentity(host, cfg, "小雾", "她").ok(), "a rename over {} failed", fuzz::excerpt(text));
  const std::string after = readSOULFile(host, cfg).bytes;
  if (!own) {
    FUZZ_CHECK(ReadIdentity(host, cfg).soulHash == hashText(after), "a regenerated file without its hash");
    return;
  }
  FUZZ_CHECK(fuzz::ownPersonaText(after) == fuzz::ownPersonaText(text), "a rename changed the user's text {} into {}",
             fuzz::excerpt(text), fuzz::excerpt(after));
  FUZZ_CHECK(ReadIdentityView(host, cfg).soulCustomized, "the user's text no longer counts as theirs");
}

void checkSave(FakeWslHost& host, const Config& cfg, const std::string& text) {
  const std::string before = readSOULFile(host, cfg).bytes;
  const Result<IdentityView> saved = WriteSOUL(host, cfg, text, false);
  const std::string after = readSOULFile(host, cfg).bytes;
  const std::string lf = toLFLineEnds(text);
  if (trimSpace(lf).empty() || runeCount(lf) > kMaxSoulRunes) {
    FUZZ_CHECK(!saved.ok() && after == before, "a refused text was written: {}", fuzz::excerpt(text));
    return;
  }
  FUZZ_CHECK(saved.ok() && after == (lf.ends_with('\n') ? lf : lf + "\n"), "saved {} as {}", fuzz::excerpt(text),
             fuzz::excerpt(after));
}

}  // namespace
}  // namespace velkin

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace velkin;
  const std::string text(fuzz::asText(data, size));
  checkTextFunctions(text);
  FakeWslHost host;
  Config cfg;
  host.addFile(cfg.distro, cfg.profile + "/SOUL.md", text);
  checkView(host, cfg, text);
  checkRename(host, cfg, text);
  checkSave(host, cfg, text);
  return 0;
}
