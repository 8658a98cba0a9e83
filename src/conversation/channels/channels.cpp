/*
 * Reads and changes the messaging platforms' settings of a profile and runs the Weixin QR login.
 * Most operations put their values into a Python script, run it through pyExec under a time limit
 * and decode the JSON or "ok" it prints; the decoding functions stand apart, so they work on any
 * output text. Bindings are the exception: setBinding edits their JSON file from C++. Platform
 * settings live in the profile's config.yaml, whose writes from here go through runChannelWrite
 * and its file lock.
 */
#include "conversation/channels/channels.h"

#include "common/error_text.h"
#include "common/files.h"
#include "common/record_decode.h"
#include "common/text.h"
#include "conversation/profile/profile_yaml_snippet.h"
#include "platform/profile_file.h"
#include "platform/py_worker.h"
#include "platform/py_write_whole.h"
#include "platform/wsl_host.h"

#include <re2/re2.h>

#include <algorithm>

namespace velkin {

namespace {

using namespace std::chrono_literals;

constexpr std::chrono::milliseconds kChannelSnippetLimit = 20s;
constexpr std::chrono::milliseconds kQRStartLimit = 40s;
constexpr std::chrono::milliseconds kQRPollLimit = 45s;
constexpr std::size_t kMaxQRTokenBytes = 512;
// Relative to the profile. The reading script and setBinding both use it, so a changed binding
// shows in the next read.
constexpr const char* kTavikFile = "tavik/config.json";

// Values reach the script as base64 of JSON, not as Python source, so a quote or line break in a
// token can't change the code. Later parts rely on _IN and json from here.
constexpr std::string_view kSnippetInput = R"PY(
import base64, json
_IN = json.loads(base64.b64decode("__VELKIN_B64__").decode("utf-8"))
)PY";

// Each platform's block is taken from gateway.platforms, or from directly under gateway if it
// isn't there. Secrets stay inside the script: it reports only whether one is set, and for
// Telegram a masked form, where a token of 20 characters shows its first 8 and last 4. Weixin
// values missing from the configuration come from the account file whose name sorts last; one that
// can't be read counts as empty. An unreadable config.yaml gives only "error", while unreadable
// bindings just count as none.
constexpr std::string_view kReadChannelsBody = R"PY(
import glob, os
def _block(gw, plats, key):
    b = plats.get(key)
    if not isinstance(b, dict) and isinstance(gw.get(key), dict):
        b = gw.get(key)
    return b if isinstance(b, dict) else {}
def _extra(b):
    e = b.get("extra")
    return e if isinstance(e, dict) else {}
def _s(v):
    return "" if v is None else str(v)
def _read():
    try:
        doc = _load_yaml(_IN["cfg"], False)
    except Exception as e:
        return {"error": "config.yaml 读不了：" + type(e).__name__}
    gw = doc.get("gateway")
    gw = gw if isinstance(gw, dict) else {}
    plats = gw.get("platforms")
    plats = plats if isinstance(plats, dict) else {}
    qb = _block(gw, plats, "qqbot")
    qe = _extra(qb)
    qq = {"enabled": bool(qb.get("enabled")), "app_id": _s(qe.get("app_id")),
          "has_secret": bool(_s(qe.get("client_secret"))), "markdown": bool(qe.get("markdown_support"))}
    tb = _block(gw, plats, "telegram")
    tok = (_s(tb.get("token")) or _s(_extra(tb).get("token"))).strip()
    masked = ""
    if tok:
        masked = tok[:8] + "…" + tok[-4:] if len(tok) > 14 else tok[:3] + "…"
    tg = {"enabled": bool(tb.get("enabled")), "has_token": bool(tok), "token_masked": masked}
    wb = _block(gw, plats, "weixin")
    we = _extra(wb)
    acc_dir = os.path.join(_IN["home"], "weixin", "accounts")
    files = sorted(glob.glob(os.path.join(acc_dir, "*.json"))) if os.path.isdir(acc_dir) else []
    accounts = [f for f in files if "context-tokens" not in os.path.basename(f)]
    acc = {}
    if accounts:
        try:
            with open(accounts[-1], "r", encoding="utf-8") as f:
                acc = json.load(f)
            acc = acc if isinstance(acc, dict) else {}
        except Exception:
            acc = {}
    wx = {"enabled": bool(wb.get("enabled")),
          "account_id": _s(we.get("account_id")) or _s(wb.get("account_id")) or _s(acc.get("account_id")),
          "has_token": bool(_s(we.get("token")) or _s(wb.get("token")) or _s(acc.get("token"))),
          "user_id": _s(acc.get("user_id"))}
    try:
        with open(_IN["tavik"], "r", encoding="utf-8-sig") as f:
            bindings = json.load(f).get("gateway_bindings") or {}
        if not isinstance(bindings, dict):
            bindings = {}
    except Exception:
        bindings = {}
    return {"qq": qq, "weixin": wx, "telegram": tg, "accounts": len(files), "bindings": bindings}
print(json.dumps(_read(), ensure_ascii=False))
)PY";

