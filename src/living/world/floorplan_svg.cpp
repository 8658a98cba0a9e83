/*
 * Rebuilds an SVG from the elements and attributes on two allow lists and returns an empty string
 * when the input is refused. Expat reads the text and calls the start, end and text handlers,
 * which share one FilterState and write accepted parts to its XmlWriter. An element off the list
 * is dropped with everything inside it, while an attribute is dropped alone. Output is returned
 * only after the whole document has parsed.
 */
#include "living/world/floorplan_svg.h"

#include "common/text.h"
#include "common/xml_writer.h"

#include <expat.h>

#include <algorithm>
#include <array>
#include <climits>
#include <memory>

namespace velkin {

namespace {

// Entries in both lists must be lower case, because names are lowered before the lookup;
// "linearGradient" is found as "lineargradient".
constexpr std::array<std::string_view, 19> kAllowedElements = {
    "svg",  "g",    "path",    "rect", "circle", "ellipse",        "line",           "polyline", "polygon", "text",
    "tspan", "defs", "lineargradient", "radialgradient", "stop", "clippath", "pattern", "title", "desc"};

constexpr std::array<std::string_view, 46> kAllowedAttributes = {
    "viewbox",         "xmlns",          "width",          "height",           "id",
    "class",           "x",              "y",              "x1",               "y1",
    "x2",              "y2",             "cx",             "cy",               "r",
    "rx",              "ry",             "d",              "points",           "fill",
    "fill-opacity",    "fill-rule",      "stroke",         "stroke-width",     "stroke-opacity",
    "stroke-dasharray", "stroke-linecap", "stroke-linejoin", "opacity",        "transform",
    "text-anchor",     "dominant-baseline", "font-size",   "font-family",      "font-weight",
    "letter-spacing",  "offset",         "stop-color",     "stop-opacity",     "gradientunits",
    "gradienttransform", "patternunits", "clip-path",      "preserveaspectratio", "aria-label",
    "role"};

// Searched for anywhere in the trimmed, lowered value, not just at its start.
constexpr std::array<std::string_view, 5> kForbiddenValueParts = {"javascript:", "vbscript:", "data:", "http:",
                                                                  "https:"};

template <std::size_t N>
bool contains(const std::array<std::string_view, N>& set, std::string_view name) {
  return std::find(set.begin(), set.end(), name) != set.end();
}

// A name "prefix:local" split at its first colon; a name with an empty side has no prefix.
struct SplitName {
  std::string_view prefix;
  std::string_view local;
};

// "xlink:href" gives "xlink" and "href", while ":href" and "href:" come back whole with no prefix.
SplitName splitName(std::string_view name) {
  const auto colon = name.find(':');
  if (colon == std::string_view::npos || colon == 0 || colon + 1 == name.size()) return {{}, name};
  return {name.substr(0, colon), name.substr(colon + 1)};
}

bool valueIsForbidden(std::string_view lowerLocal, std::string_view value) {
  const std::string v = toLowerUnicode(trimSpace(value));
  for (const auto part : kForbiddenValueParts) {
    if (v.find(part) != std::string::npos) return true;
  }
  // Paint and clip values may refer only to a fragment: "url(#g)" passes, "url(a.svg#g)" does not,
  // and neither does "red url(#g)", as the reference must come first.
  const bool paints = lowerLocal == "fill" || lowerLocal == "stroke" || lowerLocal == "clip-path";
  return paints && v.find("url(") != std::string::npos && !startsWith(v, "url(#");
}

// The attributes an allowed element keeps, in input order, under their local names. A second
// attribute that comes out under a name already written is left out, so that the output stays
// well-formed (the browser would keep the first one too).
XmlAttributes keptAttributes(const XML_Char** atts, bool isSvg) {
  XmlAttributes kept;
  // Expat passes names and values alternately in one array that ends with a null, hence the step
  // of two.
  for (std::size_t i = 0; atts[i] != nullptr && atts[i + 1] != nullptr; i += 2) {
    const SplitName name = splitName(atts[i]);
    const std::string lowerLocal = toLowerUnicode(name.local);
    if (!name.prefix.empty() && toLowerUnicode(name.prefix) != "xmlns" && lowerLocal != "xmlns") continue;
    // A colon at either end leaves no prefix to judge the name by, so the name is not kept at all.
    if (name.local.find(':') != std::string_view::npos) continue;
    if (startsWith(lowerLocal, "on")) continue;
    if (!isFloorplanSVGAttributeAllowed(lowerLocal)) continue;
    const std::string_view value = atts[i + 1];
    if (valueIsForbidden(lowerLocal, value)) continue;
    const bool duplicate = std::any_of(kept.begin(), kept.end(), [&](const auto& a) { return a.first == name.local; });
    if (duplicate) continue;
    // Applies to nested svg elements as well as the root: the input's class value is replaced, and
    // the class is added below when none was written.
    const bool forcedClass = isSvg && lowerLocal == "class";
    kept.emplace_back(std::string(name.local), std::string(forcedClass ? kFloorplanSVGClass : value));
  }
  if (isSvg && std::none_of(kept.begin(), kept.end(), [](const auto& a) { return a.first == "class"; })) {
    kept.emplace_back("class", std::string(kFloorplanSVGClass));
  }
  return kept;
}

struct FilterState {
  XML_Parser parser = nullptr;
  XmlWriter out;
  bool started = false;
  bool rejected = false;
  // Number of open elements inside the dropped subtree, counting its top one; 0 means output is
  // being written.
  long skipDepth = 0;

