// Operation keys: one new identifier for each write that a feature sends to the day service.
#pragma once

#include <string>
#include <string_view>

namespace velkin {

// "<prefix>-<Unix milliseconds>-<20 lower-case hex digits from 10 random bytes>". The prefix is
// kept as given; features pass their own ("desk-body", "desk-echo", ...).
std::string mintOpKey(std::string_view prefix);

}  // namespace velkin
