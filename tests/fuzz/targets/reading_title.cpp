// A title the page sends with a co-reading import, as readingTitleNormalForm reads it to compare
// it with the bound material's.
//
// Holds: the normal form is one unbroken piece of the title, trimmed of Unicode white space, and
// never longer; a title that does not start with an opening book mark is only trimmed; valid UTF-8
// stays valid.
#include "fuzz_target.h"

#include "common/text.h"
#include "features/works/reading_text.h"

namespace velkin {
namespace {

void check(std::string_view title) {
  const std::string normal = readingTitleNormalForm(title);
  FUZZ_CHECK(title.find(normal) != std::string_view::npos, "{} is not a piece of {}", fuzz::excerpt(normal),
             fuzz::excerpt(title));
  FUZZ_CHECK(trimSpace(normal) == normal, "{} is not trimmed", fuzz::excerpt(normal));
  const std::string_view plain = trimSpace(title);
  if (!startsWith(plain, "《") && !startsWith(plain, "「") && !startsWith(plain, "『")) {
    FUZZ_CHECK(normal == plain, "{} became {}", fuzz::excerpt(title), fuzz::excerpt(normal));
  }
  if (isValidUTF8(title)) FUZZ_CHECK(isValidUTF8(normal), "{} lost its UTF-8", fuzz::excerpt(title));
}

}  // namespace
}  // namespace velkin

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  velkin::check(velkin::fuzz::asText(data, size));
  return 0;
}
