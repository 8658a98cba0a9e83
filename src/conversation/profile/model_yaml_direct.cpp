/*
 * Replaces the model mapping of config.yaml by editing text lines, without parsing the YAML.
 * writeModelDirect takes the file's lock, reads the text, passes it through withModelBlock and
 * writes the result back whole. withModelBlock finds the old mapping by how its lines begin and
 * puts in a new block whose values yamlDoubleQuoted has escaped, so a value cannot spill into the
 * lines around it.
 */
#include "conversation/profile/model_yaml_direct.h"

#include "common/files.h"
#include "common/text.h"
#include "platform/wsl_host.h"

#include <cstdio>
#include <vector>

namespace velkin {

namespace {

bool isControl(char32_t c) { return c < 0x20 || (c >= 0x7f && c <= 0x9f) || c == 0x2028 || c == 0x2029; }

// A line that still belongs to the mapping above it: indented, blank or a comment.
bool continuesBlock(std::string_view line) {
  // The empty test has to come first: line.front() is undefined on an empty view.
  const std::string_view t = trimSpace(line);
  return t.empty() || t.front() == '#' || line.front() == ' ' || line.front() == '\t';
}

// Accepts "model:" and "model :", but not "models:" or an indented "model:", which belongs to
// another mapping.
bool opensModelBlock(std::string_view line) {
  if (!line.starts_with("model")) return false;
  const std::string_view rest = trimSpace(line.substr(5));
  return rest.starts_with(":");
}

}  // namespace

std::string yamlDoubleQuoted(std::string_view text) {
  std::string out = "\"";
  const std::string valid = toValidUTF8(text);
  for (std::size_t i = 0; i < valid.size();) {
    const std::size_t at = i;
    const char32_t c = decodeRune(valid, i);
    if (c == '\\') {
      out += "\\\\";
    } else if (c == '"') {
      out += "\\\"";
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c == '\r') {
      out += "\\r";
    } else if (isControl(c)) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04X", static_cast<unsigned>(c));
      out += buf;
    } else {
      out.append(valid, at, i - at);
    }
  }
  out += '"';
  return out;
}

std::string withModelBlock(std::string_view yaml, const ModelSettings& model) {
  const std::string block = "model:\n  default: " + yamlDoubleQuoted(model.model) +
                            "\n  provider: " + yamlDoubleQuoted(model.provider) +
                            "\n  base_url: " + yamlDoubleQuoted(model.baseURL) + "\n";
  // Each piece keeps its own line ending, so lines outside the block are copied back byte for
  // byte.
  std::vector<std::string_view> lines;
  for (std::size_t at = 0; at < yaml.size();) {
    const std::size_t nl = yaml.find('\n', at);
    const std::size_t end = nl == std::string_view::npos ? yaml.size() : nl + 1;
    lines.push_back(yaml.substr(at, end - at));
    at = end;
  }
  std::string out;
  bool placed = false;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    // Once the block is placed, later lines are copied even if they open another model mapping.
    if (placed || !opensModelBlock(lines[i])) {
      out.append(lines[i]);
      continue;
    }
    std::size_t next = i + 1;
    while (next < lines.size() && continuesBlock(lines[next])) ++next;
    out += block;
    placed = true;
    // The loop's ++i then lands on next, the first line after the old mapping.
    i = next - 1;
  }
  if (!placed) {
    if (!out.empty() && out.back() != '\n') out += '\n';
    out += block;
  }
  return out;
}

Status writeModelDirect(WslHost& host, const Config& cfg, const ModelSettings& model) {
  const std::string path = cfg.profile + "\\config.yaml";
  const auto lock = lockFile(path);
  const FileRead current = host.shareRead(path);
  // Stop here: going on with empty text would replace an existing file by the model block alone. A
  // missing file is not a failure and starts from "".
  if (current.state == ReadState::failed) return Error{current.error};
  return host.shareWrite(path, withModelBlock(current.ok() ? current.bytes : "", model), 0600);
}

}  // namespace velkin
