// The settings as the running desktop holds them: one current record, replaced whole, so that a
// reader sees the old settings or the new ones, never a mixture. Readers take their own copy.
// Implemented over config.json by the application (app/config_store.h); reached through Desktop.
#pragma once

#include "common/config.h"
#include "common/result.h"

namespace velkin {

class ConfigStore {
 public:
  virtual ~ConfigStore() = default;

  // A copy of the current settings.
  virtual Config current() const = 0;
  // Makes cfg the current settings without writing the file.
  virtual void replace(const Config& cfg) = 0;
  // Writes cfg as config.json, whole, then makes it current; on failure nothing changes and the
  // write error is returned.
  [[nodiscard]] virtual Status save(const Config& cfg) = 0;
};

}  // namespace velkin
