/*
 * Holds the steps the relay routes share between an incoming request and the day service. A route
 * is bound with its body cap, the handler reads a strict JSON body under that cap, and the call
 * goes out through the desktop's phone client by relayRead or relayWrite. Refused input is
 * answered with status 200 and ok false, a bad query with 400. The readers that return false have
 * already written the reply, so their callers just return.
 */
#include "features/works/relay_frame.h"

#include "common/text.h"
#include "common/url_encoding.h"
#include "living/kit/op_key.h"
#include "living/kit/phone_client.h"
#include "living/kit/proxy_kit.h"
#include "living/kit/route_registry.h"
#include "server/desktop.h"
#include "server/request_helpers.h"

#include <future>
#include <stdexcept>
#include <vector>

namespace velkin {

void bindRelay(PartnerRouteBindings& bindings, std::string_view pattern, RelayHandler handler) {
  const PartnerRouteRow* row = findPartnerRoute(pattern);
  // A pattern absent from the route table stops registration with an exception, since there would
  // be no body cap to hand to the handler.
  if (row == nullptr) throw std::logic_error("no partner route " + std::string(pattern));
  bindings.bind(pattern, [handler, cap = row->bodyCap](Desktop& desk, const Request& r, ReplyWriter& w) {
    handler(desk, r, w, cap);
  });
}

bool readRelayBody(const Request& r, ReplyWriter& w, std::size_t bodyCap, const RecordFields& fields) {
  if (decodeStrictJSONObject(w, r, static_cast<std::int64_t>(bodyCap), fields)) return true;
  writeRelayBadJSON(w);
  return false;
}

std::string relayQuery(const Request& r, std::string_view name) { return trimmed(r.queryOr(name)); }

std::optional<std::string> relayPathID(std::string_view id) {
  const std::string clean = trimmed(id);
  if (!validProtoID(clean)) return std::nullopt;
  // The result is already escaped for use as one path segment; escaping it again would change the
  // id.
  return pathSegmentEscape(clean);
}

void addRelayText(Json& upstream, std::string_view key, std::string text) {
  // An empty text leaves the key out altogether instead of sending "".
  if (!text.empty()) upstream[std::string(key)] = std::move(text);
}

void writeRelayRefusal(ReplyWriter& w, std::string_view reason) {
  writeJSON(w, 200, Json{{"ok", false}, {"reason", reason}});
}

void writeRelayBadQuery(ReplyWriter& w, std::string_view code) {
  writeJSON(w, 400, Json{{"ok", false}, {"reason", code}});
}

PhoneReply relayRead(Desktop& desk, const std::string& path, std::chrono::milliseconds limit) {
  return desk.phone().phoneGetJSON(path, limit);
}

PhoneReply relayWrite(Desktop& desk, const std::string& path, Json body, std::string_view keyPrefix,
                      std::chrono::milliseconds limit) {
  // Each call mints a new key and overwrites one already in the body, so two calls with equal
  // bodies are separate operations. The body is taken by value, which leaves the caller's copy
  // without the key.
  body["operation_key"] = mintOpKey(keyPrefix);
  return desk.phone().phonePostJSON(path, body, limit);
}

namespace {

struct RevisionCloseBody {
  std::string id;
  std::int64_t expectedRevision = 0;
};

void bindFields(RecordFields& fields, RevisionCloseBody& b) {
  fields.add("id", b.id).add("expected_revision", b.expectedRevision);
}

}  // namespace

void relayRevisionClose(Desktop& desk, const Request& r, ReplyWriter& w, std::size_t bodyCap,
                        std::string_view collectionPath, std::string_view keyPrefix) {
  if (!requireMethod(r, w, {"POST"})) return;
  RevisionCloseBody b;
  if (!readRelayBody(r, w, bodyCap, b)) return;
  const auto id = relayPathID(b.id);
  // Revisions start at 1 here: zero, which is also the field's default, and negative numbers are
  // refused before anything is sent.
  if (!id || b.expectedRevision <= 0) return writeRelayRefusal(w, "参数无效");
  const std::string path = std::string(collectionPath) + "/" + *id + "/close";
  writePhoneRelayReply(w, relayWrite(desk, path, Json{{"expected_revision", b.expectedRevision}}, keyPrefix,
                                     std::chrono::seconds(8)));
}

void gatherRelayDocuments(Desktop& desk, GatheredReply& reply, std::span<const GatheredDocument> documents,
                          std::chrono::milliseconds limit) {
  std::vector<std::future<void>> tasks;
  tasks.reserve(documents.size());
  for (const GatheredDocument& d : documents) {
    // One thread per document makes the wait about that of the slowest read: three reads limited
    // to 4 s take about 4 s together, not 12. The tasks hold references to reply and to the span's
    // elements, so they must finish before this function returns, and reply.put may be called by
    // several of them at once.
    tasks.push_back(std::async(std::launch::async, [&desk, &reply, &d, limit] {
      PhoneReply read = relayRead(desk, d.path, limit);
      // A read that can't be relayed puts nothing under its key, and the other documents still
      // arrive.
      if (relayable(read)) reply.put(d.key, dayDocumentAsIs(std::move(*read.doc)));
    }));
  }
  // get() waits for the task and rethrows what it threw; if that leaves the loop early, the
  // remaining std::async futures still wait in their destructors.
  for (std::future<void>& task : tasks) task.get();
}

}  // namespace velkin