// Writes one platform block. A block found only in the older place (directly under gateway) is
// the starting point of the new one, so secrets not typed again are kept; the old block stays.
constexpr std::string_view kWriteChannelBody = R"PY(
import copy
try:
    path = _IN["cfg"]
    plat = _IN["plat"]
    doc = _load_yaml(path, True)
    gw = doc.get("gateway")
    gw = dict(gw) if isinstance(gw, dict) else {}
    plats = gw.get("platforms")
    plats = dict(plats) if isinstance(plats, dict) else {}
    block = plats.get(plat)
    if not isinstance(block, dict):
        block = gw.get(plat) if isinstance(gw.get(plat), dict) else {}
    block = copy.deepcopy(block)
    if _IN["with_extra"]:
        extra = block.get("extra")
        extra = dict(extra) if isinstance(extra, dict) else {}
        for k, v in _IN["extra"].items():
            if k and v:
                extra[str(k)] = str(v)
        block["extra"] = extra
    if _IN["token"].strip():
        block["token"] = _IN["token"]
    block["enabled"] = bool(_IN["enabled"])
    plats[plat] = block
    gw["platforms"] = plats
    doc["gateway"] = gw
    _write_yaml(path, doc)
    print("ok")
except Exception as e:
    print(json.dumps({"error": type(e).__name__}))
)PY";

// Both QR snippets reach the backend's Weixin module inside one of its HTTP sessions; its calls
// may be plain or coroutines.
constexpr std::string_view kWeixinHead = R"PY(
import asyncio, inspect, os, sys, urllib.parse
sys.path[:0] = [_IN["root"], _IN["ridiri"]]
os.environ.setdefault("RIDIRI_HOME", _IN["home"])
from gateway.platforms import weixin as wx
async def _v(x):
    return (await x) if inspect.isawaitable(x) else x
async def _in_session(work):
    s = wx._new_session()
    if hasattr(s, "__aenter__"):
        async with s as sess:
            return await work(sess)
    with s as sess:
        return await work(sess)
)PY";

// _fetch_qr may give a pair or a single value; without a URL the value itself is drawn. Each
// matrix row is a string of "1" and "0", one per module, border included. If drawing fails, for
// instance because qrcode isn't installed, the reply is still ok with token and url, so the login
// can go on without the matrix.
constexpr std::string_view kWeixinStartBody = R"PY(
async def _start(sess):
    got = await _v(wx._fetch_qr(sess, "3"))
    if isinstance(got, (tuple, list)):
        value, url = (list(got) + [None, None])[:2]
    else:
        value, url = got, None
    if not value:
        return {"ok": False, "error": "取二维码失败"}
    payload = url or value
    try:
        import qrcode
        q = qrcode.QRCode(border=2)
        q.add_data(payload)
        q.make(fit=True)
        rows = ["".join("1" if c else "0" for c in row) for row in q.get_matrix()]
        return {"ok": True, "token": value, "url": payload, "size": len(rows), "matrix": rows}
    except Exception as e:
        return {"ok": True, "token": value, "url": payload, "error": "二维码渲染失败：" + str(e)}
print(json.dumps(asyncio.run(_in_session(_start)), ensure_ascii=False))
)PY";

// Quoting with safe="" also escapes "/", so the token stays one query value. A missing status
// counts as "wait". On "confirmed" the script stores the credentials before it reports, and only
// the account id is printed: the bot token doesn't pass through the desktop. A confirmation
// without account id or token becomes phase "error".
constexpr std::string_view kWeixinPollBody = R"PY(
async def _poll(sess):
    ep = wx.EP_GET_QR_STATUS + "?qrcode=" + urllib.parse.quote(_IN["token"], safe="")
    r = await _v(wx._api_get(sess, base_url=wx.ILINK_BASE_URL, endpoint=ep, timeout_ms=wx.QR_TIMEOUT_MS))
    r = r if isinstance(r, dict) else {}
    phase = r.get("status") or "wait"
    if phase != "confirmed":
        return {"phase": phase}
    acc = {"account_id": r.get("ilink_bot_id") or "", "token": r.get("bot_token") or "",
           "base_url": r.get("baseurl") or wx.ILINK_BASE_URL, "user_id": r.get("ilink_user_id") or ""}
    if not acc["account_id"] or not acc["token"]:
        return {"phase": "error", "error": "确认了但凭据不完整"}
    await _v(wx.save_weixin_account(_IN["home"], account_id=acc["account_id"], token=acc["token"],
                                    base_url=acc["base_url"], user_id=acc["user_id"]))
    return {"phase": "confirmed", "account_id": acc["account_id"]}
