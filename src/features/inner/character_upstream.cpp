/*
 * Sends character writes to the day service, recognises refusals by their code and shapes what
 * goes back to the partner. A write goes out through postResendingWithoutSeedSiblings, which asks
 * refusedWithCodeHolding whether a second try is due. The caller then turns the answer that counts
 * into a success reply or a refusal sentence.
 */
#include "features/inner/character_upstream.h"

#include "common/text.h"
#include "living/kit/phone_client.h"
#include "server/desktop.h"

#include <algorithm>

namespace velkin {

namespace {

std::string refusalCode(const Json& answer) {
  std::string code = jsonString(answer, "reason_code");
  if (code.empty()) code = jsonString(answer, "error");
  return toUpperUnicode(code);
}

}  // namespace

bool refusedWithCodeHolding(const PhoneReply& got, std::span<const std::string_view> words) {
  // The HTTP status is not looked at, so a 200 and a 400 with ok false count alike.
  if (!got.doc || jsonBool(got.doc->members(), "ok", true)) return false;  // only the JSON false refuses
  const std::string code = refusalCode(got.doc->members());
  return std::any_of(words.begin(), words.end(),
                     [&code](std::string_view word) { return code.find(word) != std::string::npos; });
}

PhoneReply postResendingWithoutSeedSiblings(Desktop& desk, std::string_view phonePath, const Json& request) {
  const std::string path(phonePath);
  PhoneReply got = desk.phone().phonePostJSON(path, request, kCharacterWriteLimit);
  // Without seed_siblings in the request a second post would only repeat the first, so its refusal
  // is returned as it stands.
  if (!request.contains("seed_siblings") || !refusedWithCodeHolding(got, kSeedSiblingsRefusals)) return got;
  Json older = request;
  older.erase("seed_siblings");
  return desk.phone().phonePostJSON(path, older, kCharacterWriteLimit);
}

Json characterSuccessReply(const Json& answer, PartnerScrub scrub) {
  const Json* data = jsonObject(answer, "data");
  return Json{{"ok", true},
              {"status", jsonMemberOrNull(answer, "status")},
              {"data", data ? applyPartnerScrub(scrub, *data) : jsonMemberOrNull(answer, "data")}};
}

std::optional<std::string> packRefusalSentence(const std::string& code) {
  // Matched by prefix, so PACK_FIELD_NOT_ALLOWED:kind qualifies too, and the sentence quotes the
  // whole code.
  if (code.starts_with("PACK_FIELD_NOT_ALLOWED")) {
    return "角色包里夹带了部署或用户层专属字段（" + code + "），按合同整份拒收";
  }
  if (code == "PACK_KIND_UNKNOWN") return "角色包 kind 必须为 proposed.character_pack.v1";
  if (code == "PACK_NOT_FICTIONAL") return "角色包必须显式声明 fictional: true（虚构角色）";
  return std::nullopt;
}

}  // namespace velkin
