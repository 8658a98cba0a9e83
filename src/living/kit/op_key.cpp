/*
 * Builds keys whose random part keeps two from the same millisecond apart.
 */
#include "living/kit/op_key.h"

#include "common/clock.h"
#include "common/tokens.h"

#include <fmt/format.h>

namespace velkin {

std::string mintOpKey(std::string_view prefix) {
  return fmt::format("{}-{}-{}", prefix, unixMillis(), mustRandomHex(10));
}

}  // namespace velkin
