// The side-by-side revisit of two delivered versions of one of the companion's works, as the
// wardrobe-pocket route reads it (GET with mode "revisit"): the ids checked, the day service's
// path built, and its answer turned into the partner's reply. Pure; the route probes the day
// service first and refuses with its offline sentence before any of this runs.
//
// Refusals are HTTP 200 {ok: false, reason}; a success is {ok: true, revisit}.
//   an id empty (after trimming)            "请指定作品编号与左右两个不同的版本编号"
//   left equal to right (byte for byte)     "左右两侧需要选择不同的历史版本"
//   the day service answered 404            "当前运行环境尚未启用作品旧版并排接口"
//   no answer, or no object                 "读取作品版本对比失败，请稍后重试"
//   ok true                                 revisit: scrubPartnerWorkRevisit of data (null when data is no object)
//   refused: its reason_code, translated when known ("NOT_A_PROJECT", "SHARE_ENVELOPE_NOT_A_PROJECT",
//   "VERSIONS_NOT_DISTINCT", "VERSION_NOT_IN_ARTIFACT", exact), else as it came; none: "WORK_REVISIT_REJECTED"
#pragma once

#include "common/json.h"
#include "living/kit/phone_types.h"
#include "server/request.h"

#include <optional>
#include <string>
#include <string_view>

namespace velkin {

struct WorkRevisitIds {
  std::string artifactId;
  std::string leftVersionId;
  std::string rightVersionId;
};

// Whether a GET asks for the revisit: its first `mode`, trimmed, is exactly "revisit".
bool isWorkRevisitRead(const Request& r);

// The first value of each id in the query, trimmed.
WorkRevisitIds workRevisitIdsOf(const Request& r);

// The sentence refusing ids that cannot be compared; nullopt when they can.
std::optional<std::string_view> workRevisitIdsRefusal(const WorkRevisitIds& ids);

// "/api/phone/pocket/work-revisit?artifact_id=…&left_version_id=…&right_version_id=…", the ids
// form-encoded in that order.
std::string workRevisitPhonePath(const WorkRevisitIds& ids);

// The partner's reply to the day service's answer.
Json workRevisitAnswer(const PhoneReply& got);

}  // namespace velkin
