// The honest envelope's writer ladder, one table of phone-API outcomes and the replies they come
// to, and the two scrubbers over small documents that hold what must not reach the partner.
#include <gtest/gtest.h>

#include "support/runes.h"
#include "features/deep/honest_envelope.h"
#include "features/deep/honest_scrub.h"
#include "support/fake_reply_writer.h"

#include <optional>
#include <string>

namespace velkin {
namespace {

// Feeds made-up upstream replies through the two result writers into a FakeReplyWriter and
// compares the status and JSON that come out, then calls the scrubbers directly. The small
// builders at the top spell out the expected bodies, so a table row only states what is special
// about it. A successful document passes through a scrubber on its way to the reply, which is why
// the writer tests already expect the view and private_text_included stamps. The scrub tests then
// cover filtering by key, by an item's own flags and by depth.
Json unavailable(std::string_view reason = "诚实状态与边界模块暂未连接") {
  return {{"ok", false},          {"unavailable", true},          {"read_failed", false}, {"supported", false},
          {"status", "unavailable"}, {"epistemic_status", "UNKNOWN"}, {"reason", reason}};
}

// Unlike unavailable(), this says the feature is supported and only this read went wrong, so
// supported and read_failed are true and unavailable is false.
Json readFailed() {
  return Json::parse(R"({"ok": false, "unavailable": false, "read_failed": true, "supported": true,
                         "status": "read_failed", "epistemic_status": "UNVERIFIED",
                         "reason_code": "UPSTREAM_READ_FAILED", "reason": "状态读取未完成，暂无法核实"})");
}

// The upstream status stays visible in http_status and in the code even when the reply itself goes
// out with another one: a bare 429 is answered with 400 but still says HTTP_429.
Json bodiless(int status) {
  const std::string code = "HTTP_" + std::to_string(status);
  return {{"ok", false}, {"http_status", status}, {"reason_code", code}, {"reason", code}};
}

// The stamps are written last, so they win over fields of the same name. An upstream refusal
// carries them just as a success does, while the bodiless form has none.
Json rejection(Json fields) {
  fields["ok"] = false;
  fields["view"] = "partner_default";
  fields["private_text_included"] = false;
  return fields;
}

// A missing error and an empty one differ: the row with error "" and status 0 counts as no answer
// although it holds a document saying ok. Status 0 stands for a request that got no HTTP reply.
PhoneReply reply(std::optional<std::string> error, int status, std::optional<Json> doc) {
  PhoneReply r;
  r.error = std::move(error);
  r.status = status;
  r.doc = std::move(doc);
  return r;
}

struct LadderCase {
  const char* name;
  PhoneReply upstream;
  int status;
  Json body;
};

TEST(HonestEnvelope, TheWriterLadder) {
  const Json stamps{{"view", "partner_default"}, {"private_text_included", false}};
  // The upstream data in the success row is only the title; the other two members are what the
  // scrubber adds.
  Json document{{"title", "t"}, {"view", "partner_default"}, {"private_text_included", false}};
  // The same scrubbed document appears twice, under data and under the route's own kind. The
  // status is expected trimmed, from " ready " to "ready".
  const Json success{{"ok", true},       {"unavailable", false}, {"supported", true}, {"view", "partner_default"},
                     {"status", "ready"}, {"data", document},     {"honest_ux", document}};
  // The number in a row's name is the rung that should decide it, and earlier rungs win. Without a
  // body, 404 means unavailable, 400, 403 and 409 keep their status, 401, 418 and 429 go out as
  // 400, and 200 or 503 count as a failed read. With a body, a transport error or a 500 outweighs
  // ok being true. A refusal with a body keeps 400 or 409, but a 429 or a 404 about one hold is
  // sent as 200.
  const LadderCase cases[] = {
      {"1: no answer at all", reply("connection refused", 0, std::nullopt), 200, unavailable()},
      {"1: a token fetch that failed", reply("", 0, Json{{"ok", true}}), 200, unavailable()},
      {"2: 400 without a body", reply(std::nullopt, 400, std::nullopt), 400, bodiless(400)},
      {"2: 403 without a body", reply(std::nullopt, 403, std::nullopt), 403, bodiless(403)},
      {"2: 409 without a body", reply(std::nullopt, 409, std::nullopt), 409, bodiless(409)},
      {"2: 404 without a body", reply(std::nullopt, 404, std::nullopt), 200, unavailable()},
      {"2: 429 without a body", reply(std::nullopt, 429, std::nullopt), 400, bodiless(429)},
      {"2: 418 without a body", reply(std::nullopt, 418, std::nullopt), 400, bodiless(418)},
      {"2: 401 without a body", reply(std::nullopt, 401, std::nullopt), 400, bodiless(401)},
      {"2: 503 without a body", reply(std::nullopt, 503, std::nullopt), 200, readFailed()},
      {"2: 200 with a null body", reply(std::nullopt, 200, std::nullopt), 200, readFailed()},
      {"2: a body cut short", reply("truncated", 200, std::nullopt), 200, readFailed()},
      {"3: an error after a whole document", reply("reset", 200, Json{{"ok", true}}), 200, readFailed()},
      {"3: 500 saying ok", reply(std::nullopt, 500, Json{{"ok", true}}), 200, readFailed()},
      {"4: 404 without a code", reply(std::nullopt, 404, Json{{"ok", false}}), 200, unavailable()},
      {"4: 404 route_not_found", reply(std::nullopt, 404, Json{{"reason_code", " route_not_found "}}), 200, unavailable()},
      {"4: 404 about one hold is a rejection", reply(std::nullopt, 404, Json{{"ok", false}, {"reason_code", "HOLD_NOT_FOUND"}}),
       200, rejection({{"reason", "HOLD_NOT_FOUND"}, {"reason_code", "HOLD_NOT_FOUND"}})},
      {"5: unavailable with a long reason", reply(std::nullopt, 200, Json{{"unavailable", true}, {"reason", " " + runes(200)}}),
       200, unavailable(runes(160))},
      {"5: unavailable with a blank reason", reply(std::nullopt, 200, Json{{"unavailable", true}, {"reason", " "}}), 200,
       unavailable()},
      {"6: status Unavailable", reply(std::nullopt, 200, Json{{"ok", true}, {"status", " Unavailable "}, {"reason", "r"}}),
       200, unavailable()},
      {"7: ok true", reply(std::nullopt, 200, Json{{"ok", true}, {"status", " ready "}, {"data", {{"title", "t"}}}}), 200,
       success},
      {"8: 200 without ok", reply(std::nullopt, 200, Json{{"data", {{"title", "t"}}}}), 200,
       rejection({{"reason", "UPSTREAM_REJECTED"}})},
      {"8: ok as text", reply(std::nullopt, 200, Json{{"ok", "true"}}), 200, rejection({{"reason", "UPSTREAM_REJECTED"}})},
      {"8: 429 with a body", reply(std::nullopt, 429, Json{{"ok", false}, {"reason", "慢一点"}, {"reason_code", "RATE"}}), 200,
       rejection({{"reason", "慢一点"}, {"reason_code", "RATE"}})},
      {"8: 409 with only an error code", reply(std::nullopt, 409, Json{{"ok", false}, {"error_code", " BUSY "}}), 409,
       rejection({{"reason", " BUSY "}, {"reason_code", "BUSY"}})},
      {"8: a rejection is scrubbed", reply(std::nullopt, 400, Json{{"ok", false}, {"reason_code", "X"}, {"lease_token", "t"}}),
       400, rejection({{"reason", "X"}, {"reason_code", "X"}})},
  };
  for (const LadderCase& c : cases) {
    // A fresh writer for each row keeps one reply from leaking into the next. Comparing parsed
    // JSON leaves key order and spacing out of the test.
    FakeReplyWriter w;
    v02HonestUXWriteResult(w, c.upstream);
    EXPECT_EQ(w.status, c.status) << c.name;
    EXPECT_EQ(Json::parse(w.body), c.body) << c.name;
  }
}

TEST(HonestEnvelope, TheWaveBWriterTakesTheRoutesSentenceKindAndScrubber) {
  const char* reason = "世界分层与载体谱系模块暂未连接";
  FakeReplyWriter offline;
  // The sentence passed in replaces the default one when the upstream cannot be reached; the kind
  // plays no part in that reply.
  v02WaveBWriteResult(offline, reply("refused", 0, std::nullopt), reason, "world_lineage");
  EXPECT_EQ(Json::parse(offline.body), unavailable(reason));

  FakeReplyWriter answered;
  // One member tells the scrubbers apart: the wave-B one keeps step_kinds_path, which the
  // honest-UX one drops, and both remove backup_path.
  v02WaveBWriteResult(answered, reply(std::nullopt, 200, Json{{"ok", true}, {"data", {{"step_kinds_path", {"reading"}},
                                                                                       {"backup_path", "/b"}}}}),
                      reason, "world_lineage");
  const Json got = Json::parse(answered.body);
  EXPECT_EQ(got["world_lineage"], got["data"]);
  EXPECT_EQ(got["data"], (Json{{"step_kinds_path", {"reading"}}, {"view", "partner_default"},
                               {"private_text_included", false}}));

  EXPECT_EQ(v02WaveBReadFailedPayload("UPSTREAM_READ_FAILED"), v02HonestUXReadFailedPayload("UPSTREAM_READ_FAILED"));
  // A blank code falls back to the general one, and any other code is trimmed before use.
  EXPECT_EQ(v02HonestUXReadFailedPayload("  ")["reason_code"], "UPSTREAM_READ_FAILED");
  EXPECT_EQ(v02HonestUXReadFailedPayload(" X ")["reason_code"], "X");
}

// What a scrubber returns for a whole document. Unlike rejection() it leaves ok alone.
Json stamped(Json fields) {
  fields["view"] = "partner_default";
  fields["private_text_included"] = false;
  return fields;
}

TEST(HonestScrub, OnlySharedItemsUnderTheSharedOnlyKeys) {
  const Json shared{{"id", "a"}, {"shared", true}};
  const Json unmarked{{"id", "b"}};
  // The text "yes" under shared is not the boolean true, so this item passes only because of
  // shared_with_partner.
  const Json viaPartnerFlag{{"id", "c"}, {"shared", "yes"}, {"shared_with_partner", true}};
  // The same pair of items is placed under different keys to show that the key decides.
  // "Personal_Tools " still counts as a shared-only key despite its capitals and trailing space,
  // and it comes back spelled as it was. Text in such a list stays, since only objects can lack
  // the mark.
  const Json document{{"scraps", {shared, unmarked}},
                      {"other_list", {shared, unmarked}},
                      {"Personal_Tools ", {viaPartnerFlag, {{"id", "d"}, {"shared_with_partner", false}}, "loose text"}},
                      {"periods", {{"folder", {{"items", {shared, unmarked}}}}}},
                      {"period_snapshots", {{{"id", "e"}, {"shared", true}, {"versions", {unmarked}}}}}};
  const Json got = scrubPartnerV02HonestUX(document);
  EXPECT_EQ(got["scraps"], Json::array({shared}));
  EXPECT_EQ(got["other_list"], Json::array({shared, unmarked})) << "outside the shared-only keys both stay";
  EXPECT_EQ(got["Personal_Tools "], Json::array({viaPartnerFlag, "loose text"}));
  EXPECT_EQ(got["periods"]["folder"]["items"], Json::array({shared})) << "the flag holds through nested objects";
  EXPECT_EQ(got["period_snapshots"][0]["versions"], Json::array({unmarked})) << "a kept item's own lists are not filtered";
}

TEST(HonestScrub, PrivateKeysWithheldObjectsAndTheCrashSummary) {
  // Keys are matched without regard to case, and by name rather than content: chat_history goes
  // although it is empty, while null_member stays although it is null. An object goes as a whole
  // when it marks itself as withheld, through visibility, is_private or shared being false.
  const Json document = Json::parse(R"({
    "details": {"x_lease_token": "t", "raw_secret_note": "s", "backup_path": "/b", "matched_quote": "q",
                "LEASE_TOKEN_hint": "h", "kept": 1, "hidden_count": 3, "chat_history": [], "null_member": null},
    "diary": {"visibility": "owner_only", "text": "x"},
    "entries": [{"id": 1}, {"id": 2, "is_private": true}, {"id": 3, "shared": false}],
    "step_kinds_path": ["reading"],
    "private_scraps": [1], "unshared_periods": [1], "active_unknown_reservation_ids": ["r"],
    "crash_reconciler_summary": {"db_exists": true, "total_actions": 41, "failed_actions": 1}})");
  const Json got = scrubPartnerV02HonestUX(document);
  // Entry 1 stays without any shared mark because entries is not a shared-only key. The crash
  // summary is replaced, not filtered: 41 actions become 0, and members the input never had appear
  // with zeros, so the shape does not depend on the real values.
  EXPECT_EQ(got, stamped(Json::parse(R"({
    "details": {"kept": 1, "null_member": null},
    "entries": [{"id": 1}],
    "crash_reconciler_summary": {"perspective_redacted": true, "db_exists": false, "total_actions": 0,
                                 "unknown_actions": 0, "quiesced_unresolved": 0, "pending_actions": 0,
                                 "succeeded_actions": 0, "failed_actions": 0, "partial_compound_actions": 0,
                                 "active_writer_epoch": 0}})")));
  // A null summary is replaced as well, so a reader can still look up db_exists.
  EXPECT_EQ(scrubPartnerV02HonestUX({{"crash_reconciler_summary", nullptr}})["crash_reconciler_summary"]["db_exists"], false);

  const Json wave = scrubPartnerV02WaveB(document);
  EXPECT_EQ(wave["step_kinds_path"], Json::array({"reading"})) << "an activity chain's steps, not a file";
  EXPECT_EQ(wave["details"], (Json{{"kept", 1}, {"null_member", nullptr}}));
  EXPECT_FALSE(wave.contains("diary"));
  EXPECT_EQ(wave["entries"], Json::array({{{"id", 1}}}));
  EXPECT_EQ(wave["crash_reconciler_summary"]["total_actions"], 41) << "the summary is the honest-UX route's own";
  // Empty private lists and every path or key member vanish, leaving just the status.
  const Json lineage = scrubPartnerV02WaveB(Json::parse(R"({"guard": {"internal_backup_path": "/i", "api_key": "k",
    "private_meaning_notes": [], "unshared_lineage_notes": [], "other_path": "/o", "status": "GUARDED"}})"));
  EXPECT_EQ(lineage["guard"], (Json{{"status", "GUARDED"}}));
}

