// A JSON document as the two v0.9 partner routes meet it: as a page's POST body (the common guards,
// the allow-list and the action's checks of both routes), as a day-service document (the
// living-agency and world-commitments scrubbers) and as a day-service answer (the result writer,
// with and without the language-model mode).
//
// Holds: a body is either refused with a status and code of the routes' own, or rebuilt holding
// an allowed action and no forbidden client key, no erasure key and no operation key at any depth;
// the scrubbers leave their input unchanged and their output holds no sensitive member name at
// any depth, is stamped for the partner and carries every list they rewrite; the writer's reply
// carries llm_calls, a whole number from 0 to 100, and no sensitive member name.
#include <algorithm>
#include <set>
#include <string>

#include "common/text.h"
#include "features/town/agency_guards.h"
#include "features/town/agency_redaction.h"
#include "features/town/agency_result_writer.h"
#include "features/town/agency_route.h"
#include "features/town/agency_scrubbers.h"
#include "features/town/living_agency_route.h"
#include "features/town/world_commitments_route.h"
#include "fuzz_target.h"

namespace velkin {
namespace {

const std::set<std::string, std::less<>> kRefusalCodes = {
    "INVALID_FIELDS",           "SYCOPHANTIC_REASON_ERASURE_FORBIDDEN",
    "FORBIDDEN_CLIENT_KEY",     "MISSING_ACTION",
    "FORBIDDEN_PARTNER_ACTION", "MISSING_REQUIRED_FIELDS",
    "INVALID_OPTIONS",          "INVALID_OPTION_ID",
    "COERCION_NOT_PERSUASION",  "INVALID_STORE_ID",
    "INVALID_GENERATION_MODE",  "BAD_JSON",
};

// The first member name (trimmed and lower-cased) at any depth for which the rule holds.
template <class Rule>
std::string findKey(const Json& value, Rule rule) {
  if (value.is_object()) {
    for (const auto& [key, child] : value.items()) {
      if (rule(key)) return key;
      std::string found = findKey(child, rule);
      if (!found.empty()) return found;
    }
  } else if (value.is_array()) {
    for (const Json& child : value) {
      std::string found = findKey(child, rule);
      if (!found.empty()) return found;
    }
  }
  return {};
}

std::string normalized(std::string_view key) { return toLowerUnicode(trimSpace(key)); }

void checkRequest(const AgencyRoute& route, const Json& body) {
  const AgencyBuild built = v09AgencyUpstreamRequest(route, body);
  if (const auto* refusal = std::get_if<PartnerRefusal>(&built)) {
    const std::string code = refusal->reason.value_or("");
    FUZZ_CHECK(kRefusalCodes.count(code) == 1, "{} refused with {}", route.pattern, code);
    FUZZ_CHECK(refusal->status == 400 || refusal->status == 403 || refusal->status == 409, "status {}",
               refusal->status);
    return;
  }
  const Json& sent = std::get<AgencyWrite>(built).fields;
  const std::string action = sent.value("action", "");
  FUZZ_CHECK(
      std::any_of(route.actions.begin(), route.actions.end(), [&](const AgencyAction& a) { return a.name == action; }),
      "{} sent the action {}", route.pattern, action);
  const std::string forbidden = findKey(sent, [](std::string_view key) {
    const std::string name = normalized(key);
    return v09IsForbiddenClientKey(name) || name == kV09ReservationErasureKey;
  });
  FUZZ_CHECK(forbidden.empty(), "{} sent the key {}", route.pattern, forbidden);
  FUZZ_CHECK(!sent.contains("operation_key"), "the page's operation key was sent");
}

void checkScrubbed(const char* name, const Json& scrubbed, std::initializer_list<const char*> lists) {
  const std::string sensitive = findKey(scrubbed, v09IsSensitiveOutputKey);
  FUZZ_CHECK(sensitive.empty(), "{} kept {}", name, sensitive);
  FUZZ_CHECK(scrubbed.value("view", "") == "partner_default", "{} not stamped", name);
  for (const char* list : lists) FUZZ_CHECK(scrubbed[list].is_array(), "{} without {}", name, list);
}

void checkReply(const AgencyReply& reply) {
  const Json* calls = jsonMember(reply.body, "llm_calls");
  FUZZ_CHECK(calls != nullptr && calls->is_number_integer(), "no llm_calls in {}", fuzz::excerpt(reply.body.dump()));
  FUZZ_CHECK(calls->get<std::int64_t>() >= 0 && calls->get<std::int64_t>() <= 100, "llm_calls {}", calls->dump());
  const std::string sensitive = findKey(reply.body, v09IsSensitiveOutputKey);
  FUZZ_CHECK(sensitive.empty(), "the reply kept {}", sensitive);
}

}  // namespace
}  // namespace velkin

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  velkin::warmV09Redaction();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace velkin;
  Result<Json> parsed = parseJson(fuzz::asText(data, size));
  if (!parsed.ok() || !parsed->is_object()) return 0;
  const Json document = std::move(parsed).value();
  const Json before = document;

  checkRequest(v09LivingAgencyRoute(), document);
  checkRequest(v09WorldCommitmentsRoute(), document);

  checkScrubbed("living agency", scrubPartnerV09LivingAgency(document),
                {"blind_choices", "active_blind_choices", "growth_stances", "repurposed_objects", "custom_categories",
                 "categorized_items", "blocked_capability_log", "ranked_capability_gaps"});
  checkScrubbed("world commitments", scrubPartnerV09WorldCommitments(document),
                {"npcs", "commitments", "active_commitments", "venue_notices", "observed_venue_notices"});
  FUZZ_CHECK(document == before, "a scrubber changed its input");

  for (const AgencyRoute* route : {&v09LivingAgencyRoute(), &v09WorldCommitmentsRoute()}) {
    for (const int status : {200, 409, 503}) {
      checkReply(v09UpstreamReply({document, status, std::nullopt}, route->form, status != 409));
    }
  }
  return 0;
}
