// The stage snapshot's filter chain over its seven reads, with fake family scrubbers that mark
// what they saw, so each step and fallback shows in the result.
#include "features/stage/stage_sources.h"

#include <gtest/gtest.h>

namespace velkin {
namespace {

// The error is left as PhoneReply starts it, so a refusal in these tests comes from the status or
// the body alone.
PhoneReply answered(Json doc, int status = 200) {
  PhoneReply reply;
  reply.doc = std::move(doc);
  reply.status = status;
  return reply;
}

// A read that never got an answer: only the error is set, and no status or body is given.
PhoneReply brokenOff() {
  PhoneReply reply;
  reply.error = "connection refused";
  return reply;
}

// Works on a copy, because the scrubbers receive their document as const. The document must be an
// object or null, since setting a member by name on an array throws.
Json marked(const Json& doc, const char* by) {
  Json copy = doc;
  copy["scrubbed_by"] = by;
  return copy;
}

// Fakes: each family scrubber stamps its name; the microzone scrubber yields only for a document
// that names a weather, the desk scrubber counts its calls, and a document holding "yield_null"
// filters to nothing.
StageScrubbers fakeScrubbers(int* deskCalls) {
  // The returned function keeps the pointer, not the text, so the names passed in must outlive it;
  // string literals do. For "yield_null" it returns a null Json, which the chain must turn into an
  // absent document.
  const auto family = [](const char* by) {
    return [by](const Json& doc) { return doc.contains("yield_null") ? Json() : marked(doc, by); };
  };
  return {.livingTraces = family("traces"),
          .microzone = [](const Json& doc) -> std::optional<Json> {
            // An empty result is what sends the chain on to its next fallback, so leaving out
            // "weather" in a test document selects a later source.
            if (!doc.contains("weather")) return std::nullopt;
            // The added private_mood appears in no expected result. That shows that the privacy
            // pass runs after the scrubber and covers its output too.
            return Json{{"weather", doc["weather"]}, {"private_mood", "低落"}};
          },
          .deskNotes =
              [deskCalls](const Json& doc) {
                // The counter belongs to the caller and must live as long as the scrubbers are in
                // use.
                ++*deskCalls;
                Json copy = marked(doc, "desk");
                // Counts up from what the document already holds: one pass gives 1, and sending
                // the same part through twice would show as 2.
                copy["desk_pass"] = doc.value("desk_pass", 0) + 1;
                return copy;
              },
          .neighborhood = family("neighborhood"),
          .ecology = family("ecology")};
}

// Begins with all reads failed, so a test sets only those it needs and the others count as absent.
struct Reads {
  StageReads reads;
  Reads() {
    for (PhoneReply& r : reads) r = brokenOff();
  }
  // The enum's value is the position in the array. Returning the object allows chained calls, also
  // on a temporary, which lives until the end of the full expression and so through the call to
  // filtered.
  Reads& set(StageRead which, PhoneReply reply) {
    reads[static_cast<std::size_t>(which)] = std::move(reply);
    return *this;
  }
};

// Without a counter from the caller, a local one stands in, so the desk fake has somewhere to
// count. It outlives the filter call, the only user of the scrubbers here.
StageSources filtered(const Reads& r, int* deskCalls = nullptr) {
  int calls = 0;
  return filterStageReads(r.reads, fakeScrubbers(deskCalls != nullptr ? deskCalls : &calls));
}

TEST(StageSources, UnwrapsAndKeepsOnlyAnswers) {
  struct Case {
    const char* name;
    PhoneReply read;
    std::optional<Json> living;
  };
  // Only an object under data replaces the whole body; null or a list there leaves the body as it
  // is, envelope included. Only a boolean false in ok refuses the answer, so the text "no" does
  // not. The status is checked as well: a 500 drops a body that would otherwise pass. In the last
  // row private keys go at depth, while world and body stay.
  const Case cases[] = {
      {"ok false drops it", answered({{"ok", false}, {"data", {{"a", 1}}}}), std::nullopt},
      {"an object data stands for it", answered({{"ok", true}, {"data", {{"a", 1}}}}), Json{{"a", 1}}},
      {"data null: used whole", answered({{"ok", true}, {"data", nullptr}, {"b", 2}}),
       Json{{"ok", true}, {"data", nullptr}, {"b", 2}}},
      {"data a list: used whole", answered({{"data", {1}}, {"b", 2}}), Json{{"data", {1}}, {"b", 2}}},
      {"an ok that is no boolean counts as success", answered({{"ok", "no"}, {"data", {{"a", 1}}}}), Json{{"a", 1}}},
      {"a 500 with an object body", answered({{"ok", true}, {"data", {{"a", 1}}}}, 500), std::nullopt},
      {"a 404", answered({{"a", 1}}, 404), std::nullopt},
      {"a transport failure", brokenOff(), std::nullopt},
      {"private members go at every level",
       answered({{"data", {{"world", {{"body", {{"PRIVATE_fatigue", 1}, {"pose", "seated"}}}, {"solo", 1}}}}}}),
       Json{{"world", {{"body", {{"pose", "seated"}}}}}}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(filtered(Reads().set(StageRead::living, c.read)).living, c.living) << c.name;
  }
}

TEST(StageSources, FamilyScrubbersThenThePasses) {
  int deskCalls = 0;
  const StageSources s = filtered(
      Reads()
          .set(StageRead::deskPresence, answered({{"data", {{"door_sign", "RESTING"}, {"notes", {{"secret_x", 1}}}}}}))
          .set(StageRead::neighborhood, answered({{"data", {{"weather", "rain"}, {"private_concern", "x"}}}}))
          .set(StageRead::ecology, answered({{"data", {{"yield_null", true}}}}))
          .set(StageRead::livingTraces, answered({{"data", {{"diary_ref", "d"}, {"routines", Json::array()}}}}))
          .set(StageRead::homeWindow, answered({{"ok", false}})),
      &deskCalls);
  // The desk scrubber runs twice, once for the document and once for its notes. Each part shows
  // desk_pass 1, so neither went through it a second time.
  EXPECT_EQ(deskCalls, 2);
  EXPECT_EQ(s.deskPresence, (Json{{"door_sign", "RESTING"},
                                  {"scrubbed_by", "desk"},
                                  {"desk_pass", 1},
                                  {"notes", {{"scrubbed_by", "desk"}, {"desk_pass", 1}}}}));
  // The stamp proves that the family scrubber ran, and the missing private_concern that the
  // stage's own pass ran too.
  EXPECT_EQ(s.neighborhood, (Json{{"weather", "rain"}, {"scrubbed_by", "neighborhood"}}));
  EXPECT_EQ(s.ecology, std::nullopt) << "a filter that yields nothing leaves the document absent";
  // diary_ref is removed, but the empty routines list stays: empty is not the same as private.
  EXPECT_EQ(s.livingTraces, (Json{{"routines", Json::array()}, {"scrubbed_by", "traces"}}));
  EXPECT_EQ(s.homeWindow, std::nullopt);
}

TEST(StageSources, MicrozoneFallbacksInOrder) {
  const Json tracesWithRain = {{"data", {{"microzone_ecology", {{"weather", "rain"}, {"secret_note", "x"}}}}}};
  // Without a weather the fake microzone scrubber yields nothing for this ecology, so it can reach
  // the result only through the filtered traces.
  const Json tracesWithoutWeather = {{"data", {{"microzone_ecology", {{"lamp_on", true}, {"private_x", 1}}}}}};
  struct Case {
    const char* name;
    std::optional<PhoneReply> microzones;
    std::optional<PhoneReply> traces;
    std::optional<Json> microzone;
  };
  // The rows walk down the order of sources: the microzones document, the ecology nested in it,
  // the traces' ecology through the scrubber, and last the ecology of the filtered traces as it
  // stands. In that last step private_x is already gone, and no scrubbed_by appears because the
  // traces fake stamps only the outer object.
  const Case cases[] = {
      {"the microzones document", answered({{"data", {{"weather", "fog"}}}}), answered(tracesWithRain),
       Json{{"weather", "fog"}}},
      {"its own nested ecology when it yields nothing",
       answered({{"data", {{"lamp_on", true}, {"microzone_ecology", {{"weather", "snow"}}}}}}), answered(tracesWithRain),
       Json{{"weather", "snow"}}},
      {"a refused microzones read: the traces' ecology", answered({{"ok", false}}), answered(tracesWithRain),
       Json{{"weather", "rain"}}},
      {"the filtered traces' ecology as it stands", std::nullopt, answered(tracesWithoutWeather),
       Json{{"lamp_on", true}}},
      {"a microzones document that yields nothing, then the filtered traces'",
       answered({{"data", {{"lamp_on", false}}}}), answered(tracesWithoutWeather), Json{{"lamp_on", true}}},
      {"nothing anywhere", std::nullopt, std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    Reads reads;
    // A read the case leaves out stays broken off from the constructor, which is how "not fetched"
    // is told apart from a refused answer.
    if (c.microzones) reads.set(StageRead::microzones, *c.microzones);
    if (c.traces) reads.set(StageRead::livingTraces, *c.traces);
    EXPECT_EQ(filtered(reads).microzones, c.microzone) << c.name;
  }
}

}  // namespace
}  // namespace velkin
