// The frame of the /api/v07 partner routes. A family is one descriptor (V07Family) and one call of
// serveV07Family; the frame does the rest in a fixed order, and every reply goes through
// writePartnerV07JSON. GET and POST are served; other methods get 405 {ok: false, reason:
// "METHOD_NOT_ALLOWED"}.
//
// Reading (GET), either style:
//   probe the day-service port (240 ms) -> read the primary document (3 s) -> 404 / failure /
//   refusal -> the secondary documents one after another (3 s each) -> reply.
//   Every answer is HTTP 200 with ok true. Success: supported true, the reason member null (or
//   none, with reasonOnlyOnFailure), the members as the scrubbers make them. Failure: supported false, the members null, the reason
//   member: Drawer "DAY_PORT_OFFLINE", <TAG>_API_NOT_DEPLOYED, <TAG>_UNREACHABLE, the document's
//   reason_code or <TAG>_REFUSED; V03V04 <TAG>_UNAVAILABLE throughout (or the document's
//   reason_code for a refusal). A failed secondary read only nulls its own member.
//
// Writing (POST): the family's write descriptor names its style, and each style's type below says
// its steps. A family may instead answer every POST with 405 (V07GetOnly) or with a 403 refusal
// (V07Refused).
//
// Sentences are Chinese texts in which every "{p}" stands for the companion's pronoun.
#pragma once

