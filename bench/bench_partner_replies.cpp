// Micro-benchmarks of what every partner reply passes before it is written: the subject-private
// walk over a drawer-sized document, and the v0.8 filter over the same.
//
// A reply hands its document over to the walk (writePartnerV07JSON takes it by value), which drops
// private members where they stand: BM_SubjectPrivateWalk and BM_V08Filter time that walk alone,
// each on a fresh copy made outside the timing. The ...Copy forms time a walk of a document the
// caller keeps, which first copies it whole.
#include "common/json.h"
#include "living/kit/privacy_filter.h"

#include <benchmark/benchmark.h>

#include <chrono>

namespace velkin {
namespace {

// About the size of a drawer reply: three sections, lists of entries, a few private members.
Json drawerSizedReply() {
  Json entries = Json::array();
  for (int i = 0; i < 40; ++i) {
    entries.push_back({{"id", "pin-" + std::to_string(i)},
                       {"state", "LOCAL_DELIVERED"},
                       {"text", "窗台上的小纸条，写着今天的天气和一句晚安"},
                       {"private_note", "x"},
                       {"tags", Json::array({"window", "evening"})},
                       {"meta", {{"updated_at", "2026-03-01T20:00:00+08:00"}, {"visibility", "shared"}}}});
  }
  return {{"ok", true},
          {"supported", true},
          {"reason_code", nullptr},
          {"window", {{"view", "partner_default"}, {"raw_payload", "x"}, {"plants", entries}}},
          {"keepsakes", {{"fridge_pins", entries}, {"operation_key", "k"}}},
          {"letters", {{"letters", entries}, {"hidden_draft_count", 2}}}};
}

// Times walk(document) on a fresh copy of the reply each iteration; the copy is not timed.
template <class Walk>
void timeHandedOver(benchmark::State& state, Walk walk) {
  const Json reply = drawerSizedReply();
  for (auto _ : state) {
    Json handed = reply;
    const auto start = std::chrono::steady_clock::now();
    Json out = walk(std::move(handed));
    const auto end = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(out);
    state.SetIterationTime(std::chrono::duration<double>(end - start).count());
  }
}

void BM_SubjectPrivateWalk(benchmark::State& state) {
  timeHandedOver(state, [](Json&& doc) { return scrubPartnerSubjectPrivacyDeepDepth(std::move(doc), 0); });
}
BENCHMARK(BM_SubjectPrivateWalk)->UseManualTime();

void BM_V08Filter(benchmark::State& state) {
  timeHandedOver(state, [](Json&& doc) { return v08FilterPrivateDeepDepth(std::move(doc), 0); });
}
BENCHMARK(BM_V08Filter)->UseManualTime();

void BM_SubjectPrivateWalkCopy(benchmark::State& state) {
  const Json reply = drawerSizedReply();
  for (auto _ : state) benchmark::DoNotOptimize(scrubPartnerSubjectPrivacyDeepDepth(reply, 0));
}
BENCHMARK(BM_SubjectPrivateWalkCopy);

void BM_V08FilterCopy(benchmark::State& state) {
  const Json reply = drawerSizedReply();
  for (auto _ : state) benchmark::DoNotOptimize(v08FilterPrivateDeepDepth(reply, 0));
}
BENCHMARK(BM_V08FilterCopy);

}  // namespace
}  // namespace velkin
