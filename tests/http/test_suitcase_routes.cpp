// /api/v07/suitcase over HTTP on a backend laid out by sim/layout, against the stand-in day
// service (its runtime-migration path packs and unpacks suitcases) and a supervisor that records
// its reconfigurations. Names and times follow the test's own zone.
#include "conversation/identity/persona_text.h"
#include "common/clock.h"
#include "common/files.h"
#include "common/tokens.h"
#include "lifecycle/suitcase_archive.h"
#include "lifecycle/suitcase_contents.h"
#include "support/desktop_fixture.h"
#include "support/fake_window.h"
#include "support/recording_supervisor.h"
#include "support/sim_fixture.h"
#include "support/wait_for.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <future>
#include <regex>

namespace velkin {
namespace {

using namespace std::chrono_literals;

// The one path that the tests both script answers for and read recorded calls from.
constexpr const char* kMigration = "/api/phone/v02/runtime-migration";
constexpr const char* kPack = "/api/phone/character/pack";
constexpr const char* kRoute = "/api/v07/suitcase";
// The 250 ms matter: the export test adds 300 ms and has to stay within the same second.
const SystemTime kAt = std::chrono::system_clock::from_time_t(1'800'000'000) + 250ms;

// Scripts the day service's answer to a migration call. By default it is meant for one call, which
// suits the cases below that each install their own rule.
Json rule(int status, const Json& body, int times = 1) {
  return Json{{"method", "POST"}, {"path", kMigration}, {"status", status}, {"json", body}, {"times", times}};
}

// A day service that answers the migration call some other way, and what the reply then says of it.
struct UpstreamCase {
  const char* name;
  Json scenario;
  // The reply field that tells how the day service answered, with its expected value. Exports
  // carry it at the top of the reply, imports inside import_receipt.
  const char* key;
  Json value;
};

class SuitcaseRoutesTest : public ::testing::Test {
 protected:
  SuitcaseRoutesTest() {
    // The clock reads the member each time it is asked, so a test moves time by assigning `now`.
    s.lifecycle().setSuitcaseClock([this] { return now; });
  }
  std::string profileFile(const std::string& name) const {
    return joinPath(s.backend()["profile"].get<std::string>(), name);
  }
  std::string backups() { return joinPath(s.desk().appDataDir(), "backups"); }
  std::pair<int, Json> post(const Json& body) { return s.requestJSON("POST", kRoute, body.dump()); }
  // The migration calls of one action, in order.
  std::vector<Json> calls(const std::string& action) const {
    std::vector<Json> out;
    // Exports, imports and carrier checks share one path, so only the action in the body tells
    // them apart.
    for (const Json& body : day.posted(kMigration)) {
      if (body.value("action", "") == action) out.push_back(body);
    }
    return out;
  }
  // Lists the backup folder with hidden files included, so a leftover temporary file shows even if
  // its name starts with a dot. A folder that can't be opened gives an empty list.
  std::vector<std::string> folderNames() {
    std::vector<std::string> names;
    if (DIR* dir = ::opendir(backups().c_str())) {
      while (const dirent* e = ::readdir(dir)) {
        if (e->d_name[0] != '.' || (std::string_view(e->d_name) != "." && std::string_view(e->d_name) != "..")) {
          names.emplace_back(e->d_name);
        }
      }
      ::closedir(dir);
    }
    // readdir promises no order, so the names are sorted to make the comparison stable.
    std::sort(names.begin(), names.end());
    return names;
  }
  // Unpacks a stored suitcase. It returns a value, so it can only use EXPECT: a failed read is
  // reported and the test goes on with empty contents.
  SuitcaseContents readBack(const std::string& name) {
    const FileRead file = readFile(joinPath(backups(), name));
    EXPECT_TRUE(file.ok()) << name;
    Result<SuitcaseContents> contents = extractSuitcaseArchiveBytes(file.bytes);
    EXPECT_TRUE(contents.ok()) << contents.error();
    return contents.ok() ? std::move(*contents) : SuitcaseContents{};
  }
  // Makes a plain export and gives its file name, or "" when the reply has none.
  std::string exportedName() {
    const auto [status, reply] = post({{"action", "export"}});
    EXPECT_EQ(status, 200) << reply;
    return reply.value("name", "");
  }

  // The server uses everything declared above it: the clock, the service's port, the window and
  // the supervisor. It must stay last, so that it is built after them and destroyed before them.
  SystemTime now = kAt;
  DaySim day;
  RecordingSupervisor sup;
  FakeWindow window;
  DesktopServer s{{.dayPort = day.port(), .window = &window, .sup = &sup, .layOutBackend = true}};
};

TEST_F(SuitcaseRoutesTest, ExportPacksTheDayServiceBundle) {
  // Gives the desktop the name that the exported desktop_identity must show further down.
  ASSERT_EQ(post({{"action", "import"}, {"bundle_json", {{"character_pack", {{"display_name", "阿澄"}}}}}}).first, 200);
  // A persona with Windows line ends and a line holding a made-up key, to see both cleaned on the
  // way out.
  ASSERT_TRUE(writeFileAtomic(profileFile("SOUL.md"), "# 阿澄\r\nOPENAI_API_KEY=sk-abcdefghijklmnopqrstu\r\n她喜欢海\n").ok());

  // The padded and upper-case fields are deliberate: the call recorded upstream must show them
  // trimmed, with the blank skill ids gone.
  const auto [status, reply] = post({{"action", " EXPORT "},
                                     {"profile_mode", " full_companion "},
                                     {"keep_skill_ids", {" tide ", "", "  "}},
                                     {"leave_behind_note", " 旧相册留下 "}});
  ASSERT_EQ(status, 200) << reply;
  // The second argument asks for the milliseconds in the name; false is the usual form, down to
  // the second.
  const std::string name = suitcaseFileName(kAt, false);
  EXPECT_EQ(reply["name"], name);
  EXPECT_EQ(reply["file_name"], name);
  EXPECT_EQ(reply["filename"], name);
  EXPECT_EQ(reply["download_url"], std::string(kRoute) + "?download=" + name);
  EXPECT_FALSE(reply.contains("local_fallback"));
  // The count must agree with the two memories read back from the archive below.
  EXPECT_EQ(reply["summary"]["shared_memories"], 2);
  // Two fields differ from the request: full_companion is sent on as full_practice, and
  // keep_practice is filled in although the request left it out.
  const Json sent = {{"action", "export_suitcase"},
                     {"keep_practice", true},
                     {"profile_mode", "full_practice"},
                     {"keep_skill_ids", {"tide"}},
                     {"leave_behind_note", "旧相册留下"}};
  // Comparing the whole list also shows that the day service was asked just once.
  EXPECT_EQ(calls("export_suitcase"), std::vector<Json>{sent});

  struct stat st {};
  ASSERT_EQ(::stat(joinPath(backups(), name).c_str(), &st), 0);
  // Only the owner may read or write the file, as it holds private memories.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(reply["size_bytes"], st.st_size);
  EXPECT_EQ(folderNames(), std::vector<std::string>{name}) << "no temporary file left";

  const SuitcaseContents back = readBack(name);
  EXPECT_EQ(back.bundle["shared_memories"].size(), 2u);
  EXPECT_EQ(back.bundle["character_pack"]["display_name"], "阿澄") << "the day service's own pack is kept";
  EXPECT_EQ(back.bundle["desktop_identity"]["name"], "阿澄");
  // The CRLFs become plain line feeds, and the key's line is emptied while its line break stays,
  // hence the two line feeds in a row.
  EXPECT_EQ(back.soul, "# 阿澄\n\n她喜欢海\n") << "no credential leaves the machine";
  ASSERT_TRUE(back.manifest);
  EXPECT_EQ((*back.manifest)["profile_mode"], "full_practice");
  EXPECT_EQ((*back.manifest)["exported_at"], rfc3339Local(kAt));
  // The persona is in the archive twice, and the copy in the manifest must be the cleaned one too.
  EXPECT_EQ((*back.manifest)["desktop_identity"]["soul_md"], back.soul);

  // A checksummed bundle is written as the day service sent it; a second export in the same
  // second takes the millisecond name.
  day.setScenario({{"suitcase_bundle_sha256", true}});
  // 250 + 300 = 550 ms, still in the second of the first export. The name without milliseconds is
  // therefore taken, and the new one ends in -550.
  now = kAt + 300ms;
  const std::string second = exportedName();
  EXPECT_EQ(second, suitcaseFileName(now, true));
  EXPECT_TRUE(second.ends_with("-550.velkin-suitcase.zip")) << second;
  const SuitcaseContents checksummed = readBack(second);
  EXPECT_TRUE(checksummed.bundle.contains("bundle_sha256"));
  // The first export gained a desktop_identity; this bundle must not, since an added field would
  // no longer match its checksum.
  EXPECT_FALSE(checksummed.bundle.contains("desktop_identity"));
}

// Separates three outcomes: an unusable answer gives a local suitcase with the cause in the reply,
// a 400 is passed on and writes nothing, and a stopped service gives a local suitcase marked
// local_only.
TEST_F(SuitcaseRoutesTest, ExportFallsBackAndSaysWhy) {
  // A 200 that lacks a bundle counts as unusable too. For an answer that is not JSON, its text is
  // reported in place of the status.
  const UpstreamCase cases[] = {
      {"409", {{"rules", {rule(409, {{"ok", false}, {"reason", "busy"}})}}}, "upstream_status", 409},
      {"500", {{"rules", {rule(500, {{"ok", false}})}}}, "upstream_status", 500},
      {"ok without a bundle", {{"rules", {rule(200, {{"ok", true}})}}}, "upstream_status", 200},
      {"not JSON", {{"rules", {Json{{"method", "POST"}, {"path", kMigration}, {"text", "oops"}, {"times", 1}}}}},
       "upstream_error", "oops"},
  };
  int n = 0;
  for (const UpstreamCase& c : cases) {
    day.setScenario(c.scenario);
    // One second further for each case, so each suitcase gets a name of its own.
    now = kAt + std::chrono::seconds(++n);
    const auto [status, reply] = post({{"action", "export"}, {"profile_mode", "records_only"}, {"keep_practice", false}});
    ASSERT_EQ(status, 200) << c.name << reply;
    EXPECT_EQ(reply["local_fallback"], true) << c.name;
    EXPECT_EQ(reply[c.key], c.value) << c.name;
    const SuitcaseContents back = readBack(reply["name"]);
    EXPECT_EQ(back.bundle["local_fallback"], true) << c.name;
    EXPECT_EQ(back.bundle["profile_mode"], "records_only") << c.name;
    // The list is present but empty: the desktop has no memories of its own to pack, and readers
    // still find the field.
    EXPECT_EQ(back.bundle["shared_memories"], Json::array()) << c.name;
  }

  day.setScenario({{"rules", {rule(400, {{"ok", false}, {"reason_code", "BAD_MODE"}, {"private_note", "x"}})}}});
  // A time no other export here uses, so the file looked for below could only come from the
  // refused request.
  now = kAt + 10s;
  const auto [refused, body] = post({{"action", "export"}});
  EXPECT_EQ(refused, 400);
  EXPECT_EQ(body["reason_code"], "BAD_MODE");
  EXPECT_FALSE(fileExists(joinPath(backups(), suitcaseFileName(now, false)))) << "a refusal writes nothing";

  day.stop();
  now = kAt + 20s;
  const auto [down, local] = post({{"action", "export"}, {"profile_mode", "full_companion"}});
  ASSERT_EQ(down, 200) << local;
  EXPECT_EQ(local["local_fallback"], true);
  EXPECT_EQ(local["local_only"], true);
  // Eight digits of date and six of time; a name with milliseconds would not match.
  EXPECT_TRUE(std::regex_match(local["name"].get<std::string>(),
                               std::regex(R"(velkin-\d{8}-\d{6}\.velkin-suitcase\.zip)")));
  const SuitcaseContents back = readBack(local["name"]);
  // The local bundle keeps the mode as the caller wrote it, while a call to the day service would
  // have said full_practice.
  EXPECT_EQ(back.bundle["profile_mode"], "full_companion");
  EXPECT_EQ(back.bundle["schema"], "velkin.suitcase.bundle.v1");
  ASSERT_TRUE(back.manifest);
  EXPECT_EQ((*back.manifest)["summary"]["profile_mode"], "full_companion");
}

// Sends the same kind of import through each way a suitcase can arrive and expects the same
// effects from all: one upstream import, one reconfiguration, one identity notice and one carrier
// check apiece.
TEST_F(SuitcaseRoutesTest, ImportFromEverySource) {
  ASSERT_EQ(post({{"action", "import"}, {"bundle_json", {{"character_pack", {{"display_name", "阿澄"}, {"pronoun", "她"}}}}}})
                .first,
            200);
  // This export supplies the stored file and the bytes for the uploads, already carrying the name
  // imported above.
  const std::string name = exportedName();
  const std::string zip = readFile(joinPath(backups(), name)).bytes;
  // Base64 without its trailing '=' signs must still be accepted. A zip whose length is a multiple
  // of three has none to strip.
  std::string unpadded = base64Encode(zip);
  while (unpadded.ends_with('=')) unpadded.pop_back();
  struct Case {
    const char* name;
    Json body;
  };
  // The upload beside a file_name names a file that does not exist, so it succeeds only if the
  // upload wins. The inline string must stay last, because the checks after the loop read the last
  // call and the persona it leaves.
  const Case cases[] = {
      {"stored file", {{"file_name", name}}},
      {"stored file by filename", {{"filename", name}}},
      {"upload beside a file_name", {{"file_name", "gone.zip"}, {"archive_base64", "data:application/zip;base64," + base64Encode(zip)}}},
      {"unpadded upload", {{"archive_base64", unpadded}}},
      {"inline object", {{"bundle_json", {{"suitcase_bundle", {{"character_pack", {{"display_name", "阿澄"}}}}}}}}},
      {"inline string", {{"bundle_json", R"({"bundle":{"m":1},"soul_md":"# 阿澄\n自己写的"})"}}},
  };
  // Starts at 1 for the import that set up the name; the six cases bring it to 7.
  std::size_t imports = 1;
  for (const Case& c : cases) {
    Json body = c.body;
    body["action"] = "import";
    const auto [status, reply] = post(body);
    ASSERT_EQ(status, 200) << c.name << reply;
    EXPECT_EQ(reply["import_receipt"]["pending_reverify_count"], 1) << c.name;
    // The last bundle names nobody, so this also shows that an import without a name keeps the
    // current one.
    EXPECT_EQ(reply["identity"]["name"], "阿澄") << c.name;
    EXPECT_EQ(calls("import_suitcase").size(), ++imports) << c.name;
  }
  // Only the inner bundle goes upstream; the wrapper and the persona beside it do not.
  EXPECT_EQ(calls("import_suitcase").back()["bundle"], Json({{"m", 1}}));
  // The imported persona replaces the file and gains the final line feed it lacked.
  EXPECT_EQ(readFile(profileFile("SOUL.md")).bytes, "# 阿澄\n自己写的\n");
  const std::vector<std::string> windowCalls = window.calls();
  EXPECT_NE(std::find(windowCalls.begin(), windowCalls.end(), "title:阿澄"), windowCalls.end())
      << "the window follows the imported name";
  EXPECT_EQ(sup.reconfigures.load(), static_cast<int>(imports));
  const std::vector<Json> notices = day.bodies(kPack, imports);
  // The last bundle has no pronoun either, so the one in the notice is kept from earlier imports.
  EXPECT_EQ(notices.back(), Json({{"action", "update_identity"}, {"display_name", "阿澄"}, {"pronouns", "她"}}));
  EXPECT_EQ(calls("record_carrier_check").size(), imports) << "every import records a carrier check";
}

// The day service is asked before anything is changed on the desktop, so a refusal leaves the
// persona, the running backend and the companion's identity as they were.
TEST_F(SuitcaseRoutesTest, ImportThatTheDayServiceRefusesChangesNothing) {
  const std::string soulBefore = readFile(profileFile("SOUL.md")).bytes;
  day.setScenario({{"rules", {rule(409, {{"ok", false}, {"reason_code", "IMPORT_CONFLICT"}})}}});
  const auto [status, reply] =
      post({{"action", "import"}, {"bundle_json", {{"character_pack", {{"display_name", "别人"}}}}}});
  EXPECT_EQ(status, 409);
  EXPECT_EQ(reply["reason_code"], "IMPORT_CONFLICT");
  EXPECT_EQ(readFile(profileFile("SOUL.md")).bytes, soulBefore);
  EXPECT_EQ(sup.reconfigures.load(), 0);
  // No identity notice either: the refused name must not reach the day service by the other path.
  EXPECT_TRUE(day.posted(kPack).empty());

  day.setScenario({{"rules", {rule(500, {{"ok", false}})}}});
  // An export falls back on the same 500, whereas an import is refused.
  EXPECT_EQ(post({{"action", "import"}, {"bundle_json", {{"m", 1}}}}).first, 400) << "a 5xx refusal answers 400";
}

// The counterpart of the refusals above: a 404, a reply without `ok` or one that is not JSON does
// not count as a refusal, so the import goes ahead on the desktop and the receipt records what
// came back.
TEST_F(SuitcaseRoutesTest, ImportWithoutTheDayServiceIsMarkedLocal) {
  const UpstreamCase cases[] = {
      {"404", {{"rules", {rule(404, {{"reason_code", "NOT_FOUND"}})}}}, "upstream_status", 404},
      {"no ok", {{"rules", {rule(202, {{"queued", true}})}}}, "upstream_status", 202},
      {"not JSON", {{"rules", {Json{{"method", "POST"}, {"path", kMigration}, {"text", "<html>"}, {"times", 1}}}}},
       "upstream_error", "<html>"},
  };
  for (const UpstreamCase& c : cases) {
    day.setScenario(c.scenario);
    const auto [status, reply] =
        post({{"action", "import"}, {"bundle_json", {{"character_pack", {{"display_name", "阿澄"}}}}}});
    ASSERT_EQ(status, 200) << c.name << reply;
    EXPECT_EQ(reply["import_receipt"][c.key], c.value) << c.name;
    // Nothing was restored by the day service, so the receipt must not claim that it was.
    EXPECT_FALSE(reply["import_receipt"].contains("restored_slices")) << c.name;
    EXPECT_EQ(reply["identity"]["name"], "阿澄") << c.name;
  }
  day.stop();
  const auto [status, reply] = post({{"action", "import"}, {"bundle_json", {{"m", 1}}}});
  ASSERT_EQ(status, 200) << reply;
  EXPECT_EQ(reply["import_receipt"]["local_only"], true);
  // The time comes from the fixture's clock, which this test never moves.
  EXPECT_EQ(reply["import_receipt"]["imported_at"], rfc3339Local(kAt));
}

TEST_F(SuitcaseRoutesTest, ImportedIdentityAndPersona) {
  // A template persona in the suitcase leaves the current SOUL.md alone.
  ASSERT_EQ(post({{"action", "import"}, {"bundle_json", R"({"bundle":{"m":1},"soul_md":"# 她\n我自己的"})"}}).first, 200);
  // Read back from disk rather than taken from the request, as the stored text may differ by its
  // final line feed.
  const std::string custom = readFile(profileFile("SOUL.md")).bytes;
  const std::string templated = renderSOUL("TA", "TA");
  // Makes sure the sample counts as a template; otherwise the import below would not exercise the
  // rule.
  ASSERT_TRUE(isTemplatePersona(templated));
  const Json body = {{"bundle", {{"m", 1}}}, {"soul_md", templated}};
  ASSERT_EQ(post({{"action", "import"}, {"bundle_json", body.dump()}}).first, 200);
  EXPECT_EQ(readFile(profileFile("SOUL.md")).bytes, custom);

  // The manifest's identity is the last word; its name lands in both keys.
  const Json withManifest = {{"bundle", {{"character_pack", {{"display_name", "甲"}, {"pronoun", "他"}}}}},
                             {"manifest", {{"desktop_identity", {{"name", "乙"}, {"pronoun", "她"}}}}}};
  // Bundle and manifest disagree on both name and pronoun, so each check below can only pass with
  // the manifest's value.
  const auto [status, reply] = post({{"action", "import"}, {"bundle_json", withManifest.dump()}});
  ASSERT_EQ(status, 200) << reply;
  EXPECT_EQ(reply["identity"]["name"], "乙");
  EXPECT_EQ(reply["identity"]["pronoun"], "她");
}

// Every refusal must come before the first upstream call and before any change, which the counters
// after the loop confirm.
TEST_F(SuitcaseRoutesTest, RefusalsAnswerTheirCodes) {
  // Creates the backup folder and gives the link below a valid target, so that link.zip is refused
  // for being a link and not for what it points to.
  const std::string name = exportedName();
  ASSERT_TRUE(makeDirs(joinPath(backups(), "dir.zip")).ok());
  ASSERT_EQ(::symlink(name.c_str(), joinPath(backups(), "link.zip").c_str()), 0);
  // One byte over the limit: 16 x 1024 x 1024 + 1 = 16777217.
  ASSERT_TRUE(writeFileAtomic(joinPath(backups(), "big.zip"), std::string(16 * 1024 * 1024 + 1, 'x')).ok());
  // Starts with the signature of a ZIP entry, so a look at the first bytes is not enough to refuse
  // it; the archive has to be parsed.
  ASSERT_TRUE(writeFileAtomic(joinPath(backups(), "junk.zip"), "PK\x03\x04junk").ok());
  const std::string soulBefore = readFile(profileFile("SOUL.md")).bytes;
  // One body is 22 MB: the sanitizer build takes seconds over it, and minutes on a loaded machine
  // (the wait only guards against a hang).
  s.setReplyTimeout(5min);
  // The export above has already used this path, so the later check compares with this count and
  // not with zero.
  const std::size_t migrationsBefore = day.posted(kMigration).size();

  struct Case {
    const char* name;
    std::string body;
    int status;
    const char* error;
    const char* reason;
  };
  // The base64 case is refused by its length: 16 MB encode to 22369624 characters and it sends
  // 22370646. The link and folder cases exist on disk under acceptable names, yet answer the same
  // as a missing file.
  const Case cases[] = {
      {"empty", "", 400, "BAD_JSON", "BAD_JSON"},
      {"array", "[1]", 400, "BAD_JSON", "BAD_JSON"},
      {"wrong type", R"({"action":"export","keep_practice":"yes"})", 400, "BAD_JSON", "BAD_JSON"},
      {"action", R"({"action":"pack"})", 400, "INVALID_ACTION", "仅支持 export 或 import 操作"},
      {"no source", R"({"action":"import"})", 400, "MISSING_SOURCE", "请提供 file_name、archive_base64 或 bundle_json"},
      {"base64 too long", R"({"action":"import","archive_base64":")" + std::string(22370646, 'A') + "\"}", 400,
       "ARCHIVE_TOO_LARGE", "上传的搬家包超过 16MB 安全上限"},
      {"base64", R"({"action":"import","archive_base64":"***"})", 400, "BAD_BASE64", "搬家包 Base64 编码无效"},
      {"archive", R"({"action":"import","archive_base64":")" + base64Encode("PK\x03\x04junk") + "\"}", 400,
       "BAD_ARCHIVE", "无法解析 ZIP 搬家包"},
      {"bundle type", R"({"action":"import","bundle_json":[1]})", 400, "BAD_BUNDLE_JSON",
       "bundle_json 必须为 JSON 对象或字符串"},
      {"bundle text", R"({"action":"import","bundle_json":"[1]"})", 400, "BAD_BUNDLE_JSON",
       "搬家包不是有效的 .zip 或 .json 文件"},
      {"empty bundle", R"({"action":"import","bundle_json":{}})", 400, "EMPTY_BUNDLE", "搬家包内容为空"},
      {"traversal", R"({"action":"import","file_name":"../x.zip"})", 400, "INVALID_FILE_NAME",
       "指定的搬家包文件名无效或不存在"},
      {"missing", R"({"action":"import","file_name":"gone.zip"})", 400, "INVALID_FILE_NAME",
       "指定的搬家包文件名无效或不存在"},
      {"link", R"({"action":"import","file_name":"link.zip"})", 400, "INVALID_FILE_NAME",
       "指定的搬家包文件名无效或不存在"},
      {"folder", R"({"action":"import","file_name":"dir.zip"})", 400, "INVALID_FILE_NAME",
       "指定的搬家包文件名无效或不存在"},
      {"stored too large", R"({"action":"import","file_name":"big.zip"})", 400, "ARCHIVE_TOO_LARGE",
       "搬家包文件超过 16MB 安全上限"},
      {"stored junk", R"({"action":"import","file_name":"junk.zip"})", 400, "BAD_ARCHIVE", "无法解析 ZIP 搬家包"},
  };
  for (const Case& c : cases) {
    // Sent raw, because some bodies are empty or not JSON and must arrive exactly as written.
    const RawResponse r = s.request("POST", kRoute, {{"Content-Type", "application/json"}}, c.body);
    EXPECT_EQ(r.status, c.status) << c.name << r.body;
    const Json reply = Json::parse(r.body, nullptr, false);
    EXPECT_EQ(reply.value("error", ""), c.error) << c.name;
    EXPECT_EQ(reply.value("reason", ""), c.reason) << c.name;
    EXPECT_EQ(reply["ok"], false) << c.name;
  }
  EXPECT_EQ(day.posted(kMigration).size(), migrationsBefore) << "nothing reached the day service";
  EXPECT_EQ(readFile(profileFile("SOUL.md")).bytes, soulBefore);
  EXPECT_EQ(sup.reconfigures.load(), 0);

  const RawResponse put = s.request("PUT", kRoute);
  EXPECT_EQ(put.status, 405);
  EXPECT_EQ(Json::parse(put.body)["reason"], "仅支持 GET 或 POST 请求");
}

TEST_F(SuitcaseRoutesTest, ListAndDownload) {
  const std::string first = exportedName();
  // Two seconds on, so the second export gets a different name.
  now = kAt + 2s;
  const std::string second = exportedName();
  // This text file, the link and the folder further down must stay out of the list; the plain
  // .json file belongs in it.
  ASSERT_TRUE(writeFileAtomic(joinPath(backups(), "notes.txt"), "x").ok());
  ASSERT_TRUE(writeFileAtomic(joinPath(backups(), "kept.json"), R"({"m":1})").ok());
  ASSERT_EQ(::symlink(first.c_str(), joinPath(backups(), "link.zip").c_str()), 0);
  ASSERT_TRUE(makeDirs(joinPath(backups(), "dir.zip")).ok());
  // Modification times decide the order, newest first.
  const timespec times[2] = {{0, UTIME_OMIT}, {2'000'000'000, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, joinPath(backups(), "kept.json").c_str(), times, 0), 0);

  const auto [status, list] = s.requestJSON("GET", kRoute);
  ASSERT_EQ(status, 200);
  std::vector<std::string> names;
  for (const Json& entry : list["suitcases"]) names.push_back(entry["name"]);
  // Also proves what is left out, since the whole list is compared.
  EXPECT_EQ(names, (std::vector<std::string>{"kept.json", second, first}));
  EXPECT_EQ(list["files"], list["suitcases"]);
  EXPECT_EQ(list["backup_dir"], backups());
  // The seven characters of {"m":1}.
  EXPECT_EQ(list["suitcases"][0]["size_bytes"], 7);
  EXPECT_EQ(list["suitcases"][0]["download_url"], "/api/v07/suitcase?download=kept.json");

  const RawResponse zip = s.request("GET", std::string(kRoute) + "?download=" + first);
  ASSERT_EQ(zip.status, 200);
  // The download must match the stored file byte for byte.
  EXPECT_EQ(zip.body, readFile(joinPath(backups(), first)).bytes);
  EXPECT_EQ(zip.header("content-type"), "application/zip");
  EXPECT_EQ(zip.header("content-disposition"), "attachment; filename=\"" + first + "\"");
  EXPECT_EQ(zip.header("content-length"), std::to_string(zip.body.size()));
  EXPECT_EQ(zip.header("x-content-type-options"), "nosniff");
  EXPECT_EQ(zip.header("cache-control"), "no-store");
  const RawResponse json = s.request("GET", std::string(kRoute) + "?download=kept.json");
  EXPECT_EQ(json.header("content-type"), "application/json; charset=utf-8");

  struct Case {
    const char* target;
    int status;
    const char* error;
  };
  // Only a well-formed name with no file behind it is a 404. The escaped names decode to ../x.zip
  // and c:x.zip and are refused as names, as are an empty one, a link and a folder.
  const Case cases[] = {
      {"?download=gone.zip", 404, "FILE_NOT_FOUND"},      {"?download=", 400, "INVALID_FILE_NAME"},
      {"?download=..%2Fx.zip", 400, "INVALID_FILE_NAME"}, {"?download=c%3Ax.zip", 400, "INVALID_FILE_NAME"},
      {"?download=link.zip", 400, "INVALID_FILE_NAME"},   {"?download=dir.zip", 400, "INVALID_FILE_NAME"},
  };
  for (const Case& c : cases) {
    const RawResponse r = s.request("GET", std::string(kRoute) + c.target);
    EXPECT_EQ(r.status, c.status) << c.target;
    EXPECT_EQ(Json::parse(r.body).value("error", ""), c.error) << c.target;
  }
}

// Holds an import open in the day service and tries the route meanwhile: an export is turned away
// at once instead of waiting, and listing still works.
TEST_F(SuitcaseRoutesTest, OneExportOrImportAtATime) {
  day.setScenario({{"suitcase_hold", true}});  // the import stays in flight until the test lets it go
  // Needs a thread of its own, as the call does not return while the service holds it. Without
  // launch::async it might not start until get().
  auto slow = std::async(std::launch::async, [&] { return post({{"action", "import"}, {"bundle_json", {{"m", 1}}}}); });
  // Once the day service has recorded the import, the desktop is surely in the middle of it, so
  // the export below can't win the race.
  ASSERT_TRUE(waitFor([&] { return !calls("import_suitcase").empty(); }, 60s));
  const auto [busy, refusal] = post({{"action", "export"}});
  EXPECT_EQ(busy, 409);
  EXPECT_EQ(refusal["error"], "SUITCASE_BUSY");
  EXPECT_EQ(refusal["reason"], "另一个搬家导出/导入正在进行，请稍后再试");
  EXPECT_EQ(s.requestJSON("GET", kRoute).first, 200) << "listing takes no lock";
  // Ends the hold. It has to come before get(), which waits for the import to finish.
  day.setScenario(Json::object());
  EXPECT_EQ(slow.get().first, 200);
  EXPECT_EQ(post({{"action", "export"}}).first, 200) << "the lock is released";
}

}  // namespace
}  // namespace velkin
