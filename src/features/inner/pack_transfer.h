// The character pack transfer, which rides on /api/v07/sensory-character: export of the active
// pack, import of a pack, and the local deployer's attestation. The route offers every POST body
// that parses as an object to handleV07CharacterPackTransfer first; it answers export_pack,
// import_pack, import_pack_json and attest_character_pack completely and declines every other
// operation. Every reply goes through writePartnerV07JSON, HTTP 200 unless said otherwise.
//
//   export_pack            probe (offline sentence) -> POST export_pack (4 s): a pack from its
//                          answer (200, ok true: pack, exportable_pack, data's exportable_pack,
//                          pack or active_pack, pack_json parsed) -> else GET the pack (3 s):
//                          the scrubbed exportable_pack or active_pack -> {ok, filename,
//                          pack_json (two-space indent), pack, exportable_pack}, the pack cleaned
//                          (pack_transfer_shape.h) and passed through the partner privacy walk;
//                          the read failing: "读取角色包失败，请稍后重试"; no pack:
//                          "当前没有可导出的角色包".
//   import_pack(_json)     the pack (v07ExtractImportPack; else 400 INVALID_PACK_JSON) -> probe
//                          -> import_pack_json with seed_siblings, without it when refused for
//                          it, then apply_custom_pack the same two ways when the action is
//                          unknown (at most four calls) -> ok true: {ok, status, data (scrubbed)}
//                          and the identity sync (pack_identity_sync.h); a refusal: {ok: false,
//                          reason_code (the day service's text, else ""), reason}.
//   attest_character_pack  this computer only (403 DEPLOYER_LOCAL_ONLY, nothing sent) -> probe
//                          -> {attested_by "deployer", pack_sha256 when given} -> once more without
//                          attested_by after a 400 whose reason_code holds INVALID_FIELDS or
//                          attested_by -> {ok, status, data (scrubbed)}, or {ok: false, reason,
//                          reason_code as it came}.
#pragma once

#include "common/json.h"
#include "server/reply_writer.h"
#include "server/request.h"

#include <string_view>

namespace velkin {

class Desktop;

// op: the body's op (else action), trimmed and lower-cased. True when it wrote the reply.
bool handleV07CharacterPackTransfer(Desktop& desk, ReplyWriter& w, const Request& r, std::string_view op,
                                    const Json& body);

}  // namespace velkin
