/*
 * Answers the export, import and attestation of character packs, each with its own serve function
 * picked by handleV07CharacterPackTransfer. Each one first clears what can be decided locally,
 * then probes the day service, then posts, and writes exactly one reply on whichever path it
 * leaves. Export gathers its pack in an ExportSource, filled from the export answer or else from a
 * plain read. Import tries newer and older request forms and, on success, also updates the desktop
 * identity. Nothing is kept between requests.
 */
#include "features/inner/pack_transfer.h"

#include "common/text.h"
#include "features/inner/character_pack_view.h"
#include "features/inner/character_request.h"
#include "features/inner/character_upstream.h"
#include "features/inner/pack_identity_sync.h"
#include "features/inner/pack_transfer_shape.h"
#include "living/kit/partner_refusal.h"
#include "living/kit/phone_client.h"
#include "living/kit/phone_paths.h"
#include "living/kit/privacy_filter.h"
#include "living/kit/v07_frame.h"
#include "server/desktop.h"
#include "server/local_deployer.h"

#include <array>
#include <initializer_list>

namespace velkin {

namespace {

// False once the offline sentence has been written.
bool dayServiceUp(Desktop& desk, ReplyWriter& w, std::string_view offline) {
  // The caller must return at once on false, or a second reply would be written.
  if (desk.phone().dayServiceUp(kDayProbeLimit)) return true;
  writePartnerRefusal(w, partnerRefusal(200, offline));
  return false;
}

// ---- export ----

const Json* firstPackMember(const Json& object, std::initializer_list<std::string_view> keys) {
  // Order is preference: the first key holding a non-empty object wins, and an empty object is
  // passed over like a missing one. The pointer leads into the object given, so callers copy the
  // pack before that object goes away.
  for (const std::string_view key : keys) {
    const Json* value = jsonObject(object, key);
    if (value != nullptr && !value->empty()) return value;
  }
  return nullptr;
}

// The two members are filled independently: a file name from the export answer is still used when
// the pack has to come from the later read.
struct ExportSource {
  Json pack;  // null until found
  std::optional<std::string> suggestedName;
};

// The pack of the day service's own export, when it answered 200 with ok true.
void readExportAnswer(const PhoneReply& got, ExportSource& source) {
  // Any other answer leaves the source untouched, which sends serveExport on to readPackDocument.
  if (got.failed() || got.status != 200 || !got.doc || !jsonBool(got.doc->members(), "ok")) return;
  const Json& doc = got.doc->members();
  if (const Json* name = jsonMember(doc, "filename"); name != nullptr && name->is_string()) {
    source.suggestedName = name->get<std::string>();
  }
  const Json* pack = firstPackMember(doc, {"pack", "exportable_pack"});
  if (pack == nullptr) {
    if (const Json* data = jsonObject(doc, "data")) {
      const Json* name = jsonMember(*data, "filename");
      // The outer filename has precedence; the one inside data counts only when the outer was no
      // text.
      if (!source.suggestedName && name != nullptr && name->is_string()) source.suggestedName = name->get<std::string>();
      pack = firstPackMember(*data, {"exportable_pack", "pack", "active_pack"});
    }
  }
  if (pack != nullptr) {
    source.pack = *pack;
    return;
  }
  // Last resort, reached when no object form was found. Text that is blank, does not parse or
  // gives an empty object leaves the pack null.
  const std::string text = jsonString(doc, "pack_json");
  if (trimSpace(text).empty()) return;
  if (Result<Json> parsed = parseJson(text); parsed.ok() && parsed->is_object() && !parsed->empty()) {
    source.pack = std::move(*parsed);
  }
}

// The pack of the day service's read, as the partner sees it. False when the read failed.
bool readPackDocument(Desktop& desk, ExportSource& source) {
  const PhoneReply got = desk.phone().phoneGetJSON(kCharacterPackPath, kCharacterReadLimit);
  if (got.failed() || got.status != 200 || !got.doc) return false;
  const Json* data = jsonObject(got.doc->members(), "data");
  // The read itself worked, so this is true with the pack still null, and the caller reports that
  // there is no pack instead of a failed read.
  if (data == nullptr) return true;
  const Json view = scrubPartnerCharacterPack(*data);
  // Copied out because the pointer leads into the local view, which ends with this function.
  if (const Json* pack = firstPackMember(view, {"exportable_pack", "active_pack"})) source.pack = *pack;
  return true;
}

void serveExport(Desktop& desk, ReplyWriter& w) {
  if (!dayServiceUp(desk, w, "日常服务尚未启动，暂时无法导出角色包")) return;
  ExportSource source;
  readExportAnswer(
      desk.phone().phonePostJSON(kCharacterPackPath, Json{{"action", "export_pack"}}, kCharacterWriteLimit), source);
  // The second request is made only when the export answer gave no pack.
  if (source.pack.is_null() && !readPackDocument(desk, source)) {
    return writePartnerRefusal(w, partnerRefusal(200, "读取角色包失败，请稍后重试"));
  }
  if (source.pack.is_null()) return writePartnerRefusal(w, partnerRefusal(200, "当前没有可导出的角色包"));
  // The text is made from what the writer lets through, so that the file and the object agree.
  const Json exported = scrubPartnerMapDeep(v07ExportablePack(source.pack));
  writePartnerV07JSON(w, 200,
                      Json{{"ok", true},
                           {"filename", v07PackExportFileName(exported, source.suggestedName.value_or(""))},
                           {"pack_json", dumpJson(exported, 2)},
                           {"pack", exported},
                           {"exportable_pack", exported}});
}

// ---- import ----

std::string importRefusalReason(const std::string& code) {
  // Known pack codes become sentences, another code such as "X_FAILED" is shown as it is, and an
  // empty one becomes the fixed code, so the reason is never blank.
  if (std::optional<std::string> sentence = packRefusalSentence(code)) return *sentence;
  return code.empty() ? "CHARACTER_PACK_IMPORT_REJECTED" : code;
}

// import_pack_json, then (for a day service that does not know it) apply_custom_pack; each with
// seed_siblings first.
PhoneReply postImport(Desktop& desk, const Json& pack) {
  PhoneReply got = postResendingWithoutSeedSiblings(
      desk, kCharacterPackPath, Json{{"action", "import_pack_json"}, {"pack", pack}, {"seed_siblings", true}});
  constexpr std::array<std::string_view, 2> kActionUnknown = {"ACTION_INVALID", "UNKNOWN_ACTION"};
  // An unknown action is not among the seed_siblings refusals, so it comes straight here after one
  // post. The fallback starts again with seed_siblings, since the refusal of one action says
  // nothing about the other.
  if (!refusedWithCodeHolding(got, kActionUnknown)) return got;
  return postResendingWithoutSeedSiblings(
      desk, kCharacterPackPath, Json{{"action", "apply_custom_pack"}, {"pack", pack}, {"seed_siblings", true}});
}

void serveImport(Desktop& desk, ReplyWriter& w, const Json& body) {
  // Checked before the probe, so a body without a usable pack gets its 400 even while the day
  // service is down.
  const Result<Json> pack = v07ExtractImportPack(body);
  if (!pack.ok()) {
    return writePartnerV07JSON(w, 400, Json{{"ok", false},
                                            {"reason", "请提供有效的 .pack.json 角色包对象"},
                                            {"reason_code", kInvalidPackJSON}});
  }
  if (!dayServiceUp(desk, w, "日常服务尚未启动，暂时无法导入角色包")) return;
  const PhoneReply got = postImport(desk, *pack);
  // Tested ahead of the general failure so that an undeployed interface gets its own sentence.
  if (got.status == 404) return writePartnerRefusal(w, partnerRefusal(200, "当前运行环境尚未部署开源角色包接口"));
  if (got.failed() || !got.doc) return writePartnerRefusal(w, partnerRefusal(200, "导入角色包失败，请稍后重试"));
  const Json& answer = got.doc->members();
  if (jsonBool(answer, "ok")) {
    Json reply = characterSuccessReply(answer, scrubPartnerCharacterPack);
    // A copy, because the sync adds `identity` to the same reply while it still reads the pack. It
    // is the scrubbed data, not the raw answer, and null when data is no object, which the sync
    // then receives as nullptr.
    const Json applied = jsonObject(answer, "data") ? reply["data"] : Json();
    v07SyncAppliedPackIdentity(desk, *pack, applied.is_object() ? &applied : nullptr, reply);
    return writePartnerV07JSON(w, 200, std::move(reply));
  }
  const std::string code = jsonString(answer, "reason_code");
  writePartnerV07JSON(w, 200, Json{{"ok", false}, {"reason_code", code}, {"reason", importRefusalReason(code)}});
}

// ---- attestation ----

bool asksWithoutAttestedBy(const PhoneReply& got) {
  if (got.status != 400 || !got.doc) return false;
  const std::string code = jsonString(got.doc->members(), "reason_code");
  // Compared as sent, without upper-casing: the two words are looked for in exactly this case.
  return code.find("INVALID_FIELDS") != std::string::npos || code.find("attested_by") != std::string::npos;
}

std::string attestRefusalReason(const Json& answer) {
  // The code is preferred to the reason text; the fixed code stands in when both are empty or
  // missing.
  for (const std::string_view key : {"reason_code", "reason"}) {
    if (std::string text = jsonString(answer, key); !text.empty()) return text;
  }
  return "CHARACTER_PACK_ATTEST_REJECTED";
}

void serveAttestation(Desktop& desk, ReplyWriter& w, const Request& r, const Json& body) {
  // Comes before the probe and the post, so a caller turned away here causes no traffic to the day
  // service.
  if (!requireLocalDeployer(desk, w, r)) return;
  if (!dayServiceUp(desk, w, "日常服务尚未启动，暂时无法完成角色包部署确认")) return;
  Json request{{"action", "attest_character_pack"}, {"attested_by", "deployer"}};
  if (std::string sha = trimmed(jsonString(body, "pack_sha256")); !sha.empty()) request["pack_sha256"] = sha;
  PhoneReply got = desk.phone().phonePostJSON(kCharacterPackPath, request, kCharacterWriteLimit);
  if (asksWithoutAttestedBy(got)) {
    // Only this member is dropped; a pack_sha256 stays in the second request, so the confirmation
    // still names the same pack.
    request.erase("attested_by");
    got = desk.phone().phonePostJSON(kCharacterPackPath, request, kCharacterWriteLimit);
  }
  if (got.status == 404) return writePartnerRefusal(w, partnerRefusal(200, "当前运行环境尚未部署角色包确认接口"));
  if (got.failed() || !got.doc) return writePartnerRefusal(w, partnerRefusal(200, "提交角色包部署确认失败，请稍后重试"));
  const Json& answer = got.doc->members();
  if (jsonBool(answer, "ok")) return writePartnerV07JSON(w, 200, characterSuccessReply(answer, scrubPartnerCharacterPack));
  writePartnerV07JSON(w, 200, Json{{"ok", false},
                                   {"reason", attestRefusalReason(answer)},
                                   {"reason_code", jsonMemberOrNull(answer, "reason_code")}});
}

}  // namespace

// The names are compared exactly, so op must arrive trimmed and lower-cased; "Export_Pack" would
// be declined.
bool handleV07CharacterPackTransfer(Desktop& desk, ReplyWriter& w, const Request& r, std::string_view op,
                                    const Json& body) {
  if (op == "export_pack") {
    serveExport(desk, w);
  } else if (op == "import_pack" || op == "import_pack_json") {
    serveImport(desk, w, body);
  } else if (op == "attest_character_pack") {
    serveAttestation(desk, w, r, body);
  } else {
    // Nothing has been written at this point, so the caller still owes the reply.
    return false;
  }
  return true;
}

}  // namespace velkin
