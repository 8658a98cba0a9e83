// Where a work's reply names the work, as a table of replies.
#include "features/works/artifact_meta.h"

#include <gtest/gtest.h>

namespace velkin {
namespace {

// The two IDs and the number are looked up apart, so a reply may yield a version without a work.
// An ID is the first non-empty text found, while the number is the last valid one: in the row with
// 2, 3, 5 and 0, the 5 under data.commit replaces the earlier two, and the later 0 is no valid
// number and leaves it.
TEST(WorksArtifactMeta, FindsTheWorkWhereverTheReplyPutsIt) {
  const struct {
    const char* what;
    const char* reply;
    // Written as artifact ID, version ID, number. The number is 1 when nothing in the reply counts
    // as one.
    ArtifactMeta meta;
  } cases[] = {
      {"nothing", "{}", {"", "", 1}},
      {"not an object", "[1]", {"", "", 1}},
      {"created project", R"({"ok":true,"data":{"project":{"id":"p1","head_version_id":"v1","version_number":1}}})",
       {"p1", "v1", 1}},
      {"the reply's own id first", R"({"id":"top","data":{"artifact_id":"inner"}})", {"top", "", 1}},
      {"artifact_id before id in one object", R"({"data":{"id":"d","artifact_id":"a"}})", {"a", "", 1}},
      {"empty texts are passed over", R"({"artifact_id":"","id":"","data":{"id":"d1"}})", {"d1", "", 1}},
      {"version_id before head_version_id", R"({"data":{"head_version_id":"h","version_id":"v"}})", {"", "v", 1}},
      {"outer keys in order", R"({"version":{"version_id":"vv"},"commit":{"version_id":"cv"}})", {"", "cv", 1}},
      {"nested one level only", R"({"data":{"data":{"id":"deep"},"commit":{"artifact_id":"c"}}})", {"c", "", 1}},
      {"the last valid number wins",
       R"({"version_number":2,"data":{"version_number":3,"commit":{"version_number":5}},"version":{"version_number":0}})",
       {"", "", 5}},
      {"fractions cut toward zero", R"({"version_number":4.9,"data":{"version_number":0.5}})", {"", "", 4}},
      {"texts and negatives do not count", R"({"version_number":"7","data":{"version_number":-2}})", {"", "", 1}},
      {"a number too large to be exact", R"({"version_number":3,"data":{"version_number":1e300}})", {"", "", 3}},
      {"ids must be text", R"({"id":5,"data":{"id":"p2"}})", {"p2", "", 1}},
  };
  for (const auto& c : cases) {
    // A named document, because the extractor takes a pointer to it.
    const Json reply = Json::parse(c.reply);
    const ArtifactMeta got = extractArtifactMetaFromDoc(&reply);
    EXPECT_EQ(got.artifactID, c.meta.artifactID) << c.what;
    EXPECT_EQ(got.versionID, c.meta.versionID) << c.what;
    EXPECT_EQ(got.versionNumber, c.meta.versionNumber) << c.what;
  }
  // A null pointer is allowed and answers as the empty object does: no ID, number 1.
  const ArtifactMeta none = extractArtifactMetaFromDoc(nullptr);
  EXPECT_EQ(none.artifactID, "");
  EXPECT_EQ(none.versionNumber, 1);
}

}  // namespace
}  // namespace velkin
