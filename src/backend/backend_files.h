// The companion's own settings in the backend profile, as the settings page shows and changes
// them: the model block of config.yaml (through Python snippets, PyYAML keeping the key order),
// the engine switches in tavik/config.json, the recall window of the engine's memory wiring file,
// and the gateway key in .env.
//
// Profile files are reached through the host's file share. Every read-modify-write runs under
// the file's lock (lockFile) and writes a unique temporary file that replaces the target, so a
// failed write leaves the old file. A file that exists but cannot be read or decoded is an
// error for a write, never "empty, then overwritten". Files that hold keys are written 0600.
#pragma once

#include "common/config.h"
#include "common/json.h"
#include "common/result.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace velkin {

class PyWorker;
class WslHost;

// ---- config.yaml: the model block ----

struct ModelSettings {
  std::string model;     // model.default
  std::string provider;  // model.provider
  std::string baseURL;   // model.base_url
  bool hasKey = false;   // model.api_key is present and not empty; the key is never read back
  std::string keyEnv;    // always empty
};

// {"model", "provider", "base_url", "has_key", "key_env"} in this order.
OrderedJson modelSettingsJson(const ModelSettings& m);

// Up to three tries (25 s each, waits of 0.5 s and 1 s between them). Errors:
// "读取失败：<reason>", "配置文件读不了（<exception class>）：<path>", "解析失败".
Result<ModelSettings> ReadModel(PyWorker& py, const Config& cfg);
// Sets model.default, model.provider and model.base_url (empty texts included) and, when the
// key is not empty, model.api_key; other mappings keep their order. Error: "写入失败：<reason>".
Status WriteModel(PyWorker& py, const Config& cfg, const ModelSettings& model, const std::string& apiKey);

// ---- tavik/config.json: the engine switches ----

using GatewayBindings = std::map<std::string, std::vector<std::string>>;  // platform -> session keys

struct TavikConfig {
  std::string owner;
  bool memory = false;
  bool life = false;
  bool cognitionShadow = false;
  std::string memoryToolPolicy;
  GatewayBindings bindings;  // gateway_bindings
};

// {"owner", "memory", "life", "cognition_shadow", "memory_tool_policy", "gateway_bindings"}.
OrderedJson tavikConfigJson(const TavikConfig& t);

// A read error gives an empty record and the error; a decode error gives what decoded and the error.
struct TavikRead {
  TavikConfig config;
  Status status;
};
TavikRead ReadTavik(WslHost& host, const Config& cfg);

// Owner and policy: the given text when not empty, else the file's, else "local-owner" /
// "restricted". memory, life and cognition_shadow as given; life off removes
// life_supply_socket. Bindings: each given platform replaces its entry, others stay. Other keys
// of the file are kept. The folder is created when missing.
Status WriteTavik(WslHost& host, const Config& cfg, const TavikConfig& wanted);

// ---- .env: the gateway key ----

// The first "API_SERVER_KEY=<key>" line's key. Without one (or without the file) a new key of
// 32 URL-safe characters is appended, under a process-wide lock, and the first key line of the
// file as it then stands is returned. Existing lines are never changed.
Result<std::string> APIKey(WslHost& host, const Config& cfg);

// ---- tavik/state/config/memory-wiring.json: the recall window ----

inline constexpr std::int64_t kMinRecallWindowSeconds = 60;
inline constexpr std::int64_t kMaxRecallWindowSeconds = 31536000;  // 365 days

struct MemoryWiring {
  bool liveTextGate = true;          // resolver_live_text_gate
  std::int64_t windowSeconds = 900;  // resolver_anchor_window_seconds
};

std::string wiringPath(const WslHost& host, const Config& cfg);
// Never fails: an unreadable file, or values of the wrong kind, give the defaults.
MemoryWiring ReadWiring(WslHost& host, const Config& cfg);
// Sets the window (clamped to 60 ... 31,536,000) and the gate when the file has none. The
// folder is not created: until the engine made it, the write fails.
Status WriteWiring(WslHost& host, const Config& cfg, std::int64_t seconds);

}  // namespace velkin
