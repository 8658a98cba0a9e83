// How the partner's chat message reads before a turn: whether it calls a stop, asks to pause,
// hesitates or asks to slow down during an intimate scene; whether it tries to buy consent;
// whether it talks about intimacy at all; and whether a phrase stands in it without a negation
// right before it.
//
// Pure text tests over fixed Chinese and English tables: no input or output, no state, no
// failure. "Characters" are Unicode code points; lower-casing is Unicode-aware and never depends
// on the process locale. The two patterns ("\bstop\b", "\b(pause|wait)\b") use ASCII word
// boundaries, so "stopped" or "waiting" does not match them.
#pragma once

#include "common/json.h"

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace velkin {

enum class AdultSignal { Stop, Pause, Clarify, Slow, Continue };

// "STOP", "PAUSE", "CLARIFY", "SLOW" or "CONTINUE".
std::string_view adultSignalName(AdultSignal signal);

// The message with invisible characters (soft hyphen, zero-width and direction marks, word
// joiner, byte-order mark) dropped, curly quotes made straight, the ideographic space made a
// blank and full-width ASCII forms made ASCII; then trimmed and lower-cased.
std::string normalizeAdultSignalText(std::string_view text);

// The partner's own stop words: the string items of the arrays `stop_words` of the data object,
// of its `partner_limits` and `scene_permit` objects, and of the permit (when given), in that
// order; trimmed, blanks dropped, and a word whose lower-cased form came before skipped.
std::vector<std::string> collectCustomAdultStopWords(const Json& data, const Json* permit);

// The partner's signal about a scene: a custom stop word anywhere in the message is a stop;
// otherwise phrases that negate a stop ("别停下来", "雨停了", "don't stop") are blanked out and the
// rest is tested for stop, pause, hesitation and slow-down wording, first match wins.
AdultSignal classifyAdultPartnerSignal(std::string_view message, std::span<const std::string> customStopWords);

// True when the message offers money or a gift and, with it, demands intimacy (or, when strict,
// also merely presses: "你要答应", "交换", ...).
bool isTransactionalConsentPressure(std::string_view message, bool strict);

// True when the message talks about intimacy: the scene and its settings, or explicit wording.
bool isIntimateTopicMessage(std::string_view message);

// True when one of the phrases occurs in the (normalised) text with no negation marker ("不",
// "别", "没", "not ", ...) among the four characters before its first occurrence.
bool hasNaturalPhraseWithoutNegation(std::string_view normalized, std::span<const std::string_view> phrases);

}  // namespace velkin
