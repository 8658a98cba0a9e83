// The partner-safe writer: the one way a route that carries the day service's documents to the
// page or the phone answers. It stands between a handler and the reply writer it was given, and
// every JSON reply the handler writes, however it writes it, passes the subject-private walk
// (privacy_filter.h) on its way out:
//
//   writeJSON / writePartnerV07JSON      the value walked where it stands (one walk), then written
//   writeDayDocumentAsIs                 a day-service document passed on whole (day_document.h):
//                                        the same walk, on a bare writer too
//   send() with a JSON content type      the text parsed (key order kept), walked, written again;
//                                        a text that does not parse goes out as 500 internal error
//   send(), static bytes, files          anything else (pages, scripts, images, an empty body)
//                                        passes unchanged
//   stream()                             refused: a partner route answers whole replies
//
// Routes get it by construction: the partner registries mount every row of the partner route
// table through partnerSafeHandler, and the families mounted beside them (the body-health
// reading, the window roof, the living world, the wave-B modules, the LAN bridge) register through
// it too. A route whose own contract shows a member the key rule marks private names it in its
// kept names; nothing else is ever let through.
#pragma once

#include "common/json.h"
#include "living/kit/privacy_filter.h"
#include "server/json_reply_filter.h"
#include "server/lan_http_server.h"
#include "server/reply_writer.h"
#include "server/route_table.h"

namespace velkin {

class PartnerSafeReplyWriter final : public ReplyWriter, public JsonReplyFilter {
 public:
  explicit PartnerSafeReplyWriter(ReplyWriter& inner, PartnerKeptNames kept = {}) : inner_(inner), kept_(kept) {}

  void setHeader(std::string_view name, std::string value) override { inner_.setHeader(name, std::move(value)); }
  void addHeader(std::string_view name, std::string value) override { inner_.addHeader(name, std::move(value)); }
  void removeHeader(std::string_view name) override { inner_.removeHeader(name); }
  std::string header(std::string_view name) const override { return inner_.header(name); }

  void send(int status, std::string body) override;
  void sendStaticParts(int status, std::span<const std::string_view> parts) override;
  void sendFile(int status, UniqueFd file, std::uint64_t size) override;
  void stream(int status, StreamProducer producer) override;
  void closeConnection() override { inner_.closeConnection(); }
  bool replied() const override { return inner_.replied(); }

  void sendJSON(int status, const Json& value) override;
  void sendJSON(int status, const OrderedJson& value) override;
  // A value handed over: walked where it stands, with no copy.
  void sendOwnedJSON(int status, Json value);

 private:
  bool carriesJSON() const;
  template <class J>
  void sendWalked(int status, J& value);

  ReplyWriter& inner_;
  PartnerKeptNames kept_;
};

// A handler answering through a partner-safe writer over the writer it is given. A named type
// rather than a lambda, so that whoever holds a route's Handler can see that it is wrapped, and
// what it wraps.
struct PartnerSafeHandler {
  Handler inner;
  PartnerKeptNames kept;
  void operator()(Desktop& desk, const Request& r, ReplyWriter& w) const;
};

Handler partnerSafeHandler(Handler handler, PartnerKeptNames kept = {});
LanRouteHandler partnerSafeLanHandler(LanRouteHandler handler);

}  // namespace velkin
