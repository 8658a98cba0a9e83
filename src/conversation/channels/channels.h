// The outside messaging channels the gateway serves itself (QQ bot, Weixin, Telegram bot): their
// settings in the profile's config.yaml (gateway.platforms.<key>; blocks standing directly under
// gateway are an older layout, still read), the allowed direct-message conversations in
// tavik/config.json's gateway_bindings, and the Weixin login by QR code through the backend's own
// Weixin module.
//
// config.yaml is read and written by Python snippets (the write ones under the file's lock,
// through a unique temporary file); tavik/config.json through the profile's locked
// read-modify-write. No stored secret comes back: only has_secret / has_token and a masked
// Telegram token. Errors are the texts the settings page shows.
#pragma once

#include "common/config.h"
#include "common/json.h"
#include "common/result.h"

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace velkin {

class PyWorker;
class RecordFields;
class WslHost;

inline constexpr std::string_view kPlatformQQ = "qqbot";
inline constexpr std::string_view kPlatformWeixin = "weixin";
inline constexpr std::string_view kPlatformTelegram = "telegram";
bool isChannelPlatform(std::string_view platform);

struct QQChannel {
  bool enabled = false;
  std::string appID{};
  bool hasSecret = false;
  bool markdown = false;
};
struct WeixinChannel {
  bool enabled = false;
  std::string accountID{};
  bool hasToken = false;
  std::string userID{};
};
struct TelegramChannel {
  bool enabled = false;
  bool hasToken = false;
  std::string tokenMasked{};
};
struct Channels {
  QQChannel qq{};
  WeixinChannel weixin{};
  TelegramChannel telegram{};
  std::map<std::string, std::vector<std::string>> bindings{};  // platform -> allowed session keys
  std::string error{};                                          // empty on success
};
void bindFields(RecordFields& fields, QQChannel& c);        // enabled, app_id, has_secret, markdown
void bindFields(RecordFields& fields, WeixinChannel& c);    // enabled, account_id, has_token, user_id
void bindFields(RecordFields& fields, TelegramChannel& c);  // enabled, has_token, token_masked
// {"qq", "weixin", "telegram", "bindings" (always an object), "error"}
OrderedJson channelsJson(const Channels& c);

// Never fails: a failure is reported in `error` with empty bindings.
Channels ReadChannels(PyWorker& py, const Config& cfg);
// The read snippet's printed object: members of a wrong type are skipped; output that is not one
// object, or a platform block that does not decode, gives only the error "解析失败：" with the
// output's first 120 bytes ("…" when longer). Only lists of texts count as bindings.
Channels channelsFromOutput(std::string_view output);

Status writeChannel(PyWorker& py, const Config& cfg, std::string_view platform, bool enabled,
                    const std::map<std::string, std::string>& extra);
// Empty fields keep the stored values; markdown false keeps a stored "1".
Status SaveQQ(PyWorker& py, const Config& cfg, std::string_view appID, std::string_view secret, bool enabled,
              bool markdown);
Status SaveWeixin(PyWorker& py, const Config& cfg, bool enabled, std::string_view accountID);
// The token sits on the block itself; an empty one keeps the stored token.
Status SaveTelegram(PyWorker& py, const Config& cfg, bool enabled, std::string_view token);

// A direct-message session key: "[agent:<id>:]<platform>:dm:<peer>".
bool isDirectSessionKey(std::string_view key);
// Adds (remove false) or removes a key of the platform's allowed list in tavik/config.json.
Status setBinding(WslHost& host, const Config& cfg, std::string_view platform, std::string_view key, bool remove);

struct WeixinQR {
  bool ok = false;
  std::string url{};
  std::string token{};
  int size = 0;
  std::vector<std::string> matrix{};  // rows of "1" (dark) and "0" (light)
  std::string error{};
};
struct WeixinQRState {
  std::string phase = "wait";
  std::string accountID{};
  std::string error{};
};
void bindFields(RecordFields& fields, WeixinQR& qr);        // ok, url, token, size, matrix, error
void bindFields(RecordFields& fields, WeixinQRState& st);   // phase, account_id, error

WeixinQR WeixinQRStart(PyWorker& py, const Config& cfg);
// The token is checked (not empty, at most 512 bytes, no CR, LF or NUL) before anything runs.
WeixinQRState WeixinQRPoll(PyWorker& py, const Config& cfg, std::string_view token);
// The QR snippets' printed records; output that does not decode gives the error "解析失败：" with
// its first 160 bytes ("…" when longer), and phase "error" for the poll.
WeixinQR weixinQRFromOutput(std::string_view output);
WeixinQRState weixinQRStateFromOutput(std::string_view output);

}  // namespace velkin
