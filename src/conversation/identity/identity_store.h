// The companion's identity and persona as the page sees and edits them: the view over the
// identity file and SOUL.md, renaming, saving the persona text, and applying a character pack.
//
// A generated SOUL.md (no hash and the template marker, or the stored hash of its text) is
// regenerated freely; a customised one is only patched (title line, pack block). Every write
// holds the identity lock from its read of the current state to its last write, and both files
// are written whole, so a rename racing a persona save never regenerates over the user's text.
// A SOUL.md that exists but cannot be read is never regenerated over: a rename leaves it as it
// is, and a reset or a pack reports the read error.
#pragma once

#include "common/result.h"
#include "conversation/identity/identity_file.h"

#include <string>

namespace velkin {

struct Config;
class RecordFields;
class WslHost;

struct IdentityView {
  Identity identity;
  bool soulCustomized = false;  // the user's own text is in SOUL.md
  std::string soulPreview;      // the file's first 300 characters and "…" when longer; "" without a file
  std::string soulContent;      // the whole file, or the template when it cannot be read
};

// The identity's "name", "pronoun", "soul_hash", then "soul_customized", "soul_preview",
// "soul_content".
void bindFields(RecordFields& fields, IdentityView& view);

// Never fails.
IdentityView ReadIdentityView(const WslHost& host, const Config& cfg);

// Sets name and pronoun (trimmed; blank gives "TA"). Refused before anything is written:
// "名字太长了（最多 40 个字）", "代词太长了（最多 16 个字）". A generated or missing SOUL.md is
// regenerated for them (its pack block kept, pronoun lines updated) and its new hash stored; a
// customised one is patched. Failures of SOUL.md are ignored; a failure to write the identity
// file is the error.
Result<IdentityView> WriteIdentity(WslHost& host, const Config& cfg, const std::string& name,
                                   const std::string& pronoun);

// Saves the user's persona text (line ends made LF, a final newline added), which then counts as
// customised; refused: "人格设定内容不能为空", "人格设定最多 8000 字". A reset regenerates the
// template for the current identity (keeping the pack block) and stores its hash. Failures of
// SOUL.md are the error; failures of the identity file are ignored.
Result<IdentityView> WriteSOUL(WslHost& host, const Config& cfg, const std::string& content, bool reset);

}  // namespace velkin
