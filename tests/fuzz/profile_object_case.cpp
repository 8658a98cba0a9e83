/*
 * Lays the input out as a profile file, reads it once as the writers would, and after a write
 * compares the file with that first reading.
 */
#include "profile_object_case.h"

#include "fuzz_target.h"
#include "platform/profile_file.h"

#include <algorithm>

namespace velkin::fuzz {

namespace {

Config profileConfig() {
  Config cfg;
  cfg.profile = "/root/.velkin-rc1";
  return cfg;
}

}  // namespace

ProfileObjectCase::ProfileObjectCase(std::string_view relative, std::string_view bytes)
    : cfg_(profileConfig()),
      bytes_(bytes),
      path_(host_.sharePath(cfg_.distro, cfg_.profile + "/" + std::string(relative))),
      before_([&] {
        // The file is added here because members initialize in declaration order: host_, cfg_,
        // bytes_ and path_ are ready, and the read needs it in place.
        host_.addFile(cfg_.distro, cfg_.profile + "/" + std::string(relative), bytes_);
        return readProfileObject(host_, path_, relative);
      }()) {}

std::optional<Json> ProfileObjectCase::afterWrite(const Status& written, std::initializer_list<std::string_view> setKeys) {
  const FileRead after = host_.shareRead(path_);
  if (!before_.ok()) {
    FUZZ_CHECK(!written.ok() && after.bytes == bytes_, "an unreadable file was written over: {}", excerpt(bytes_));
    return std::nullopt;
  }
  FUZZ_CHECK(written.ok(), "writing over {} failed: {}", excerpt(bytes_), written.error());
  const Result<Json> parsed = parseJson(after.bytes);
  FUZZ_CHECK(parsed.ok() && parsed->is_object(), "the write left {}", excerpt(after.bytes));
  // With {"a":1,"b":2} before and "b" in setKeys, "a" must still be 1, while "b" may change or
  // vanish.
  for (const auto& [key, value] : before_->items()) {
    if (std::find(setKeys.begin(), setKeys.end(), key) != setKeys.end()) continue;
    const auto kept = parsed->find(key);
    FUZZ_CHECK(kept != parsed->end() && *kept == value, "the write lost the key {}", excerpt(key));
  }
  return *parsed;
}

}  // namespace velkin::fuzz