print(json.dumps(asyncio.run(_in_session(_poll)), ensure_ascii=False))
)PY";

// Python runs the parts from top to bottom, so helpers must come before the body that calls them.
// The input goes in last, over the joined text.
std::string snippet(std::initializer_list<std::string_view> parts, const Json& input) {
  std::string text(kSnippetInput);
  for (std::string_view part : parts) text.append(part);
  return pyScriptWithInput(text, input);
}

std::string configYaml(const Config& cfg) { return cfg.profile + "/config.yaml"; }

// "<what><output cut after n bytes, with … when longer>".
std::string undecodable(std::string_view what, std::string_view output, std::size_t n) {
  std::string text(what);
  text.append(output.substr(0, n));
  if (output.size() > n) text += "…";
  return text;
}

// The length 3 is needed: built from the bare literal, the view would end at the NUL and never
// look for it.
bool hasLineBreakOrNul(std::string_view s) { return s.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos; }

}  // namespace

bool isChannelPlatform(std::string_view platform) {
  return platform == kPlatformQQ || platform == kPlatformWeixin || platform == kPlatformTelegram;
}

// These names serve both ways: they decode the script's output and name the members of the reply.
// The secret itself has no field, only the flag.
void bindFields(RecordFields& fields, QQChannel& c) {
  fields.add("enabled", c.enabled).add("app_id", c.appID).add("has_secret", c.hasSecret).add("markdown", c.markdown);
}
void bindFields(RecordFields& fields, WeixinChannel& c) {
  fields.add("enabled", c.enabled).add("account_id", c.accountID).add("has_token", c.hasToken).add("user_id", c.userID);
}
void bindFields(RecordFields& fields, TelegramChannel& c) {
  fields.add("enabled", c.enabled).add("has_token", c.hasToken).add("token_masked", c.tokenMasked);
}

OrderedJson channelsJson(const Channels& c) {
  // Starting from an object makes a profile without bindings show {} and not null.
  OrderedJson bindings = OrderedJson::object();
  for (const auto& [platform, keys] : c.bindings) bindings[platform] = keys;
  return OrderedJson{{"qq", recordJson(c.qq)},
                     {"weixin", recordJson(c.weixin)},
                     {"telegram", recordJson(c.telegram)},
                     {"bindings", bindings},
                     {"error", c.error}};
}

Channels ReadChannels(PyWorker& py, const Config& cfg) {
  const Json input = {{"cfg", configYaml(cfg)}, {"home", cfg.profile}, {"tavik", cfg.profile + "/" + kTavikFile}};
  const Result<std::string> out =
      pyExec(py, snippet({kPyWriteWhole, kPyProfileYamlHelpers, kReadChannelsBody}, input), SnippetKind::read, kChannelSnippetLimit, cfg);
  if (!out.ok()) return Channels{.error = shortErr(out.error())};
  return channelsFromOutput(out.value());
}

// Decodes in two steps: first the top members as raw JSON, then each block into its record. A
// block that is null keeps its defaults, so output holding only "error" still decodes and its text
// reaches the caller. A block that is there but doesn't decode fails the whole read.
Channels channelsFromOutput(std::string_view output) {
  Channels channels;
  const Result<Json> doc = parseJson(output);
  Json qq = nullptr, weixin = nullptr, telegram = nullptr, bindings = nullptr;
  std::string error;
  RecordFields fields;
  fields.add("qq", qq).add("weixin", weixin).add("telegram", telegram).add("bindings", bindings).add("error", error);
  const bool decoded = doc.ok() && decodeRecord(output, fields, WrongType::skipsMember).ok() &&
                       (qq.is_null() || decodeRecord(dumpJson(qq), channels.qq).ok()) &&
                       (weixin.is_null() || decodeRecord(dumpJson(weixin), channels.weixin).ok()) &&
                       (telegram.is_null() || decodeRecord(dumpJson(telegram), channels.telegram).ok());
  // Returns a fresh value, so blocks filled before the failure aren't shown beside the error.
  if (!decoded) return Channels{.error = undecodable("解析失败：", output, 120)};
  channels.error = error;
  if (bindings.is_object()) {
    for (const auto& [platform, keys] : bindings.items()) {
      // Skipped before the list is looked up, since the lookup would create an empty entry for the
      // platform.
      if (!keys.is_array()) continue;
      auto& list = channels.bindings[platform];
      for (const Json& key : keys) {
        if (key.is_string()) list.push_back(key.get<std::string>());
      }
    }
  }
  return channels;
}

