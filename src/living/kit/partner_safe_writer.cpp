#include "living/kit/partner_safe_writer.h"

#include "common/text.h"
#include "living/kit/day_document.h"

#include <stdexcept>

namespace velkin {

namespace {

constexpr std::string_view kInternalError = R"({"ok":false,"reason":"internal error"})";

}  // namespace

bool PartnerSafeReplyWriter::carriesJSON() const {
  const std::string type = toLowerASCII(trimmed(header("Content-Type")));
  return type.starts_with("application/json");
}

template <class J>
void PartnerSafeReplyWriter::sendWalked(int status, J& value) {
  scrubPartnerReplyInPlace(value, kept_);
  inner_.send(status, jsonReplyText(value));
}

void PartnerSafeReplyWriter::sendJSON(int status, const Json& value) {
  Json own = value;
  sendWalked(status, own);
}

void PartnerSafeReplyWriter::sendJSON(int status, const OrderedJson& value) {
  OrderedJson own = value;
  sendWalked(status, own);
}

void PartnerSafeReplyWriter::sendOwnedJSON(int status, Json value) { sendWalked(status, value); }

// A JSON text written by hand: read back (in its own key order), walked and written again.
void PartnerSafeReplyWriter::send(int status, std::string body) {
  if (!carriesJSON() || trimSpace(body).empty()) return inner_.send(status, std::move(body));
  Result<OrderedJson> parsed = parseOrderedJson(body);
  if (!parsed.ok()) return inner_.send(500, std::string(kInternalError));
  sendWalked(status, *parsed);
}

void PartnerSafeReplyWriter::sendStaticParts(int status, std::span<const std::string_view> parts) {
  if (!carriesJSON()) return inner_.sendStaticParts(status, parts);
  ReplyWriter::sendStaticParts(status, parts);  // joins them and sends through send()
}

void PartnerSafeReplyWriter::sendFile(int status, UniqueFd file, std::uint64_t size) {
  if (!carriesJSON()) return inner_.sendFile(status, std::move(file), size);
  ReplyWriter::sendFile(status, std::move(file), size);  // reads it and sends through send()
}

void PartnerSafeReplyWriter::stream(int /*status*/, StreamProducer /*producer*/) {
  throw std::logic_error("a partner route answers with whole replies, never a stream");
}

void PartnerSafeHandler::operator()(Desktop& desk, const Request& r, ReplyWriter& w) const {
  PartnerSafeReplyWriter safe(w, kept);
  inner(desk, r, safe);
}

Handler partnerSafeHandler(Handler handler, PartnerKeptNames kept) {
  return PartnerSafeHandler{std::move(handler), kept};
}

LanRouteHandler partnerSafeLanHandler(LanRouteHandler handler) {
  return [handler = std::move(handler)](const Request& r, ReplyWriter& w) {
    PartnerSafeReplyWriter safe(w);
    handler(r, safe);
  };
}

// On a route mounted through the partner-safe writer the value goes to it once; elsewhere (a
// handler's helper called with a bare writer, a test) the writer is put in place for this reply.
void writePartnerV07JSON(ReplyWriter& w, int status, Json value) {
  if (auto* safe = dynamic_cast<PartnerSafeReplyWriter*>(&w)) {
    setJsonReplyHeaders(w);
    return safe->sendOwnedJSON(status, std::move(value));
  }
  PartnerSafeReplyWriter safe(w);
  writePartnerV07JSON(safe, status, std::move(value));
}

// The door of a document passed on unchanged: the same walk as any partner reply.
void writeDayDocumentAsIs(ReplyWriter& w, int status, DayDocument doc) {
  writePartnerV07JSON(w, status, dayDocumentAsIs(std::move(doc)));
}

}  // namespace velkin
