#include "common/config.h"

#include "common/record_decode.h"

namespace velkin {

OrderedJson configJson(const Config& cfg) {
  Config copy = cfg;
  RecordFields fields;
  bindConfigFields(fields, copy);
  return fields.toJson();
}

void bindConfigFields(RecordFields& fields, Config& cfg, bool* closeToTraySeen, bool* autoStartSeen) {
  fields.add("distro", cfg.distro)
      .add("root", cfg.root)
      .add("profile", cfg.profile)
      .add("port", cfg.port)
      .add("day_root", cfg.dayRoot)
      .add("day_port", cfg.dayPort)
      .add("editor_port", cfg.editorPort)
      .add("close_to_tray", cfg.closeToTray)
      .add("auto_start_gateway", cfg.autoStartGateway);
  if (closeToTraySeen) fields.seen("close_to_tray", *closeToTraySeen);
  if (autoStartSeen) fields.seen("auto_start_gateway", *autoStartSeen);
}

}  // namespace velkin
