#include "living/kit/v07_frame.h"

#include "common/config_store.h"
#include "common/record_decode.h"
#include "common/text.h"
#include "living/kit/action_lookup.h"
#include "living/kit/phone_client.h"
#include "living/kit/privacy_filter.h"
#include "living/kit/proxy_kit.h"
#include "living/kit/route_registry.h"
#include "living/kit/subject_identity.h"
#include "server/desktop.h"
#include "server/request_helpers.h"

#include <algorithm>

namespace velkin {

namespace {

using namespace std::chrono_literals;

constexpr auto kReadLimit = 3s;
constexpr std::string_view kPronounMark = "{p}";
constexpr std::string_view kDayPortOffline = "DAY_PORT_OFFLINE";
constexpr std::string_view kBackendNotReady = "日常后台尚未就绪，请稍后再试";

// ---- what the frame needs of the desktop ----

std::string render(Desktop& desk, std::string_view text) {
  if (text.find(kPronounMark) == std::string_view::npos) return std::string(text);
  return replaceAll(text, kPronounMark, subjectPronoun(desk.identity()));
}

// ---- document helpers ----

bool okIsTrue(const Json& doc) {
  const auto it = doc.find("ok");
  return it != doc.end() && it->is_boolean() && it->get<bool>();
}

bool okIsFalse(const Json& doc) {
  const auto it = doc.find("ok");
  return it != doc.end() && it->is_boolean() && !it->get<bool>();
}

// A string member of non-zero length, as it came.
const std::string* nonEmptyString(const Json& doc, std::string_view key) {
  const auto it = doc.find(key);
  if (it == doc.end() || !it->is_string() || it->get_ref<const std::string&>().empty()) return nullptr;
  return &it->get_ref<const std::string&>();
}

const Json* dataObject(const Json& doc) {
  const auto it = doc.find("data");
  return it != doc.end() && it->is_object() ? &*it : nullptr;
}

std::string familyCode(const V07Family& f, std::string_view given, std::string_view suffix) {
  return given.empty() ? std::string(f.tag) + std::string(suffix) : std::string(given);
}

std::string unavailableCode(const V07Family& f) { return familyCode(f, {}, "_UNAVAILABLE"); }

std::string unknownOpCode(const V07Family& f) {
  return f.write.unknownOpCode.empty() ? "UNKNOWN_" + std::string(f.tag) + "_OP" : std::string(f.write.unknownOpCode);
}

void writeSubjectOnly(Desktop& desk, ReplyWriter& w, const V07Write& write) {
  writePartnerRefusal(w, PartnerRefusal{.status = 403,
                                        .reason = std::string(write.subjectOnlyCode),
                                        .extra = {{"detail", render(desk, write.subjectOnlyDetail)}}});
}

void writeBadJSON(ReplyWriter& w) {
  writePartnerRefusal(w, partnerCodedRefusal(400, "BAD_JSON"));
}

// ---- reading ----

void writeReadFailure(ReplyWriter& w, const V07Family& f, std::string_view code) {
  Json reply{{"ok", true}, {"supported", false}};
  reply[std::string(f.read.reasonMember)] = code;
  reply[std::string(f.member)] = nullptr;
  for (const V07Section& s : f.read.sections) reply[std::string(s.member)] = nullptr;
  if (f.read.finish) f.read.finish(reply, nullptr);
  writePartnerV07JSON(w, 200, reply);
}

Json primaryValue(const V07Family& f, const Json& doc) {
  if (const Json* data = dataObject(doc)) return applyPartnerScrub(f.scrub, *data);
  return f.read.wholeDocumentWhenNoData ? applyPartnerScrub(f.scrub, doc) : Json(nullptr);
}

// A further document counts only when it came whole with status 200, ok true and a data object;
// one read whole counts when it came with status 200.
Json sectionValue(Desktop& desk, const V07Section& s) {
  const PhoneReply got = desk.phone().phoneGetJSON(std::string(s.phonePath), kReadLimit);
  if (s.fromDocument) return !got.failed() && got.status == 200 && got.doc ? s.fromDocument(*got.doc) : Json(nullptr);
  const Json* data = okDataObject(got);
  return data ? applyPartnerScrub(s.scrub, *data) : Json(nullptr);
}

void serveRead(Desktop& desk, ReplyWriter& w, const V07Family& f) {
  const bool drawer = f.read.style != V07Style::V03V04;
  if (!desk.phone().dayServiceUp(kDayProbeLimit)) return writeReadFailure(w, f, drawer ? std::string(kDayPortOffline) : unavailableCode(f));
  const PhoneReply got = desk.phone().phoneGetJSON(std::string(f.read.phonePath), kReadLimit);
  if (got.status == 404) {
    return writeReadFailure(w, f, drawer ? familyCode(f, {}, "_API_NOT_DEPLOYED") : unavailableCode(f));
  }
  if (got.failed() || !got.doc) {
    return writeReadFailure(w, f, drawer ? familyCode(f, f.read.unreachableCode, "_UNREACHABLE") : unavailableCode(f));
  }
  const Json& doc = *got.doc;
  if (!okIsTrue(doc)) {
    const std::string* code = nonEmptyString(doc, "reason_code");
    return writeReadFailure(w, f, code ? *code : drawer ? familyCode(f, f.read.refusedCode, "_REFUSED") : unavailableCode(f));
  }
  Json reply{{"ok", true}, {"supported", true}};
  if (!f.read.reasonOnlyOnFailure) reply[std::string(f.read.reasonMember)] = nullptr;
  const Json primary = primaryValue(f, doc);
  reply[std::string(f.member)] = primary;
  if (f.read.alsoAsData) reply["data"] = primary;
  for (const V07Section& s : f.read.sections) reply[std::string(s.member)] = sectionValue(desk, s);
  if (f.read.finish) f.read.finish(reply, &primary);
  writePartnerV07JSON(w, 200, reply);
}

// ---- writing ----

// The checked request for the day service, or the refusal of the first rule that fails.
std::optional<PartnerRefusal> rebuildRequest(const V07Call& call, const V07Write& write, const V07Op& op,
                                             std::string_view opName, Json& upstream) {
  upstream = Json{{"action", op.action.empty() ? op.name : op.action}};
  if (op.check) {
    if (auto refused = op.check(call, upstream)) return refused;
  }
  if (write.rebuild) {
    upstream = write.rebuild(op.name, call.body);
    return std::nullopt;
  }
  for (const V07Field& field : op.fields) {
    if (const auto fail = applyV07Field(field, call.body, upstream)) {
      return partnerRefusal(fail->status, call.sentence(fail->reason));
    }
  }
  if (!op.keyPrefix.empty()) {
    upstream["operation_key"] = v04OperationKey(call.body, op.keyPrefix);
  } else if (!write.keyPrefix.empty()) {
    upstream["operation_key"] = v04OperationKey(call.body, std::string(write.keyPrefix) + std::string(opName));
  }
  if (!op.actorKey.empty()) upstream[std::string(op.actorKey)] = "partner";
  if (op.finish) {
    if (auto refused = op.finish(call, upstream)) return refused;
  }
  return std::nullopt;
}

struct Rebuilt {
  const V07Op* op;
  Json upstream;
};

// The named operation and its rebuilt request; nullopt once the refusal has been written.
std::optional<Rebuilt> selectAndRebuild(Desktop& desk, const Request& r, ReplyWriter& w, const V07Family& f,
                                        const Json& body, const std::string& opName) {
  const V07Op* op = findActionNamed(f.write.ops, opName);
  if (op == nullptr) {
    writePartnerRefusal(w, partnerRefusal(400, unknownOpCode(f)));
    return std::nullopt;
  }
  Rebuilt out{op, Json()};
  if (auto refused = rebuildRequest(V07Call{desk, r, body}, f.write, *op, opName, out.upstream)) {
    writePartnerRefusal(w, *refused);
    return std::nullopt;
  }
  return out;
}

std::string phonePathOf(const V07Write& write, const V07Op& op) {
  return std::string(op.phonePath.empty() ? write.phonePath : op.phonePath);
}

// The reason shown for a refusal of the day service: its text, or the family's sentence for a
// known code, or the rejection code when it gave none.
std::string rejectionReason(Desktop& desk, const V07Family& f, const std::string* given) {
  if (given == nullptr) return familyCode(f, f.write.rejectedCode, "_REJECTED");
  const std::string key = toUpperUnicode(trimSpace(*given));
  for (const V07Reason& known : f.write.reasons) {
    if (known.code == key) return render(desk, known.sentence);
  }
  return *given;
}

// Inner: the reason of a refusal from its reason_code alone, matched exactly.
std::string exactRejectionReason(Desktop& desk, const V07Family& f, const std::string* given) {
  if (given == nullptr) return familyCode(f, f.write.rejectedCode, "_REJECTED");
  for (const V07Reason& known : f.write.reasons) {
    if (known.code == *given) return render(desk, known.sentence);
  }
  return *given;
}

void serveDrawerWrite(Desktop& desk, const Request& r, ReplyWriter& w, const V07Family& f, std::size_t cap) {
  const V07Write& write = f.write;
  std::vector<std::string> values(write.record.size());
  RecordFields record;
  for (std::size_t i = 0; i < values.size(); ++i) record.add(std::string(write.record[i]), values[i]);
  if (!decodeJSONObjectBody(w, r, static_cast<std::int64_t>(cap), false, record)) return writeBadJSON(w);
  Json body = Json::object();
  for (std::size_t i = 0; i < values.size(); ++i) body[std::string(write.record[i])] = values[i];

  if (!v07DrawerServiceUp(desk, w, f)) return;
  const auto rebuilt = selectAndRebuild(desk, r, w, f, body, trimmed(jsonString(body, write.selector)));
  if (!rebuilt) return;
  postV07DrawerWrite(desk, w, f, phonePathOf(write, *rebuilt->op), rebuilt->upstream);
}

// op when it is a string of non-zero length, else (unless opOnly) action when it is a string;
// trimmed, and lower-cased unless keepCase.
std::string selectedOperation(const Json& body, bool opOnly = false, bool keepCase = false) {
  const std::string* chosen = nonEmptyString(body, "op");
  if (chosen == nullptr && !opOnly) {
    const auto action = body.find("action");
    if (action != body.end() && action->is_string()) chosen = &action->get_ref<const std::string&>();
  }
  if (chosen == nullptr) return {};
  return keepCase ? trimmed(*chosen) : toLowerUnicode(trimSpace(*chosen));
}

bool isSubjectOnly(const V07Write& write, std::string_view opName) {
  return std::find(write.subjectOnly.begin(), write.subjectOnly.end(), opName) != write.subjectOnly.end();
}

// The operation's older form of the rebuilt request when the refusal asks for one: its
// reason_code, upper-cased, holds the trigger of one of the operation's forms (or one of its
// triggers, or the family's one); null otherwise.
Json olderRequest(const PhoneReply& got, const V07Write& write, const V07Op& op, const Json& rebuilt) {
  if (got.failed() || !got.doc || !okIsFalse(*got.doc)) return nullptr;
  const std::string* code = nonEmptyString(*got.doc, "reason_code");
  if (code == nullptr) return nullptr;
  const std::string upper = toUpperUnicode(*code);
  const auto holds = [&upper](std::string_view word) { return !word.empty() && upper.find(word) != std::string::npos; };
  for (const V07OlderFormRule& rule : op.olderForms) {
    if (!holds(rule.trigger)) continue;
    if (Json older = rule.form(rebuilt); !older.is_null()) return older;
  }
  if (op.olderForm == nullptr) return nullptr;
  const bool asked = op.olderFormTriggers.empty()
                         ? holds(op.olderFormTrigger.empty() ? write.olderFormTrigger : op.olderFormTrigger)
                         : std::any_of(op.olderFormTriggers.begin(), op.olderFormTriggers.end(), holds);
  return asked ? op.olderForm(rebuilt) : Json(nullptr);
}

// The answer to the rebuilt request, after the older form when the first answer asks for it;
// olderSent tells which of the two answered.
PhoneReply postWithOlderForm(Desktop& desk, const V07Write& write, const V07Op& op, const Json& rebuilt,
                             bool& olderSent) {
  const std::string path = phonePathOf(write, op);
  PhoneReply got = desk.phone().phonePostJSON(path, rebuilt, write.limit);
  olderSent = false;
  if (const Json older = olderRequest(got, write, op, rebuilt); !older.is_null()) {
    got = desk.phone().phonePostJSON(path, older, write.limit);
    olderSent = true;
  }
  return got;
}

void serveV03V04Write(Desktop& desk, const Request& r, ReplyWriter& w, const V07Family& f, std::size_t cap) {
  const V07Write& write = f.write;
  Json body;
  if (!decodeJSONObjectBody(w, r, static_cast<std::int64_t>(cap), false, &body)) return writeBadJSON(w);
  const std::string opName = selectedOperation(body);
  if (isSubjectOnly(write, opName)) return writeSubjectOnly(desk, w, write);
  const auto rebuilt = selectAndRebuild(desk, r, w, f, body, opName);
  if (!rebuilt) return;
  const V07Op& op = *rebuilt->op;

  const auto unavailable = [&](std::string_view reason) {
    writePartnerRefusal(w, PartnerRefusal{.status = 200,
                                          .reason = std::string(reason),
                                          .reasonCode = unavailableCode(f),
                                          .extra = {{"supported", false}}});
  };
  if (!desk.phone().dayServiceUp(kDayProbeLimit)) return unavailable(kBackendNotReady);
  bool olderSent = false;
  const PhoneReply got = postWithOlderForm(desk, write, op, rebuilt->upstream, olderSent);
  if (got.status == 404 || got.failed() || !got.doc) return unavailable(render(desk, write.notDeployed));
  const Json& doc = *got.doc;
  if (okIsTrue(doc)) {
    const Json* data = dataObject(doc);
    const Json view = data ? applyPartnerScrub(f.scrub, *data) : Json(nullptr);
    Json reply{{"ok", true}, {"status", jsonMemberOrNull(doc, "status")}, {"data", view}};
    reply[std::string(f.member)] = view;
    return writePartnerV07JSON(w, 200, reply);
  }
  const std::string* given = nonEmptyString(doc, "reason_code");
  if (given == nullptr) given = nonEmptyString(doc, "reason");
  // The day service's reason_code rides along as it came, null included.
  writePartnerRefusal(w, PartnerRefusal{.status = got.status == 403 ? 403 : 200,
                                        .reason = rejectionReason(desk, f, given),
                                        .extra = {{"reason_code", jsonMemberOrNull(doc, "reason_code")}}});
}

// The body as the family reads it: its typed record (after the probe) or the object. False once
// the refusal has been written.
bool readInnerBody(Desktop& desk, const Request& r, ReplyWriter& w, const V07Family& f, std::size_t cap, Json& body) {
  const V07Write& write = f.write;
  if (write.readRecord == nullptr) {
    if (decodeJSONObjectBody(w, r, static_cast<std::int64_t>(cap), false, &body)) return true;
    writeBadJSON(w);
    return false;
  }
  if (!v07DrawerServiceUp(desk, w, f)) return false;
  std::optional<Json> record = write.readRecord(w, r, cap);
  if (!record) {
    writeBadJSON(w);
    return false;
  }
  body = std::move(*record);
  return true;
}

Json innerSuccess(const V07Family& f, const V07Op& op, const Json& doc, bool olderSent) {
  Json reply{{"ok", true}, {"status", jsonMemberOrNull(doc, "status")}};
  for (const std::string_view member : f.write.successMembers) {
    reply[std::string(member)] = jsonMemberOrNull(doc, member);
  }
  for (const std::string_view member : f.write.successTexts) {
    if (const std::string* text = nonEmptyString(doc, member)) reply[std::string(member)] = *text;
  }
  const Json* data = dataObject(doc);
  reply["data"] = data ? applyPartnerScrub(f.scrub, *data) : jsonMemberOrNull(doc, "data");
  if (olderSent && !op.olderFormFallback.empty()) reply["fallback"] = op.olderFormFallback;
  return reply;
}

void serveInnerWrite(Desktop& desk, const Request& r, ReplyWriter& w, const V07Family& f, std::size_t cap) {
  const V07Write& write = f.write;
  Json body;
  if (!readInnerBody(desk, r, w, f, cap, body)) return;
  if (write.bodyCheck) {
    if (auto refused = write.bodyCheck(V07Call{desk, r, body})) {
      return writePartnerRefusal(w, *refused);
    }
  }
  const std::string opName = selectedOperation(body, write.opSource == V07OpSource::OpOnly, write.opKeepsCase);
  if (isSubjectOnly(write, opName)) return writeSubjectOnly(desk, w, write);
  const auto rebuilt = selectAndRebuild(desk, r, w, f, body, opName);
  if (!rebuilt) return;
  const V07Op& op = *rebuilt->op;

  if (write.readRecord == nullptr && !v07DrawerServiceUp(desk, w, f)) return;
  bool olderSent = false;
  const PhoneReply got = postWithOlderForm(desk, write, op, rebuilt->upstream, olderSent);
  if (got.status == 404) return writePartnerRefusal(w, partnerRefusal(200, render(desk, write.notDeployed)));
  if (got.failed() || !got.doc) return writePartnerRefusal(w, partnerRefusal(200, render(desk, write.failed)));
  const Json& doc = *got.doc;
  if (okIsTrue(doc)) return writePartnerV07JSON(w, 200, innerSuccess(f, op, doc, olderSent));
  PartnerRefusal refused = partnerRefusal(200, exactRejectionReason(desk, f, nonEmptyString(doc, "reason_code")));
  if (write.finishRefusal) write.finishRefusal(doc, refused);
  writePartnerRefusal(w, refused);
}

void serveWrite(Desktop& desk, const Request& r, ReplyWriter& w, const V07Family& f, std::size_t cap) {
  switch (f.write.mode) {
    case V07PostMode::GetOnly:
      requireMethod(r, w, {"GET"}, MethodRefusal::named);
      return;
    case V07PostMode::Refused:
      return writeSubjectOnly(desk, w, f.write);
    case V07PostMode::Write:
      switch (f.write.style) {
        case V07Style::Drawer: return serveDrawerWrite(desk, r, w, f, cap);
        case V07Style::V03V04: return serveV03V04Write(desk, r, w, f, cap);
        case V07Style::Inner: return serveInnerWrite(desk, r, w, f, cap);
      }
      return;
  }
}

}  // namespace

std::string V07Call::sentence(std::string_view text) const { return render(desk, text); }

void serveV07Family(Desktop& desk, const Request& r, ReplyWriter& w, const V07Family& family, std::size_t bodyCap) {
  if (!requireMethod(r, w, {"GET", "POST"}, MethodRefusal::named)) return;
  if (r.method == "GET") return serveRead(desk, w, family);
  serveWrite(desk, r, w, family, bodyCap);
}

Json v07WriteData(const V07Family& family, std::string_view phonePath, const Json& data) {
  const auto pathOnly = [](std::string_view path) { return path.substr(0, path.find('?')); };
  const std::string_view written = pathOnly(phonePath);
  if (!written.empty() && pathOnly(family.read.phonePath) == written) return applyPartnerScrub(family.scrub, data);
  for (const V07Section& s : family.read.sections) {
    if (s.fromDocument == nullptr && pathOnly(s.phonePath) == written) return applyPartnerScrub(s.scrub, data);
  }
  return nullptr;
}


bool v07DrawerServiceUp(Desktop& desk, ReplyWriter& w, const V07Family& family) {
  if (desk.phone().dayServiceUp(kDayProbeLimit)) return true;
  writePartnerRefusal(w, partnerRefusal(200, render(desk, family.write.offline)));
  return false;
}

void postV07DrawerWrite(Desktop& desk, ReplyWriter& w, const V07Family& family, const std::string& phonePath,
                        const Json& upstream) {
  const V07Write& write = family.write;
  const PhoneReply got = desk.phone().phonePostJSON(phonePath, upstream, write.limit);
  if (got.status == 404) return writePartnerRefusal(w, partnerRefusal(200, render(desk, write.notDeployed)));
  if (got.failed() || !got.doc) return writePartnerRefusal(w, partnerRefusal(200, render(desk, write.failed)));
  const Json& doc = *got.doc;
  if (okIsTrue(doc)) {
    return writePartnerV07JSON(w, 200, Json{{"ok", true}, {"status", jsonMemberOrNull(doc, "status")},
                                            {"data", v07WriteData(family, phonePath, jsonMemberOrNull(doc, "data"))}});
  }
  writePartnerRefusal(w, partnerRefusal(200, rejectionReason(desk, family, nonEmptyString(doc, "reason_code"))));
}

void bindV07Family(PartnerRouteBindings& bindings, const V07Family& family) {
  const std::size_t cap = partnerRouteBodyCap(family.pattern);
  bindings.bind(family.pattern, [&family, cap](Desktop& desk, const Request& r, ReplyWriter& w) {
    serveV07Family(desk, r, w, family, cap);
  });
}

void bindV07FamilyWithPost(PartnerRouteBindings& bindings, const V07Family& family, V07PostHandler post) {
  const std::size_t cap = partnerRouteBodyCap(family.pattern);
  bindings.bind(family.pattern, [&family, cap, post](Desktop& desk, const Request& r, ReplyWriter& w) {
    if (r.method == "POST") return post(desk, r, w, cap);
    serveV07Family(desk, r, w, family, cap);
  });
}

}  // namespace velkin
