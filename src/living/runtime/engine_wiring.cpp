/*
 * Merges the day service's sockets, subject and port into the engine's config in the profile.
 * wireEngineConfig works on the JSON in memory: some keys are filled only when absent, some are
 * overwritten when the instance has a value, and the phone block is rebuilt whole.
 * rewriteEngineConfig makes the directory and then has updateProfileObject apply that change to
 * the file.
 */
#include "living/runtime/engine_wiring.h"

#include "common/files.h"
#include "platform/profile_file.h"
#include "platform/wsl_host.h"

#include <fmt/format.h>

namespace velkin {

namespace {

constexpr std::string_view kEngineConfig = "tavik/config.json";

// A key that holds null counts as present and is kept.
void setWhenAbsent(Json& config, const char* key, Json value) {
  if (!config.contains(key)) config[key] = std::move(value);
}

// An empty value leaves an earlier entry in place instead of blanking it.
void setWhenGiven(Json& config, const char* key, const std::string& value) {
  if (!value.empty()) config[key] = value;
}

// The old phone block's boolean private_artifacts, else true.
bool privateArtifacts(const Json& config) {
  const auto phone = config.find("phone");
  if (phone == config.end() || !phone->is_object()) return true;
  const auto flag = phone->find("private_artifacts");
  return flag != phone->end() && flag->is_boolean() ? flag->get<bool>() : true;
}

}  // namespace

void wireEngineConfig(Json& config, const DayInstanceMeta& instance, const Config& cfg) {
  setWhenAbsent(config, "owner", "local-owner");
  const auto life = config.find("life");
  // Anything but a boolean is replaced by true, which also makes the get<bool>() below valid.
  if (life == config.end() || !life->is_boolean()) config["life"] = true;
  const bool lifeOn = config["life"].get<bool>();
  setWhenAbsent(config, "memory", true);
  setWhenAbsent(config, "memory_tool_policy", "restricted");
  setWhenGiven(config, "world_body_socket", instance.worldBodySocket);
  config["life_supply_subject"] = instance.subject.empty() ? "tavik" : instance.subject;
  setWhenGiven(config, "life_supply_artifact_grant", instance.artifactGrantId);
  if (lifeOn) {
    setWhenGiven(config, "life_supply_socket", instance.supplySocket);
  } else {
    // With life off, a socket entry from an earlier wiring must not stay behind.
    config.erase("life_supply_socket");
  }
  // The new block is built in full before it is assigned, so privateArtifacts still reads the old
  // one: a stored false survives, while keys of the old block that are not listed here are
  // dropped.
  config["phone"] = Json{
      {"enabled", true},
      {"write_enabled", true},
      {"private_artifacts", privateArtifacts(config)},
      {"base_url", fmt::format("http://127.0.0.1:{}", cfg.dayPort)},
      {"day_root", cfg.dayRoot},
      {"profile_home", instance.profileHome.empty() ? cfg.dayRoot : instance.profileHome},
      {"capability_file", cfg.dayRoot + "/run/phone-capability.json"},
  };
}

Status rewriteEngineConfig(WslHost& host, const Config& cfg, const DayInstanceMeta& instance) {
  const std::string path = profileFile(host, cfg, kEngineConfig);
  if (Status made = host.shareMakeDirs(dirName(path)); !made.ok()) return made;
  return updateProfileObject(
      host, path, kEngineConfig, [&](Json& config) { wireEngineConfig(config, instance, cfg); }, 2);
}

}  // namespace velkin
