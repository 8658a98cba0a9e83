/*
 * Builds XML by appending to one growing string. Attribute values, character data and the two free
 * functions go through one escape helper, whose flag picks the stricter attribute rules. No open
 * tags are tracked, so the caller must end elements in the right order.
 */
#include "common/xml_writer.h"

namespace velkin {

namespace {

void appendEscaped(std::string& out, std::string_view text, bool attribute) {
  for (const char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      // An XML parser turns a raw CR into a line feed, so only a reference brings it back
      // unchanged.
      case '\r': out += "&#xD;"; break;
      case '"': out += attribute ? "&quot;" : "\""; break;
      // A parser reads a raw tab or line feed in an attribute value as a blank; in character data
      // both survive.
      case '\t': out += attribute ? "&#x9;" : "\t"; break;
      case '\n': out += attribute ? "&#xA;" : "\n"; break;
      default: out.push_back(c);
    }
  }
}

}  // namespace

std::string escapeXmlText(std::string_view text) {
  std::string out;
  appendEscaped(out, text, false);
  return out;
}

std::string escapeXmlAttribute(std::string_view value) {
  std::string out;
  appendEscaped(out, value, true);
  return out;
}

void XmlWriter::startElement(std::string_view name, const XmlAttributes& attributes) {
  out_.push_back('<');
  out_.append(name);
  for (const auto& [key, value] : attributes) {
    out_.push_back(' ');
    out_.append(key);
    out_.append("=\"");
    appendEscaped(out_, value, true);
    out_.push_back('"');
  }
  out_.push_back('>');
}

void XmlWriter::endElement(std::string_view name) {
  out_.append("</");
  out_.append(name);
  out_.push_back('>');
}

void XmlWriter::text(std::string_view data) { appendEscaped(out_, data, false); }

}  // namespace velkin