  void reject() {
    rejected = true;
    // XML_FALSE makes the stop final, so XML_Parse reports an error. Expat may still make some
    // callbacks after a stop, which is why the handlers test rejected first.
    XML_StopParser(parser, XML_FALSE);
  }
};

void XMLCALL onStart(void* data, const XML_Char* rawName, const XML_Char** atts) {
  auto& st = *static_cast<FilterState*>(data);
  if (st.rejected) return;
  // For a dropped element with one child the depth runs 1, 2, 1, 0, and writing resumes after the
  // outer end tag.
  if (st.skipDepth > 0) {
    ++st.skipDepth;
    return;
  }
  const std::string_view local = splitName(rawName).local;
  const std::string lower = toLowerUnicode(local);
  // Only the root is tested here; any other root element refuses the whole document.
  if (!st.started && lower != "svg") {
    st.reject();
    return;
  }
  st.started = true;
  if (!isFloorplanSVGElementAllowed(lower)) {
    st.skipDepth = 1;
    return;
  }
  st.out.startElement(local, keptAttributes(atts, lower == "svg"));
}

void XMLCALL onEnd(void* data, const XML_Char* rawName) {
  auto& st = *static_cast<FilterState*>(data);
  if (st.rejected) return;
  if (st.skipDepth > 0) {
    --st.skipDepth;
    return;
  }
  // The prefix is removed just as in onStart, so start and end names agree.
  st.out.endElement(splitName(rawName).local);
}

void XMLCALL onText(void* data, const XML_Char* s, int len) {
  auto& st = *static_cast<FilterState*>(data);
  // Expat may deliver one run of text in several pieces; each is written as it comes.
  if (st.rejected || st.skipDepth > 0 || len <= 0) return;
  st.out.text(std::string_view(s, static_cast<std::size_t>(len)));
}

struct ParserFree {
  void operator()(XML_Parser p) const { XML_ParserFree(p); }
};

}  // namespace

bool isFloorplanSVGElementAllowed(std::string_view localName) {
  return contains(kAllowedElements, toLowerUnicode(localName));
}

bool isFloorplanSVGAttributeAllowed(std::string_view localName) {
  const std::string lower = toLowerUnicode(localName);
  // Any name starting with "data-" is accepted without being listed.
  return contains(kAllowedAttributes, lower) || startsWith(lower, "data-");
}

std::string sanitizeFloorplanSVG(std::string_view svg) {
  const std::string lower = toLowerUnicode(svg);
  // The search covers the raw text, so either word refuses the input even inside a comment.
  if (lower.find("<!doctype") != std::string::npos || lower.find("<!entity") != std::string::npos) return {};

  // The document is read as UTF-8 whatever its declaration says; namespace processing stays off,
  // so prefixed names arrive whole and are judged here.
  std::unique_ptr<XML_ParserStruct, ParserFree> parser(XML_ParserCreate("UTF-8"));
  if (!parser) return {};
  FilterState st;
  st.parser = parser.get();
  XML_SetUserData(parser.get(), &st);
  XML_SetElementHandler(parser.get(), onStart, onEnd);
  // Comments and processing instructions have no handler, so they do not reach the output.
  XML_SetCharacterDataHandler(parser.get(), onText);

  constexpr std::size_t kChunk = 1 << 20;
  std::size_t offset = 0;
  // XML_Parse takes an int length, so input goes in pieces of at most 1 MiB; 2.5 MiB takes three
  // calls. The body runs once even for empty input, which Expat then reports as an error.
  do {
    const std::size_t n = std::min(kChunk, svg.size() - offset);
    // The final flag makes Expat check that the document is complete, so an unclosed element fails
    // here and the output so far is discarded.
    const bool last = offset + n == svg.size();
    if (XML_Parse(parser.get(), svg.data() + offset, static_cast<int>(n), last ? XML_TRUE : XML_FALSE) !=
            XML_STATUS_OK ||
        st.rejected) {
      return {};
    }
    offset += n;
  } while (offset < svg.size());
  if (!st.started) return {};
  return st.out.str();
}

}  // namespace velkin
