// The status snapshot from the engine's state files, on a scripted share: what each file gives,
// the heartbeat's age, and a backend that is not there at all.
#include "conversation/profile/backend_paths.h"
#include "common/record_decode.h"
#include "conversation/sessions/status_snapshot.h"
#include "platform/py_worker.h"
#include "support/fake_wsl_host.h"

#include <gtest/gtest.h>

namespace velkin {
namespace {

using namespace std::chrono;
using namespace std::chrono_literals;

constexpr const char* kDistro = "Ubuntu";
constexpr const char* kProfile = "/root/.ridiri";

// Uses the same profile folder that collect() passes in its Config, so a file placed here is found
// where the snapshot looks for it.
std::string profileFile(const std::string& relative) { return std::string(kProfile) + "/" + relative; }

// The moment the tests' clock shows: 2026-03-01T08:00:00Z.
const SystemTime kNow = sys_days{2026y / March / 1} + 8h;


// Tests place files on the scripted share first and then call collect(), which reads them through
// readers whose clock stands still at kNow.
class SnapshotTest : public ::testing::Test {
 protected:
  Snapshot collect() { return Collect(Paths(readers, Config{.distro = kDistro, .profile = kProfile})); }
  void put(const std::string& relative, const std::string& content) {
    wsl.addFile(kDistro, profileFile(relative), content);
  }
  // The pid is fixed at 777 so that tests can tell it from the runtime status's 41. A later call
  // replaces the earlier heartbeat.
  void beatAt(const std::string& updatedAt) {
    put("state/gateway.heartbeat", R"({"pid":777,"updated_at":")" + updatedAt + R"("})");
  }

  // Declared first because py and readers are both constructed from it, and members are destroyed
  // in reverse order, so it also outlives them.
  FakeWslHost wsl;  // runs fail: the memory snippet reports its error
  PyWorker py{wsl};
  BackendReaders readers{wsl, py, [] { return kNow; }};
};

// Fills in every file once and compares the complete record as text, so a missing, additional or
// reordered key fails the test.
TEST_F(SnapshotTest, ReadsEveryFileIntoItsPart) {
  // A module's state may be a plain string, as for memory, or an object with a state member. The
  // supply count is the length of artifacts, 5 with the two empty objects included, although
  // opportunity_count says 2.
  put("tavik/runtime-status.json", R"({"pid":41,"source_file":"rs.json","modules":{"memory":"ready",
      "life":{"state":"running","life_state":"awake"},
      "supply":{"state":"ok","opportunity_count":2,"artifacts":[{"id":"a"},{"id":"b"},{},{},{"title":"e"}]},
      "world_body":{"state":"embodied","pose":"sitting","location":{"place_id":"home","area_id":"kitchen"}}}})");
  beatAt(rfc3339Local(kNow - 89s));
  put("tavik/state/life/state/run/life_authority.json",
      R"({"pid":5,"instance_id":"i-1","acquired_at":"2026-03-01T07:00:00Z","store_root":"/s"})");
  // The beat age is 2^53 + 1, the first whole number a double cannot hold. Passing it through
  // floating point would turn the final 3 into a 2.
  put("tavik/state/life/logs/audit/AUDIT_HEALTH.json",
      R"({"state":"healthy","at":"t","writer":{"pid":6,"alive":true,"beat_age_ms":9007199254740993},
          "queue":{"accepted":3,"gap_events":1},"counters":{"records_committed":2}})");
  // One JSON object per line. The observation stored last, at "a", is expected first in the
  // result, and event_type appears there as event.
  put("tavik/state/life/logs/native_inbound_observations.jsonl",
      R"({"occurred_at":"b","source":"desktop","event_type":"partner_message","outcome":"accepted"})"
      "\n"
      R"({"occurred_at":"a","source":"weixin","event_type":"partner_message","outcome":"deferred"})");

  OrderedJson got = recordJson(collect());
  // The memory part is checked for some error and then removed, since its exact wording is not
  // fixed by this test.
  EXPECT_FALSE(got["memory"]["db_error"].get<std::string>().empty()) << "the snippet cannot run here";
  got.erase("memory");
  EXPECT_EQ(got["at"], rfc3339Local(kNow)) << "collected at the readers' now";
  // Blanked after its own check, so the literal below need not depend on the local time zone.
  got["at"] = "";
  // The expected text is parsed and dumped again to lose its line breaks while keeping its key
  // order. With no problems found, the record holds null and not an empty list.
  EXPECT_EQ(got.dump(), OrderedJson::parse(R"({"at":"","name":"","pronoun":"",
      "alive":true,"pid":777,
      "modules":{"memory":"ready","life":"running","life_state":"awake","supply":"ok","supply_count":5,
                 "world_body":"embodied","world_location":"home/kitchen","world_pose":"sitting","source":"rs.json"},
      "authority":{"pid":5,"instance":"i-1","acquired":"2026-03-01T07:00:00Z","store_root":"/s"},
      "audit":{"state":"healthy","at":"t","writer_pid":6,"alive":true,"beat_age_ms":9007199254740993,
               "records_committed":2,"accepted":3,"gap_events":1},
      "inbound":[{"at":"a","source":"weixin","event":"partner_message","outcome":"deferred"},
                 {"at":"b","source":"desktop","event":"partner_message","outcome":"accepted"}],
      "problems":null})")
                            .dump())
      << "the heartbeat's pid wins over the runtime status's; keys in their fixed order";
}

