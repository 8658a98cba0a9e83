/*
 * Reads the day service's two state files through the distribution's share and turns them into a
 * typed record or a JSON object. Both readers work alike: a failed read passes its error on
 * unchanged, a byte-order mark is dropped, and a decode error starts with the file's name, so that
 * a log line tells which file was bad.
 */
#include "living/runtime/day_instance.h"

#include "common/record_decode.h"
#include "common/text.h"
#include "platform/wsl_host.h"

namespace velkin {

void bindFields(RecordFields& fields, DayInstanceMeta& meta) {
  fields.add("artifact_grant_id", meta.artifactGrantId)
      .add("profile_home", meta.profileHome)
      .add("root", meta.root)
      .add("subject", meta.subject)
      .add("supply_socket", meta.supplySocket)
      .add("world_body_socket", meta.worldBodySocket)
      .add("world_id", meta.worldId)
      .add("world_package", meta.worldPackage);
}

std::string dayInstancePath(const WslHost& host, const Config& cfg) {
  return host.sharePath(cfg.distro, cfg.dayRoot + "/instance.json");
}

std::string dayRunStatePath(const WslHost& host, const Config& cfg) {
  return host.sharePath(cfg.distro, cfg.dayRoot + "/run/velkin-day.json");
}

bool dayInstanceMissing(const WslHost& host, const Config& cfg) {
  // Compares with ReadState::missing instead of testing ok(): a read that failed for another
  // reason must give false, because true makes the start sequence run init.
  return host.shareRead(dayInstancePath(host, cfg)).state == ReadState::missing;
}

Result<DayInstanceMeta> readDayInstance(const WslHost& host, const Config& cfg) {
  const FileRead file = host.shareRead(dayInstancePath(host, cfg));
  if (!file.ok()) return Error{file.error};
  DayInstanceMeta meta;
  if (Status decoded = decodeRecord(withoutBOM(file.bytes), meta); !decoded.ok()) {
    return Error{"decode instance.json: " + decoded.error()};
  }
  return meta;
}

Result<Json> readDayRunState(const WslHost& host, const Config& cfg) {
  const FileRead file = host.shareRead(dayRunStatePath(host, cfg));
  if (!file.ok()) return Error{file.error};
  Result<Json> parsed = parseJson(withoutBOM(file.bytes));
  if (!parsed.ok()) return Error{"decode velkin-day.json: " + parsed.error()};
  // Valid JSON such as [] or 3 stops here, so callers can look up keys without checking the type.
  if (!parsed->is_object()) return Error{std::string("decode velkin-day.json: not a JSON object")};
  return parsed;
}

}  // namespace velkin
