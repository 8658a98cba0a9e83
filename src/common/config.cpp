/*
 * Lists each settings field once with its JSON key, in chained add calls; configJson passes the
 * record to recordJson to get the file's form.
 */
#include "common/config.h"

#include "common/record_decode.h"

namespace velkin {

void bindFields(RecordFields& fields, Config& cfg) {
  fields.add("distro", cfg.distro)
      .add("root", cfg.root)
      .add("profile", cfg.profile)
      .add("port", cfg.port)
      .add("day_root", cfg.dayRoot)
      .add("day_port", cfg.dayPort)
      .add("editor_port", cfg.editorPort)
      .add("close_to_tray", cfg.closeToTray)
      .add("auto_start_gateway", cfg.autoStartGateway);
}

OrderedJson configJson(const Config& cfg) { return recordJson(cfg); }

}  // namespace velkin
