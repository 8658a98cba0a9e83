// The window optics record and the cache the room stage keeps of the last classification.
#pragma once

#include "common/record_decode.h"

#include <cstdint>
#include <string>

namespace velkin {

// Which screen edge the desktop window hugs and what follows from it for the room's light.
struct v05WindowRoofOptics {
  std::string dock_side = "center";             // "left", "right" or "center"
  std::string effective_light_side = "center";  // "center" while the light lock is on
  bool lock_default_light = false;
  bool is_secondary_monitor = false;
  std::int64_t corridor_transit_at_ms = 0;  // when the window last changed monitor; 0 until then
  bool is_narrow_peep = false;
  int window_w = 1180;
  int window_h = 830;

  bool operator==(const v05WindowRoofOptics&) const = default;
};

void bindFields(RecordFields& fields, v05WindowRoofOptics& o);

// The last classification: its optics, the monitor it saw and the transit time.
struct WindowOpticsCache {
  v05WindowRoofOptics optics;
  std::uint64_t monitor = 0;  // the window host's opaque id; 0: none
  std::int64_t transitAtMs = 0;
  bool filled = false;
};

}  // namespace velkin
