// config.yaml as the model settings rewrite it without the backend's Python (withModelBlock),
// and the double-quoted scalars that carry the values (yamlDoubleQuoted). The input is the file,
// the model, the provider and the base URL, separated by NUL bytes.
//
// Holds: each value is written as one double-quoted scalar on one line that a YAML reader gives
// back as the value (invalid UTF-8 replaced); the new block stands once in the file; the lines
// before the old top-level "model:" stay byte for byte; rewriting the result again changes
// nothing.
#include "fuzz_target.h"

#include "common/text.h"
#include "conversation/profile/model_yaml_direct.h"

namespace velkin {
namespace {

// The value of a YAML double-quoted scalar written with the escapes yamlDoubleQuoted uses;
// nothing when it holds anything else.
std::optional<std::string> unquote(std::string_view q) {
  if (q.size() < 2 || q.front() != '"' || q.back() != '"') return std::nullopt;
  std::string out;
  for (std::size_t i = 1; i + 1 < q.size(); ++i) {
    const char c = q[i];
    if (c == '"' || static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return std::nullopt;
    if (c != '\\') {
      out += c;
      continue;
    }
    if (++i + 1 >= q.size()) return std::nullopt;
    switch (q[i]) {
      case '\\': out += '\\'; break;
      case '"': out += '"'; break;
      case 'n': out += '\n'; break;
      case 't': out += '\t'; break;
      case 'r': out += '\r'; break;
      case 'u': {
        if (i + 5 >= q.size()) return std::nullopt;
        unsigned code = 0;
        for (char h : q.substr(i + 1, 4)) {
          const int digit = isAsciiDigit(h) ? h - '0' : (h >= 'A' && h <= 'F') ? h - 'A' + 10 : -1;
          if (digit < 0) return std::nullopt;
          code = code * 16 + static_cast<unsigned>(digit);
        }
        appendRune(out, code);
        i += 4;
        break;
      }
      default: return std::nullopt;
    }
  }
  return out;
}

void checkQuoted(const std::string& value) {
  const std::string q = yamlDoubleQuoted(value);
  const std::optional<std::string> back = unquote(q);
  FUZZ_CHECK(back && *back == toValidUTF8(value), "{} reads back as {}", fuzz::excerpt(value), fuzz::excerpt(q));
  for (std::size_t i = 0; i < q.size();) {
    const char32_t c = decodeRune(q, i);
    FUZZ_CHECK(c >= 0x20 && c != 0x7f && !(c >= 0x80 && c <= 0x9f) && c != 0x2028 && c != 0x2029,
               "a line-breaking or control character in {}", fuzz::excerpt(q));
  }
}

// Where the first line that opens the top-level model mapping starts, or the file's end.
std::size_t firstModelLine(std::string_view yaml) {
  for (std::size_t at = 0; at < yaml.size();) {
    const std::string_view rest = yaml.substr(at);
    if (rest.starts_with("model") && trimSpace(rest.substr(5, rest.find('\n') - 5)).starts_with(":")) return at;
    const std::size_t nl = yaml.find('\n', at);
    if (nl == std::string_view::npos) break;
    at = nl + 1;
  }
  return yaml.size();
}

}  // namespace
}  // namespace velkin

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace velkin;
  std::vector<std::string> parts;
  const std::string_view input = fuzz::asText(data, size);
  for (std::size_t at = 0;;) {
    const std::size_t nul = input.find('\0', at);
    parts.emplace_back(input.substr(at, nul == std::string_view::npos ? std::string_view::npos : nul - at));
    if (nul == std::string_view::npos || parts.size() == 4) break;
    at = nul + 1;
  }
  parts.resize(4);
  const ModelSettings model{.model = parts[1], .provider = parts[2], .baseURL = parts[3]};
  for (std::size_t i = 1; i < 4; ++i) checkQuoted(parts[i]);

  const std::string& yaml = parts[0];
  const std::string out = withModelBlock(yaml, model);
  const std::string block = "model:\n  default: " + yamlDoubleQuoted(model.model) + "\n  provider: " +
                            yamlDoubleQuoted(model.provider) + "\n  base_url: " + yamlDoubleQuoted(model.baseURL) + "\n";
  std::size_t at = out.find(block);
  while (at != std::string::npos && at > 0 && out[at - 1] != '\n') at = out.find(block, at + 1);
  FUZZ_CHECK(at != std::string::npos, "no model block in {}", fuzz::excerpt(out));
  const std::size_t kept = firstModelLine(yaml);
  FUZZ_CHECK(out.compare(0, kept, yaml, 0, kept) == 0, "the lines before the model block changed: {}",
             fuzz::excerpt(out));
  FUZZ_CHECK(withModelBlock(out, model) == out, "rewriting {} again changed it", fuzz::excerpt(out));
  return 0;
}