TEST_F(SnapshotTest, TheHeartbeatIsAliveForLessThanNinetySeconds) {
  // The limit is strict: an age of 89 s is alive and one of exactly 90 s is not. A stamp in the
  // future has a negative age and passes. The row with an offset is 07:59:30.250Z, 29.75 s old. A
  // stamp with a blank in place of the T and no zone is not accepted, nor is an empty one.
  const struct {
    std::string updatedAt;
    bool alive;
  } cases[] = {
      {rfc3339Local(kNow - 89s), true},
      {rfc3339Local(kNow - 90s), false},
      {rfc3339Local(kNow - 91s), false},
      {rfc3339Local(kNow + 1h), true},  // a clock ahead of ours
      {"2026-03-01T15:59:30.250+08:00", true},
      {"2026-03-01 08:00:00", false},
      {"", false},
  };
  for (const auto& c : cases) {
    beatAt(c.updatedAt);
    const Snapshot snap = collect();
    EXPECT_EQ(snap.alive, c.alive) << c.updatedAt;
    EXPECT_EQ(snap.pid, 777) << "the pid counts whether or not it is alive";
  }
}

// No file is placed, so each read fails. The missing runtime status and heartbeat are reported, in
// that order, while a missing authority, audit or inbound file merely leaves its part unset.
TEST_F(SnapshotTest, NoBackendGivesTheTwoProblemsAndEmptyParts) {
  const Snapshot snap = collect();
  ASSERT_EQ(snap.problems.size(), 2u);
  // Only the beginning is compared, because the reason for the failed read follows it.
  EXPECT_TRUE(snap.problems[0].starts_with("runtime-status 不可读：")) << snap.problems[0];
  EXPECT_EQ(snap.problems[1], "heartbeat 不可读");
  EXPECT_FALSE(snap.alive);
  EXPECT_EQ(snap.pid, 0);
  EXPECT_FALSE(snap.authority || snap.audit || snap.inbound);
  EXPECT_FALSE(snap.memory.dbError.empty());
  const OrderedJson json = recordJson(snap);
  // Unset parts keep their keys in the record with null as the value.
  for (const char* key : {"authority", "audit", "inbound"}) EXPECT_TRUE(json[key].is_null()) << key;
}

// Four files are broken but two problems are expected: the authority and audit files drop out
// silently, as they do when absent. In the heartbeat, a pid given as text spoils the whole file.
TEST_F(SnapshotTest, BrokenFilesCountAsUnreadable) {
  put("tavik/runtime-status.json", "\xEF\xBB\xBF{\"pid\":1}");  // a byte-order mark is not skipped
  put("state/gateway.heartbeat", R"({"pid":"777"})");           // a field of the wrong type
  put("tavik/state/life/state/run/life_authority.json", "{");
  put("tavik/state/life/logs/audit/AUDIT_HEALTH.json", "[]");
  const Snapshot snap = collect();
  ASSERT_EQ(snap.problems.size(), 2u);
  EXPECT_TRUE(snap.problems[0].starts_with("runtime-status 不可读：")) << snap.problems[0];
  EXPECT_FALSE(snap.authority || snap.audit);
}

// A name that is not empty wins. Otherwise place and area are joined with a slash, and one alone
// stands without it. A plain string is taken as it is, and other types give "", also inside the
// object: a numeric place_id is not turned into text.
TEST(WorldLocation, EachFormOfTheValue) {
  const struct {
    const char* json;
    const char* want;
  } cases[] = {
      {R"({"place_id":"home","area_id":"kitchen"})", "home/kitchen"},
      {R"({"place_id":"home","area_id":"kitchen","name":"厨房"})", "厨房"},
      {R"({"place_id":"home"})", "home"},
      {R"({"area_id":"kitchen","name":""})", "kitchen"},
      {R"("station")", "station"},
      {R"("")", ""},
      {"null", ""},
      {"42", ""},
      {R"(["home"])", ""},
      {R"({"place_id":7})", ""},
      {"{}", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(worldLocationText(Json::parse(c.json)), c.want) << c.json;
}

}  // namespace
}  // namespace velkin
