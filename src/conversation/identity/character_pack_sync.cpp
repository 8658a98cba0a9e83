/*
 * Under one lock, reads both files, works out the new SOUL.md from the pack, and writes it ahead
 * of the identity file that holds its hash.
 */
#include "conversation/identity/character_pack_sync.h"

#include "conversation/identity/character_pack.h"
#include "conversation/identity/persona_file.h"
#include "conversation/identity/persona_text.h"

namespace velkin {

Result<IdentityView> SyncCharacterPackToIdentityAndSOUL(WslHost& host, const Config& cfg, const Json& pack) {
  if (!pack.is_object()) return ReadIdentityView(host, cfg);
  const CharacterPackPersona persona = readCharacterPack(pack);

  const auto lock = lockIdentity(host, cfg);
  Identity next = ReadIdentity(host, cfg);
  const FileRead soul = readSOULFile(host, cfg);
  if (soul.state == ReadState::failed) return Error{soul.error};
  // Decided from the old text and old hash, before either is replaced.
  const bool customized = soulIsCustomized(soul, next.soulHash);
  if (persona.name) next.name = *persona.name;
  if (persona.pronoun) next.pronoun = *persona.pronoun;

  // An empty block still removes the old one, since the base below is rendered without it or
  // stripped of it.
  const std::string block = persona.core.empty() && persona.habits.empty()
                                ? std::string()
                                : renderCharacterPackBlock(next.pronoun, persona.core, persona.habits);
  const std::string base =
      customized ? customizedSOULWithoutBlock(soul.bytes, next.name) : renderSOUL(next.name, next.pronoun);
  const std::string text = soulWithPackBlock(base, block);
  if (Status written = writeSOULFile(host, cfg, text); !written.ok()) return Error{written.error()};
  // Storing a hash for a customised text would make it count as generated, and the next rename
  // would regenerate over it.
  if (!customized) next.soulHash = hashText(text);
  (void)writeIdentityFile(host, cfg, next);  // ignored: SOUL.md, which the gateway reads, holds the pack
  return ReadIdentityView(host, cfg);
}

}  // namespace velkin
