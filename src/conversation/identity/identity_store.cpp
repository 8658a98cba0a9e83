/*
 * Combines the identity file and SOUL.md into one view and changes the two together. A writer
 * holds the identity lock from reading the current state until the view it returns has been read
 * back. SOUL.md is written before the identity file that records its hash, so a newly stored hash
 * refers to a text already on disk. ReadIdentityView takes no lock, so the writers can call it
 * while holding theirs.
 */
#include "conversation/identity/identity_store.h"

#include "common/record_decode.h"
#include "common/text.h"
#include "conversation/identity/persona_file.h"
#include "conversation/identity/persona_text.h"

namespace velkin {

namespace {

constexpr std::size_t kPreviewRunes = 300;

// Trimmed, "TA" when blank; an error when longer than `limit` characters.
Result<std::string> identityValue(const std::string& given, std::size_t limit, const char* tooLong) {
  std::string value = trimmed(given);
  if (value.empty()) return std::string(kNeutralIdentity);
  // Measured after trimming, so surrounding spaces do not count towards the limit.
  if (runeCount(value) > limit) return Error{tooLong};
  return value;
}

// The user's text as it is saved, or the refusal.
Result<std::string> userSoulText(const std::string& content) {
  std::string text = toLFLineEnds(content);
  if (trimSpace(text).empty()) return Error{"人格设定内容不能为空"};
  // Counted after CRLF became LF and before the final newline goes on: 8000 characters without one
  // are saved as 8001.
  if (runeCount(text) > kMaxSoulRunes) return Error{"人格设定最多 8000 字"};
  if (!text.ends_with('\n')) text.push_back('\n');
  return text;
}

}  // namespace

void bindFields(RecordFields& fields, IdentityView& view) {
  // The identity's own overload adds its three members first.
  bindFields(fields, view.identity);
  fields.add("soul_customized", view.soulCustomized)
      .add("soul_preview", view.soulPreview)
      .add("soul_content", view.soulContent);
}

IdentityView ReadIdentityView(const WslHost& host, const Config& cfg) {
  IdentityView view;
  view.identity = ReadIdentity(host, cfg);
  const FileRead soul = readSOULFile(host, cfg);
  view.soulCustomized = soulIsCustomized(soul, view.identity.soulHash);
  if (soul.ok()) {
    view.soulContent = soul.bytes;
    view.soulPreview = clipRunes(soul.bytes, kPreviewRunes);
  } else {
    // Shown to the page but not written; the preview stays empty.
    view.soulContent = renderSOUL(view.identity.name, view.identity.pronoun);
  }
  return view;
}

Result<IdentityView> WriteIdentity(WslHost& host, const Config& cfg, const std::string& name,
                                   const std::string& pronoun) {
  const Result<std::string> newName = identityValue(name, kMaxNameRunes, "名字太长了（最多 40 个字）");
  if (!newName.ok()) return Error{newName.error()};
  const Result<std::string> newPronoun = identityValue(pronoun, kMaxPronounRunes, "代词太长了（最多 16 个字）");
  if (!newPronoun.ok()) return Error{newPronoun.error()};

  const auto lock = lockIdentity(host, cfg);
  Identity next = ReadIdentity(host, cfg);
  next.name = newName.value();
  next.pronoun = newPronoun.value();
  const FileRead soul = readSOULFile(host, cfg);
  // A failed read skips SOUL.md altogether, since its text might be the user's; the identity is
  // still saved below.
  if (soul.state != ReadState::failed) {
    if (!soulIsCustomized(soul, next.soulHash)) {
      const std::string text = regenerateSOUL(next.name, next.pronoun, soul.bytes);
      // When the write fails the old hash stays, because it still belongs to the file on disk.
      if (writeSOULFile(host, cfg, text).ok()) next.soulHash = hashText(text);
    } else if (const std::string patched = patchCustomizedSOUL(soul.bytes, next.name, next.pronoun);
               patched != soul.bytes) {
      (void)writeSOULFile(host, cfg, patched);  // ignored: the rename stands without the patch
    }
  }
  if (Status written = writeIdentityFile(host, cfg, next); !written.ok()) return Error{written.error()};
  return ReadIdentityView(host, cfg);
}

Result<IdentityView> WriteSOUL(WslHost& host, const Config& cfg, const std::string& content, bool reset) {
  const auto lock = lockIdentity(host, cfg);
  Identity identity = ReadIdentity(host, cfg);
  std::string text;
  if (reset) {
    // Read for its pack block, which the new template takes over.
    const FileRead soul = readSOULFile(host, cfg);
    if (soul.state == ReadState::failed) return Error{soul.error};
    text = regenerateSOUL(identity.name, identity.pronoun, soul.bytes);
  } else {
    Result<std::string> own = userSoulText(content);
    if (!own.ok()) return Error{own.error()};
    text = std::move(own).value();
  }
  if (Status written = writeSOULFile(host, cfg, text); !written.ok()) return Error{written.error()};
  if (reset) {
    // After a user's own text no hash is stored: that would mark it as generated and open it to
    // regeneration.
    identity.soulHash = hashText(text);
    (void)writeIdentityFile(host, cfg, identity);  // ignored: the text is saved, and reads as customised
  }
  return ReadIdentityView(host, cfg);
}

}  // namespace velkin
