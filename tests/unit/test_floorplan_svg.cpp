// The floorplan filter as one table: input, and the output it gives ("" for a refused input).
#include "common/xml_writer.h"
#include "living/world/floorplan_svg.h"

#include <gtest/gtest.h>

#include <string>

namespace velkin {
namespace {

// One run of the filter. All rows go through the same call and the same comparison, so a new rule
// of the filter needs only a new row here.
struct Case {
  const char* what;
  // An owned string rather than a literal, because one row builds its input at run time with
  // deepSkippedSubtree().
  std::string in;
  // Compared byte for byte, so the order of attributes and the written-out end tags count. A root
  // without a class gets it after its kept attributes, as in viewBox followed by class, while an
  // element that had a class gets the new one at the old position, as in class followed by
  // width="3".
  std::string want;
};

// Nests 5000 g elements inside a script. Since g is an allowed element elsewhere in the table, the
// row passes only if the filter drops everything down to the matching script end tag, whatever
// stands inside, and then resumes with the rect.
std::string deepSkippedSubtree() {
  std::string in = "<svg><script>";
  for (int i = 0; i < 5000; ++i) in += "<g>";
  in += "alert(1)";
  // Must run as often as the loop that opens the elements: a mismatched end tag makes the filter
  // refuse the whole document, and the row would then get "" instead of the rect.
  for (int i = 0; i < 5000; ++i) in += "</g>";
  return in + "</script><rect x=\"1\"/></svg>";
}

// Two outcomes are kept apart: malformed or entity-defining input is refused whole and gives "",
// while a well-formed document only loses the elements and attributes that are not allowed.
TEST(FloorplanSVG, FiltersByTheAllowLists) {
  // The raw strings use the ~ delimiter because values such as alert(1)" contain the )" that would
  // end a plain raw string. Two rows on repeated attributes differ on purpose: class written twice
  // is malformed and gives "", but xmlns:fill and fill are distinct names to the parser and meet
  // only once the prefix is gone, so the first value, url(#a), is kept.
  const Case cases[] = {
      // The root and what counts as a document.
      {"plain root", R"~(<svg viewBox="0 0 100 100"></svg>)~", R"~(<svg viewBox="0 0 100 100" class="indoor-svg"></svg>)~"},
      {"root not svg", "<g><svg/></g>", ""},
      {"empty input", "", ""},
      {"text only", "just text", ""},
      {"comment only", "<!-- x -->", ""},
      {"upper-case root keeps its spelling", "<SVG/>", R"~(<SVG class="indoor-svg"></SVG>)~"},
      {"declaration and comments dropped", "<?xml version=\"1.0\"?><svg><!-- c --><?pi x?></svg>",
       R"~(<svg class="indoor-svg"></svg>)~"},
      {"text after the root", "<svg></svg>tail", ""},
      {"second root", "<svg></svg><svg></svg>", ""},
      {"blank after the root", "<svg></svg>\n  ", R"~(<svg class="indoor-svg"></svg>)~"},
      {"unclosed element", "<svg><g></svg>", ""},
      {"mismatched end tag", "<svg><g></rect></svg>", ""},
      {"invalid UTF-8", "<svg>\xff</svg>", ""},
      // Markup that defines or names entities.
      {"doctype", "<!DOCTYPE svg><svg/>", ""},
      {"entity declaration in any case", "<svg><!-- <!Entity x 'y'> --></svg>", ""},
      {"predefined entities and references kept", "<svg><text>a &amp; b &lt;&#x41;&#66;</text></svg>",
       R"~(<svg class="indoor-svg"><text>a &amp; b &lt;AB</text></svg>)~"},
      {"unknown entity", "<svg><text>a&nbsp;b</text></svg>", ""},
      {"CDATA kept as escaped text", "<svg><text><![CDATA[<b>&]]></text></svg>",
       R"~(<svg class="indoor-svg"><text>&lt;b&gt;&amp;</text></svg>)~"},
      // Elements.
      {"script left out, siblings stay", R"~(<svg><script>alert(1)</script><rect x="1"/></svg>)~",
       R"~(<svg class="indoor-svg"><rect x="1"></rect></svg>)~"},
      {"unknown element subtree left out", "<svg><foreignObject><div><svg/></div></foreignObject><g/></svg>",
       R"~(<svg class="indoor-svg"><g></g></svg>)~"},
      {"deep skipped subtree", deepSkippedSubtree(), R"~(<svg class="indoor-svg"><rect x="1"></rect></svg>)~"},
      {"mixed-case names pass and keep their spelling",
       R"~(<svg><linearGradient gradientUnits="userSpaceOnUse"><stop offset="0"/></linearGradient></svg>)~",
       R"~(<svg class="indoor-svg"><linearGradient gradientUnits="userSpaceOnUse"><stop offset="0"></stop></linearGradient></svg>)~"},
      {"prefixed element written by its local name", R"~(<svg><svg:rect svg:x="1" y="2"/></svg>)~",
       R"~(<svg class="indoor-svg"><rect y="2"></rect></svg>)~"},
      {"nested svg gets the class", R"~(<svg><svg class="a b" width="3"/></svg>)~",
       R"~(<svg class="indoor-svg"><svg class="indoor-svg" width="3"></svg></svg>)~"},
      // Attributes.
      {"onload dropped", R"~(<svg onload="alert(1)" ONCLICK="x"/>)~", R"~(<svg class="indoor-svg"></svg>)~"},
      {"class list replaced", R"~(<svg class="room big" id="a"/>)~", R"~(<svg class="indoor-svg" id="a"></svg>)~"},
      {"xmlns dropped by its address", R"~(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 1 1"/>)~",
       R"~(<svg viewBox="0 0 1 1" class="indoor-svg"></svg>)~"},
      {"xmlns:xlink and xlink:href dropped",
       R"~(<svg xmlns:xlink="http://www.w3.org/1999/xlink"><g xlink:href="#a" href="#b"/></svg>)~",
       R"~(<svg class="indoor-svg"><g></g></svg>)~"},
      {"inkscape:label dropped", R"~(<svg><g inkscape:label="Layer 1" id="l"/></svg>)~",
       R"~(<svg class="indoor-svg"><g id="l"></g></svg>)~"},
      {"local fill kept, outside ones dropped",
       R"~(<svg><rect fill="url(#grad)"/><rect fill=" URL(other.svg#a)"/><rect stroke="url(http://x/a)"/><rect clip-path="url(#c)"/></svg>)~",
       R"~(<svg class="indoor-svg"><rect fill="url(#grad)"></rect><rect></rect><rect></rect><rect clip-path="url(#c)"></rect></svg>)~"},
      {"script and outside addresses in values",
       R"~(<svg><rect id="javascript:x" class=" Data:text/html" role="vbscript:a" aria-label="https://e" width="1"/></svg>)~",
       R"~(<svg class="indoor-svg"><rect width="1"></rect></svg>)~"},
      {"data- attributes stay, style goes", R"~(<svg><rect data-room="kitchen" style="fill:red"/></svg>)~",
       R"~(<svg class="indoor-svg"><rect data-room="kitchen"></rect></svg>)~"},
      {"a colon at either end of a name drops it",
       R"~(<svg><rect data-room:="k" :data-a="b" data-room="x"/></svg>)~",
       R"~(<svg class="indoor-svg"><rect data-room="x"></rect></svg>)~"},
      {"values kept untrimmed and escaped", "<svg><text font-family=\" a&quot;b&lt; \" x=\"1\">t</text></svg>",
       R"~(<svg class="indoor-svg"><text font-family=" a&quot;b&lt; " x="1">t</text></svg>)~"},
      {"two class attributes are malformed", R"~(<svg viewBox="0 0 100 100"><rect class="wall" class="indoor-svg"/></svg>)~",
       ""},
      {"a name written twice keeps the first", R"~(<svg><rect xmlns:fill="url(#a)" fill="url(#b)"/></svg>)~",
       R"~(<svg class="indoor-svg"><rect fill="url(#a)"></rect></svg>)~"},
  };
  // EXPECT rather than ASSERT, so a failing row is reported by its name and the rows after it
  // still run.
  for (const Case& c : cases) EXPECT_EQ(sanitizeFloorplanSVG(c.in), c.want) << c.what;
}

TEST(FloorplanSVG, WriterEscapesTextAndValues) {
  XmlWriter w;
  // Tab, line feed and carriage return must become character references in a value, because an XML
  // parser turns the literal characters into spaces when it normalises attributes.
  w.startElement("t", {{"a", "\"<&>\t\n\r"}});
  // In text the quote delimits nothing and stays as it is. The carriage return is still escaped,
  // since a parser would read a literal one back as a line feed.
  w.text("<&>\"\r");
  w.endElement("t");
  EXPECT_EQ(w.str(), "<t a=\"&quot;&lt;&amp;&gt;&#x9;&#xA;&#xD;\">&lt;&amp;&gt;\"&#xD;</t>");
}

}  // namespace
}  // namespace velkin
