// The client of the gateway's run API: create a chat run, poll it until it ends, ask it to stop.
//
// Every request goes to the loopback base URL "http://127.0.0.1:<port>" with "Authorization:
// Bearer <gateway key>" and the session key header X-Ridiri-Session-Key. Only creation uses the
// channel's session key; polling, stopping and the event stream always send the default key.
// Replies are read under fixed caps (GatewayTimings). Errors come back as the texts the chat
// routes show after their own prefix.
//
// Run ids are checked before they go into a path and when the gateway hands them out
// (validRunID): an id the check refuses counts as no id at all.
#pragma once

#include "common/json.h"
#include "common/result.h"
#include "conversation/gateway/gateway_timings.h"
#include "conversation/talk/run_reply.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace velkin {

inline constexpr std::string_view kDefaultSessionKey = "agent:main:api_server:dm:local-owner";
inline constexpr std::string_view kWorkbenchSessionKey = "agent:main:api_server:dm:local-owner:workbench";
inline constexpr std::string_view kRemotePhoneSessionKey = "agent:main:weixin:dm:remote-phone";

// "http://127.0.0.1:<port>"
std::string gatewayBaseURL(int port);

// The session key for a channel mode (lower-cased and trimmed first): "remote", "wechat" and
// "weixin" the remote phone's, "workbench" the workbench's, anything else the default key.
std::string sessionKeyForChannel(std::string_view channelMode);


// Creates a run with the channel's session key. The default key goes through postRun (retried
// while the gateway is still starting); another key is tried once (15 s) and its run id is
// `run_id`, else `id`. Errors: the transport's text, "网关返回 HTTP %d: %s",
// "网关响应不是 JSON: %s", "网关没返回 run_id：%s".
Result<std::string> postRunWithChannel(const std::string& baseURL, const std::string& key, const Json& body,
                                       std::string_view channelMode, const GatewayTimings& timings = {});
// Creates a run with the default key: each try 30 s; a refused, reset or closed connection is
// tried again every 350 ms while less than 10 s have passed since the first try. Errors: the
// transport's text, "返回里没有 run_id", "HTTP %d: %s".
Result<std::string> postRun(const std::string& baseURL, const std::string& key, const Json& body,
                            const GatewayTimings& timings = {});


// Polls until the run ends or `overall` has passed ("timeout", "等待超时"). A reply that does not
// decode gives "unknown" and "状态返回不是 JSON"; a transport failure other than a time-out gives
// "unknown" and its text. keepGoing, when given, is asked between polls and while one waits;
// false ends the wait ("unknown").
RunWait waitRun(const std::string& baseURL, const std::string& key, const std::string& runID,
                std::chrono::milliseconds overall, const GatewayTimings& timings = {},
                const std::function<bool()>& keepGoing = {});


// Asks the run to stop. Any status below 400, 404 (gone) and 409 (already finished) count as
// stopped; any other status gives "HTTP %d: %s".
RunStop stopRun(const std::string& baseURL, const std::string& key, const std::string& runID,
                const GatewayTimings& timings = {});

}  // namespace velkin
