// The day service's seven room documents as the stage snapshot folds them: the filter chain
// (filterStageReads with the family scrubbers of the features' views), the stage builder and the two privacy
// passes over the whole reply, at a moment the input picks.
//
// Input: one JSON document. An object naming any of the seven reads ("living", "living_traces",
// "microzones", "desk_presence", "neighborhood", "ecology", "home_window") gives each named read
// its value as the day service's answer (a number there stands for that status with no body);
// any other document is every read's answer.
//
// Holds: the reply is an object with the stage's seven keys; no member that the passes drop (a
// name that, trimmed and lower-cased, is "solo", "hidden_count" or "unshared_count", begins with
// "private_", "secret_" or "diary_ref", or is subject-private) survives at levels 0 to 64; the
// season pulse names one of the four seasons and a context cue of at most 56 characters; the
// filtered documents are objects and the builder leaves them as they came.
#include "fuzz_target.h"

#include "common/text.h"
#include "features/stage/stage_privacy.h"
#include "features/stage/stage_sources.h"
#include "living/kit/privacy_filter.h"

#include <array>
#include <set>
#include <string>

namespace velkin {
namespace {

constexpr std::array<const char*, kStageReadCount> kReadNames = {
    "living", "living_traces", "microzones", "desk_presence", "neighborhood", "ecology", "home_window"};

bool isDroppedName(const std::string& key) {
  const std::string tested = toLowerUnicode(trimSpace(key));
  return tested == "solo" || tested == "hidden_count" || tested == "unshared_count" || tested.starts_with("private_") ||
         tested.starts_with("secret_") || tested.starts_with("diary_ref") || isSubjectPrivateKeyForPartner(key);
}

void checkNoDroppedName(const Json& value, int level, const std::string& where) {
  if (level > kStagePrivacyMaxDepth) return;
  if (value.is_object()) {
    for (auto it = value.begin(); it != value.end(); ++it) {
      FUZZ_CHECK(!isDroppedName(it.key()), "{} kept {} at level {}", where, fuzz::excerpt(it.key()), level);
      checkNoDroppedName(*it, level + 1, where + "." + fuzz::excerpt(it.key()));
    }
  } else if (value.is_array()) {
    for (const Json& element : value) checkNoDroppedName(element, level + 1, where + "[]");
  }
}

PhoneReply answerOf(const Json& value) {
  PhoneReply reply;
  if (value.is_number_integer()) {
    reply.status = value.get<int>();
    return reply;
  }
  reply.status = 200;
  if (value.is_object()) reply.doc = value;
  else reply.error = "not a JSON object";
  return reply;
}

StageReads readsOf(const Json& doc) {
  StageReads reads;
  const bool named = doc.is_object() && std::any_of(kReadNames.begin(), kReadNames.end(),
                                                     [&doc](const char* name) { return doc.contains(name); });
  for (std::size_t i = 0; i < kStageReadCount; ++i) {
    if (!named) {
      reads[i] = answerOf(doc);
    } else if (const auto it = doc.find(kReadNames[i]); it != doc.end()) {
      reads[i] = answerOf(*it);
    } else {
      reads[i].error = "connection refused";
    }
  }
  return reads;
}

// A moment between 1900 and 2100 picked by the input's bytes.
StageMoment momentOf(std::string_view text) {
  std::uint64_t hash = 1469598103934665603ull;
  for (const char c : text) hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ull;
  const std::int64_t span = 200LL * 366 * 86400;
  const auto since1900 = std::chrono::seconds(static_cast<std::int64_t>(hash % static_cast<std::uint64_t>(span)));
  return std::chrono::sys_days(std::chrono::year(1900) / 1 / 1) + since1900;
}

void checkPulse(const Json& pulse) {
  static const std::set<std::string> kSeasons = {"spring", "summer", "autumn", "winter"};
  FUZZ_CHECK(pulse.is_object() && pulse["season"].is_string() && kSeasons.count(pulse["season"].get<std::string>()) == 1,
             "the pulse's season is {}", fuzz::excerpt(pulse.dump()));
  FUZZ_CHECK(runeCount(pulse["compact_context_cue_cn"].get<std::string>()) <= 56, "the cue is too long: {}",
             pulse["compact_context_cue_cn"].dump());
}

}  // namespace
}  // namespace velkin

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace velkin;
  const std::string_view text = fuzz::asText(data, size);
  const Result<Json> doc = parseJson(text);
  if (!doc.ok()) return 0;
  const StageSources sources = filterStageReads(readsOf(*doc), partnerStageScrubbers());
  for (const auto* source : {&sources.living, &sources.livingTraces, &sources.microzones, &sources.deskPresence,
                             &sources.neighborhood, &sources.ecology, &sources.homeWindow}) {
    FUZZ_CHECK(!*source || (*source)->is_object(), "a filtered document is {}", (*source)->type_name());
  }
  const StageSources before = sources;
  const StageMoment moment = momentOf(text);
  const Json reply = {{"ok", true}, {"online", true}, {"reason_code", nullptr}, {"elapsed_ms", 0},
                      {"stage", buildV05StagePayload(true, sources, moment)}};
  FUZZ_CHECK(sources.living == before.living && sources.ecology == before.ecology &&
                 sources.neighborhood == before.neighborhood && sources.livingTraces == before.livingTraces,
             "the builder changed its input");
  const std::optional<Json> written = stagePrivacyPasses(reply);
  FUZZ_CHECK(written.has_value(), "the reply did not survive its passes");
  const Json& stage = (*written)["stage"];
  for (const char* key : {"location", "lighting", "weather", "season_solar", "hotspots", "pocket_phone", "surfaces"}) {
    FUZZ_CHECK(stage.contains(key), "the stage lacks {}", key);
  }
  checkNoDroppedName(*written, 0, "reply");
  checkPulse(stage["season_solar"]);
  checkPulse(buildV05StagePayload(false, sources, moment)["season_solar"]);
  return 0;
}
