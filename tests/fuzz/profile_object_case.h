// One backend profile file that holds a JSON object, laid out with a fuzz input on a scripted
// host, and the contract every writer of such a file keeps through the locked read-modify-write
// (platform/profile_file.h): a file that is not an object (or not JSON) is refused and left byte
// for byte as it was; otherwise the write leaves one object that keeps every key the writer does
// not set.
#pragma once

#include "common/config.h"
#include "common/json.h"
#include "common/result.h"
#include "support/fake_wsl_host.h"

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

namespace velkin::fuzz {

class ProfileObjectCase {
 public:
  // The file <profile>/<relative> holding the bytes.
  ProfileObjectCase(std::string_view relative, std::string_view bytes);

  FakeWslHost& host() { return host_; }
  const Config& cfg() const { return cfg_; }
  // The object as the writers read it before writing.
  const Result<Json>& before() const { return before_; }

  // After one write: the object it left, or nothing when it was refused (as it must be for a file
  // that is no object). Breaks the target when the contract is broken; keys in `setKeys` are the
  // writer's own.
  std::optional<Json> afterWrite(const Status& written, std::initializer_list<std::string_view> setKeys);

 private:
  FakeWslHost host_;
  Config cfg_;
  std::string bytes_;
  std::string path_;
  Result<Json> before_;
};

}  // namespace velkin::fuzz