namespace {

Status runChannelWrite(PyWorker& py, const Config& cfg, const Json& input) {
  // The script reads config.yaml, changes it and writes it back. The lock is taken first and held
  // until the return, so another writer using it can't slip in between and lose its change. It is
  // named by the file's path as seen from the host.
  const auto lock = lockFile(py.host().sharePath(cfg.distro, configYaml(cfg)));
  const Result<std::string> out = pyExec(py, snippet({kPyWriteWhole, kPyProfileYamlHelpers, kWriteChannelBody}, input),
                                         SnippetKind::write, kChannelSnippetLimit, cfg);
  if (!out.ok()) return Error{"写入失败：" + shortErr(out.error())};
  if (out.value().find("ok") == std::string::npos) return Error{"写入失败："};
  return {};
}

}  // namespace

// The entries of extra are merged into the stored ones and empty values are passed over. The empty
// token sent along leaves the block's own token as it is.
Status writeChannel(PyWorker& py, const Config& cfg, std::string_view platform, bool enabled,
                    const std::map<std::string, std::string>& extra) {
  if (!isChannelPlatform(platform)) return Error{"不支持的通道类型"};
  return runChannelWrite(py, cfg,
                         Json{{"cfg", configYaml(cfg)}, {"plat", platform}, {"enabled", enabled}, {"extra", extra},
                              {"with_extra", true}, {"token", ""}});
}

Status SaveQQ(PyWorker& py, const Config& cfg, std::string_view appID, std::string_view secret, bool enabled,
              bool markdown) {
  const std::string id = trimmed(appID);
  const std::string key = trimmed(secret);
  if (hasLineBreakOrNul(id) || hasLineBreakOrNul(key)) return Error{"QQ 凭据含非法控制字符"};
  std::map<std::string, std::string> extra;
  // Blank fields are left out so that the stored values survive: app id " 123 " with an empty
  // secret sets app_id to "123" and keeps client_secret.
  if (!id.empty()) extra["app_id"] = id;
  if (!key.empty()) extra["client_secret"] = key;
  if (markdown) extra["markdown_support"] = "1";
  return writeChannel(py, cfg, kPlatformQQ, enabled, extra);
}

Status SaveWeixin(PyWorker& py, const Config& cfg, bool enabled, std::string_view accountID) {
  const std::string id = trimmed(accountID);
  if (hasLineBreakOrNul(id)) return Error{"微信账号标识含非法字符"};
  std::map<std::string, std::string> extra;
  // Without an id the save changes only the enabled flag and keeps the stored account.
  if (!id.empty()) extra["account_id"] = id;
  return writeChannel(py, cfg, kPlatformWeixin, enabled, extra);
}

// The Telegram token goes directly into the platform block, where the read looks first, and
// "extra" stays untouched. An empty token keeps the stored one.
Status SaveTelegram(PyWorker& py, const Config& cfg, bool enabled, std::string_view token) {
  const std::string t = trimmed(token);
  if (t.find_first_of(std::string_view("\r\n\"'\\\0", 6)) != std::string::npos) return Error{"Bot Token 含非法字符"};
  return runChannelWrite(py, cfg,
                         Json{{"cfg", configYaml(cfg)}, {"plat", kPlatformTelegram}, {"enabled", enabled},
                              {"extra", Json::object()}, {"with_extra", false}, {"token", t}});
}

// The same key shape as sessionsFromLog searches for, here for the whole text, so a discovered key
// can be bound as it is; change both together. "weixin:dm:abc" passes, "weixin:group:abc" doesn't.
bool isDirectSessionKey(std::string_view key) {
  static const RE2 pattern(R"(^(?:agent:[A-Za-z0-9_-]+:)?(?:qqbot|weixin|telegram):dm:[A-Za-z0-9_:@.\-]+$)");
  return RE2::FullMatch(key, pattern);
}

