// A small XML writer into a text buffer: start tags with attributes, end tags and character data,
// every text and attribute value escaped, no declaration and no self-closing tags. It writes what
// it is told; names are the caller's to check.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velkin {

using XmlAttributes = std::vector<std::pair<std::string, std::string>>;

class XmlWriter {
 public:
  void startElement(std::string_view name, const XmlAttributes& attributes);
  void endElement(std::string_view name);
  void text(std::string_view data);

  const std::string& str() const { return out_; }

 private:
  std::string out_;
};

// Character data with "&", "<", ">" and CR written as references.
std::string escapeXmlText(std::string_view text);
// An attribute value for double quotes: the text escapes, the double quote, tab and line feed too.
std::string escapeXmlAttribute(std::string_view value);

}  // namespace velkin
