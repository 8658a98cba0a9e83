// The engine switches in the backend profile's tavik/config.json, as the settings page shows and
// changes them. Writes go through the profile's locked read-modify-write (platform/profile_file.h),
// which keeps every key it does not set.
#pragma once

#include "common/config.h"
#include "common/json.h"
#include "common/result.h"

#include <map>
#include <string>
#include <vector>

namespace velkin {

class RecordFields;
class WslHost;

using GatewayBindings = std::map<std::string, std::vector<std::string>>;  // platform -> session keys

struct TavikConfig {
  std::string owner;
  bool memory = false;
  bool life = false;
  bool cognitionShadow = false;
  std::string memoryToolPolicy;
  GatewayBindings bindings;  // gateway_bindings
};

// {"owner", "memory", "life", "cognition_shadow", "memory_tool_policy", "gateway_bindings"}
// (record_decode.h).
void bindFields(RecordFields& fields, TavikConfig& t);
OrderedJson tavikConfigJson(const TavikConfig& t);

// A read error gives an empty record and the error; a decode error gives what decoded (each
// member on its own) and the first problem.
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

}  // namespace velkin
