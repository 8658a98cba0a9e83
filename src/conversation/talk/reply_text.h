// Two tests on the text a gateway run produced: whether it is the model's safety refusal, and
// the split of a chalk block piggybacked at its end.
#pragma once

#include <string>
#include <string_view>
#include <utility>

namespace velkin {

// What a held reply becomes when it may not stand and nothing replaces it.
inline constexpr std::string_view kSafeFallbackReply = "我们放慢一点，先安静抱一会儿好不好。";

// True when output, a line break and the error text, trimmed and lower-cased, contain one of the
// refusal phrases ("i cannot fulfill", "content_filter", "抱歉，我无法", ...).
bool looksLikeUpstreamSafetyRefusal(std::string_view output, std::string_view errorText);

// (body, chalk text): for a reply that, after trailing blanks, is longer than 7 bytes, ends in
// "</chalk>" and holds "<chalk>", the chalk text is what lies between the last "<chalk>" and the
// end tag (trimmed) and the body what precedes it (trailing blanks removed). Any other reply
// comes back unchanged with an empty chalk text.
std::pair<std::string, std::string> stripPiggybackChalkTail(std::string_view reply);

}  // namespace velkin
