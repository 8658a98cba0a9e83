// How the v0.9 partner routes answer: the day service's answer (or its failure) mapped onto the
// unavailable, error and success replies.
#include <gtest/gtest.h>

#include "features/town/agency_guards.h"
#include "features/town/agency_result_writer.h"
#include "living/kit/partner_refusal.h"
#include "support/fake_reply_writer.h"

namespace velkin {
namespace {

constexpr std::string_view kSentence = "街角上新与街坊约定模块暂未连接";

Json tagged(const Json& doc) {
  Json out = doc;
  if (out.is_object()) out["scrubbed"] = true;
  return out;
}

// A receipt scrubber that keeps only receipts marked shareable.
Json shareableReceipt(const Json& receipt) {
  if (!receipt.is_object() || receipt.value("shareable", false) != true) return nullptr;
  return Json{{"kept", true}};
}

const AgencyReplyForm kForm{.kind = "world_commitments",
                            .schema = "phone.v09.world_commitments.v1",
                            .unavailable = kSentence,
                            .scrub = tagged,
                            .receiptScrub = shareableReceipt};

PhoneReply answer(int status, const std::string& body) { return {Json::parse(body), status, std::nullopt}; }

PhoneReply failure(TransportFailure kind) {
  PhoneReply reply{std::nullopt, 0, "transport failed"};
  reply.transport = kind;
  return reply;
}

Json unavailable() {
  return Json{{"ok", false}, {"unavailable", true}, {"supported", false}, {"reason", kSentence}, {"llm_calls", 0}};
}

Json upstreamError(const std::string& reason, const std::string& code = "") {
  Json reply{{"ok", false}, {"reason", reason}, {"llm_calls", 0}};
  if (!code.empty()) {
    reply["reason_code"] = code;
    reply["error"] = code;
  }
  return reply;
}

TEST(AgencyWriter, FailuresErrorsAndRefusals) {
  const Json llmTimeout = {{"ok", false},
                           {"error", "LLM_GENERATION_FAILED"},
                           {"reason", "LLM_GENERATION_FAILED"},
                           {"reason_code", "LLM_GENERATION_FAILED"},
                           {"llm_calls", 0},
                           {"detail", "外接大模型响应超时，请稍后重试或检查模型服务连通性"}};
  const struct {
    const char* name;
    PhoneReply upstream;
    bool llm;
    int status;
    Json reply;
  } cases[] = {
      {"refused", failure(TransportFailure::refused), false, 200, unavailable()},
      {"refused in model mode", failure(TransportFailure::refused), true, 200, unavailable()},
      {"time-out", failure(TransportFailure::timeout), false, 200, unavailable()},
      {"time-out in model mode", failure(TransportFailure::timeout), true, 502, llmTimeout},
      {"undecodable body", {std::nullopt, 200, "decode phone reply: x"}, true, 200, unavailable()},
      {"JSON null", {std::nullopt, 200, std::nullopt}, false, 200, unavailable()},
      {"500", answer(500, R"({"ok": false, "reason_code": "llm_unconfigured"})"), false, 200, unavailable()},
      {"503 with a model code",
       answer(503, R"({"ok": false, "reason_code": " llm_unconfigured ", "reason": "未配置"})"), false, 503,
       upstreamError("未配置", "llm_unconfigured")},
      {"502 with error_code and no ok", answer(502, R"({"reason_code": " ", "error_code": "LLM_GENERATION_FAILED"})"),
       true, 502, upstreamError("LLM_GENERATION_FAILED", "LLM_GENERATION_FAILED")},
      {"502 with another code", answer(502, R"({"ok": false, "reason_code": "BUSY"})"), true, 200, unavailable()},
      {"bare 404", answer(404, "{}"), false, 200, unavailable()},
      {"404 route missing", answer(404, R"({"ok": false, "reason_code": "route_not_found"})"), false, 200,
       unavailable()},
      {"404 of a choice", answer(404, R"({"ok": false, "reason_code": "CHOICE_NOT_FOUND"})"), false, 404,
       upstreamError("CHOICE_NOT_FOUND", "CHOICE_NOT_FOUND")},
      {"409 with a token in its reason",
       answer(409,
              R"({"ok": false, "reason": "header Bearer abcdef123 refused", "reason_code": "OPERATION_KEY_CONFLICT"})"),
       false, 409, upstreamError("header Bearer [REDACTED] refused", "OPERATION_KEY_CONFLICT")},
      {"409 without ok", answer(409, R"({"reason_code": "PARTNER_ALREADY_COMMITTED"})"), false, 409,
       upstreamError("PARTNER_ALREADY_COMMITTED", "PARTNER_ALREADY_COMMITTED")},
      {"422 without ok or code", answer(422, R"({"data": {"x": 1}})"), false, 200, upstreamError("UPSTREAM_REJECTED")},
      {"429", answer(429, R"({"ok": false, "reason_code": "REQUEST_BUDGET_UTC_DAY_LIMIT"})"), true, 429,
       upstreamError("REQUEST_BUDGET_UTC_DAY_LIMIT", "REQUEST_BUDGET_UTC_DAY_LIMIT")},
      {"refused with 200", answer(200, R"({"ok": false, "reason": "  已经满了 "})"), false, 200,
       upstreamError("已经满了")},
      {"refused with 418", answer(418, R"({"ok": false, "error_code": "TEAPOT"})"), false, 200,
       upstreamError("TEAPOT", "TEAPOT")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const AgencyReply got = v09UpstreamReply(c.upstream, kForm, c.llm);
    EXPECT_EQ(got.status, c.status);
    EXPECT_EQ(got.body, c.reply);
  }
}

TEST(AgencyWriter, ErrorTextsAreRedactedAndCut) {
  const Json doc = {{"ok", false},
                    {"reason_code", "X_" + std::string(100, 'C') + " password=abc"},
                    {"reason", std::string(300, 'r')},
                    {"detail", "url https://u:p@h/x?token=abc " + std::string(300, 'd')},
                    {"private_note", "never"},
                    {"extra", "dropped"}};
  const AgencyReply got = v09UpstreamReply({doc, 400, std::nullopt}, kForm, false);
  EXPECT_EQ(got.status, 400);
  EXPECT_EQ(got.body["reason_code"], "X_" + std::string(78, 'C'));
  EXPECT_EQ(got.body["error"], got.body["reason_code"]);
  EXPECT_EQ(got.body["reason"], std::string(240, 'r'));
  const std::string detail = got.body["detail"];
  EXPECT_TRUE(detail.starts_with("url https://[REDACTED]@h/x?token=[REDACTED] dd")) << detail;
  EXPECT_EQ(detail.size(), 240u);
  EXPECT_FALSE(got.body.contains("private_note"));
  EXPECT_FALSE(got.body.contains("extra"));
}

TEST(AgencyWriter, SuccessEnvelopeWithTheUpstreamsDetails) {
  const Json doc = Json::parse(R"({
    "ok": true, "status": " done ", "data": {"items": [1]}, "action": " place_partner_reservation ",
    "command_status": " ", "zero_write": false, "source_kind": "llm_bridge token=abc",
    "generation_mode": " LLM ", "llm_calls": 250, "model_name": "m sk-abcdefgh1234", "provider": "p",
    "usage": {"prompt_tokens": 5, "total_tokens": -1}, "receipt": {"shareable": true, "secret": "s"}
  })");
  const Json want = Json::parse(R"({
    "ok": true, "unavailable": false, "supported": true, "view": "partner_default", "status": "done",
    "data": {"items": [1], "scrubbed": true}, "world_commitments": {"items": [1], "scrubbed": true},
    "schema": "phone.v09.world_commitments.v1", "private_text_included": false, "llm_calls": 100,
    "zero_write": false, "action": "place_partner_reservation", "source_kind": "llm_bridge token=[REDACTED]",
    "generation_mode": "llm", "model_name": "m [REDACTED]", "provider": "p", "usage": {"prompt_tokens": 5},
    "receipt": {"kept": true}
  })");
  EXPECT_EQ(v09UpstreamReply({doc, 201, std::nullopt}, kForm, true), (AgencyReply{200, want}));

