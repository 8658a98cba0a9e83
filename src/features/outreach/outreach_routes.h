// /api/v07/proactive: the page's access to the companion's proactive reminders. Its own flows,
// not the v07 frame; every reply goes through writePartnerV07JSON.
//
//   GET    the proactive status (proactive_status.h), evaluated with 1.15 s
//   POST   one JSON object of at most 16 KiB (outbox_ack.h's ProactiveRequest); `action`, trimmed
//          and lower-cased, picks the flow:
//     "dismiss", "ack", "ack_read"  stores the ping's ids in dismissed_ids, then acknowledges the
//                                   outbound record upstream: "ack_delivered" unless the page saw
//                                   it DELIVERED, SENT_PENDING_ACK or READ, then "ack_read"; a bare
//                                   404 to the first for an outreach item makes it the ecology's
//                                   record, read-acknowledged there instead (record_id, then
//                                   outbound_id); a ping "eco:<id>" is read-acknowledged there too
//     "claim", "ack_delivered"      that one acknowledgement, nothing stored
//          replies {ok: true, config, outbound_ack when an outbound record was acknowledged}
//     "test_ping"                   {ok: true, config, pending_ping}: a sample ping at the
//                                   companion's place (world read 0.9 s, else "屋里窗边")
//     anything else                 settings update (enabled, quiet_start, quiet_end); a time
//                                   that was given is mirrored to the day service's outbound
//                                   quota; {ok: true, config}
//   other  405 {ok: false, error: "METHOD_NOT_ALLOWED", reason: "仅支持 GET 或 POST 请求"}
//
// A body that is no object within the cap, has trailing data or a member of the wrong type:
// 400 {ok: false, error: "BAD_JSON", reason: "BAD_JSON"}. Upstream calls run one after another
// (1.5 s each) only while the day port answers within 240 ms; their failures never fail a POST.
//
// A dismissal and a settings update are each one updateProactiveConfig, so concurrent POSTs and
// the ecology's quota save never lose one another's changes; `config` is the settings after the
// change (a dismissal beyond the 120 kept still lists every id). When the settings file cannot
// be written, the reply is {ok: false, error and reason "SETTINGS_WRITE_FAILED", config as the
// file holds it}, with outbound_ack still reported.
#pragma once

namespace velkin {

class Desktop;
class PartnerRouteBindings;
class ReplyWriter;
struct Request;

void handleV07Proactive(Desktop& desk, const Request& r, ReplyWriter& w);

// Binds the outreach handlers to their rows of the partner route table: the proactive route
// above, and the talk presence and the day story (presence_routes.h).
void registerOutreachRoutes(PartnerRouteBindings& bindings);

}  // namespace velkin
