/*
 * Turns the page's expected_head_revision into a request fragment, accepted in every case; the
 * string test comes first and returns, so text never reaches the integer conversion.
 */
#include "features/neighbourhood/elastic_play_request.h"

#include "living/kit/proxy_kit.h"

namespace velkin {

namespace {

constexpr int kRevisionRunes = 96;

}  // namespace

RuleOutcome expectedHeadRevision(const Json& body) {
  const Json revision = jsonMemberOrNull(body, "expected_head_revision");
  if (revision.is_string()) {
    std::string text = v04TruncateRunes(revision.get_ref<const std::string&>(), kRevisionRunes);
    // Text with nothing left after the clip yields an empty object.
    if (text.empty()) return RuleOutcome::accepted(Json::object());
    return RuleOutcome::accepted({{"expected_head_revision", std::move(text)}});
  }
  if (const std::optional<std::int64_t> n = asInt64Value(revision)) {
    return RuleOutcome::accepted({{"expected_head_revision", *n}});
  }
  return RuleOutcome::accepted(Json::object());
}

}  // namespace velkin
