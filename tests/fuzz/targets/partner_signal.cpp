// The partner's chat message before an intimate turn, and the partner's own stop words from the
// day service's scene document, as the adult gate reads them (conversation/talk/partner_signal.h). The
// input's first line is the document (JSON), the rest the message.
//
// Holds: normalising twice changes nothing more; the stop words are trimmed, not blank and
// distinct without regard to case; a message followed by one of them is a stop; classifying
// never depends on how the message was normalised; a message that presses for consent in the
// lenient sense does so in the strict one too.
#include "fuzz_target.h"

#include "common/json.h"
#include "common/text.h"
#include "conversation/talk/partner_signal.h"

#include <array>
#include <set>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace velkin;
  const std::string_view input = fuzz::asText(data, size);
  const std::size_t nl = std::min(input.find('\n'), input.size());
  const std::string_view message = input.substr(std::min(nl + 1, input.size()));
  const Result<Json> doc = parseJson(input.substr(0, nl));
  const Json scene = doc.ok() ? *doc : Json::object();

  const std::string normalized = normalizeAdultSignalText(message);
  FUZZ_CHECK(normalizeAdultSignalText(normalized) == normalized, "normalising {} twice changes it",
             fuzz::excerpt(message));

  const std::vector<std::string> words = collectCustomAdultStopWords(scene, doc.ok() ? &*doc : nullptr);
  std::set<std::string> folded;
  for (const std::string& word : words) {
    FUZZ_CHECK(!word.empty() && trimmed(word) == word, "stop word {}", fuzz::excerpt(word));
    FUZZ_CHECK(folded.insert(toLowerUnicode(word)).second, "stop word {} twice", fuzz::excerpt(word));
  }

  const AdultSignal signal = classifyAdultPartnerSignal(message, words);
  FUZZ_CHECK(classifyAdultPartnerSignal(normalized, words) == signal, "{} reads differently once normalised",
             fuzz::excerpt(message));
  for (const std::string& word : words) {
    if (normalizeAdultSignalText(word).empty()) continue;
    const std::string said = std::string(message) + " " + word;
    FUZZ_CHECK(classifyAdultPartnerSignal(said, words) == AdultSignal::Stop, "{} with the stop word {} reads {}",
               fuzz::excerpt(message), fuzz::excerpt(word), adultSignalName(classifyAdultPartnerSignal(said, words)));
  }
  if (isTransactionalConsentPressure(message, false)) {
    FUZZ_CHECK(isTransactionalConsentPressure(message, true), "lenient but not strict: {}", fuzz::excerpt(message));
  }
  (void)isIntimateTopicMessage(message);
  constexpr std::array<std::string_view, 3> phrases = {"想要", "继续", "keep going"};
  (void)hasNaturalPhraseWithoutNegation(normalized, phrases);
  return 0;
}
