/*
 * Reads and rewrites the engine switches of one profile file. ReadTavik decodes the file member by
 * member into a TavikConfig; WriteTavik hands updateProfileObject an edit that changes the parsed
 * object in place. bindFields is the key table for decoding and for tavikConfigJson, but the edit
 * in WriteTavik spells its keys itself, so a new member has to be added in both.
 */
#include "conversation/profile/tavik_config.h"

#include "common/files.h"
#include "common/record_decode.h"
#include "common/text.h"
#include "platform/profile_file.h"
#include "platform/wsl_host.h"

namespace velkin {

namespace {

constexpr std::string_view kTavikFile = "tavik/config.json";

// A non-empty given text, else the file's non-empty text, else the default.
void setTextKeepingExisting(Json& obj, const char* key, const std::string& given, const char* fallback) {
  if (!given.empty()) {
    obj[key] = given;
    return;
  }
  const auto it = obj.find(key);
  // A value that is empty or not a string counts as missing and is overwritten by the default.
  if (it != obj.end() && it->is_string() && !it->get_ref<const std::string&>().empty()) return;
  obj[key] = fallback;
}

}  // namespace

void bindFields(RecordFields& fields, TavikConfig& t) {
  fields.add("owner", t.owner)
      .add("memory", t.memory)
      .add("life", t.life)
      .add("cognition_shadow", t.cognitionShadow)
      .add("memory_tool_policy", t.memoryToolPolicy)
      .add("gateway_bindings", t.bindings);
}

OrderedJson tavikConfigJson(const TavikConfig& t) { return recordJson(t); }

TavikRead ReadTavik(WslHost& host, const Config& cfg) {
  const FileRead file = host.shareRead(profileFile(host, cfg, kTavikFile));
  if (!file.ok()) return {{}, Error{file.error}};
  TavikRead read;
  read.status = decodeRecord(withoutBOM(file.bytes), read.config, WrongType::skipsMember);
  return read;
}

Status WriteTavik(WslHost& host, const Config& cfg, const TavikConfig& wanted) {
  const std::string path = profileFile(host, cfg, kTavikFile);
  // A folder that cannot be made fails the write itself.
  if (path.starts_with('/')) (void)makeDirs(dirName(path), 0700);
  return updateProfileObject(
      host, path, kTavikFile,
      [&](Json& obj) {
        setTextKeepingExisting(obj, "owner", wanted.owner, "local-owner");
        obj["memory"] = wanted.memory;
        obj["life"] = wanted.life;
        obj["cognition_shadow"] = wanted.cognitionShadow;
        // With life on, an existing socket entry stays as the file has it.
        if (!wanted.life) obj.erase("life_supply_socket");
        setTextKeepingExisting(obj, "memory_tool_policy", wanted.memoryToolPolicy, "restricted");
        // Empty bindings leave the file's entry untouched. The merge is per platform, not per
        // session key: a file with a: [1], b: [2] and a given a: [3] ends as a: [3], b: [2].
        if (!wanted.bindings.empty()) {
          const auto it = obj.find("gateway_bindings");
          Json merged = it != obj.end() && it->is_object() ? *it : Json::object();
          for (const auto& [platform, keys] : wanted.bindings) merged[platform] = keys;
          obj["gateway_bindings"] = std::move(merged);
        }
      },
      2);
}

}  // namespace velkin
