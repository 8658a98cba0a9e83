/*
 * Serves one route in two halves. A GET joins the identity read on this desktop with the character
 * pack and the sensory field fetched through the phone client. A POST passes through the pack
 * transfer, the day-service probe, request decoding, the operation table and the rebuild, and the
 * post at the end is reached only when all of them let it through. Each step that fails writes its
 * own reply and returns, so a request gets its answer from the first step that stops it.
 */
#include "features/inner/sensory_character_route.h"

#include "common/config_store.h"
#include "common/record_decode.h"
#include "common/text.h"
#include "conversation/identity/identity_file.h"
#include "features/inner/character_pack_view.h"
#include "features/inner/character_request.h"
#include "features/inner/character_upstream.h"
#include "features/inner/pack_identity_sync.h"
#include "features/inner/pack_transfer.h"
#include "living/kit/partner_refusal.h"
#include "living/kit/partner_route_table.h"
#include "living/kit/phone_client.h"
#include "living/kit/phone_paths.h"
#include "living/kit/privacy_filter.h"
#include "living/kit/v07_frame.h"
#include "server/desktop.h"
#include "server/request_helpers.h"

namespace velkin {

namespace {

// Shared by the two ways a body can be unusable, too large or not decodable, so the page gets the
// same document for both.
void writeBadJSON(ReplyWriter& w) {
  writePartnerV07JSON(w, 400, Json{{"ok", false}, {"error", "BAD_JSON"}, {"reason", "BAD_JSON"}});
}

// ---- reading ----

Json localIdentity(Desktop& desk) {
  return Json(recordJson(ReadIdentity(desk.wsl(), desk.config().current())));
}

// Keeps ok true and status 200 because the local identity is still a good answer when the phone's
// half is absent. The identity is moved in, so a caller must return straight after this call.
void writeReadFailure(ReplyWriter& w, Json identity, std::string_view code) {
  writePartnerV07JSON(w, 200, Json{{"ok", true},
                                   {"supported", false},
                                   {"reason_code", code},
                                   {"local_identity", std::move(identity)},
                                   {"character_pack", nullptr},
                                   {"sensory_field", nullptr}});
}

// The partner's view of the sensory field, or null unless the read came whole with ok true.
Json sensoryView(Desktop& desk) {
  const PhoneReply got = desk.phone().phoneGetJSON(kBodySensoryPath, kCharacterReadLimit);
  const Json* data = okDataObject(got);
  return data ? scrubPartnerSensoryField(*data) : Json(nullptr);
}

// The identity is read first because every answer below carries it, the failures too. The pack
// read alone decides supported; the sensory field is fetched last, once the pack has been
// accepted.
void serveRead(Desktop& desk, ReplyWriter& w) {
  Json identity = localIdentity(desk);
  if (!desk.phone().dayServiceUp(kDayProbeLimit)) return writeReadFailure(w, std::move(identity), "DAY_PORT_OFFLINE");
  const PhoneReply got = desk.phone().phoneGetJSON(kCharacterPackPath, kCharacterReadLimit);
  // Tested ahead of the general failure so that a missing endpoint keeps its own code and is not
  // reported as unreachable.
  if (got.status == 404) return writeReadFailure(w, std::move(identity), "SENSORY_CHARACTER_API_NOT_DEPLOYED");
  if (got.failed() || !got.doc) return writeReadFailure(w, std::move(identity), "SENSORY_CHARACTER_UNREACHABLE");
  const Json& doc = got.doc->members();
  if (!jsonBool(doc, "ok")) {
    // The conditional below makes a std::string that lives until writeReadFailure returns, so the
    // string_view parameter stays valid while the reply is built.
    const std::string code = jsonString(doc, "reason_code");
    return writeReadFailure(w, std::move(identity), code.empty() ? "CHARACTER_PACK_REFUSED" : code);
  }
  // An ok answer without a data object still counts as supported; character_pack and data are then
  // both null.
  const Json* data = jsonObject(doc, "data");
  const Json pack = data ? scrubPartnerCharacterPack(*data) : Json(nullptr);
  writePartnerV07JSON(w, 200, Json{{"ok", true},
                                   {"supported", true},
                                   {"reason_code", nullptr},
                                   {"local_identity", std::move(identity)},
                                   {"character_pack", pack},
                                   {"data", pack},
                                   {"sensory_field", sensoryView(desk)}});
}

// ---- writing ----

std::string rejectionReason(const Json& answer) {
  // Looks in the pack sentences first, then in the two sensory codes here. A code that none of
  // them knows goes to the page as it is, so a new upstream code still shows up as something
  // readable.
  std::string code = jsonString(answer, "reason_code");
  if (code.empty()) return "SENSORY_CHARACTER_REJECTED";
  if (std::optional<std::string> sentence = packRefusalSentence(code)) return *sentence;
  if (code == "PARTNER_SENSORY_NOTE_LIMIT") return "环境贴心便签已满 3 条，可以先清空旧便签再写新的";
  if (code == "ACCESSORY_MODE_INVALID") return "只有耳机类配饰可以开启「隔音滤噪」模式哦";
  return code;
}

// What the pack transfer needs from the raw body. The character request does not use it:
// readCharacterRequest starts again from the Request.
struct ParsedBody {
  Json object;
  std::string op;  // op when a non-empty text, else action when a text; trimmed and lower-cased
};
// The body when it is one JSON object (for the pack transfer); nullopt otherwise.
std::optional<ParsedBody> parsedObject(const std::string& body) {
  if (trimSpace(body).empty()) return std::nullopt;
  Result<Json> parsed = parseJson(body);
  if (!parsed.ok() || !parsed->is_object()) return std::nullopt;
  std::string op = jsonString(*parsed, "op");
  // The choice between op and action is made before trimming and lower-casing, so " Export " in
  // either one ends as "export". The text is copied out before the object is moved into the
  // result.
  if (op.empty()) op = jsonString(*parsed, "action");
  return ParsedBody{std::move(*parsed), toLowerUnicode(trimSpace(op))};
}

// Turns the upstream reply into the page's document. The three refusals all go out with status 200
// and a sentence, and only an accepted answer reaches the scrub and the identity sync.
void writeAnswer(Desktop& desk, ReplyWriter& w, const CharacterOp& op, const CharacterRequest& request,
                 const PhoneReply& got) {
  if (got.status == 404) return writePartnerRefusal(w, partnerRefusal(200, "当前运行环境尚未部署多感官与开源角色包接口"));
  if (got.failed() || !got.doc) return writePartnerRefusal(w, partnerRefusal(200, "保存角色包或感官留言失败，请稍后重试"));
  const Json& answer = got.doc->members();
  if (!jsonBool(answer, "ok")) return writePartnerRefusal(w, partnerRefusal(200, rejectionReason(answer)));
  const bool pack = op.module == CharacterModule::Pack;
  Json reply = characterSuccessReply(answer, pack ? scrubPartnerCharacterPack : scrubPartnerSensoryField);
  // The sync runs only when the upstream sent back a pack object. It gets a copy of data because
  // it also receives reply itself, which it may extend while reading the applied pack.
  if (pack && jsonObject(answer, "data") != nullptr) {
    const Json applied = reply["data"];
    v07SyncAppliedPackIdentity(desk, characterRequestPack(request), &applied, reply);
  }
  writePartnerV07JSON(w, 200, std::move(reply));
}

void serveWrite(Desktop& desk, const Request& r, ReplyWriter& w) {
  if (r.bodyTooLarge) return writeBadJSON(w);
  // Offered before the probe, so an offline day service does not stop a transfer at this point. A
  // true result ends the request; false lets the same body go on as an ordinary write.
  if (const std::optional<ParsedBody> body = parsedObject(r.body)) {
    if (handleV07CharacterPackTransfer(desk, w, r, body->op, body->object)) return;
  }
  // A body that is not an object, such as a blank one or [], skips the transfer but still meets
  // this probe first. With the day service down it therefore gets the offline sentence and not
  // BAD_JSON.
  if (!desk.phone().dayServiceUp(kDayProbeLimit)) {
    return writePartnerRefusal(w, partnerRefusal(200, "日常服务尚未启动，暂时无法同步角色包或感官便签"));
  }
  const std::optional<CharacterRequest> request =
      readCharacterRequest(w, r, partnerRouteBodyCap(kSensoryCharacterPattern));
  if (!request) return writeBadJSON(w);
  const CharacterOp* op = findCharacterOp(characterOperation(*request));
  if (op == nullptr) return writePartnerRefusal(w, partnerRefusal(400, "UNKNOWN_SENSORY_CHARACTER_OP"));
  // The rebuild both checks the request and makes the upstream body; its error text is the
  // sentence shown to the partner.
  const Result<Json> upstream = op->rebuild(*request);
  if (!upstream.ok()) return writePartnerRefusal(w, partnerRefusal(200, upstream.error()));
  // The module picks the endpoint here and the scrub in writeAnswer, so an operation's module must
  // match the kind of data its endpoint returns.
  const std::string_view path = op->module == CharacterModule::Pack ? kCharacterPackPath : kBodySensoryPath;
  writeAnswer(desk, w, *op, *request, postResendingWithoutSeedSiblings(desk, path, *upstream));
}

}  // namespace

void handleV07SensoryCharacter(Desktop& desk, const Request& r, ReplyWriter& w) {
  // Only GET and POST get past this check, which is why everything that is not GET below is
  // handled as a write.
  if (!requireMethod(r, w, {"GET", "POST"}, MethodRefusal::named)) return;
  if (r.method == "GET") return serveRead(desk, w);
  serveWrite(desk, r, w);
}

}  // namespace velkin
