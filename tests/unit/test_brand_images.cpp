// The check that stops start-up when a brand picture is missing from the build.
#include "server/page_routes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace velkin {
namespace {

const char kBytes[] = "\x89PNG";

std::vector<EmbeddedAsset> allPictures() {
  std::vector<EmbeddedAsset> out;
  // The last two fields are the begin and end of the data; + 4 leaves out the literal's closing
  // zero.
  for (const std::string_view name : kBrandImages) out.push_back({"img", name.data(), kBytes, kBytes + 4});
  return out;
}

TEST(BrandImages, ThisBuildHasEveryPicture) { EXPECT_TRUE(checkBrandImages().ok()) << checkBrandImages().error(); }

TEST(BrandImages, AMissingOrEmptyPictureIsNamed) {
  EXPECT_TRUE(checkBrandImages(allPictures()).ok());
  // An entry counts only if its set and its name match exactly, including case, and its data is
  // not empty, which equal begin and end pointers stand for.
  struct Case {
    const char* what;
    std::size_t index;
    EmbeddedAsset replacement;
  } cases[] = {
      {"absent", 2, {"img", "other.png", kBytes, kBytes + 4}},
      {"empty", 0, {"img", "wordmark.png", kBytes, kBytes}},
      {"in another set", 3, {"js", "logo.png", kBytes, kBytes + 4}},
      {"name differs in case", 1, {"img", "Wordmark-Dark.png", kBytes, kBytes + 4}},
  };
  for (const auto& c : cases) {
    auto built = allPictures();
    const std::string name(kBrandImages[c.index]);
    built[c.index] = c.replacement;
    const Status st = checkBrandImages(built);
    EXPECT_FALSE(st.ok()) << c.what;
    EXPECT_EQ(st.error(), "built-in picture missing: img/" + name) << c.what;
  }
}

}  // namespace
}  // namespace velkin
