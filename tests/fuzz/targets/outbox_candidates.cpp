// The unified outbox's collectors: any JSON value as the reply of every read at once (outbound,
// ecology, rhythm, shares, desk notes, letters, common ground), its "dismissed" strings as the
// user's dismissals and its "questions" objects as future-question rows, collected in the
// sources' order with a fixed clock.
//
// Holds: every item has id, kind, source_id, title, body, at and reply_prompt as strings; each
// item's id begins with a prefix of the source that listed it and ends with its source_id; no id
// repeats; no item is dismissed under its own id; the ready count is never below the number of
// ready replies listed.
#include "fuzz_target.h"

#include "common/clock.h"
#include "common/text.h"
#include "features/outreach/outbox_candidates.h"

#include <functional>
#include <initializer_list>
#include <set>
#include <string>
#include <vector>

namespace velkin {
namespace {

std::vector<std::string> stringsOf(const Json& doc, const char* key) {
  std::vector<std::string> out;
  const Json* list = doc.is_object() && doc.contains(key) ? &doc.at(key) : nullptr;
  if (list == nullptr || !list->is_array()) return out;
  for (const Json& v : *list) {
    if (v.is_string()) out.push_back(v.get<std::string>());
  }
  return out;
}

std::string text(const Json& row, const char* key) {
  const auto it = row.find(key);
  return it != row.end() && it->is_string() ? it->get<std::string>() : std::string();
}

std::vector<FutureQuestionEntry> questionsOf(const Json& doc) {
  std::vector<FutureQuestionEntry> rows;
  if (!doc.is_object() || !doc.contains("questions") || !doc.at("questions").is_array()) return rows;
  for (const Json& row : doc.at("questions")) {
    if (!row.is_object()) continue;
    FutureQuestionEntry entry;
    entry.id = text(row, "id");
    entry.artifactID = text(row, "artifact_id");
    entry.artifactTitle = text(row, "artifact_title");
    entry.question = text(row, "question");
    entry.reflection = text(row, "reflection");
    entry.createdAt = text(row, "created_at");
    rows.push_back(std::move(entry));
  }
  return rows;
}

void checkNewItems(const OutboxState& state, std::size_t from, const std::vector<std::string_view>& prefixes,
                   const char* source) {
  for (std::size_t i = from; i < state.items.size(); ++i) {
    const Json& item = state.items[i];
    for (const char* key : {"id", "kind", "source_id", "title", "body", "at", "reply_prompt"}) {
      FUZZ_CHECK(item.contains(key) && item.at(key).is_string(), "{}: {} missing or no string in {}", source, key,
                 item.dump());
    }
    const std::string id = item.at("id").get<std::string>();
    const std::string sourceID = item.at("source_id").get<std::string>();
    bool prefixed = false;
    for (const std::string_view prefix : prefixes) prefixed = prefixed || id == std::string(prefix) + sourceID;
    FUZZ_CHECK(prefixed, "{}: id {} is not its prefix and source id {}", source, id, sourceID);
    FUZZ_CHECK(!sourceID.empty(), "{}: empty source id", source);
    FUZZ_CHECK(!state.isDismissed(id), "{}: {} is dismissed", source, id);
  }
}

}  // namespace
}  // namespace velkin

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace velkin;
  const Result<Json> parsed = parseJson(fuzz::asText(data, size));
  if (!parsed.ok()) return 0;
  const Json& doc = *parsed;
  const SystemTime now = *parseRFC3339("2026-03-01T12:00:00Z");
  OutboxState state(stringsOf(doc, "dismissed"), "阿遥", "她");

  struct Step {
    const char* source;
    std::vector<std::string_view> prefixes;
    std::function<void()> collect;
  };
  const std::vector<Step> steps = {
      {"outbound", {"outbox:", "outbox-deferred:"}, [&] { collectOutboundMessages(doc, state); }},
      {"ecology", {"eco:"}, [&] { collectEcologyDeliveries(doc, state); }},
      {"rhythm", {"ready-reply-"}, [&] { collectReadyReplies(doc, now, state); }},
      {"shares", {"share:"}, [&] { collectShares(doc, state); }},
      {"notes", {"note:"}, [&] { collectDeskItems(doc, kDeskNoteSource, state); }},
      {"letters", {"letter:"}, [&] { collectDeskItems(doc, kSlowLetterSource, state); }},
      {"common ground", {"cg:"}, [&] { collectCommonGround(doc, state); }},
      {"future questions", {"fq:"}, [&] { collectFutureQuestions(questionsOf(doc), state); }},
  };
  for (const Step& step : steps) {
    const std::size_t before = state.items.size();
    step.collect();
    checkNewItems(state, before, step.prefixes, step.source);
  }

  std::set<std::string> ids;
  int readyListed = 0;
  for (const Json& item : state.items) {
    const std::string id = item.at("id").get<std::string>();
    FUZZ_CHECK(ids.insert(id).second, "id {} repeats", id);
    if (startsWith(id, "outbox-deferred:") || startsWith(id, "ready-reply-")) ++readyListed;
  }
  FUZZ_CHECK(state.readyCount >= readyListed, "ready count {} below the {} ready replies listed", state.readyCount,
             readyListed);
  return 0;
}