#include "common/json.h"
#include "living/kit/partner_envelope.h"
#include "living/kit/partner_refusal.h"
#include "living/kit/v07_fields.h"
#include "server/reply_writer.h"
#include "server/request.h"

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace velkin {

class Desktop;
class PartnerRouteBindings;

// Inner: where the operation's name is read.
enum class V07OpSource { OpElseAction, OpOnly };

// What a family's own check sees.
struct V07Call {
  Desktop& desk;
  const Request& request;
  const Json& body;  // the decoded body; a record (Drawer, Inner with readRecord) as an object
  // The sentence with every "{p}" replaced by the companion's pronoun.
  std::string sentence(std::string_view text) const;
};
// A family's own rule: refuses, or adds to the upstream request.
using V07Check = std::optional<PartnerRefusal> (*)(const V07Call& call, Json& upstream);
// An older form of a rebuilt request (null when it has none for this request), sent once when the
// day service refuses the request with a reason_code that, upper-cased, holds one of the triggers.
struct V07OlderForm {
  std::vector<std::string_view> triggers{};
  Json (*form)(const Json& rebuilt) = nullptr;
};
// Inner: a check of the whole body before the operation is read.
using V07BodyCheck = std::optional<PartnerRefusal> (*)(const V07Call& call);
// Inner: reads the body into a typed record under the cap and hands back the record's members as
// an object (unset optional members left out); nullopt when the body does not decode.
using V07RecordReader = std::optional<Json> (*)(ReplyWriter& w, const Request& r, std::size_t cap);
// Inner: the whole upstream request of the named operation, for a family that builds its requests
// from a table of its own (the operation's fields, actor stamp and finish are then not used).
using V07Rebuild = Json (*)(std::string_view op, const Json& body);
// Inner: a family's last word on a refusal of the day service (its document as it came).
using PartnerRefusalFinish = void (*)(const Json& doc, PartnerRefusal& refusal);

// A further document of a GET, read after the primary one. Its member is the scrubbed data object
// of a read that counts (okDataObject), else null; or, with fromDocument, that function of the
// whole document of any read that came with status 200 (envelope included, ok unjudged), else null.
struct V07Section {
  std::string_view member{};
  std::string_view phonePath{};
  PartnerScrub scrub = nullptr;
  PartnerScrub fromDocument = nullptr;
};

// How a failed read is named. Drawer (Inner families read this way too): "DAY_PORT_OFFLINE",
// <TAG>_API_NOT_DEPLOYED, `unreachable` else <TAG>_UNREACHABLE, the document's reason_code else
// `refused` else <TAG>_REFUSED. V03V04: <TAG>_UNAVAILABLE throughout (or the document's
// reason_code for a refusal).
struct V07DrawerReadCodes {
  std::string_view unreachable{};
  std::string_view refused{};
};
struct V07UnavailableReadCode {};
using V07ReadCodes = std::variant<V07DrawerReadCodes, V07UnavailableReadCode>;

struct V07Read {
  V07ReadCodes codes{};          // Drawer unless a family says otherwise
  std::string_view phonePath{};  // the primary document
  bool wholeDocumentWhenNoData = false;  // the primary member is the whole document when data is no object
  bool alsoAsData = false;               // on success the primary member is also written as "data"
  std::vector<V07Section> sections{};
  std::string_view reasonMember = "reason_code";
  bool reasonOnlyOnFailure = false;      // a success carries no reason member
  // Family additions to the reply, success (primary given) or failure (primary null).
  void (*finish)(Json& reply, const Json* primary) = nullptr;
};

// The operations, one type a write style, each with the members its style reads. Every style: name,
// the selector's value; fields, the body's members checked and copied into the upstream request;
// check, a family rule run before the fields.

// Drawer: posted to the family's document unless it names its own.
struct V07DrawerOp {
  std::string_view name{};
  std::vector<V07Field> fields{};
  std::string_view action{};     // the upstream action; empty: the name
  std::string_view actorKey{};   // the member stamped "partner" ("proposer", "author_side", ...)
  std::string_view phonePath{};  // empty: the family's
  V07Check check = nullptr;
};

// V03V04: every operation may carry an operation key, and may have older forms.
struct V07V03V04Op {
  std::string_view name{};
  std::vector<V07Field> fields{};
  std::string_view keyPrefix{};  // sends v04OperationKey(body, keyPrefix); empty: the family's key
  V07Check check = nullptr;
  V07Check finish = nullptr;  // runs after the fields
  std::vector<V07OlderForm> olderForms{};  // tried in order: the first that asks and gives a request
};

// Inner: the request may name its action and actor; one older form, which a success may name.
struct V07InnerOp {
  std::string_view name{};
  std::vector<V07Field> fields{};
  std::string_view action{};    // the upstream action; empty: the name
  std::string_view actorKey{};  // the member stamped "partner" ("actor", "by", ...)
  V07Check check = nullptr;
  V07Check finish = nullptr;  // runs after the fields
  V07OlderForm olderForm{};
  std::string_view olderFormFallback{};  // a success in the older form carries fallback: this
};

// An upstream code (compared trimmed and upper-cased; Inner: exactly) and the sentence shown for it.
struct V07Reason {
  std::string_view code{};
  std::string_view sentence{};
};

// Every POST answered 405 {ok: false, reason: "METHOD_NOT_ALLOWED"}.
struct V07GetOnly {};

// A 403 {ok: false, reason: code, detail: the sentence}: every POST of a read-only family, or an
// operation only the companion performs.
struct V07Refused {
  std::string_view code{};
  std::string_view detail{};
};

// The three write styles share these members: phonePath, the document posted to (an operation may
// name another); limit, the post's time limit; ops; unknownOpCode, instead of UNKNOWN_<TAG>_OP;
// rejectedCode, instead of <TAG>_REJECTED; notDeployed, the sentence when the interface is
// missing; reasons, the sentences of the day service's known refusal codes.

// Drawer: decode the body into the record's string fields (400 BAD_JSON) -> probe (200, offline)
// -> select the operation by the selector field, trimmed, exact case (400 unknown code) -> check
// the fields -> post -> 404: notDeployed; no usable answer: failed; ok true: {ok, status, data:
// v07WriteData}; else the document's reason_code, trimmed and upper-cased, translated when known,
// as it came otherwise, or rejectedCode. Every answer after the decode is HTTP 200.
struct V07DrawerWrite {
  std::string_view phonePath{};
  std::chrono::milliseconds limit{4000};
  std::vector<V07DrawerOp> ops{};
  std::vector<std::string_view> record{};
  std::string_view selector{};
  std::string_view unknownOpCode{};
  std::string_view rejectedCode{};
  std::string_view offline{};  // the day service has not started
  std::string_view notDeployed{};
  std::string_view failed{};  // no usable answer
  std::vector<V07Reason> reasons{};
};

// V03V04: decode the body (400 BAD_JSON) -> the operation from op (a non-empty string) else
// action, trimmed and lower-cased -> subjectOnly: 403 subjectOnlyRefusal -> unknown: 400 -> check
// the fields (with keyPrefix, an operation without its own sends v04OperationKey(body, keyPrefix +
// op)) -> probe (200, supported false) -> post -> one retry in the operation's first older form
// that asks for it -> 404 or failure: 200, supported false, notDeployed; ok true: {ok, status, <member>: V, data: V}; else
// reason_code, else reason, else rejectedCode (translated when known) with the reason_code as it
// came, HTTP 403 when the day service answered 403, else 200. The failures carry reason_code
// <TAG>_UNAVAILABLE.
struct V07V03V04Write {
  std::string_view phonePath{};
  std::chrono::milliseconds limit{4000};
  std::vector<V07V03V04Op> ops{};
  std::vector<std::string_view> subjectOnly{};
  V07Refused subjectOnlyRefusal{};
  std::string_view keyPrefix{};
  std::string_view unknownOpCode{};
  std::string_view rejectedCode{};
  std::string_view notDeployed{};  // also when the interface is unreachable
  std::vector<V07Reason> reasons{};
};

// Inner: decode the body (400 BAD_JSON), or, with readRecord, probe first (200, offline, whatever
// the body) and read the typed record -> bodyCheck -> the operation (op, else action as V03V04
// reads them; op alone with OpOnly; case kept with opKeepsCase) -> subjectOnly: 403 -> unknown:
// 400 -> check the fields (or rebuild the whole request) -> probe (200, offline) -> post -> one
// retry in the operation's older form when it asks for it -> 404: notDeployed; failure: failed; ok true: {ok,
// status, data} with data scrubbed when it is an object (else as it came), successMembers as they
// came, successTexts when they are non-empty texts, and `fallback` after an older form when the
// operation names one; else the document's reason_code matched exactly against the reasons (a known code gives its
// sentence, another non-empty text stands as it is, none gives rejectedCode), then finishRefusal.
// Every answer after the checks is HTTP 200 unless finishRefusal says otherwise.
struct V07InnerWrite {
  std::string_view phonePath{};
  std::chrono::milliseconds limit{4000};
  std::vector<V07InnerOp> ops{};
  std::vector<std::string_view> subjectOnly{};
  V07Refused subjectOnlyRefusal{};
  std::string_view unknownOpCode{};
  std::string_view rejectedCode{};
  std::string_view offline{};
  std::string_view notDeployed{};
  std::string_view failed{};
  std::vector<V07Reason> reasons{};
  V07RecordReader readRecord = nullptr;
  V07OpSource opSource = V07OpSource::OpElseAction;
  bool opKeepsCase = false;
  V07BodyCheck bodyCheck = nullptr;
  std::vector<std::string_view> successMembers{};
  std::vector<std::string_view> successTexts{};
  V07Rebuild rebuild = nullptr;  // runs after the operation's check
  PartnerRefusalFinish finishRefusal = nullptr;
};

// A family's answer to POST.
using V07Write = std::variant<V07GetOnly, V07Refused, V07DrawerWrite, V07V03V04Write, V07InnerWrite>;

struct V07Family {
  std::string_view pattern{};  // "/api/v07/<feature>"
  std::string_view tag{};      // the family codes' stem: "HOME_HEARTH", "V04_NEIGHBORHOOD"
  std::string_view member{};   // the primary document's reply member
  PartnerScrub scrub = nullptr;  // of the primary document's data (GET, and V03V04 and Inner POST success)
  V07Read read{};
  V07Write write{};  // none given: GET only
};

// Serves one request of the family; bodies are read under bodyCap.
void serveV07Family(Desktop& desk, const Request& r, ReplyWriter& w, const V07Family& family,
                    std::size_t bodyCap);

// Binds the family's handler to its row, with the row's body cap.
void bindV07Family(PartnerRouteBindings& bindings, const V07Family& family);

// A family's own POST handler (for a write whose checks the descriptor cannot state); bodyCap is
// the row's.
using V07PostHandler = void (*)(Desktop& desk, const Request& r, ReplyWriter& w, std::size_t bodyCap);
// Binds the family with its own POST: POST goes to `post`, every other method to serveV07Family.
void bindV07FamilyWithPost(PartnerRouteBindings& bindings, const V07Family& family, V07PostHandler post);

// A drawer write's data as the partner may see it: the day service's data passed through the read
// scrubber of the document the write went to (the primary document's or a section's, the paths
// compared without their queries), so that a write never shows what the same route's read
// withholds. A path the family does not read gives null.
Json v07WriteData(const V07Family& family, std::string_view phonePath, const Json& data);

// The last steps of the Drawer write, for a drawer POST that decodes and checks its body itself
// (bound with bindV07FamilyWithPost; the family's write is a V07DrawerWrite):
//   if (!v07DrawerServiceUp(desk, w, family)) return;   // wrote the family's offline sentence
//   ... rebuild the request from checked values ...
//   postV07DrawerWrite(desk, w, family, kHomeKeepsakesPath, upstream);  // a name from phone_paths.h
// True when the day service answers the probe; otherwise writes 200 {ok: false, reason: the
// family's offline sentence}.
bool v07DrawerServiceUp(Desktop& desk, ReplyWriter& w, const V07Family& family);
// Posts upstream with the family's limit and writes the outcome: 404 the not-deployed sentence,
// no usable answer the failed sentence, ok true {ok, status, data: v07WriteData}, else {ok: false,
// reason: the document's reason_code (translated when the family knows it) or <TAG>_REJECTED};
// all at 200.
void postV07DrawerWrite(Desktop& desk, ReplyWriter& w, const V07Family& family, const std::string& phonePath,
                        const Json& upstream);

}  // namespace velkin