// {"a": {"a": ... {"a": leaf}}} with `levels` objects below the top.
Json nested(int levels, Json leaf) {
  Json value = std::move(leaf);
  // Wraps from the inside out, so the leaf ends up at level `levels` and nested(0, leaf) is the
  // leaf itself.
  for (int i = 0; i < levels; ++i) value = Json{{"a", std::move(value)}};
  return value;
}

TEST(HonestScrub, NullAndDepth) {
  // A null document stays null and gets no stamps, unlike a withheld one, which becomes an empty
  // stamped object.
  EXPECT_TRUE(scrubPartnerV02HonestUX(nullptr).is_null());
  EXPECT_TRUE(scrubPartnerV02WaveB(nullptr).is_null());
  EXPECT_EQ(scrubPartnerV02HonestUX({{"visibility", "private"}}), stamped(Json::object())) << "a withheld document";
  // A top-level list is not passed on either; it becomes the same empty stamped object.
  EXPECT_EQ(scrubPartnerV02WaveB(Json::array({1})), stamped(Json::object()));

  // The value at level 64 is kept; an object at level 65 disappears with its key, a scalar there becomes null.
  EXPECT_EQ(scrubV02WaveBValue(nested(64, 1), 0), nested(64, 1));
  EXPECT_EQ(scrubV02WaveBValue(nested(65, 1), 0), nested(65, nullptr));
  // The object at level 65 takes its key with it, so the one at level 64 is left empty, which is
  // exactly nested(64, {}).
  EXPECT_EQ(scrubV02HonestUXValue(nested(65, Json::object()), false, 0), nested(64, Json::object()));
  // The list sits at level 64 and its elements at level 65: the object is dropped without leaving
  // a gap and the 2 turns into null, so one element remains.
  EXPECT_EQ(scrubV02WaveBValue(nested(64, Json::array({Json::object(), 2})), 0), nested(64, Json::array({nullptr})));
}

}  // namespace
}  // namespace velkin
