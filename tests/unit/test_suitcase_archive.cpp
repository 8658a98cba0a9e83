// The suitcase archive: stored names and their resolution in the backups folder, the persona
// sanitiser, the reader's limits and inputs, and the writer's round trip.
#include "common/files.h"
#include "lifecycle/suitcase_archive.h"
#include "lifecycle/suitcase_contents.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <zip.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>

namespace velkin {
namespace {

// ---- a zip maker for the reader's fixtures ----

struct ZipEntry {
  // Stored in the archive exactly as given, so the tests can use names that a reader has to
  // refuse.
  std::string name;
  std::string data;
  // When set, data is ignored and only the name is stored.
  bool directory = false;
  unsigned unixMode = 0;  // with S_IFLNK: a link entry
};

// Builds the archive in memory with libzip and returns its bytes. libzip refuses a second entry of
// the same name, so the index check fails the test if a fixture tries that directly.
std::string makeZip(const std::vector<ZipEntry>& entries) {
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* target = zip_source_buffer_create(nullptr, 0, 0, &error);
  // Opening the archive hands the source over to it, and closing the archive releases it. This
  // additional reference keeps the source alive so that the finished bytes can be read afterwards.
  zip_source_keep(target);
  zip_t* z = zip_open_from_source(target, ZIP_TRUNCATE | ZIP_CREATE, &error);
  for (const ZipEntry& e : entries) {
    zip_int64_t index = -1;
    if (e.directory) {
      index = zip_dir_add(z, e.name.c_str(), ZIP_FL_ENC_UTF_8);
    } else {
      // The final 0 tells libzip not to free the buffer. It does not copy it either and reads it
      // during zip_close, so entries must stay unchanged until then.
      zip_source_t* src = zip_source_buffer(z, e.data.data(), e.data.size(), 0);
      index = zip_file_add(z, e.name.c_str(), src, ZIP_FL_ENC_UTF_8);
    }
    EXPECT_GE(index, 0) << e.name;
    // On Unix the upper 16 bits of the external attributes hold the file mode. S_IFLNK | 0777 is
    // 0xA1FF, which becomes 0xA1FF0000.
    if (e.unixMode != 0) {
      zip_file_set_external_attributes(z, static_cast<zip_uint64_t>(index), 0, ZIP_OPSYS_UNIX, e.unixMode << 16);
    }
  }
  // The archive is written only at this point, so its size and bytes must be asked for after the
  // close.
  EXPECT_EQ(zip_close(z), 0);
  zip_stat_t st;
  zip_source_stat(target, &st);
  zip_source_open(target);
  std::string bytes(st.size, '\0');
  zip_source_read(target, bytes.data(), st.size);
  zip_source_close(target);
  // Gives back the reference taken by zip_source_keep.
  zip_source_free(target);
  zip_error_fini(&error);
  return bytes;
}

// Writes the lowest byte first, as ZIP headers store numbers: 0x12345678 becomes 78 56 34 12. Four
// bytes from at on must lie inside the string.
void putLE32(std::string& bytes, std::size_t at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>((value >> (8 * i)) & 0xff);
}

// Sets a field of every local and central header (offsets within each header).
void patchHeaders(std::string& zip, std::size_t localOffset, std::size_t centralOffset, std::uint32_t value) {
  // Headers are found by their signatures anywhere in the bytes, so this suits small fixtures
  // whose data does not contain the same four bytes. Local and central headers get the same value
  // and therefore still agree with each other.
  for (std::size_t at = zip.find("PK\x03\x04"); at != std::string::npos; at = zip.find("PK\x03\x04", at + 4)) {
    putLE32(zip, at + localOffset, value);
  }
  for (std::size_t at = zip.find("PK\x01\x02"); at != std::string::npos; at = zip.find("PK\x01\x02", at + 4)) {
    putLE32(zip, at + centralOffset, value);
  }
}

// The archive with an entry renamed in its headers (to a name of the same length): zip writers
// refuse a second entry of a name, a hand-made archive need not.
std::string renamedEntry(std::string zip, const std::string& from, const std::string& to) {
  // Equal length keeps every offset in the archive valid. The replacement covers local and central
  // headers alike, and also data that contains the name, so from must be a text found nowhere
  // else. The search goes on behind the replaced text.
  for (std::size_t at = zip.find(from); at != std::string::npos; at = zip.find(from, at + to.size())) {
    zip.replace(at, from.size(), to);
  }
  return zip;
}

// Success becomes the empty string, so a table can hold accepted and refused archives in one
// column.
std::string extractError(const std::string& bytes) {
  const Result<SuitcaseContents> r = extractSuitcaseArchiveBytes(bytes);
  return r.ok() ? "" : r.error();
}

// 23 bytes long. The size tests subtract this length to land exactly on the total limit.
const std::string kBundle = R"({"shared_memories":[1]})";

// ---- names and resolution ----

TEST(SuitcaseArchive, StoredNames) {
  struct Case {
    std::string name;
    bool safe;
  };
  // Blanks at the ends are trimmed before the check, while a blank inside is refused. The
  // extension must be lower-case .zip or .json with something before it, and a leading dot or two
  // dots in a row are refused. The limit is 180 bytes with the extension included: 176 + 4 passes,
  // 177 + 4 does not.
  const Case cases[] = {
      {"velkin-20261214-210500.velkin-suitcase.zip", true},
      {"a.velkin-suitcase.json", true},
      {"a.zip", true},
      {"  a.json  ", true},
      {"A_b-1.2.zip", true},
      {"..velkin-suitcase.zip", false},
      {".hidden.zip", false},
      {"a.ZIP", false},
      {"a b.zip", false},
      {"a..b.zip", false},
      {"a/b.zip", false},
      {"a\\b.zip", false},
      {"c:a.zip", false},
      {"a.tar.gz", false},
      {".zip", false},
      {"", false},
      {"名字.zip", false},
      {std::string(176, 'x') + ".zip", true},   // 180 bytes
      {std::string(177, 'x') + ".zip", false},  // 181 bytes
  };
  for (const Case& c : cases) EXPECT_EQ(isSafeSuitcaseFileName(c.name), c.safe) << c.name;
}

// A good name is not enough: the entry itself must be a regular file. Names are judged first, so
// the path through ../backups gets the name error even though it leads to the real file.
TEST(SuitcaseArchive, ResolverRefusesLinksFoldersAndSpecialFiles) {
  TempDir dir;
  const std::string folder = joinPath(dir.path(), "backups");
  ASSERT_TRUE(makeDirs(folder).ok());
  ASSERT_TRUE(writeFileAtomic(joinPath(folder, "real.zip"), "PK").ok());
  // The link points to a regular file in the same folder, so its refusal is due to the link itself
  // and not to where it leads.
  ASSERT_EQ(::symlink("real.zip", joinPath(folder, "x.zip").c_str()), 0);
  ASSERT_TRUE(makeDirs(joinPath(folder, "dir.zip")).ok());
  // Opening a pipe for reading blocks until something opens it for writing, so the kind has to be
  // found out without a plain open, or this test would hang.
  ASSERT_EQ(::mkfifo(joinPath(folder, "pipe.zip").c_str(), 0600), 0);

  struct Case {
    const char* name;
    const char* error;
  };
  const Case cases[] = {
      {"real.zip", ""},
      {"x.zip", kSuitcaseNotRegular},
      {"dir.zip", kSuitcaseNotRegular},
      {"pipe.zip", kSuitcaseNotRegular},
      {"../backups/real.zip", kSuitcaseInvalidName},
      {"bad name.zip", kSuitcaseInvalidName},
  };
  for (const Case& c : cases) {
    const ResolvedSuitcaseFile r = resolveSafeSuitcaseFile(folder, c.name);
    EXPECT_EQ(r.error, c.error) << c.name;
    // Ties the two fields together: a path is given exactly when there is no error, so a refused
    // name leaves nothing to open by mistake.
    EXPECT_EQ(r.path.empty(), !r.ok()) << c.name;
  }
  EXPECT_EQ(resolveSafeSuitcaseFile(folder, "real.zip").path, joinPath(folder, "real.zip"));

  // A file that is not there has its own flag, which lets a caller tell it from a refused one.
  const ResolvedSuitcaseFile missing = resolveSafeSuitcaseFile(folder, "gone.zip");
  EXPECT_TRUE(missing.missing);
  EXPECT_FALSE(missing.ok());
  EXPECT_TRUE(missing.path.empty());
}

// Links are refused for the file but followed for the folder. The result names the real folder, so
// it differs from the path passed in.
TEST(SuitcaseArchive, ResolverGivesTheRealPathOfAFolderReachedThroughALink) {
  TempDir dir;
  const std::string folder = joinPath(dir.path(), "backups");
  ASSERT_TRUE(makeDirs(folder).ok());
  ASSERT_EQ(::symlink(folder.c_str(), joinPath(dir.path(), "linked").c_str()), 0);
  ASSERT_TRUE(writeFileAtomic(joinPath(folder, "b.zip"), "PK").ok());
  const ResolvedSuitcaseFile r = resolveSafeSuitcaseFile(joinPath(dir.path(), "linked"), "b.zip");
  ASSERT_TRUE(r.ok()) << r.error;
  EXPECT_EQ(r.path, joinPath(folder, "b.zip"));
}

// ---- the persona sanitiser ----

TEST(SuitcaseArchive, SanitiserRemovesCredentials) {
  struct Case {
    const char* name;
    std::string in;
    std::string want;
  };
  // A line that assigns a credential is emptied but keeps its line break, so four such lines
  // between a and z leave four blank lines. Blank lines directly before it are swallowed. Within a
  // sentence only the key-like text is replaced, and only when long enough: sk-short stays. CR LF
  // and a lone CR become LF, outer blanks are trimmed, and one newline ends the text, even an
  // empty one. Bytes that are not UTF-8 must neither stop the matching nor be altered on other
  // lines.
  const Case cases[] = {
      {"assignment with =", "# 她\nOPENAI_API_KEY=abc\n温柔\n", "# 她\n\n温柔\n"},
      {"colon, lower case", "# 她\nmy_api_key: abc\n温柔", "# 她\n\n温柔\n"},
      {"every word", "a\nSECRET=1\nGITHUB_TOKEN = 2\nDb_Password: 3\ncapability=4\nz", "a\n\n\n\n\nz\n"},
      {"blank lines before go with it", "a\n\n\n  Api_Key = x\nb", "a\n\nb\n"},
      {"CR LF", "a\r\nAPI_KEY=x\r\nb\rc\r\n", "a\n\nb\nc\n"},
      {"a sentence keeps its words", "请用 Bearer abcdefghijklmnop0123 调用", "请用 [REDACTED] 调用\n"},
      {"key shapes", "sk-abcdefghijklmnopqrst and ghp_abcdefghijklmnopqrstuvwx",
       "[REDACTED] and [REDACTED]\n"},
      {"short words stay", "sk-short Bearer abc", "sk-short Bearer abc\n"},
      {"not an assignment", "我的秘密 secret 是海\n", "我的秘密 secret 是海\n"},
      {"final newline once", "\n\n  她在海边  \n\n\n", "她在海边\n"},
      {"empty", "", "\n"},
      {"bytes after the separator that are not UTF-8", "# 她\r\n\r\nOPEN_password :\xba" "x\nToken=1\n温柔\n",
       "# 她\n\n\n温柔\n"},
      {"a cut-off character as the value", "a\napi_key=\xe5\xa5\nb", "a\n\nb\n"},
      {"stray bytes on other lines", "\xff\xfe 她\nsecret: 1\xc0\n\xba", "\xff\xfe 她\n\n\xba\n"},
      {"last line without a newline", "a\nTOKEN=\x80\x80", "a\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(sanitizeSOULForSuitcase(c.in), c.want) << c.name;
}

// ---- the reader ----

TEST(SuitcaseArchive, ReaderLimitsOnEntries) {
  // The bundle and n1 to n31 make 32 entries, the most that is accepted. The next one is a folder,
  // which shows that folders count although they hold no data.
  std::vector<ZipEntry> entries = {{"bundle.json", kBundle}};
  for (int i = 1; i < 32; ++i) entries.push_back({"n" + std::to_string(i) + ".txt", "x"});
  EXPECT_EQ(extractError(makeZip(entries)), "");
  entries.push_back({"one-more/", "", true});
  EXPECT_EQ(extractError(makeZip(entries)), "ZIP 搬家包条目数量超出安全上限");
}

TEST(SuitcaseArchive, ReaderLimitsOnSizes) {
  // 16 MiB of zeros is the largest entry allowed, and it compresses so well that the archive stays
  // far below the limit on its own size.
  const std::string half(16 * 1024 * 1024, '\0');
  // Exactly at the total: 23 bytes of bundle, 16 MiB, and 16 MiB less 23 bytes come to 32 MiB.
  EXPECT_EQ(extractError(makeZip({{"bundle.json", kBundle}, {"a.bin", half}, {"b.bin", half.substr(kBundle.size())}})),
            "");
  // One byte more in a third file tips the sum over, although each file alone is within its limit.
  EXPECT_EQ(
      extractError(makeZip({{"bundle.json", kBundle}, {"a.bin", half}, {"b.bin", half.substr(kBundle.size())},
                            {"c.bin", "x"}})),
      "ZIP 搬家包解压总大小超出安全上限");
  EXPECT_EQ(extractError(makeZip({{"bundle.json", kBundle}, {"a.bin", half}, {"b.bin", half}})),
            "ZIP 搬家包解压总大小超出安全上限");
  // A single byte over the limit for one file gets the message for files and not the one for the
  // total.
  EXPECT_EQ(extractError(makeZip({{"big.bin", half + "x"}})), "ZIP 搬家包单文件体积超出安全上限");

  // A size declared over 16 MiB is refused before the entry is read; a size declared small is
  // not believed (the entry is read on to its end, where its checksum is checked).
  std::string declaredLarge = makeZip({{"bundle.json", kBundle}});
  // Offsets 22 and 24 are the uncompressed size in the local and the central header. The actual
  // data is still the 23 bytes of the bundle, so only the declared size can cause the refusal.
  patchHeaders(declaredLarge, 22, 24, 16 * 1024 * 1024 + 1);
  EXPECT_EQ(extractError(declaredLarge), "ZIP 搬家包单文件体积超出安全上限");

  std::string badChecksum = makeZip({{"bundle.json", kBundle}});
  // Offsets 14 and 16 are the CRC-32 in the two headers. Sizes and data stay right, so the
  // mismatch appears only once the entry has been read to its end.
  patchHeaders(badChecksum, 14, 16, 0x12345678);
  EXPECT_EQ(extractError(badChecksum), "解压 ZIP 条目失败");

  EXPECT_EQ(extractError(""), "搬家包内容为空");
  // This limit is on the archive as received, before it is unpacked. The input is only blanks, yet
  // the size message comes and not the one about the format.
  EXPECT_EQ(extractError(std::string(16 * 1024 * 1024 + 1, ' ')), "搬家包文件超过 16MB 安全上限");
}

TEST(SuitcaseArchive, ReaderEntryNamesAndKinds) {
  struct Case {
    const char* name;
    std::vector<ZipEntry> entries;
    const char* error;
  };
  // A bad path or a link refuses the archive even if a usable bundle.json lies beside it, as in
  // the blank and link rows. The bundle may sit in a sub-folder, and member names are matched
  // without regard to case.
  const Case cases[] = {
      {"dot-dot", {{"a/../bundle.json", kBundle}}, "ZIP 搬家包含非法路径条目"},
      {"drive", {{"C:bundle.json", kBundle}}, "ZIP 搬家包含非法路径条目"},
      {"absolute", {{"/bundle.json", kBundle}}, "ZIP 搬家包含非法路径条目"},
      {"backslash", {{"a\\bundle.json", kBundle}}, "ZIP 搬家包含非法路径条目"},
      {"blank", {{"  ", "x"}, {"bundle.json", kBundle}}, "ZIP 搬家包含非法路径条目"},
      {"link", {{"bundle.json", kBundle}, {"soul.md", "/etc/passwd", false, S_IFLNK | 0777}},
       "ZIP 搬家包不允许包含符号链接"},
      {"no bundle", {{"manifest.json", "{}"}}, "ZIP 搬家包内缺少 bundle.json"},
      {"bundle not an object", {{"bundle.json", "[1]"}}, "bundle.json 格式无效"},
      {"bundle not JSON", {{"bundle.json", "{"}}, "bundle.json 格式无效"},
      {"sub-folder", {{"pack/", "", true}, {"pack/bundle.json", kBundle}}, ""},
      {"upper case", {{"Bundle.JSON", kBundle}, {"SOUL.MD", "她"}, {"manifest.JSON", "{\"a\":1}"}}, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(extractError(makeZip(c.entries)), c.error) << c.name;

  // The same archive as the last row, now opened to see that each member landed in its own field.
  const Result<SuitcaseContents> upper =
      extractSuitcaseArchiveBytes(makeZip({{"Bundle.JSON", kBundle}, {"SOUL.MD", "她"}, {"manifest.JSON", "{\"a\":1}"}}));
  ASSERT_TRUE(upper.ok());
  EXPECT_EQ(upper->bundle, Json::parse(kBundle));
  EXPECT_EQ(upper->soul, "她");
  ASSERT_TRUE(upper->manifest);
  EXPECT_EQ((*upper->manifest)["a"], 1);

  // An unreadable manifest is dropped and the import goes on, whereas an unreadable bundle refuses
  // the archive.
  const Result<SuitcaseContents> badManifest =
      extractSuitcaseArchiveBytes(makeZip({{"bundle.json", kBundle}, {"manifest.json", "not json"}}));
  ASSERT_TRUE(badManifest.ok());
  EXPECT_FALSE(badManifest->manifest);
}

// Two entries of one name, or two that would fill the same member: what a zip tool shows and
// what would be imported differ, so the archive is refused whole.
TEST(SuitcaseArchive, ReaderRefusesDuplicateEntries) {
  const std::string duplicate = "ZIP 搬家包含重复条目，无法确定以哪一份为准";
  // Different content from kBundle, so that choosing either copy would change what is imported.
  const std::string other = R"({"shared_memories":[2]})";
  struct Case {
    const char* label;
    std::string zip;
    std::string error;
  };
  // Rows with an X in a name are built with two distinct names and then made equal by
  // renamedEntry. README.txt shows where the line runs: the same full name twice is refused, but
  // one in each of two folders is accepted, since no member is filled from it. bundle.json and
  // SOUL.md are refused even from different folders.
  const Case cases[] = {
      {"bundle.json twice",
       renamedEntry(makeZip({{"bundle.json", kBundle}, {"bundlX.json", other}}), "bundlX.json", "bundle.json"), duplicate},
      {"SOUL.md twice",
       renamedEntry(makeZip({{"bundle.json", kBundle}, {"SOUL.md", "她"}, {"SOUL.mX", "他"}}), "SOUL.mX", "SOUL.md"),
       duplicate},
      {"README.txt twice",
       renamedEntry(makeZip({{"bundle.json", kBundle}, {"README.txt", "a"}, {"README.tXt", "b"}}), "README.tXt",
                    "README.txt"),
       duplicate},
      {"a folder twice", renamedEntry(makeZip({{"pack/", "", true}, {"paXk/", "", true}, {"bundle.json", kBundle}}), "paXk/", "pack/"),
       duplicate},
      {"one member in two cases", makeZip({{"bundle.json", kBundle}, {"SOUL.md", "她"}, {"soul.MD", "他"}}), duplicate},
      {"one member in two folders", makeZip({{"a/bundle.json", kBundle}, {"b/bundle.json", other}}), duplicate},
      {"the persona beside an old copy", makeZip({{"bundle.json", kBundle}, {"SOUL.md", "她"}, {"old/SOUL.md", "他"}}),
       duplicate},
      {"other files in two folders", makeZip({{"bundle.json", kBundle}, {"a/README.txt", "a"}, {"b/README.txt", "b"}}), ""},
  };
  // The archives come ready-made from the table, because some of them could not be produced by
  // makeZip alone.
  for (const Case& c : cases) EXPECT_EQ(extractError(c.zip), c.error) << c.label;
}

// A bundle may be wrapped, in a ZIP member as well as in plain JSON.
TEST(SuitcaseArchive, ReaderUnwrapsTheDayServiceBundle) {
  struct Case {
    const char* name;
    std::string bytes;
    Json bundle;
    std::optional<Json> manifest;
    std::string soul;
  };
  const Json inner = {{"m", 1}};
  // suitcase_bundle is taken before bundle, and either one only if it is not empty: an empty
  // wrapper leaves the whole document as the bundle. Beside bundle, a manifest that is not an
  // object and a soul_md that is not text are passed over without an error. Blanks around the JSON
  // do no harm.
  const Case cases[] = {
      {"zip, wrapped", makeZip({{"bundle.json", R"({"suitcase_bundle":{"m":1}})"}}), inner, std::nullopt, ""},
      {"zip, empty wrapper", makeZip({{"bundle.json", R"({"suitcase_bundle":{}})"}}),
       Json{{"suitcase_bundle", Json::object()}}, std::nullopt, ""},
      {"json, wrapped", R"({"suitcase_bundle":{"m":1},"bundle":{"x":2}})", inner, std::nullopt, ""},
      {"json, bundle with its parts", R"(  {"bundle":{"m":1},"manifest":{"k":true},"soul_md":"她"} )", inner,
       Json{{"k", true}}, "她"},
      {"json, manifest of another type", R"({"bundle":{"m":1},"manifest":[1],"soul_md":3})", inner, std::nullopt,
       ""},
      {"json, whole", R"({"m":1})", inner, std::nullopt, ""},
      {"json, empty bundle taken whole", R"({"bundle":{}})", Json{{"bundle", Json::object()}}, std::nullopt, ""},
  };
  for (const Case& c : cases) {
    const Result<SuitcaseContents> r = extractSuitcaseArchiveBytes(c.bytes);
    ASSERT_TRUE(r.ok()) << c.name << ": " << r.error();
    EXPECT_EQ(r->bundle, c.bundle) << c.name;
    EXPECT_EQ(r->manifest, c.manifest) << c.name;
    EXPECT_EQ(r->soul, c.soul) << c.name;
  }
  // The two letters PK alone are not taken as a ZIP. It needs the full four-byte signature, so
  // this input is tried as JSON and fails there.
  for (const char* bad : {"[1]", "null", "not json", "\"text\"", "PK"}) {
    EXPECT_EQ(extractError(bad), "搬家包不是有效的 .zip 或 .json 文件") << bad;
  }
  // With all four signature bytes the input counts as a ZIP, and the error changes to the one for
  // an archive that cannot be parsed.
  EXPECT_EQ(extractError(std::string("PK\x03\x04garbage", 11)), "无法解析 ZIP 搬家包");
}

// ---- the writer ----

TEST(SuitcaseArchive, WriterRoundTrip) {
  // An even number of seconds, because ZIP's basic time field counts in steps of two and an odd
  // one would not come back unchanged.
  const SystemTime at = std::chrono::system_clock::from_time_t(1'800'000'000);
  // Four different texts, each ending in a newline, so a swapped member or a trimmed text would
  // show.
  const SuitcaseMembers members{"{\"schema\":1}\n", "{\"shared_memories\":[]}\n", "她\n", "read me\n"};
  const Result<std::string> bytes = buildSuitcaseArchiveBytes(members, at);
  ASSERT_TRUE(bytes.ok()) << bytes.error();
  ASSERT_TRUE(bytes->starts_with(std::string("PK\x03\x04", 4)));

  zip_error_t error;
  zip_error_init(&error);
  // The archive only borrows the string's bytes here, so bytes must outlive z.
  zip_source_t* src = zip_source_buffer_create(bytes->data(), bytes->size(), 0, &error);
  zip_t* z = zip_open_from_source(src, ZIP_RDONLY, &error);
  ASSERT_NE(z, nullptr);
  // Entries are checked by index, which makes their order in the archive part of what the writer
  // promises.
  const char* order[] = {"manifest.json", "bundle.json", "SOUL.md", "README.txt"};
  const std::string* texts[] = {&members.manifestJson, &members.bundleJson, &members.soul, &members.readme};
  ASSERT_EQ(zip_get_num_entries(z, 0), 4);
  for (zip_uint64_t i = 0; i < 4; ++i) {
    zip_stat_t st;
    ASSERT_EQ(zip_stat_index(z, i, 0, &st), 0);
    EXPECT_STREQ(st.name, order[i]);
    // Compression is expected even for texts this short, where storing them plainly could be
    // smaller.
    EXPECT_EQ(st.comp_method, ZIP_CM_DEFLATE) << order[i];
    EXPECT_EQ(st.mtime, 1'800'000'000) << order[i];
    EXPECT_EQ(st.size, texts[i]->size());
  }
  // Closes without writing anything and releases src along with the archive.
  zip_discard(z);
  zip_error_fini(&error);

  // The reader must accept what the writer makes, and the persona comes back with its final
  // newline.
  const Result<SuitcaseContents> back = extractSuitcaseArchiveBytes(*bytes);
  ASSERT_TRUE(back.ok());
  EXPECT_EQ(back->bundle, Json::parse(members.bundleJson));
  EXPECT_EQ(back->soul, "她\n");
}

TEST(SuitcaseArchive, WriterLeavesNoFileWhenItFails) {
  TempDir dir;
  const std::string path = joinPath(dir.path(), "a.velkin-suitcase.zip");
  ASSERT_TRUE(makeDirs(path).ok());  // a folder where the archive should go: the rename fails
  // The content need not be a real archive: the writer stores the bytes it is given without
  // parsing them.
  const Status s = writeSuitcaseFile(path, "PK bytes");
  ASSERT_FALSE(s.ok());
  EXPECT_TRUE(s.error().starts_with("落盘搬家包失败：")) << s.error();
  EXPECT_TRUE(isDirectory(path));

  // The missing parent folder is not created. The different message shows that this fails at an
  // earlier step than the rename above.
  const Status missing = writeSuitcaseFile(joinPath(dir.path(), "no/such/a.zip"), "PK");
  ASSERT_FALSE(missing.ok());
  EXPECT_TRUE(missing.error().starts_with("保存搬家包失败：")) << missing.error();

  ASSERT_TRUE(writeSuitcaseFile(joinPath(dir.path(), "b.zip"), "PK").ok());
  struct stat st {};
  ASSERT_EQ(::stat(joinPath(dir.path(), "b.zip").c_str(), &st), 0);
  // Readable and writable by the owner alone, since the archive carries the persona and the
  // memories.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  std::vector<std::string> names;
  // Looks at the folder after one failed rename and one successful write, so a leftover from
  // either would show up.
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) names.push_back(entry.path().filename());
  // The directory iterator promises no order, so the names are sorted before they are compared.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"a.velkin-suitcase.zip", "b.zip"})) << "no temporary file is left";
}

}  // namespace
}  // namespace velkin
