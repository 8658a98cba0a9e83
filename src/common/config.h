// The desktop settings record (config.json in the app-data folder): its fields and its one field
// list, which gives both the file's form and its decoding. Loading, repair and saving are the
// config store's (common/config_source.h; app/config_store.h).
#pragma once

#include "common/json.h"

#include <string>

namespace velkin {

class RecordFields;

struct Config {
  std::string distro = "Ubuntu";             // distribution that hosts the backend
  std::string root = "/root/velkin-v051";    // backend install root (POSIX, inside the distribution)
  std::string profile = "/root/.velkin-rc1"; // backend profile
  int port = 8642;                           // gateway run API
  std::string dayRoot = "/root/.velkin-day"; // day service root
  int dayPort = 3831;                        // day service phone API
  int editorPort = 8766;                     // world editor
  bool closeToTray = true;
  bool autoStartGateway = true;

  bool operator==(const Config&) const = default;
};

// The nine JSON keys, in the file's order (record_decode.h).
void bindFields(RecordFields& fields, Config& cfg);
// The file's form of the record, keys in their fixed order.
OrderedJson configJson(const Config& cfg);

}  // namespace velkin
