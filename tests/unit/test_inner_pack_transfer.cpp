// The pure pieces of the character pack transfer, as tables: the pack an import body carries, a
// pack cleaned for export, and the export's file name. Every case also checks that the input is
// left as it came.
#include "features/inner/pack_transfer_shape.h"

#include <gtest/gtest.h>

namespace velkin {
namespace {

// Checks the three steps of moving a character pack in and out as plain functions from JSON to a
// result: finding the pack in an import body, cleaning a pack for export and naming the export
// file. Each step has its own table, and a row pairs one input with the exact output or error. The
// first two tests copy the input before the call and compare it afterwards, because the caller's
// JSON must not change.
TEST(PackTransfer, FindsTheImportPack) {
  const Json pack = {{"kind", "proposed.character_pack.v1"}, {"display_name", "晴"}};
  const std::string packText = pack.dump();
  // The pack is looked for in pack, then in pack_json, then in the body itself without op and
  // action. An empty object, a blank text or a value such as 5 gives way to the next place. A text
  // that is not blank must hold an object with members: "{}" ends the search with
  // INVALID_PACK_JSON even though a good pack_json follows. The body itself counts only by a kind
  // or pack_id, so a null kind beside a display_name is EMPTY_PACK_JSON.
  const struct {
    const char* name;
    Json body;
    Json found;         // null: refused
    const char* error;  // when refused
  } cases[] = {
      {"pack as an object", {{"op", "import_pack"}, {"pack", pack}, {"pack_json", "{\"x\":1}"}}, pack, ""},
      {"pack as a text", {{"pack", "  " + packText + " "}}, pack, ""},
      {"an empty pack gives way to pack_json", {{"pack", Json::object()}, {"pack_json", packText}}, pack, ""},
      {"a blank pack text gives way to pack_json", {{"pack", " "}, {"pack_json", pack}}, pack, ""},
      {"a pack of another kind gives way", {{"pack", 5}, {"pack_json", pack}}, pack, ""},
      {"the body itself, without op and action",
       {{"op", "import_pack"}, {"action", "import_pack"}, {"kind", "proposed.character_pack.v1"}, {"persona", {{"core", "c"}}}},
       {{"kind", "proposed.character_pack.v1"}, {"persona", {{"core", "c"}}}}, ""},
      {"the body by its pack_id", {{"op", "import_pack"}, {"pack_id", "haru"}}, {{"pack_id", "haru"}}, ""},
      {"a text holding an empty object", {{"pack", "{}"}, {"pack_json", pack}}, nullptr, "INVALID_PACK_JSON"},
      {"a text holding a list", {{"pack", "[]"}}, nullptr, "INVALID_PACK_JSON"},
      {"a text that is no JSON", {{"pack_json", "{kind:"}}, nullptr, "INVALID_PACK_JSON"},
      {"a text with trailing data", {{"pack_json", packText + " {}"}}, nullptr, "INVALID_PACK_JSON"},
      {"only the op", {{"op", "import_pack"}}, nullptr, "EMPTY_PACK_JSON"},
      {"a null kind", {{"op", "import_pack"}, {"kind", nullptr}, {"display_name", "晴"}}, nullptr, "EMPTY_PACK_JSON"},
      {"an empty body", Json::object(), nullptr, "EMPTY_PACK_JSON"},
  };
  for (const auto& c : cases) {
    const Json before = c.body;
    const Result<Json> got = v07ExtractImportPack(c.body);
    if (c.found.is_null()) {
      ASSERT_FALSE(got.ok()) << c.name;
      EXPECT_EQ(got.error(), c.error) << c.name;
    } else {
      ASSERT_TRUE(got.ok()) << c.name << ": " << got.error();
      EXPECT_EQ(*got, c.found) << c.name;
    }
    EXPECT_EQ(c.body, before) << c.name << ": the input changed";
  }
}

// Member names are trimmed and compared without regard to case, so " Adult_Gate " goes too, but
// only at the top level. The defaults depend on whether the key is there, not on its value: a null
// kind stays null.
TEST(PackTransfer, CleansAPackForExport) {
  const Json kind = "proposed.character_pack.v1";
  const struct {
    const char* name;
    Json pack;
    Json cleaned;
  } cases[] = {
      {"deployment and limit members go, named in any case; kind and fictional are added",
       {{"attested_by", "deployer"}, {"updated_at", "t"}, {" Adult_Gate ", {{"open", true}}}, {"persona", {{"core", "c"}}}},
       {{"persona", {{"core", "c"}}}, {"kind", kind}, {"fictional", true}}},
      {"all ten",
       {{"adult_gate", 1}, {"state_head", 1}, {"updated_at", 1}, {"attestation", 1}, {"attested_by", 1},
        {"private_note", 1}, {"partner_limits", 1}, {"adult_confirmed", 1}, {"private_memories", 1},
        {"DEPLOYER_ATTESTATION", 1}, {"pack_id", "haru"}},
       {{"pack_id", "haru"}, {"kind", kind}, {"fictional", true}}},
      {"a kind and a fictional flag of its own stay, null too",
       {{"kind", nullptr}, {"fictional", false}}, {{"kind", nullptr}, {"fictional", false}}},
      {"nested members are not cleaned",
       {{"persona", {{"updated_at", "t"}, {"private_note", "n"}}}, {"kind", "k"}},
       {{"persona", {{"updated_at", "t"}, {"private_note", "n"}}}, {"kind", "k"}, {"fictional", true}}},
  };
  for (const auto& c : cases) {
    const Json before = c.pack;
    EXPECT_EQ(v07ExportablePack(c.pack), c.cleaned) << c.name;
    EXPECT_EQ(c.pack, before) << c.name << ": the input changed";
  }
  // Anything but an object has no members to clean and gives null.
  EXPECT_EQ(v07ExportablePack(nullptr), nullptr);
  EXPECT_EQ(v07ExportablePack(Json::array({1})), nullptr);
}

// A suggestion is used only if it ends in .pack.json and holds no path or control character.
// Otherwise the name comes from the pack, keeping ASCII letters, digits, inner dashes and
// underscores, and characters from U+4E00 to U+9FFF: of 一〇龿ꀀ, the second (U+3007) and last
// (U+A000) fall outside, which leaves 一龿. "-_-" has nothing left once its ends are stripped, so
// the name becomes character.
TEST(PackTransfer, NamesTheExportFile) {
  const struct {
    const char* name;
    Json pack;
    const char* suggested;
    const char* file;
  } cases[] = {
      {"a suggestion in capitals, trimmed, case kept", {{"pack_id", "haru"}}, "  Haru.PACK.JSON ", "Haru.PACK.JSON"},
      {"a suggestion of another kind gives way", {{"pack_id", "haru"}}, "haru.json", "haru.pack.json"},
      {"a suggestion naming a path gives way", {{"pack_id", "haru"}}, "../../x.pack.json", "haru.pack.json"},
      {"a suggestion with a control character gives way", {{"pack_id", "haru"}}, "a\nb.pack.json", "haru.pack.json"},
      {"a blank pack_id and no id: the display name, only its letters",
       {{"pack_id", " "}, {"display_name", "__晴 空!__"}}, "", "晴空.pack.json"},
      {"an id when pack_id is no text", {{"pack_id", 5}, {"id", " sea-wind_2 "}}, "", "sea-wind_2.pack.json"},
      {"the ends of the CJK block", {{"pack_id", "一〇龿ꀀ"}}, "", "一龿.pack.json"},
      {"only dashes and underscores", {{"pack_id", "-_-"}}, "", "character.pack.json"},
      {"nothing usable", {{"display_name", 7}}, "", "character.pack.json"},
      {"letters of other scripts go", {{"pack_id", "Ünïcode déjà"}}, "", "ncodedj.pack.json"},
  };
  for (const auto& c : cases) EXPECT_EQ(v07PackExportFileName(c.pack, c.suggested), c.file) << c.name;
}

}  // namespace
}  // namespace velkin
