// Query parsing (parseQuery), as every route reads its parameters.
//
// Holds: every pair comes from one "&"-separated part of the text (so there are never more pairs
// than parts); the parameters, written out again with every byte escaped, parse back to
// themselves; a part that holds ";" or a malformed escape yields no pair.
#include "fuzz_target.h"

#include "server/request.h"

namespace velkin {
namespace {

std::string escapeAll(std::string_view text) {
  std::string out;
  for (const char c : text) out += fmt::format("%{:02X}", static_cast<unsigned char>(c));
  return out;
}

bool hasMalformedEscape(std::string_view part) {
  auto hex = [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); };
  for (std::size_t i = 0; i < part.size(); ++i) {
    if (part[i] != '%') continue;
    if (i + 2 >= part.size() || !hex(part[i + 1]) || !hex(part[i + 2])) return true;
    i += 2;
  }
  return false;
}

}  // namespace
}  // namespace velkin

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace velkin;
  const std::string_view raw = fuzz::asText(data, size);
  const auto params = parseQuery(raw);

  std::size_t usable = 0;
  std::string_view rest = raw;
  while (true) {
    const auto amp = rest.find('&');
    const std::string_view part = rest.substr(0, amp);
    if (!part.empty() && part.find(';') == std::string_view::npos && !hasMalformedEscape(part)) ++usable;
    if (amp == std::string_view::npos) break;
    rest = rest.substr(amp + 1);
  }
  FUZZ_CHECK(params.size() == usable, "{} pairs from {} usable parts of {}", params.size(), usable, fuzz::excerpt(raw));

  std::string written;
  for (const auto& [key, value] : params) {
    if (!written.empty()) written += '&';
    written += escapeAll(key) + "=" + escapeAll(value);
  }
  FUZZ_CHECK(parseQuery(written) == params, "the parameters of {} do not parse back", fuzz::excerpt(raw));
  return 0;
}
