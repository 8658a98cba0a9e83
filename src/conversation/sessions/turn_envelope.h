// The turn envelope: the block the backend puts in front of a user turn when it stores it (the
// companion's situation, then a marker line before the partner's own words). Every view of a
// stored turn removes it, on this side with stripInjectedTurnEnvelope and inside the store
// snippets with the same patterns (pyStripEnvelopeSource), so the two never drift apart.
//
// Three patterns recognise it at the very start of a text:
//   1. the situation block "[当前真实处境与自主节律（非对方台词…）]" and everything up to the marker
//      line "【伴侣此刻发来的原话】" with its line break;
//   2. the situation block, its line break and everything up to its first blank line;
//   3. the marker line alone.
#pragma once

#include <string>
#include <string_view>

namespace velkin {

// At most 8 rounds: the first pattern that matches (in the order above) is cut off with the
// leading CR and LF characters after it; a round where none matches ends it. A text without an
// envelope comes back unchanged (not even trimmed).
std::string stripInjectedTurnEnvelope(std::string_view text);

// Python source defining strip_envelope(text) with the same patterns and rounds, for snippets.
const std::string& pyStripEnvelopeSource();

}  // namespace velkin
