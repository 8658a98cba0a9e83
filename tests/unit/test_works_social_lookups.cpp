// What the share action and the practice opening look up in the day service's documents, and the
// folding of an invitation's scope, as tables of records.
#include "common/text.h"
#include "features/works/social_lookups.h"

#include <gtest/gtest.h>

namespace velkin {
namespace {

// The order of keys is the function's own, not the document's: head_version_id wins although it is
// written last in its row. Texts come back trimmed, and numbers as decimal text without their
// fraction. 1e20 is beyond an unsigned 64-bit integer, so a plain cast to one could not give that
// row's answer.
TEST(WorksSocialLookups, AShareHeadIsTheFirstKeyHoldingANumberOrAText) {
  const struct {
    const char* what;
    const char* record;
    const char* head;
  } cases[] = {
      {"the number 3 under revision", R"({"revision":3})", "3"},
      {"keys in their order", R"({"source_version_id":"s","revision":"r","head":"h","head_version_id":"hv"})", "hv"},
      {"a wrong type is passed over", R"({"head_version_id":["x"],"current_head_version_id":true,"head":null,"state_head":"sh"})",
       "sh"},
      {"a blank text is passed over", R"({"head_version_id":"  ","expected_head":" e1 "})", "e1"},
      {"a fraction gives its integer part", R"({"revision":4.9})", "4"},
      {"toward zero", R"({"revision":-2.5})", "-2"},
      {"a large number stays exact", R"({"revision":1e20})", "100000000000000000000"},
      {"an unsigned number", R"({"revision":18446744073709551615})", "18446744073709551615"},
      {"the last key", R"({"source_version_id":"v9"})", "v9"},
      {"nothing fits", R"({"version":"v","id":"x"})", ""},
      {"no object", R"(["h"])", ""},
  };
  for (const auto& c : cases) {
    const Json record = Json::parse(c.record);
    EXPECT_EQ(shareExpectedHeadOf(&record), c.head) << c.what;
  }
  // No record gives the same empty head as a record in which nothing fits.
  EXPECT_EQ(shareExpectedHeadOf(nullptr), "");
}

// The pair is never mixed from two places. Where the source object has "a" but no version, "a" is
// dropped too and both IDs are read from the record's own keys, giving "b" and "v2". In that
// fallback one ID may stay empty.
TEST(WorksSocialLookups, AShareSourceIsItsSourceObjectOnlyWhenThatNamesBothIDs) {
  const struct {
    const char* what;
    const char* record;
    SourceRef ref;
  } cases[] = {
      {"the source's pair", R"({"source":{"artifact_id":" a ","version_id":" v "},"source_artifact_id":"b"})", {"a", "v"}},
      {"the source's second names", R"({"source":{"source_artifact_id":"a","source_version_id":"v"}})", {"a", "v"}},
      {"a source without a version falls back",
       R"({"source":{"artifact_id":"a"},"source_artifact_id":" b ","source_version_id":"v2"})", {"b", "v2"}},
      {"a blank version falls back too", R"({"source":{"artifact_id":"a","version_id":" "},"source_artifact_id":"b"})",
       {"b", ""}},
      {"a source that is no object", R"({"source":"a","source_version_id":"v"})", {"", "v"}},
      {"neither", R"({"id":"s"})", {"", ""}},
  };
  for (const auto& c : cases) {
    const Json record = Json::parse(c.record);
    // Compares both IDs at once, so a right artifact with a wrong version still fails.
    EXPECT_EQ(shareSourceRefOf(&record), c.ref) << c.what;
  }
  EXPECT_EQ(shareSourceRefOf(nullptr), SourceRef{});
}

// Unlike a share's head, a number is no ID here: artifact_id 7 is passed over for id. The versions
// list is asked only when no version key of the record itself fits, and then just its first
// element counts, so "w" in the second one is not found.
TEST(WorksSocialLookups, AMaterialNamesItsArtifactAndVersionByKeyOrder) {
  const struct {
    const char* what;
    const char* record;
    SourceRef ref;
  } cases[] = {
      {"first keys", R"({"id":"i","artifact_id":"a","head":"h","version_id":"v"})", {"a", "v"}},
      {"later keys", R"({"material_id":"m","latest_version_id":"l","head":"h"})", {"m", "l"}},
      {"texts only", R"({"artifact_id":7,"id":"i","version_id":3,"source_revision":"r"})", {"i", "r"}},
      {"the versions fallback", R"({"id":"m","versions":[{"id":" ","revision":"r1"},{"version_id":"later"}]})",
       {"m", "r1"}},
      {"a version key comes before versions", R"({"head":"h","versions":[{"version_id":"v"}]})", {"", "h"}},
      {"a first version that is no object", R"({"versions":["v",{"version_id":"w"}]})", {"", ""}},
      {"versions that is no array", R"({"versions":{"version_id":"v"}})", {"", ""}},
  };
  for (const auto& c : cases) {
    const Json record = Json::parse(c.record);
    EXPECT_EQ(materialRefOf(&record), c.ref) << c.what;
  }
  EXPECT_EQ(materialRefOf(nullptr), SourceRef{});
}

// A run may mix kinds of white space: a no-break space, a carriage return and a line feed between
// a and b become one blank. Runs at either end vanish altogether.
TEST(WorksSocialLookups, AScopeFoldsEveryRunOfWhiteSpaceToOneBlank) {
  const struct {
    // Non-ASCII spaces are spelled as their UTF-8 bytes to be visible. A hex escape takes in all
    // hex digits that follow, so a letter such as b must not come straight after one.
    const char* scope;
    const char* folded;
  } cases[] = {
      {"一起\t\t看海  然后  散步", "一起 看海 然后 散步"},
      {" \t 一起看海 \n", "一起看海"},
      {"一起\xE3\x80\x80\xE3\x80\x80看海", "一起 看海"},  // ideographic spaces
      {"a\xC2\xA0\r\nb", "a b"},
      {" \t\n ", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(collapseWhiteSpace(c.scope), c.folded) << c.scope;
}

}  // namespace
}  // namespace velkin