  Json outsideModelMode = want;
  outsideModelMode["llm_calls"] = 0;
  for (const char* key : {"model_name", "provider", "usage"}) outsideModelMode.erase(key);
  EXPECT_EQ(v09UpstreamReply({doc, 200, std::nullopt}, kForm, false).body, outsideModelMode);
}

TEST(AgencyWriter, ModelCallsAndModesAsTheUpstreamGaveThem) {
  const struct {
    const char* name;
    std::string doc;
    Json llmCalls;
    std::optional<std::string> mode;
  } cases[] = {
      {"fractional calls", R"({"data": {}, "llm_calls": 1.5, "generation_mode": "offline"})", 0, "offline"},
      {"negative calls", R"({"data": {}, "llm_calls": -3, "generation_mode": "cloud"})", 0, std::nullopt},
      {"calls as text", R"({"data": {}, "llm_calls": "2", "generation_mode": 1})", 0, std::nullopt},
      {"whole calls", R"({"data": {}, "llm_calls": 2.0, "usage": {"total_tokens": 1.5}})", 2, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Json body = v09UpstreamReply(answer(200, c.doc), kForm, true).body;
    EXPECT_EQ(body["llm_calls"], c.llmCalls);
    EXPECT_EQ(body.contains("generation_mode"), c.mode.has_value());
    if (c.mode) {
      EXPECT_EQ(body["generation_mode"], *c.mode);
    }
    EXPECT_FALSE(body.contains("usage")) << "no well-formed counter";
  }
}

TEST(AgencyWriter, AFlatAnswerAppearsUnderDataAndAtTheTopWithoutItsRawReceipt) {
  const Json flat = Json::parse(R"({"foo": 1, "ok": "yes", "receipt": {"shareable": false, "password": "x"}})");
  const Json body = v09UpstreamReply({flat, 200, std::nullopt}, kForm, false).body;
  EXPECT_EQ(body["ok"], true);
  EXPECT_EQ(body["data"], Json({{"foo", 1}, {"scrubbed", true}}));
  EXPECT_EQ(body["world_commitments"], body["data"]);
  EXPECT_EQ(body["foo"], 1);
  EXPECT_FALSE(body.contains("receipt"));

  const Json shared = Json::parse(R"({"foo": 1, "receipt": {"shareable": true}})");
  const Json kept = v09UpstreamReply({shared, 200, std::nullopt}, kForm, false).body;
  EXPECT_EQ(kept["receipt"], Json({{"kept", true}}));
  EXPECT_EQ(kept["data"]["receipt"], Json({{"kept", true}}));

  const Json wrapped = Json::parse(R"({"data": {"receipt": "the document's own"}, "receipt": {"shareable": false}})");
  EXPECT_EQ(v09UpstreamReply({wrapped, 200, std::nullopt}, kForm, false).body["data"]["receipt"], "the document's own");
}

TEST(AgencyWriter, WritesThroughThePartnerFilter) {
  FakeReplyWriter w;
  writePartnerRefusal(w, v09Refusal(400, "FORBIDDEN_CLIENT_KEY", {{"field", "owner"}, {"private_x", 1}}));
  EXPECT_EQ(w.status, 400);
  EXPECT_EQ(Json::parse(w.body), Json({{"ok", false},
                                       {"error", "FORBIDDEN_CLIENT_KEY"},
                                       {"reason", "FORBIDDEN_CLIENT_KEY"},
                                       {"reason_code", "FORBIDDEN_CLIENT_KEY"},
                                       {"llm_calls", 0},
                                       {"field", "owner"}}));

  FakeReplyWriter up;
  v09WriteUpstreamResultWithOptions(up, answer(200, R"({"data": {"private_note": "x", "y": 1}})"), kForm, false);
  EXPECT_EQ(up.status, 200);
  EXPECT_EQ(Json::parse(up.body)["data"], Json({{"y", 1}, {"scrubbed", true}}));
}

}  // namespace
}  // namespace velkin
