/*
 * Serves the window drawer's reads and the partner's slow-letter writes through one route family.
 * A GET is described by kWindowKeepsake as data: the documents to read, the cut for each, and
 * completeLetters as the last step over the assembled reply. A POST is decoded, rebuilt by
 * rebuildSlowLetterRequest, held back if the day service does not answer the probe, then posted,
 * and slowLetterWriteReply picks the HTTP status and body. Accepted data passes through the same
 * family's keepsakes cut before the companion's drafts are removed from it.
 */
#include "features/drawers/window_keepsake_routes.h"

#include "common/text.h"
#include "features/drawers/slow_letter_request.h"
#include "features/drawers/view/drawer_scrub.h"
#include "living/kit/phone_client.h"
#include "living/kit/phone_paths.h"
#include "living/kit/privacy_filter.h"
#include "living/kit/v07_frame.h"
#include "server/desktop.h"
#include "server/request_helpers.h"

#include <chrono>

namespace velkin {

namespace {

using namespace std::chrono_literals;

constexpr auto kPostLimit = 5s;
constexpr std::string_view kOwnDrafts = "own_slow_letter_drafts";
constexpr std::string_view kRejected = "SLOW_LETTER_DRAFT_REJECTED";
constexpr std::string_view kOffline = "日常服务尚未启动，暂时无法操作慢信草稿";
constexpr std::string_view kNotDeployed = "当前运行环境尚未启用慢信草稿接口";

// ---- reading ----

bool emptyOrNoList(const Json& value) { return !value.is_array() || value.empty(); }

// The letters show the partner's own drafts that came with the keepsakes, when they have none.
void completeLetters(Json& reply, const Json* primary) {
  // Nothing is touched without a primary document, and below, nothing without a draft list in the
  // keepsakes. An empty list still counts as a list, so it can turn null letters into an object.
  if (primary == nullptr) return;
  const Json* keepsakes = jsonObject(reply, "keepsakes");
  const Json* drafts = keepsakes ? jsonMember(*keepsakes, kOwnDrafts) : nullptr;
  if (drafts == nullptr || !drafts->is_array()) return;
  // operator[] adds a null member when `letters` is absent, so an absent section and a null one
  // take the same branch.
  Json& letters = reply["letters"];
  if (letters.is_null()) {
    letters = scrubPartnerLetters(Json{{kOwnDrafts, *drafts}});
  } else if (const Json* own = jsonMember(letters, kOwnDrafts); own == nullptr || emptyOrNoList(*own)) {
    // A non-empty list in the letters wins; only a missing, non-list or empty one is replaced, and
    // the other letters members stay.
    letters[std::string(kOwnDrafts)] = *drafts;
  }
}

// Also handed to v07WriteData on the write path, so changing the keepsakes section here changes
// what an accepted POST returns too.
const V07Family kWindowKeepsake = {
    .pattern = "/api/v07/window-keepsake",
    .tag = "WINDOW_KEEPSAKE",
    .member = "window",
    .read = {.phonePath = kHomeWindowPath,
             .wholeDocumentWhenNoData = true,
             .sections = {{"keepsakes", kHomeKeepsakesPath, scrubPartnerKeepsakes},
                          {"letters", kHomeLettersPath, scrubPartnerLetters}},
             .finish = completeLetters},
};

// ---- writing ----

void writeCode(ReplyWriter& w, std::string_view code) {
  writePartnerV07JSON(w, 400, Json{{"ok", false}, {"error", code}, {"reason", code}});
}

Json unsupported(std::string_view code, std::string_view reason) {
  return Json{{"ok", false}, {"supported", false}, {"reason_code", code}, {"reason", reason}};
}

// The pointer refers into `doc` and lives only as long as it does. Nothing is trimmed, so a string
// of spaces counts as non-empty.
const std::string* nonEmptyString(const Json& doc, std::string_view key) {
  const Json* value = jsonMember(doc, key);
  if (value == nullptr || !value->is_string() || value->get_ref<const std::string&>().empty()) return nullptr;
  return &value->get_ref<const std::string&>();
}

// A missing or non-string author_side means no, so a draft of unclear origin is withheld. "
// Partner " matches after trimming and case folding.
bool isPartnerDraft(const Json& draft) {
  const Json* side = jsonMember(draft, "author_side");
  return side != nullptr && side->is_string() && equalFoldUnicode(trimSpace(side->get_ref<const std::string&>()), "partner");
}

// The upstream data without the companion's drafts or their counts, the partner's own drafts cut
// to their record.
Json partnerData(const Json& data) {
  Json out = Json::object();
  for (const auto& [key, value] : data.items()) {
    if (!isSubjectSlowLetterDraftKey(key)) out[key] = value;
  }
  // The contains test comes first because operator[] would otherwise add a null list that upstream
  // never sent.
  if (out.contains(kOwnDrafts)) out[std::string(kOwnDrafts)] = scrubPartnerOwnSlowLetterDrafts(out[std::string(kOwnDrafts)]);
  return out;
}

Json accepted(const Json& doc) {
  Json reply{{"ok", true}, {"status", jsonMemberOrNull(doc, "status")}};
  // The data is the keepsakes document the draft went to: the keepsakes read's cut first.
  if (const Json* data = jsonObject(doc, "data")) {
    reply["data"] = partnerData(v07WriteData(kWindowKeepsake, kHomeKeepsakesPath, *data));
  }
  // Another author's draft is left out without turning the reply into a refusal; ok stays true.
  if (const Json* draft = jsonObject(doc, "draft"); draft && isPartnerDraft(*draft)) reply["draft"] = *draft;
  if (const Json* own = jsonMember(doc, kOwnDrafts)) reply[std::string(kOwnDrafts)] = scrubPartnerOwnSlowLetterDrafts(*own);
  return reply;
}

// The code comes from a non-empty reason_code, else a string `error`, else stays empty. The reason
// falls back to that code and then to kRejected: {"error": "X"} alone gives X for both, while a
// document with none of them gives an empty reason_code and SLOW_LETTER_DRAFT_REJECTED as reason.
Json refused(const Json& doc) {
  const std::string* code = nonEmptyString(doc, "reason_code");
  const Json* error = jsonMember(doc, "error");
  std::string codeText = code ? *code : error && error->is_string() ? error->get<std::string>() : std::string();
  const std::string* reason = nonEmptyString(doc, "reason");
  const std::string shown = reason ? *reason : !codeText.empty() ? codeText : std::string(kRejected);
  // `shown` is its own copy, made before codeText is moved from here.
  return Json{{"ok", false}, {"reason", shown}, {"reason_code", std::move(codeText)}};
}

void handleSlowLetterWrite(Desktop& desk, const Request& r, ReplyWriter& w, std::size_t cap) {
  Json body;
  if (!decodeJSONObjectBody(w, r, static_cast<std::int64_t>(cap), false, &body)) return writeCode(w, "BAD_JSON");
  // Checked before the probe, so a faulty draft gets its 400 even while the day service is down.
  const Result<Json> upstream = rebuildSlowLetterRequest(body);
  if (!upstream.ok()) return writeCode(w, upstream.error());
  if (!desk.phone().dayServiceUp(kDayProbeLimit)) return writePartnerV07JSON(w, 200, unsupported("DAY_PORT_OFFLINE", kOffline));
  const SlowLetterReply reply =
      slowLetterWriteReply(desk.phone().phonePostJSON(kHomeKeepsakesPath, *upstream, kPostLimit));
  writePartnerV07JSON(w, reply.status, reply.body);
}

}  // namespace

SlowLetterReply slowLetterWriteReply(const PhoneReply& got) {
  // Must run before members() below, which needs a document. A 404 counts as not deployed even if
  // it carried an object.
  if (got.status == 404 || got.failed() || !got.doc) {
    return {200, unsupported("WINDOW_KEEPSAKE_API_NOT_DEPLOYED", kNotDeployed)};
  }
  const Json& doc = got.doc->members();
  if (jsonBool(doc, "ok")) return {200, accepted(doc)};
  // Only 403 keeps its status; a 500 whose body is an object is still answered with 200 and the
  // refusal.
  return {got.status == 403 ? 403 : 200, refused(doc)};
}

void bindWindowKeepsakeRoute(PartnerRouteBindings& bindings) {
  bindV07FamilyWithPost(bindings, kWindowKeepsake, handleSlowLetterWrite);
}

}  // namespace velkin
