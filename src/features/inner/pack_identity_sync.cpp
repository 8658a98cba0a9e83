/*
 * Carries an applied character pack over to the desktop's own identity. The full sync with the
 * merged pack is tried first; only when it fails or has nothing to work on does the narrower write
 * of name and pronoun follow. Both ways end in applied(), which is the one place that touches the
 * reply, the window title and the gateway, so a failed sync changes none of them here.
 */
#include "features/inner/pack_identity_sync.h"

#include "common/config_store.h"
#include "common/record_decode.h"
#include "common/text.h"
#include "conversation/gateway/supervisor.h"
#include "conversation/identity/character_pack_sync.h"
#include "conversation/identity/identity_store.h"
#include "server/desktop.h"
#include "server/shell_routes.h"

namespace velkin {

namespace {

const Json* activePackOf(const Json* appliedPack) {
  return appliedPack == nullptr ? nullptr : jsonObject(*appliedPack, "active_pack");
}

// The active pack wins member by member, not deeply. Request {display_name "A", persona {x: 1}}
// and active {display_name "B", pronouns null, persona {}} give {display_name "B", persona {x:
// 1}}: the null is skipped and the empty persona does not wipe out the real one.
Json mergedPack(const Json& requestPack, const Json* activePack) {
  Json merged = requestPack.is_object() ? requestPack : Json::object();
  if (activePack == nullptr) return merged;
  for (const auto& [key, value] : activePack->items()) {
    if (value.is_null()) continue;
    const bool emptyPersona = key == "persona" && value.is_object() && value.empty();
    if (emptyPersona && merged.contains("persona") && !merged["persona"].is_null()) continue;
    merged[key] = value;
  }
  return merged;
}

// The text member trimmed, else the same member of the pack's identity object.
std::string packText(const Json& activePack, std::string_view key) {
  std::string text = trimmed(jsonString(activePack, key));
  if (!text.empty()) return text;
  const Json* identity = jsonObject(activePack, "identity");
  return identity ? trimmed(jsonString(*identity, key)) : std::string();
}

void applied(Desktop& desk, const IdentityView& view, Json& reply) {
  reply["identity"] = Json(recordJson(view));
  syncWindowTitle(desk, view.identity.name);
  desk.sup().ReconfigureLater(desk.config().current());
}

}  // namespace

void v07SyncAppliedPackIdentity(Desktop& desk, const Json& requestPack, const Json* appliedPack, Json& reply) {
  const Config cfg = desk.config().current();
  const Json* activePack = activePackOf(appliedPack);
  if (const Json merged = mergedPack(requestPack, activePack); !merged.empty()) {
    const Result<IdentityView> view = SyncCharacterPackToIdentityAndSOUL(desk.wsl(), cfg, merged);
    if (view.ok()) return applied(desk, *view, reply);
  }
  if (activePack == nullptr) return;
  std::string name = packText(*activePack, "display_name");
  std::string pronoun = packText(*activePack, "pronouns");
  // With neither text there is nothing new to write, and filling both from the local identity
  // would only rewrite it.
  if (name.empty() && pronoun.empty()) return;
  const Identity local = ReadIdentity(desk.wsl(), cfg);
  if (name.empty()) name = local.name;
  if (pronoun.empty()) pronoun = local.pronoun;
  const Result<IdentityView> view = WriteIdentity(desk.wsl(), cfg, name, pronoun);
  if (view.ok()) applied(desk, *view, reply);
}

}  // namespace velkin
