// The engine config (<profile>/tavik/config.json) wired to the running day service: its sockets,
// its subject and grant, and the phone block through which the engine reaches the phone API.
#pragma once

#include "common/config.h"
#include "common/json.h"
#include "common/result.h"
#include "living/runtime/day_instance.h"

namespace velkin {

class WslHost;

// Applies the wiring to the config object; keys it does not name keep their values, and a key
// that is present (null included) counts as set:
//   owner "local-owner", memory true, memory_tool_policy "restricted": only when absent;
//   life: kept when a boolean, else true; life off removes life_supply_socket;
//   world_body_socket, life_supply_artifact_grant, life_supply_socket (life on): the instance's
//     value when it is not empty;
//   life_supply_subject: the instance's subject, else "tavik";
//   phone: replaced whole by {enabled, write_enabled, private_artifacts (the old boolean, else
//     true), base_url, day_root, profile_home (the instance's, else the day root),
//     capability_file}.
void wireEngineConfig(Json& config, const DayInstanceMeta& instance, const Config& cfg);

// Rewrites the engine config under its file lock (the locked read-modify-write of the profile's
// JSON files, which the settings' engine switches share): keys sorted, two-space indentation,
// mode 0600, written whole. A missing, empty or null file counts as {}; a file that cannot be
// read or decoded, or holds something other than an object, is left untouched and is the error.
Status rewriteEngineConfig(WslHost& host, const Config& cfg, const DayInstanceMeta& instance);

}  // namespace velkin
