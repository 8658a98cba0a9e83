// The engine switches in the backend profile's tavik/config.json, a file the backend and the
// user edit: ReadTavik, and WriteTavik's locked read-modify-write over whatever the file holds.
//
// Holds: reading gives a value, never a crash; the write keeps the contract of every profile
// object writer (profile_object_case.h); the object it leaves has the switches set, the file's own
// non-empty owner and policy texts kept where none is given, the socket gone with life off, and
// the bindings of other platforms kept beside the one given.
#include "fuzz_target.h"
#include "profile_object_case.h"

#include "conversation/profile/tavik_config.h"

namespace velkin {
namespace {

Json member(const Json& object, const std::string& key) {
  const auto it = object.find(key);
  return it == object.end() ? Json() : *it;
}

std::string keptText(const Json& before, const char* key, const char* fallback) {
  const Json text = member(before, key);
  return text.is_string() && !text.get_ref<const std::string&>().empty() ? text.get<std::string>() : fallback;
}

void checkWrite(const Json& before, const Json& after) {
  FUZZ_CHECK(member(after, "owner") == keptText(before, "owner", "local-owner"), "owner {}",
             fuzz::excerpt(dumpJson(member(after, "owner"))));
  FUZZ_CHECK(member(after, "memory_tool_policy") == keptText(before, "memory_tool_policy", "restricted"), "policy {}",
             fuzz::excerpt(dumpJson(member(after, "memory_tool_policy"))));
  FUZZ_CHECK(member(after, "memory") == true && member(after, "life") == false && member(after, "cognition_shadow") == true,
             "switches not set: {}", fuzz::excerpt(dumpJson(after)));
  FUZZ_CHECK(!after.contains("life_supply_socket"), "life off kept its socket");
  const Json bindings = member(after, "gateway_bindings");
  FUZZ_CHECK(bindings.is_object() && member(bindings, "qq") == Json::array({"qq:1"}), "bindings {}",
             fuzz::excerpt(dumpJson(bindings)));
  const Json old = member(before, "gateway_bindings");
  if (!old.is_object()) return;
  for (const auto& [platform, keys] : old.items()) {
    if (platform != "qq") FUZZ_CHECK(member(bindings, platform) == keys, "binding {} lost", fuzz::excerpt(platform));
  }
}

}  // namespace
}  // namespace velkin

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace velkin;
  fuzz::ProfileObjectCase file("tavik/config.json", fuzz::asText(data, size));
  (void)ReadTavik(file.host(), file.cfg());  // any outcome will do, as long as it is a value

  TavikConfig wanted;
  wanted.memory = true;
  wanted.cognitionShadow = true;
  wanted.bindings["qq"] = {"qq:1"};
  const auto after = file.afterWrite(WriteTavik(file.host(), file.cfg(), wanted),
                                     {"owner", "memory", "life", "cognition_shadow", "memory_tool_policy",
                                      "gateway_bindings", "life_supply_socket"});
  if (after) checkWrite(*file.before(), *after);
  return 0;
}
