/*
 * Serves a family of partner routes from its declaration: GET fetches documents from the day
 * service and reshapes them, POST checks the body, rebuilds the request and forwards it.
 * serveV07Family chooses between the read and the serveWrite overload for the type held in
 * family.write. The Drawer, V03V04 and Inner styles share operation lookup, field rules and reason
 * table, but differ in when they probe the service and how they report failures. Functions that
 * return false or an empty optional after writing a refusal expect the caller to return without
 * writing again.
 */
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
#include <span>
#include <variant>

namespace velkin {

namespace {

using namespace std::chrono_literals;

// Applies to each fetch on its own. Sections are fetched one after another, so a family with two
// of them has three reads and may wait about 9 s, besides the probe.
constexpr auto kReadLimit = 3s;
constexpr std::string_view kPronounMark = "{p}";
constexpr std::string_view kDayPortOffline = "DAY_PORT_OFFLINE";
constexpr std::string_view kBackendNotReady = "日常后台尚未就绪，请稍后再试";

// ---- what the frame needs of the desktop ----

std::string render(Desktop& desk, std::string_view text) {
  // The identity is read only when the mark occurs, so a code or a plain sentence costs no lookup.
  if (text.find(kPronounMark) == std::string_view::npos) return std::string(text);
  return replaceAll(text, kPronounMark, subjectPronoun(desk.identity()));
}

// ---- document helpers ----

bool okIsTrue(const Json& doc) {
  const auto it = doc.find("ok");
  return it != doc.end() && it->is_boolean() && it->get<bool>();
}

// Not the reverse of okIsTrue: when ok is missing, or is 1 or "false", both return false. That
// keeps an unclear answer from counting as a plain refusal in olderRequest.
bool okIsFalse(const Json& doc) {
  const auto it = doc.find("ok");
  return it != doc.end() && it->is_boolean() && !it->get<bool>();
}

// A string member of non-zero length, as it came.
const std::string* nonEmptyString(const Json& doc, std::string_view key) {
  // The result points into doc, which must outlive it. A string of blanks counts as non-empty
  // here; callers that care trim it themselves.
  const auto it = doc.find(key);
  if (it == doc.end() || !it->is_string() || it->get_ref<const std::string&>().empty()) return nullptr;
  return &it->get_ref<const std::string&>();
}

const Json* dataObject(const Json& doc) {
  const auto it = doc.find("data");
  return it != doc.end() && it->is_object() ? &*it : nullptr;
}

// The family's own code, or its stem between the prefix and the suffix.
std::string familyCode(const V07Family& f, std::string_view given, std::string_view suffix,
                       std::string_view prefix = {}) {
  // A given code is used whole, without prefix or suffix. Otherwise a tag "ABC" with "UNKNOWN_"
  // and "_OP" gives "UNKNOWN_ABC_OP".
  if (!given.empty()) return std::string(given);
  return std::string(prefix) + std::string(f.tag) + std::string(suffix);
}

std::string unavailableCode(const V07Family& f) { return familyCode(f, {}, "_UNAVAILABLE"); }

void writeRefused(Desktop& desk, ReplyWriter& w, const V07Refused& refused) {
  writePartnerRefusal(w, PartnerRefusal{.status = 403,
                                        .reason = std::string(refused.code),
                                        .extra = {{"detail", render(desk, refused.detail)}}});
}

void writeBadJSON(ReplyWriter& w) {
  writePartnerRefusal(w, partnerCodedRefusal(400, "BAD_JSON"));
}

// ---- reading ----

void writeReadFailure(ReplyWriter& w, const V07Family& f, std::string_view code) {
  // A failed read still answers 200 with ok true; supported false marks the failure. The family's
  // member and its sections are present as null, so a client finds the same names as after a good
  // read. finish runs last and gets nullptr in place of a value.
  Json reply{{"ok", true}, {"supported", false}};
  reply[std::string(f.read.reasonMember)] = code;
  reply[std::string(f.member)] = nullptr;
  for (const V07Section& s : f.read.sections) reply[std::string(s.member)] = nullptr;
  if (f.read.finish) f.read.finish(reply, nullptr);
  writePartnerV07JSON(w, 200, reply);
}

// A data object wins even when wholeDocumentWhenNoData is set. Either way the value passes the
// family's scrub before it goes into the reply.
Json primaryValue(const V07Family& f, const Json& doc) {
  if (const Json* data = dataObject(doc)) return applyPartnerScrub(f.scrub, *data);
  return f.read.wholeDocumentWhenNoData ? applyPartnerScrub(f.scrub, doc) : Json(nullptr);
}

// A further document counts only when it came whole with status 200, ok true and a data object;
// one read whole counts when it came with status 200.
Json sectionValue(Desktop& desk, const V07Section& s) {
  // A section that fails gives null for its own member and leaves the rest of the reply, supported
  // true included, as it is.
  const PhoneReply got = desk.phone().phoneGetJSON(std::string(s.phonePath), kReadLimit);
  // fromDocument gets the whole document and picks from it itself; neither the ok member nor the
  // section's scrub is consulted on this path.
  if (s.fromDocument) {
    return !got.failed() && got.status == 200 && got.doc ? s.fromDocument(got.doc->members()) : Json(nullptr);
  }
  const Json* data = okDataObject(got);
  return data ? applyPartnerScrub(s.scrub, *data) : Json(nullptr);
}

void serveRead(Desktop& desk, ReplyWriter& w, const V07Family& f) {
  // With drawer codes, each way to fail has a code of its own. Without them drawer is null, and
  // every failure gets the family's unavailable code, except a refusal that brings its own
  // reason_code.
  const auto* drawer = std::get_if<V07DrawerReadCodes>(&f.read.codes);
  // Probing first means that no document is fetched while the service is down.
  if (!desk.phone().dayServiceUp(kDayProbeLimit)) return writeReadFailure(w, f, drawer ? std::string(kDayPortOffline) : unavailableCode(f));
  const PhoneReply got = desk.phone().phoneGetJSON(std::string(f.read.phonePath), kReadLimit);
  // Tested before the general failure, because a 404 may come without a usable document and would
  // then be reported as unreachable instead of not deployed.
  if (got.status == 404) {
    return writeReadFailure(w, f, drawer ? familyCode(f, {}, "_API_NOT_DEPLOYED") : unavailableCode(f));
  }
  if (got.failed() || !got.doc) {
    return writeReadFailure(w, f, drawer ? familyCode(f, drawer->unreachable, "_UNREACHABLE") : unavailableCode(f));
  }
  // doc refers into got, so got has to live until the reply is written.
  const Json& doc = got.doc->members();
  if (!okIsTrue(doc)) {
    // The service's own reason_code goes before the family's code and is passed on as it came.
    const std::string* code = nonEmptyString(doc, "reason_code");
    return writeReadFailure(w, f, code ? *code : drawer ? familyCode(f, drawer->refused, "_REFUSED") : unavailableCode(f));
  }
  Json reply{{"ok", true}, {"supported", true}};
  if (!f.read.reasonOnlyOnFailure) reply[std::string(f.read.reasonMember)] = nullptr;
  const Json primary = primaryValue(f, doc);
  reply[std::string(f.member)] = primary;
  if (f.read.alsoAsData) reply["data"] = primary;
  for (const V07Section& s : f.read.sections) reply[std::string(s.member)] = sectionValue(desk, s);
  // The pointer is set here even when the primary value is JSON null, so finish can tell a good
  // read without data from a failed one, where it gets nullptr. It sees the scrubbed value and the
  // complete reply.
  if (f.read.finish) f.read.finish(reply, &primary);
  writePartnerV07JSON(w, 200, reply);
}

// ---- writing: the steps the styles share ----

const V07DrawerWrite& drawerWrite(const V07Family& f) { return std::get<V07DrawerWrite>(f.write); }

// What a style adds to the shared steps: V03V04 keys its operations, Inner may rebuild the whole
// request from a table of its own. An operation type without a member (action, actorKey, finish,
// phonePath) leaves out the step that reads it.
void addOperationKey(const V07V03V04Write& write, const V07V03V04Op& op, std::string_view opName, const Json& body,
                     Json& upstream) {
  // The operation's prefix replaces the family's instead of extending it. With a family prefix
  // "a:", operation "send" uses "a:send"; if it declares "b:", it uses just "b:".
  if (!op.keyPrefix.empty()) {
    upstream["operation_key"] = v04OperationKey(body, op.keyPrefix);
  } else if (!write.keyPrefix.empty()) {
    upstream["operation_key"] = v04OperationKey(body, std::string(write.keyPrefix) + std::string(opName));
  }
}
// Overload resolution prefers the exact function above for V03V04 and takes this empty one for the
// other styles. wholeRebuild below works the same way for Inner.
void addOperationKey(const auto& /*write*/, const auto& /*op*/, std::string_view /*opName*/, const Json& /*body*/,
                     Json& /*upstream*/) {}
V07Rebuild wholeRebuild(const V07InnerWrite& write) { return write.rebuild; }
V07Rebuild wholeRebuild(const auto& /*write*/) { return nullptr; }

// The operation's own name is sent unless it declares another action, so the name a partner uses
// may differ from the one the day service knows.
std::string_view upstreamAction(const auto& op) {
  if constexpr (requires { op.action; }) {
    if (!op.action.empty()) return op.action;
  }
  return op.name;
}

// Runs after the fields, so the fixed value replaces anything a field has put under the same key.
void stampActor(const auto& op, Json& upstream) {
  if constexpr (requires { op.actorKey; }) {
    if (!op.actorKey.empty()) upstream[std::string(op.actorKey)] = "partner";
  }
}

std::optional<PartnerRefusal> finishRequest(const V07Call& call, const auto& op, Json& upstream) {
  if constexpr (requires { op.finish; }) {
    if (op.finish) return op.finish(call, upstream);
  }
  return std::nullopt;
}

// The checked request for the day service, or the refusal of the first rule that fails.
std::optional<PartnerRefusal> rebuildRequest(const V07Call& call, const auto& write, const auto& op,
                                             std::string_view opName, Json& upstream) {
  // The action goes in first, so that check and the requiredWhen rules can already look at it.
  upstream = Json{{"action", upstreamAction(op)}};
  if (op.check) {
    if (auto refused = op.check(call, upstream)) return refused;
  }
  // A whole rebuild replaces everything gathered so far, the action included, so the table's
  // function must supply the action itself. The field rules, the key, the actor and finish are
  // skipped.
  if (const V07Rebuild rebuild = wholeRebuild(write)) {
    upstream = rebuild(op.name, call.body);
    return std::nullopt;
  }
  // The first failing field ends the work, so the order of declaration decides which reason a
  // request with several mistakes gets.
  for (const V07Field& field : op.fields) {
    if (const auto fail = applyV07Field(field, call.body, upstream)) {
      return partnerRefusal(fail->status, call.sentence(fail->reason));
    }
  }
  // The key is made from the body as it was sent, not from the cleaned fields.
  addOperationKey(write, op, opName, call.body, upstream);
  stampActor(op, upstream);
  return finishRequest(call, op, upstream);
}

// The operation type of a write style.
template <class Write>
using OpOf = typename decltype(Write::ops)::value_type;

// op points into the family's table of operations and stays valid only as long as that table does.
template <class Op>
struct Rebuilt {
  const Op* op;
  Json upstream;
};

// The named operation and its rebuilt request; nullopt once the refusal has been written.
template <class Write>
std::optional<Rebuilt<OpOf<Write>>> selectAndRebuild(Desktop& desk, const Request& r, ReplyWriter& w,
                                                     const V07Family& f, const Write& write, const Json& body,
                                                     const std::string& opName) {
  // The comparison uses opName as the caller prepared it: Drawer only trims it, while V03V04
  // lower-cases it too.
  const OpOf<Write>* op = findActionNamed(write.ops, opName);
  if (op == nullptr) {
    writePartnerRefusal(w, partnerRefusal(400, familyCode(f, write.unknownOpCode, "_OP", "UNKNOWN_")));
    return std::nullopt;
  }
  Rebuilt<OpOf<Write>> out{op, Json()};
  if (auto refused = rebuildRequest(V07Call{desk, r, body}, write, *op, opName, out.upstream)) {
    writePartnerRefusal(w, *refused);
    return std::nullopt;
  }
  return out;
}

// An operation with a path of its own goes there; the others use the path of the write.
std::string phonePathOf(const auto& write, const auto& op) {
  if constexpr (requires { op.phonePath; }) {
    if (!op.phonePath.empty()) return std::string(op.phonePath);
  }
  return std::string(write.phonePath);
}

// The reason shown for a refusal of the day service: its text, or the family's sentence for a
// known code (compared trimmed and upper-cased, or exactly), or the rejection code when it gave
// none.
std::string rejectionReason(Desktop& desk, const V07Family& f, const auto& write, const std::string* given,
                            bool exact = false) {
  if (given == nullptr) return familyCode(f, write.rejectedCode, "_REJECTED");
  // Without exact, the table's codes must be upper-case to match: " busy " finds "BUSY". When no
  // entry fits, the original text is returned, not the trimmed and upper-cased key.
  const std::string key = exact ? *given : toUpperUnicode(trimSpace(*given));
  for (const V07Reason& known : write.reasons) {
    if (known.code == key) return render(desk, known.sentence);
  }
  return *given;
}

// True when the day service answers the probe; otherwise writes 200 {ok: false, reason: offline}.
bool serviceUp(Desktop& desk, ReplyWriter& w, std::string_view offline) {
  if (desk.phone().dayServiceUp(kDayProbeLimit)) return true;
  writePartnerRefusal(w, partnerRefusal(200, render(desk, offline)));
  return false;
}

// op when it is a string of non-zero length, else (unless opOnly) action when it is a string;
// trimmed, and lower-cased unless keepCase.
std::string selectedOperation(const Json& body, bool opOnly = false, bool keepCase = false) {
  // An empty op gives way to action: {"op": "", "action": "Send"} yields "send". An op of blanks
  // is still chosen and trims to an empty name, without a look at action.
  const std::string* chosen = nonEmptyString(body, "op");
  if (chosen == nullptr && !opOnly) {
    const auto action = body.find("action");
    if (action != body.end() && action->is_string()) chosen = &action->get_ref<const std::string&>();
  }
  if (chosen == nullptr) return {};
  return keepCase ? trimmed(*chosen) : toLowerUnicode(trimSpace(*chosen));
}

// The comparison is exact, so the listed names must be in the form selectedOperation returns,
// which is lower case unless the family keeps case.
bool isSubjectOnly(const auto& write, std::string_view opName) {
  return std::find(write.subjectOnly.begin(), write.subjectOnly.end(), opName) != write.subjectOnly.end();
}

// The first of the operation's older forms of the rebuilt request that the refusal asks for (its
// reason_code, upper-cased, holds one of the form's triggers) and that gives a request; null when
// none does.
Json olderRequest(const PhoneReply& got, std::span<const V07OlderForm> olderForms, const Json& rebuilt) {
  // An older form is tried only after an answer with ok false. When the post failed or brought no
  // document, nothing is sent a second time, since the first request may have been carried out.
  if (got.failed() || !got.doc || !okIsFalse(got.doc->members())) return nullptr;
  const std::string* code = nonEmptyString(got.doc->members(), "reason_code");
  if (code == nullptr) return nullptr;
  const std::string upper = toUpperUnicode(*code);
  // An empty trigger would be found in every code, so it is ruled out. Triggers must be
  // upper-case, as the code has been upper-cased: "FIELD" is found in "unknown_field".
  const auto holds = [&upper](std::string_view word) { return !word.empty() && upper.find(word) != std::string::npos; };
  for (const V07OlderForm& older : olderForms) {
    // An operation without an older form has a null form here and is passed over.
    if (older.form == nullptr || !std::ranges::any_of(older.triggers, holds)) continue;
    if (Json request = older.form(rebuilt); !request.is_null()) return request;
  }
  return nullptr;
}

// The answer to the rebuilt request, after an older form when the first answer asks for it;
// olderSent tells which of the two answered.
PhoneReply postWithOlderForm(Desktop& desk, const auto& write, const auto& op,
                             std::span<const V07OlderForm> olderForms, const Json& rebuilt, bool& olderSent) {
  const std::string path = phonePathOf(write, op);
  // At most two posts are made, to the same path and each with its own write.limit. The second
  // answer stands even if it is a refusal too; no further form is tried after it.
  PhoneReply got = desk.phone().phonePostJSON(path, rebuilt, write.limit);
  olderSent = false;
  if (const Json older = olderRequest(got, olderForms, rebuilt); !older.is_null()) {
    got = desk.phone().phonePostJSON(path, older, write.limit);
    olderSent = true;
  }
  return got;
}

// ---- writing: the Drawer style ----

void serveWrite(Desktop& desk, const Request& r, ReplyWriter& w, const V07Family& f, const V07DrawerWrite& write,
                std::size_t cap) {
  // Sized once and not grown afterwards: the decoder writes into these strings through the record,
  // and growing the vector would move them.
  std::vector<std::string> values(write.record.size());
  RecordFields record;
  for (std::size_t i = 0; i < values.size(); ++i) record.add(std::string(write.record[i]), values[i]);
  if (!decodeJSONObjectBody(w, r, static_cast<std::int64_t>(cap), false, record)) return writeBadJSON(w);
  // Each declared field gets a member here. One the decoder left untouched is "", so the field
  // rules meet an empty text, not a missing member.
  Json body = Json::object();
  for (std::size_t i = 0; i < values.size(); ++i) body[std::string(write.record[i])] = values[i];

  // This style probes before it looks at the operation, so while the service is down even an
  // unknown operation gets the offline sentence.
  if (!serviceUp(desk, w, write.offline)) return;
  // The selector is trimmed but keeps its case, so "Send" and "send" are different operations.
  const auto rebuilt = selectAndRebuild(desk, r, w, f, write, body, trimmed(jsonString(body, write.selector)));
  if (!rebuilt) return;
  postV07DrawerWrite(desk, w, f, phonePathOf(write, *rebuilt->op), rebuilt->upstream);
}

// ---- writing: the V03V04 style ----

void serveWrite(Desktop& desk, const Request& r, ReplyWriter& w, const V07Family& f, const V07V03V04Write& write,
                std::size_t cap) {
  Json body;
  if (!decodeJSONObjectBody(w, r, static_cast<std::int64_t>(cap), false, &body)) return writeBadJSON(w);
  const std::string opName = selectedOperation(body);
  // Refused before the lookup and the probe, so such an operation gets its 403 whether or not it
  // is in the table and whether or not the service is up.
  if (isSubjectOnly(write, opName)) return writeRefused(desk, w, write.subjectOnlyRefusal);
  const auto rebuilt = selectAndRebuild(desk, r, w, f, write, body, opName);
  if (!rebuilt) return;
  const V07V03V04Op& op = *rebuilt->op;

  // An outage is told in two ways at once: a sentence to show as the reason, and the family's
  // unavailable code for programs, with supported false.
  const auto unavailable = [&](std::string_view reason) {
    writePartnerRefusal(w, PartnerRefusal{.status = 200,
                                          .reason = std::string(reason),
                                          .reasonCode = unavailableCode(f),
                                          .extra = {{"supported", false}}});
  };
  // Probed only once the request has passed its checks, unlike the Drawer style, so a faulty
  // request gets its own refusal even while the service is down.
  if (!desk.phone().dayServiceUp(kDayProbeLimit)) return unavailable(kBackendNotReady);
  bool olderSent = false;
  const PhoneReply got = postWithOlderForm(desk, write, op, op.olderForms, rebuilt->upstream, olderSent);
  if (got.status == 404 || got.failed() || !got.doc) return unavailable(render(desk, write.notDeployed));
  const Json& doc = got.doc->members();
  if (okIsTrue(doc)) {
    // The same scrubbed view goes out twice, as data and under the family's member. When data is
    // not an object, both are null.
    const Json* data = dataObject(doc);
    const Json view = data ? applyPartnerScrub(f.scrub, *data) : Json(nullptr);
    Json reply{{"ok", true}, {"status", jsonMemberOrNull(doc, "status")}, {"data", view}};
    reply[std::string(f.member)] = view;
    return writePartnerV07JSON(w, 200, reply);
  }
  // reason_code goes before reason, and either is looked up in the family's table. Of the HTTP
  // status only a 403 is kept; any other refusal goes out as 200.
  const std::string* given = nonEmptyString(doc, "reason_code");
  if (given == nullptr) given = nonEmptyString(doc, "reason");
  // The day service's reason_code rides along as it came, null included.
  writePartnerRefusal(w, PartnerRefusal{.status = got.status == 403 ? 403 : 200,
                                        .reason = rejectionReason(desk, f, write, given),
                                        .extra = {{"reason_code", jsonMemberOrNull(doc, "reason_code")}}});
}

// ---- writing: the Inner style ----

// The body as the family reads it: its typed record (after the probe) or the object. False once
// the refusal has been written.
bool readInnerBody(Desktop& desk, const Request& r, ReplyWriter& w, const V07InnerWrite& write, std::size_t cap,
                   Json& body) {
  // The two ways of reading probe at different times: with a typed record the probe comes before
  // the body is read, otherwise serveWrite makes it after the rebuild.
  if (write.readRecord == nullptr) {
    if (decodeJSONObjectBody(w, r, static_cast<std::int64_t>(cap), false, &body)) return true;
    writeBadJSON(w);
    return false;
  }
  if (!serviceUp(desk, w, write.offline)) return false;
  std::optional<Json> record = write.readRecord(w, r, cap);
  if (!record) {
    writeBadJSON(w);
    return false;
  }
  body = std::move(*record);
  return true;
}

Json innerSuccess(const V07Family& f, const V07InnerWrite& write, const V07InnerOp& op, const Json& doc, bool olderSent) {
  Json reply{{"ok", true}, {"status", jsonMemberOrNull(doc, "status")}};
  // These members are present in every good reply, as null when the service left them out, whereas
  // the texts below appear only when they are non-empty strings.
  for (const std::string_view member : write.successMembers) {
    reply[std::string(member)] = jsonMemberOrNull(doc, member);
  }
  for (const std::string_view member : write.successTexts) {
    if (const std::string* text = nonEmptyString(doc, member)) reply[std::string(member)] = *text;
  }
  const Json* data = dataObject(doc);
  reply["data"] = data ? applyPartnerScrub(f.scrub, *data) : jsonMemberOrNull(doc, "data");
  // Tells the client that the older form answered, provided the operation declares a word for it.
  if (olderSent && !op.olderFormFallback.empty()) reply["fallback"] = op.olderFormFallback;
  return reply;
}

void serveWrite(Desktop& desk, const Request& r, ReplyWriter& w, const V07Family& f, const V07InnerWrite& write,
                std::size_t cap) {
  Json body;
  if (!readInnerBody(desk, r, w, write, cap, body)) return;
  // Runs before the operation is chosen, so its refusal goes before those for subject-only and
  // unknown operations.
  if (write.bodyCheck) {
    if (auto refused = write.bodyCheck(V07Call{desk, r, body})) {
      return writePartnerRefusal(w, *refused);
    }
  }
  const std::string opName = selectedOperation(body, write.opSource == V07OpSource::OpOnly, write.opKeepsCase);
  if (isSubjectOnly(write, opName)) return writeRefused(desk, w, write.subjectOnlyRefusal);
  const auto rebuilt = selectAndRebuild(desk, r, w, f, write, body, opName);
  if (!rebuilt) return;
  const V07InnerOp& op = *rebuilt->op;

  // With a typed record the probe was already made in readInnerBody; the condition keeps it to one
  // probe per request.
  if (write.readRecord == nullptr && !serviceUp(desk, w, write.offline)) return;
  bool olderSent = false;
  // Inner operations have a single older form, passed as a span of one so that they can share the
  // helper with V03V04, which has a list.
  const PhoneReply got =
      postWithOlderForm(desk, write, op, std::span(&op.olderForm, 1), rebuilt->upstream, olderSent);
  // Tested first so that a missing route gets its own sentence instead of the general failure.
  if (got.status == 404) return writePartnerRefusal(w, partnerRefusal(200, render(desk, write.notDeployed)));
  if (got.failed() || !got.doc) return writePartnerRefusal(w, partnerRefusal(200, render(desk, write.failed)));
  const Json& doc = got.doc->members();
  if (okIsTrue(doc)) return writePartnerV07JSON(w, 200, innerSuccess(f, write, op, doc, olderSent));
  // The code is compared exactly here: "busy" does not match an entry "BUSY" and is shown as it
  // came. finishRefusal may then change the refusal with the help of the service's document.
  PartnerRefusal refused =
      partnerRefusal(200, rejectionReason(desk, f, write, nonEmptyString(doc, "reason_code"), /*exact=*/true));
  if (write.finishRefusal) write.finishRefusal(doc, refused);
  writePartnerRefusal(w, refused);
}

// ---- writing: no write ----

void serveWrite(Desktop& /*desk*/, const Request& r, ReplyWriter& w, const V07Family& /*f*/,
                const V07GetOnly& /*write*/, std::size_t /*cap*/) {
  // GET has been served before the write is visited, so what arrives here is a POST, and this call
  // writes the refusal that names GET as the method to use.
  requireMethod(r, w, {"GET"}, MethodRefusal::named);
}

// A family that holds a V07Refused answers every POST with 403, without reading the body or asking
// the day service.
void serveWrite(Desktop& desk, const Request& /*r*/, ReplyWriter& w, const V07Family& /*f*/,
                const V07Refused& write, std::size_t /*cap*/) {
  writeRefused(desk, w, write);
}

}  // namespace

std::string V07Call::sentence(std::string_view text) const { return render(desk, text); }

void serveV07Family(Desktop& desk, const Request& r, ReplyWriter& w, const V07Family& family, std::size_t bodyCap) {
  if (!requireMethod(r, w, {"GET", "POST"}, MethodRefusal::named)) return;
  if (r.method == "GET") return serveRead(desk, w, family);
  // The overload is chosen by the type the variant holds. A new write style needs a serveWrite of
  // its own, or this line does not compile.
  std::visit([&](const auto& write) { serveWrite(desk, r, w, family, write, bodyCap); }, family.write);
}

Json v07WriteData(const V07Family& family, std::string_view phonePath, const Json& data) {
  // Queries are left out of the comparison, so a write to "/x" matches a read of "/x?limit=5".
  const auto pathOnly = [](std::string_view path) { return path.substr(0, path.find('?')); };
  const std::string_view written = pathOnly(phonePath);
  if (!written.empty() && pathOnly(family.read.phonePath) == written) return applyPartnerScrub(family.scrub, data);
  for (const V07Section& s : family.read.sections) {
    // A section read through fromDocument has no scrub in use, so it cannot supply one for the
    // written data.
    if (s.fromDocument == nullptr && pathOnly(s.phonePath) == written) return applyPartnerScrub(s.scrub, data);
  }
  // The path is not one the family reads, so no scrub is known for its data, and the data is held
  // back as null.
  return nullptr;
}

bool v07DrawerServiceUp(Desktop& desk, ReplyWriter& w, const V07Family& family) {
  return serviceUp(desk, w, drawerWrite(family).offline);
}

// Also serves POST handlers that build their own request. It does not probe, so the caller does
// that first, as the Drawer serveWrite does or through v07DrawerServiceUp.
void postV07DrawerWrite(Desktop& desk, ReplyWriter& w, const V07Family& family, const std::string& phonePath,
                        const Json& upstream) {
  const V07DrawerWrite& write = drawerWrite(family);
  const PhoneReply got = desk.phone().phonePostJSON(phonePath, upstream, write.limit);
  if (got.status == 404) return writePartnerRefusal(w, partnerRefusal(200, render(desk, write.notDeployed)));
  if (got.failed() || !got.doc) return writePartnerRefusal(w, partnerRefusal(200, render(desk, write.failed)));
  const Json& doc = got.doc->members();
  if (okIsTrue(doc)) {
    return writePartnerV07JSON(w, 200, Json{{"ok", true}, {"status", jsonMemberOrNull(doc, "status")},
                                            {"data", v07WriteData(family, phonePath, jsonMemberOrNull(doc, "data"))}});
  }
  // Unlike V03V04, this style ignores the service's reason member and its HTTP status: a refusal
  // without a reason_code gets the rejection code, at 200.
  writePartnerRefusal(w, partnerRefusal(200, rejectionReason(desk, family, write, nonEmptyString(doc, "reason_code"))));
}

void bindV07Family(PartnerRouteBindings& bindings, const V07Family& family) {
  const std::size_t cap = partnerRouteBodyCap(family.pattern);
  // The handler keeps a reference to the family and not a copy, so the family must live as long as
  // the bindings and the routes mounted from them. The cap is looked up once, at binding.
  bindings.bind(family.pattern, [&family, cap](Desktop& desk, const Request& r, ReplyWriter& w) {
    serveV07Family(desk, r, w, family, cap);
  });
}

void bindV07FamilyWithPost(PartnerRouteBindings& bindings, const V07Family& family, V07PostHandler post) {
  const std::size_t cap = partnerRouteBodyCap(family.pattern);
  bindings.bind(family.pattern, [&family, cap, post](Desktop& desk, const Request& r, ReplyWriter& w) {
    // The given handler takes over POST entirely, so family.write is not visited for it, and the
    // handler must apply the cap itself. Other methods go through the frame, which serves GET and
    // refuses the rest.
    if (r.method == "POST") return post(desk, r, w, cap);
    serveV07Family(desk, r, w, family, cap);
  });
}

}  // namespace velkin
