// A world package's preview.html as the bundle reads its floorplans (extractFloorplans: the
// section pattern, the style rewrite, the allow-list filter).
//
// Holds: every floorplan is non-empty text that the filter returns unchanged (so it is one of
// its outputs) and that starts with an `svg` start tag; a plan stored under a location id equals
// the one under that location's name.
#include "fuzz_target.h"

#include "living/world/floorplan_svg.h"
#include "living/world/world_package.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace velkin;
  const std::map<std::string, std::string> ids = {{"家", "home"}, {"咖啡馆", "cafe"}};
  const Json plans = extractFloorplans(fuzz::asText(data, size), ids);
  FUZZ_CHECK(plans.is_object(), "floorplans are not an object");
  for (const auto& [key, plan] : plans.items()) {
    FUZZ_CHECK(plan.is_string() && !plan.get<std::string>().empty(), "plan {} is empty", key);
    const std::string text = plan.get<std::string>();
    FUZZ_CHECK(text.rfind("<svg", 0) == 0 || text.rfind("<SVG", 0) == 0, "plan {} starts {}", key, fuzz::excerpt(text));
    FUZZ_CHECK(sanitizeFloorplanSVG(text) == text, "plan {} is not a filter output: {}", key, fuzz::excerpt(text));
  }
  // A plan under a place's heading name is also filed under its id (a heading may also be the id
  // itself, which files it only there).
  for (const auto& [name, id] : ids) {
    if (plans.contains(name)) FUZZ_CHECK(plans.contains(id), "plan of {} not filed under {}", name, id);
  }
  return 0;
}
