// n copies of one character, for texts that must be cut or refused by their length in characters.
#pragma once

#include <cstddef>
#include <string>

namespace velkin {

inline std::string runes(std::size_t n, const char* rune = "字") {
  std::string text;
  for (std::size_t i = 0; i < n; ++i) text += rune;
  return text;
}

}  // namespace velkin
