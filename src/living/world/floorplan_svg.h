// The allow-list filter for the indoor floorplans of a world package.
//
// A floorplan is SVG text out of a package's HTML preview, written by whoever authored the
// package, and the page inserts it into its own document: it is untrusted markup. The filter
// parses it with a strict XML tokeniser (no DTD, no entities beyond the five predefined ones and
// character references, no namespace processing) and writes it anew through an escaping writer,
// keeping only drawing elements and presentation attributes:
//   - the root must be `svg`; an element outside the list is left out with its whole subtree;
//   - an attribute is dropped when it is namespaced (prefixes other than "xmlns"), an event
//     handler ("on..."), outside the list (but "data-..." stays), when its value names a script
//     or an outside address ("javascript:", "vbscript:", "data:", "http:", "https:"), or when a
//     `fill`, `stroke` or `clip-path` points anywhere but into the document ("url(#...)");
//   - every `svg` element carries class="indoor-svg" and nothing else in its class;
//   - comments and processing instructions are dropped; names are written without prefixes.
// Anything it will not accept gives the empty text: a "<!doctype" or "<!entity" anywhere (any
// letter case), malformed markup or UTF-8, an unknown entity, another root than `svg`, non-blank
// text outside the root or a second root element.
#pragma once

#include <string>
#include <string_view>

namespace velkin {

// The filtered SVG, or "" when the input is refused. Pure.
std::string sanitizeFloorplanSVG(std::string_view svg);

// The class every `svg` element of a floorplan carries.
inline constexpr std::string_view kFloorplanSVGClass = "indoor-svg";

// Whether the filter keeps an element or an attribute of this name (any letter case, no prefix).
bool isFloorplanSVGElementAllowed(std::string_view localName);
bool isFloorplanSVGAttributeAllowed(std::string_view localName);

}  // namespace velkin
