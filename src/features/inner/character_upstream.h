// What the character route and the pack transfer share in talking to the day service's character
// pack and sensory field: the time limits, the resend without seed_siblings, the success reply and
// the sentences of the pack refusals.
#pragma once

#include "common/json.h"
#include "living/kit/partner_envelope.h"
#include "living/kit/phone_types.h"

#include <chrono>
#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace velkin {

class Desktop;

inline constexpr std::chrono::milliseconds kCharacterReadLimit{3000};
inline constexpr std::chrono::milliseconds kCharacterWriteLimit{4000};

// The words of a refusal that ask for a request without seed_siblings (older day services).
inline constexpr std::array<std::string_view, 3> kSeedSiblingsRefusals = {"SEED_SIBLINGS", "UNKNOWN_FIELD",
                                                                         "INVALID_FIELDS"};

// True when the reply decoded, its ok is the JSON false, and its code (reason_code when a non-empty
// text, else error when a text; upper-cased) holds one of the words.
bool refusedWithCodeHolding(const PhoneReply& got, std::span<const std::string_view> words);

// Posts the request (kCharacterWriteLimit); when it carries seed_siblings and is refused with one of
// kSeedSiblingsRefusals, posts a copy without seed_siblings once, whose answer counts instead.
PhoneReply postResendingWithoutSeedSiblings(Desktop& desk, std::string_view phonePath, const Json& request);

// {ok: true, status: the answer's status as it came (null when absent), data: its data, the
// scrub's view when data is an object (as it came otherwise, null when absent)}.
Json characterSuccessReply(const Json& answer, PartnerScrub scrub);

// The sentence for the pack refusals both the route and the import know: a code that begins with
// PACK_FIELD_NOT_ALLOWED, PACK_KIND_UNKNOWN, PACK_NOT_FICTIONAL. nullopt for any other code.
std::optional<std::string> packRefusalSentence(const std::string& code);

}  // namespace velkin