Status setBinding(WslHost& host, const Config& cfg, std::string_view platformIn, std::string_view keyIn, bool remove) {
  const std::string platform = trimmed(platformIn);
  const std::string key = trimmed(keyIn);
  if (!isChannelPlatform(platform)) return Error{"不支持的通道平台"};
  if (!remove && key.empty()) return Error{"缺少会话键"};
  // An empty key gets this far only with remove set, and then takes out nothing but empty strings.
  if (!key.empty() && !isDirectSessionKey(key)) return Error{"会话键格式无效（必须是精确的 DM 会话键）"};
  const std::string path = profileFile(host, cfg, kTavikFile);
  // Only a path that starts with "/" has its folder made here, open to the owner alone.
  if (path.starts_with('/')) (void)makeDirs(dirName(path), 0700);
  const Status written = updateProfileObject(
      host, path, kTavikFile,
      [&](Json& obj) {
        // The lookup adds a null member when there is none; that, like any other value that isn't
        // an object, is replaced by an empty object. Other members of the file aren't touched.
        Json& bindings = obj["gateway_bindings"];
        if (!bindings.is_object()) bindings = Json::object();
        Json list = bindings.contains(platform) && bindings[platform].is_array() ? bindings[platform] : Json::array();
        if (remove) {
          Json kept = Json::array();
          // Drops every copy of the key and keeps all other entries, even ones that aren't
          // strings.
          for (const Json& k : list) {
            if (!(k.is_string() && k.get<std::string>() == key)) kept.push_back(k);
          }
          // Adding a key that is already listed changes nothing, so repeated requests leave one
          // entry.
          list = std::move(kept);
        } else if (std::find(list.begin(), list.end(), Json(key)) == list.end()) {
          list.push_back(key);
        }
        // list is a copy, so it has to be put back. Removing the last key leaves an empty array,
        // not a missing member.
        bindings[platform] = std::move(list);
      },
      2);
  if (!written.ok()) return Error{"写入失败：" + shortErr(written.error())};
  return {};
}

void bindFields(RecordFields& fields, WeixinQR& qr) {
  fields.add("ok", qr.ok)
      .add("url", qr.url)
      .add("token", qr.token)
      .add("size", qr.size)
      .add("matrix", qr.matrix)
      .add("error", qr.error);
}

void bindFields(RecordFields& fields, WeixinQRState& st) {
  fields.add("phase", st.phase).add("account_id", st.accountID).add("error", st.error);
}

namespace {

// root and ridiri go in front of Python's module path so that the import finds the backend; home
// is the profile the login is stored in.
Json weixinInput(const Config& cfg) {
  return {{"root", cfg.root}, {"ridiri", cfg.root + "/vendor/ridiri"}, {"home", cfg.profile}};
}

}  // namespace

WeixinQR WeixinQRStart(PyWorker& py, const Config& cfg) {
  const Result<std::string> out =
      pyExec(py, snippet({kWeixinHead, kWeixinStartBody}, weixinInput(cfg)), SnippetKind::write, kQRStartLimit, cfg);
  // The default ok is not relied on for the message: the reason travels in error, here and for
  // output that doesn't decode.
  if (!out.ok()) return WeixinQR{.error = shortErr(out.error())};
  return weixinQRFromOutput(out.value());
}

WeixinQR weixinQRFromOutput(std::string_view output) {
  WeixinQR qr;
  if (!decodeRecord(output, qr).ok()) return WeixinQR{.error = undecodable("解析失败：", output, 160)};
  return qr;
}

WeixinQRState WeixinQRPoll(PyWorker& py, const Config& cfg, std::string_view tokenIn) {
  const std::string token = trimmed(tokenIn);
  // Checked before any script runs. The limit counts bytes after trimming, so 512 pass and 513
  // don't.
  if (token.empty() || token.size() > kMaxQRTokenBytes || hasLineBreakOrNul(token)) {
    return WeixinQRState{.phase = "error", .error = "无效的二维码 token"};
  }
  Json input = weixinInput(cfg);
  input["token"] = token;
  const Result<std::string> out =
      pyExec(py, snippet({kWeixinHead, kWeixinPollBody}, input), SnippetKind::write, kQRPollLimit, cfg);
  if (!out.ok()) return WeixinQRState{.phase = "error", .error = shortErr(out.error())};
  return weixinQRStateFromOutput(out.value());
}

WeixinQRState weixinQRStateFromOutput(std::string_view output) {
  WeixinQRState state;
  if (!decodeRecord(output, state).ok()) {
    // The phase is set to "error" and the half-decoded state dropped, so bad output can't pass for
    // "confirmed" and make the route save an account.
    return WeixinQRState{.phase = "error", .error = undecodable("解析失败：", output, 160)};
  }
  return state;
}

}  // namespace velkin
