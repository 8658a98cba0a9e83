// Micro-benchmarks of the work every request does before and after its handler.
#include "common/json.h"
#include "common/record_decode.h"
#include "server/route_table.h"
#include "server/security_chain.h"

#include <benchmark/benchmark.h>

namespace velkin {
namespace {

// The table holds 162 routes. One iteration makes two lookups, so the reported time covers both: a
// path added word for word, and one below "/js/" that was not added itself.
void BM_RouteLookup(benchmark::State& state) {
  RouteTable t;
  for (int i = 0; i < 160; ++i) t.add("/api/route" + std::to_string(i), [](Desktop&, const Request&, ReplyWriter&) {});
  t.add("/js/", [](Desktop&, const Request&, ReplyWriter&) {});
  t.add("/", [](Desktop&, const Request&, ReplyWriter&) {});
  for (auto _ : state) {
    benchmark::DoNotOptimize(t.lookup("/api/route42", ""));
    benchmark::DoNotOptimize(t.lookup("/js/room-stage.js", ""));
  }
}
BENCHMARK(BM_RouteLookup);

// The wanted cookie stands between two others, so its 64-character value is neither the start nor
// the end of the header.
void BM_CookieParse(benchmark::State& state) {
  Request r;
  r.headers.emplace("Cookie", "theme=dark; velkin_session=" + std::string(64, 'a') + "; other=1");
  for (auto _ : state) benchmark::DoNotOptimize(r.cookie("velkin_session"));
}
BENCHMARK(BM_CookieParse);

// The four targets and their field list are made anew in each iteration, so the time includes
// binding them as well as decoding the body.
void BM_DecodeRecord(benchmark::State& state) {
  const std::string body = R"({"distro":"Debian","root":"/root/velkin-v051","port":8642,"close_to_tray":true})";
  for (auto _ : state) {
    std::string distro, root;
    int port = 0;
    bool tray = false;
    RecordFields f;
    f.add("distro", distro).add("root", root).add("port", port).add("close_to_tray", tray);
    benchmark::DoNotOptimize(decodeRecord(body, f));
  }
}
BENCHMARK(BM_DecodeRecord);

// The reply is built once, before the loop, so only its serialisation is timed.
void BM_DumpReply(benchmark::State& state) {
  const Json reply = {{"ok", true}, {"version", "0.8.0"}, {"items", Json::array({1, 2.5, "x", nullptr})}};
  for (auto _ : state) benchmark::DoNotOptimize(dumpJson(reply));
}
BENCHMARK(BM_DumpReply);

}  // namespace
}  // namespace velkin
