/*
 * Turns a revisit query into the day service's path, and the service's answer into the partner's
 * reply, with no I/O of its own. The ids from workRevisitIdsOf should go through
 * workRevisitIdsRefusal first, because workRevisitPhonePath encodes whatever it is given. The
 * answer then goes to workRevisitAnswer, which shares its sentence about identical versions with
 * the local check.
 */
#include "features/drawers/work_revisit.h"

#include "common/text.h"
#include "common/url_encoding.h"
#include "features/drawers/wardrobe_pocket_scrub.h"
#include "living/kit/phone_paths.h"

#include <array>
#include <utility>

namespace velkin {

namespace {

constexpr std::string_view kSameVersions = "左右两侧需要选择不同的历史版本";
constexpr std::string_view kNotAWork = "该编号不是可并排对照的作品手稿";

constexpr std::array<std::pair<std::string_view, std::string_view>, 4> kRefusals = {{
    {"NOT_A_PROJECT", kNotAWork},
    {"SHARE_ENVELOPE_NOT_A_PROJECT", kNotAWork},
    {"VERSIONS_NOT_DISTINCT", kSameVersions},
    {"VERSION_NOT_IN_ARTIFACT", "所选版本不属于同一份作品"},
}};

// An absent parameter becomes an empty string, so it is refused just like a blank one.
std::string firstTrimmed(const Request& r, std::string_view name) { return trimmed(r.queryValue(name).value_or("")); }

Json refusal(std::string_view reason) { return Json{{"ok", false}, {"reason", reason}}; }

std::string refusalReason(const Json& doc) {
  const std::string code = jsonString(doc, "reason_code");
  if (code.empty()) return "WORK_REVISIT_REJECTED";
  // The match is exact: "not_a_project" in lower case finds no sentence and is returned as it
  // came.
  for (const auto& [known, sentence] : kRefusals) {
    if (code == known) return std::string(sentence);
  }
  return code;
}

}  // namespace

bool isWorkRevisitRead(const Request& r) { return firstTrimmed(r, "mode") == "revisit"; }

WorkRevisitIds workRevisitIdsOf(const Request& r) {
  return {firstTrimmed(r, "artifact_id"), firstTrimmed(r, "left_version_id"), firstTrimmed(r, "right_version_id")};
}

std::optional<std::string_view> workRevisitIdsRefusal(const WorkRevisitIds& ids) {
  if (ids.artifactId.empty() || ids.leftVersionId.empty() || ids.rightVersionId.empty()) {
    return "请指定作品编号与左右两个不同的版本编号";
  }
  // Follows the empty check so that two blank ids are reported as missing, not as identical. "V1"
  // and "v1" count as different.
  if (ids.leftVersionId == ids.rightVersionId) return kSameVersions;
  return std::nullopt;
}

std::string workRevisitPhonePath(const WorkRevisitIds& ids) {
  return std::string(kPocketWorkRevisitPath) + "?" + formEncode({{"artifact_id", ids.artifactId},
                                                         {"left_version_id", ids.leftVersionId},
                                                         {"right_version_id", ids.rightVersionId}});
}

Json workRevisitAnswer(const PhoneReply& got) {
  // Tested ahead of the general failure so that a missing endpoint keeps its own sentence.
  if (got.status == 404) return refusal("当前运行环境尚未启用作品旧版并排接口");
  if (got.failed() || !got.doc) return refusal("读取作品版本对比失败，请稍后重试");
  const Json& doc = got.doc->members();
  if (!jsonBool(doc, "ok")) return refusal(refusalReason(doc));
  const Json* data = jsonObject(doc, "data");
  return Json{{"ok", true}, {"revisit", data ? scrubPartnerWorkRevisit(*data) : Json(nullptr)}};
}

}  // namespace velkin
