// A floorplan SVG out of a world package's preview, as the bundle passes it to the allow-list
// filter (sanitizeFloorplanSVG).
//
// Holds: the output is empty or well-formed XML (re-parsed without namespaces, one `svg` root);
// every element and attribute in it is on the allow-lists; no attribute name begins with "on";
// a kept fill, stroke or clip-path that holds "url(" begins with "url(#"; no value names a script
// or an outside address; every `svg` carries class="indoor-svg"; filtering the output again gives
// it back unchanged.
#include "fuzz_target.h"

#include "common/text.h"
#include "living/world/floorplan_svg.h"

#include <expat.h>

#include <memory>

namespace velkin {
namespace {

struct Walk {
  std::string problem;
  bool sawRoot = false;
};

void XMLCALL onStart(void* data, const XML_Char* name, const XML_Char** atts) {
  auto& walk = *static_cast<Walk*>(data);
  const std::string element = name;
  if (!walk.problem.empty()) return;
  if (element.find(':') != std::string::npos || !isFloorplanSVGElementAllowed(element)) {
    walk.problem = "element " + element;
    return;
  }
  const bool isSvg = toLowerUnicode(element) == "svg";
  if (!walk.sawRoot && !isSvg) walk.problem = "root " + element;
  walk.sawRoot = true;
  bool classed = false;
  for (std::size_t i = 0; atts[i] != nullptr; i += 2) {
    const std::string attr = toLowerUnicode(atts[i]);
    const std::string value = toLowerUnicode(trimSpace(atts[i + 1]));
    if (attr.find(':') != std::string::npos || !isFloorplanSVGAttributeAllowed(attr) || startsWith(attr, "on")) {
      walk.problem = "attribute " + attr;
    }
    for (const char* bad : {"javascript:", "vbscript:", "data:", "http:", "https:"}) {
      if (value.find(bad) != std::string::npos) walk.problem = "value " + value;
    }
    if ((attr == "fill" || attr == "stroke" || attr == "clip-path") && value.find("url(") != std::string::npos &&
        !startsWith(value, "url(#")) {
      walk.problem = "paint " + value;
    }
    if (attr == "class") classed = std::string_view(atts[i + 1]) == kFloorplanSVGClass;
  }
  if (isSvg && !classed) walk.problem = "svg without the floorplan class";
}

void XMLCALL onEnd(void*, const XML_Char*) {}

}  // namespace
}  // namespace velkin

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace velkin;
  const std::string out = sanitizeFloorplanSVG(fuzz::asText(data, size));
  if (out.empty()) return 0;
  std::unique_ptr<XML_ParserStruct, decltype(&XML_ParserFree)> parser(XML_ParserCreate("UTF-8"), XML_ParserFree);
  Walk walk;
  XML_SetUserData(parser.get(), &walk);
  XML_SetElementHandler(parser.get(), onStart, onEnd);
  const bool parsed = XML_Parse(parser.get(), out.data(), static_cast<int>(out.size()), XML_TRUE) == XML_STATUS_OK;
  FUZZ_CHECK(parsed, "the output does not parse: {}", fuzz::excerpt(out));
  FUZZ_CHECK(walk.problem.empty(), "{} in {}", walk.problem, fuzz::excerpt(out));
  FUZZ_CHECK(sanitizeFloorplanSVG(out) == out, "filtering {} again changes it", fuzz::excerpt(out));
  return 0;
}
