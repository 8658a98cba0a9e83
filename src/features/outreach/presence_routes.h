// The talk page's presence card and the home page's day story: two read-only routes of the
// proactive outreach family, bound by registerOutreachRoutes. Every reply goes through
// writePartnerV07JSON; any method but GET answers 405 {ok: false, error: "METHOD_NOT_ALLOWED",
// reason: "仅支持 GET 请求"}.
//
//   GET /api/v07/talk-presence   always 200 with the card of talk_presence.h. The day port is
//        probed (240 ms); closed: the offline card with the proactive status evaluated with
//        0.3 s. Open: seven phone reads (1.05 s each) and the status (0.95 s) as eight tasks of
//        the outreach's TaskGroup, waited for until all are done or 1.35 s have passed; what has
//        not answered by then counts as not answered, and the rest still counts.
//   GET /api/v07/day-story       always 200. The day port is probed (240 ms), then the today
//        story read (2.2 s). A reply with a JSON document and a status other than 404 is the
//        story (day_story.h's shapeDayStory); anything else, the unavailable reply. No upstream
//        error text reaches the page.
#pragma once

namespace velkin {

class Desktop;
class ReplyWriter;
struct Request;

void handleV07TalkPresence(Desktop& desk, const Request& r, ReplyWriter& w);
void handleV07DayStory(Desktop& desk, const Request& r, ReplyWriter& w);

}  // namespace velkin
