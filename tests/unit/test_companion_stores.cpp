// The companion stores over a temporary profile: reading what the files hold, the rules of the
// phrase book and the future questions, the written bytes, and the files that cannot be read,
// decoded or rewritten.
#include "app/config_store.h"
#include "common/clock.h"
#include "common/files.h"
#include "living/stores/companion_stores.h"
#include "platform/wsl_host.h"
#include "support/fake_wsl_host.h"
#include "support/temp_dir.h"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <re2/re2.h>

#include <filesystem>
#include <thread>

namespace velkin {
namespace {

// 2026-03-01T09:15:00+08:00
const SystemTime kMorning = std::chrono::system_clock::from_time_t(1772327700);

// Keeps the order of the rows, so comparisons with its result check the order of the book as well.
std::vector<std::string> phrasesOf(const std::vector<SharedPhraseEntry>& rows) {
  std::vector<std::string> out;
  for (const auto& r : rows) out.push_back(r.phrase);
  return out;
}

// The values are pasted in without JSON escaping, so they must hold no quotes or backslashes. The
// doubled braces are how fmt writes a single one.
std::string phraseRow(const std::string& id, const std::string& phrase, const std::string& meaning) {
  return fmt::format(R"({{"id":"{}","phrase":"{}","meaning":"{}","origin":"","created_at":"","updated_at":""}})", id,
                     phrase, meaning);
}

// The id is padded to ten digits, so `questionRow(1)` has the id fq_0000000001. There is no
// version id, and such a question can be matched by its id only.
std::string questionRow(int n) {
  return fmt::format(R"({{"id":"fq_{:010}","artifact_id":"p1","question":"第 {} 问","version_number":1}})", n, n);
}

// Writes no schema, which also shows that reading does not need one.
std::string itemsFile(const std::vector<std::string>& rows) {
  std::string out = R"({"items":[)";
  for (std::size_t i = 0; i < rows.size(); ++i) out += (i ? "," : "") + rows[i];
  return out + "]}";
}

// A profile in a temporary folder, reached through this machine's share.
class StoresOnDisk : public ::testing::Test {
 protected:
  // The clock is fixed, so stored times can be compared exactly.
  StoresOnDisk() : config(dir.path(), profileConfig()), stores(host, config, [] { return kMorning; }) {}

  Config profileConfig() const {
    Config cfg;
    cfg.distro = host.distroName();
    cfg.profile = joinPath(dir.path(), "profile");
    return cfg;
  }
  // An empty name stands for the folder itself, as used for creating it and for checking its mode.
  std::string tavik(const std::string& name) const { return joinPath(joinPath(dir.path(), "profile/tavik"), name); }
  // A failed ASSERT leaves only this helper, not the calling test, which then goes on with
  // whatever file was there before.
  void put(const std::string& name, const std::string& bytes) {
    ASSERT_TRUE(makeDirs(tavik(""), 0700).ok());
    ASSERT_TRUE(writeFileAtomic(tavik(name), bytes).ok());
  }
  std::string phrasesFile() const { return tavik("shared_phrases.json"); }

  // The order of these members matters: they are constructed from top to bottom, `config` is built
  // from the folder and the host, and `stores` refers to the host and `config`.
  TempDir dir;
  LocalWslHost host;
  FileConfigStore config;
  CompanionStores stores;
};

TEST_F(StoresOnDisk, ReadsTheRowsAFileHolds) {
  const std::string two = itemsFile({phraseRow("phr_1", "窗台", "等雨停"), phraseRow("phr_2", "海堤", "散步")});
  // Damage has two scales. An incomplete or null row is dropped alone, but a field of the wrong
  // type, such as the number in `origin`, makes the whole file count as undecodable and list as
  // empty.
  const struct {
    const char* what;
    std::string bytes;
    std::vector<std::string> phrases;
  } cases[] = {
      {"plain", two, {"窗台", "海堤"}},
      {"a byte-order mark first", "\xEF\xBB\xBF" + two, {"窗台", "海堤"}},
      {"the mark alone", "\xEF\xBB\xBF", {}},
      {"blank", " \n", {}},
      {"null", "null", {}},
      {"items null", R"({"items":null,"schema":"velkin.shared_phrases.v1"})", {}},
      {"items absent", R"({"schema":"x"})", {}},
      {"keys in any case, rows null", R"({"ITEMS":[null,{"Phrase":"茶","MEANING":"歇一会"}]})", {"茶"}},
      {"incomplete rows dropped",
       itemsFile({phraseRow("a", " ", "x"), phraseRow("b", "有", ""), phraseRow("c", "留", "下")}), {"留"}},
      {"not JSON", "{\"items\":[", {}},
      {"items an object", R"({"items":{}})", {}},
      {"a row of the wrong type", R"({"items":[{"phrase":"茶","meaning":"歇","origin":3}]})", {}},
  };
  // The same store object serves all cases, so a list kept from an earlier read would show up here
  // as the previous rows.
  for (const auto& c : cases) {
    put("shared_phrases.json", c.bytes);
    EXPECT_EQ(phrasesOf(stores.listSharedPhrases()), c.phrases) << c.what;
  }
  std::filesystem::remove(phrasesFile());
  EXPECT_TRUE(stores.listSharedPhrases().empty()) << "missing";
}

TEST_F(StoresOnDisk, PhrasesMatchWithoutRegardToCaseAndById) {
  // With a blank id the phrase itself is the key, compared after trimming and without regard to
  // case. Nothing matches yet, so an id is generated.
  const auto first = stores.upsertSharedPhrase("", "  Tea Time ", "下午三点喝茶", "冬天");
  ASSERT_TRUE(first.ok()) << first.error();
  EXPECT_TRUE(RE2::FullMatch(first->id, "phr_[0-9a-f]{10}")) << first->id;
  EXPECT_EQ(first->phrase, "Tea Time");

  const auto edited = stores.upsertSharedPhrase("", "tea time", "随时喝茶", "");
  ASSERT_TRUE(edited.ok());
  EXPECT_EQ(edited->id, first->id);
  EXPECT_EQ(edited->phrase, "tea time") << "the phrase takes the new letter case";
  EXPECT_EQ(edited->origin, "冬天") << "a blank origin keeps the old one, unless the edit names the id";
  // Naming the id makes this a full edit, and the blank origin now clears "冬天".
  EXPECT_EQ(stores.upsertSharedPhrase(first->id, "tea time", "随时喝茶", "")->origin, "");

  // Neither the id nor the phrase is known, so this becomes a new entry under a generated id.
  const auto fresh = stores.upsertSharedPhrase("phr_0123456789", "雾笛", "该回家了", "");
  ASSERT_TRUE(fresh.ok());
  EXPECT_NE(fresh->id, "phr_0123456789") << "an unknown id is not used";
  // New entries go to the front, while the edits above left "tea time" where it was.
  EXPECT_EQ(phrasesOf(stores.listSharedPhrases()), (std::vector<std::string>{"雾笛", "tea time"}));

  EXPECT_FALSE(stores.upsertSharedPhrase("", "  ", "x", "").ok());
  EXPECT_EQ(stores.upsertSharedPhrase("", "x", " ", "").error(), "说法词条与约定含义都不能为空");
  // A delete takes either a phrase, matched as in an upsert, or an id as below. The second attempt
  // returns false because nothing is left to match.
  EXPECT_TRUE(stores.deleteSharedPhrase(" TEA TIME "));
  EXPECT_FALSE(stores.deleteSharedPhrase("tea time"));
  EXPECT_FALSE(stores.deleteSharedPhrase("  "));
  EXPECT_TRUE(stores.deleteSharedPhrase(fresh->id));
  EXPECT_TRUE(stores.listSharedPhrases().empty());
}

TEST_F(StoresOnDisk, TheBookHoldsSixtyFourPhrases) {
  std::vector<std::string> rows;
  // Fills the book exactly. Row i has the number i in both its id and its phrase, which ties the
  // edits below to the places 7 and 9.
  for (int i = 0; i < 64; ++i) rows.push_back(phraseRow(fmt::format("phr_{:010}", i), fmt::format("词{}", i), "义"));
  put("shared_phrases.json", itemsFile(rows));
  // The limit applies to additions only. The next two calls change an existing entry, one found by
  // id and one by phrase, and must succeed while the book is full.
  EXPECT_EQ(stores.upsertSharedPhrase("", "第六十五", "多一条", "").error(), "共同说法本最多保存 64 条，请先整理旧词条");
  const auto edited = stores.upsertSharedPhrase("phr_0000000007", "新词", "改过", "");
  ASSERT_TRUE(edited.ok()) << edited.error();
  EXPECT_TRUE(stores.upsertSharedPhrase("", "词9", "也改过", "").ok());
  const auto book = stores.listSharedPhrases();
  ASSERT_EQ(book.size(), 64u);
  EXPECT_EQ(book[7].phrase, "新词") << "an edited entry keeps its place";
  EXPECT_EQ(book[9].meaning, "也改过");
}

TEST_F(StoresOnDisk, TextsAreTrimmedAndCutInCharacters) {
  // Twelve characters over the limit of 48. The space put before it must be trimmed first, or the
  // result would hold only 47 letters.
  const std::string longPhrase(60, 'a');
  std::string longQuestion;
  // 310 characters are 930 bytes. A cut by bytes could split a character; the expected 900 bytes
  // are 300 whole ones.
  for (int i = 0; i < 310; ++i) longQuestion += "问";
  const auto phrase = stores.upsertSharedPhrase("", " " + longPhrase, "义", "");
  ASSERT_TRUE(phrase.ok());
  EXPECT_EQ(phrase->phrase, std::string(48, 'a'));
  const auto q = stores.upsertFutureQuestion({.artifactID = "p1", .versionNumber = -3, .question = longQuestion});
  ASSERT_TRUE(q.ok());
  EXPECT_EQ(q->question.size(), 300u * 3) << "300 characters of three bytes";
  // A version number below 1 is raised to 1 instead of being refused.
  EXPECT_EQ(q->versionNumber, 1);
}

TEST_F(StoresOnDisk, QuestionsMatchByIdOrByVersionAndText) {
  const FutureQuestionUpsert loose{.artifactID = "p1", .question = "下一版还会写灯塔吗？"};
  const auto a = stores.upsertFutureQuestion(loose);
  const auto b = stores.upsertFutureQuestion(loose);
  ASSERT_TRUE(a.ok() && b.ok());
  EXPECT_NE(a->id, b->id) << "without an id and a version id a question is always new";

  // With a version id present, a question with the same text on the same version is updated and
  // not added. The title and the number change between the two calls to show which of them are
  // taken over.
  FutureQuestionUpsert onVersion{.artifactID = "p1", .artifactTitle = "灯塔", .versionID = "v1", .versionNumber = 1,
                                 .question = "结尾会变吗？"};
  const auto c = stores.upsertFutureQuestion(onVersion);
  onVersion.artifactTitle = "";
  onVersion.versionNumber = 2;
  const auto d = stores.upsertFutureQuestion(onVersion);
  ASSERT_TRUE(c.ok() && d.ok());
  EXPECT_EQ(d->id, c->id);
  EXPECT_EQ(d->artifactTitle, "灯塔") << "a blank title keeps the old one";
  EXPECT_EQ(d->versionNumber, 2);

  // The id alone finds the question. The other artifact id is ignored, so the three questions
  // created so far all remain under p1.
  const auto byId = stores.upsertFutureQuestion({.id = a->id, .artifactID = "p9", .question = "改一下"});
  ASSERT_TRUE(byId.ok());
  EXPECT_EQ(byId->artifactID, "p1") << "an edit keeps the work";
  EXPECT_EQ(stores.listFutureQuestions("p1").size(), 3u);
  EXPECT_TRUE(stores.listFutureQuestions(" P1 ").empty()) << "artifact ids compare exactly";
  EXPECT_EQ(stores.upsertFutureQuestion({.artifactID = " ", .question = "x"}).error(), "作品 ID 与留给未来的问题不能为空");

  const auto answered = stores.answerFutureQuestion(c->id, " 会的 ");
  ASSERT_TRUE(answered.ok());
  EXPECT_EQ(answered->reflection, "会的");
  // Both sides go through the same formatter, which keeps this check independent of the time zone.
  EXPECT_EQ(answered->reflectedAt, rfc3339Local(kMorning));
  const auto reopened = stores.answerFutureQuestion(c->id, "  ");
  ASSERT_TRUE(reopened.ok());
  EXPECT_EQ(reopened->reflection, "");
  EXPECT_EQ(reopened->reflectedAt, "") << "an empty reflection reopens the question";
  EXPECT_EQ(stores.answerFutureQuestion("", "x").error(), "缺少问题 ID");
  // An answer needs an existing question: an unknown id is an error and does not create one.
  EXPECT_EQ(stores.answerFutureQuestion("fq_0000000000", "x").error(), "未找到这条版本问题");

  EXPECT_TRUE(stores.deleteFutureQuestion(b->id));
  EXPECT_FALSE(stores.deleteFutureQuestion(b->id));
  // An empty artifact id lists the questions of all works; three were created and one was deleted.
  EXPECT_EQ(stores.listFutureQuestions("").size(), 2u);
}

TEST_F(StoresOnDisk, AHundredAndTwentyQuestionsKeepTheNewest) {
  std::vector<std::string> rows;
  // Rows stand newest first in the file, so 0 is the newest and 119 the oldest.
  for (int i = 0; i < 120; ++i) rows.push_back(questionRow(i));
  put("future_questions.json", itemsFile(rows));
  // Unlike the phrase book, a full list does not refuse: the new question goes to the front, the
  // others move down one place, and row 119 is pushed out.
  const auto added = stores.upsertFutureQuestion({.artifactID = "p1", .question = "最新的一问"});
  ASSERT_TRUE(added.ok());
  const auto all = stores.listFutureQuestions("");
  ASSERT_EQ(all.size(), 120u);
  EXPECT_EQ(all.front().id, added->id);
  EXPECT_EQ(all[1].id, "fq_0000000000");
  EXPECT_EQ(all.back().id, "fq_0000000118") << "the oldest fell off the end";
}

TEST_F(StoresOnDisk, IncompleteRowsAreLeftOutOfTheNextWrite) {
  // Two rows lack something required: the first a question that is more than blanks, the second
  // its artifact id.
  put("future_questions.json",
      itemsFile({questionRow(1), R"({"id":"fq_x","artifact_id":"p1","question":"  "})", R"({"id":"fq_y","question":"q"})"}));
  EXPECT_EQ(stores.listFutureQuestions("").size(), 1u);
  // A write saves the rows as they were decoded, so what reading dropped is gone from the file for
  // good, even when the edit concerns another work.
  ASSERT_TRUE(stores.upsertFutureQuestion({.artifactID = "p2", .question = "q"}).ok());
  const std::string bytes = readFile(tavik("future_questions.json")).bytes;
  EXPECT_EQ(bytes.find("fq_x"), std::string::npos);
  EXPECT_EQ(bytes.find("fq_y"), std::string::npos);
  EXPECT_NE(bytes.find("fq_0000000001"), std::string::npos);
}

TEST_F(StoresOnDisk, ParallelUpsertsLoseNothing) {
  std::vector<std::jthread> writers;
  for (int t = 0; t < 8; ++t) {
    // `t` is captured by value because the loop changes it while the threads run.
    writers.emplace_back([this, t] {
      // Eight threads with five rounds make 40 phrases and 40 questions, below the limits of 64
      // and 120, so a smaller count can only come from a lost update. The texts all differ, which
      // keeps the phrases from merging.
      for (int i = 0; i < 5; ++i) {
        EXPECT_TRUE(stores.upsertSharedPhrase("", fmt::format("词{}-{}", t, i), "义", "").ok());
        EXPECT_TRUE(stores.upsertFutureQuestion({.artifactID = "p1", .question = fmt::format("问{}-{}", t, i)}).ok());
      }
    });
  }
  // Destroying the threads joins them, so the counts below are taken after the last write.
  writers.clear();
  EXPECT_EQ(stores.listSharedPhrases().size(), 40u);
  EXPECT_EQ(stores.listFutureQuestions("p1").size(), 40u);
}

TEST_F(StoresOnDisk, AFolderInTheFilesPlaceRefusesTheWrite) {
  // A folder under the file's name makes the read fail without the file being missing.
  ASSERT_TRUE(makeDirs(phrasesFile(), 0700).ok());
  EXPECT_TRUE(stores.listSharedPhrases().empty());
  const auto refused = stores.upsertSharedPhrase("", "窗台", "等雨停", "");
  ASSERT_FALSE(refused.ok());
  EXPECT_FALSE(refused.error().empty());
  EXPECT_TRUE(isDirectory(phrasesFile()));
  EXPECT_TRUE(std::filesystem::is_empty(phrasesFile())) << "nothing written";
  // Only content that was read but does not decode is set aside; a failed read moves nothing.
  EXPECT_FALSE(fileExists(phrasesFile() + ".damaged"));
}

TEST_F(StoresOnDisk, AFileThatDoesNotDecodeIsSetAsideBeforeTheWrite) {
  // `aside` is the name expected for the preserved copy. Both rounds use the same profile, so in
  // the second the first name is taken and the copy gets "-2" instead of overwriting the earlier
  // one.
  const struct {
    std::string bytes;
    const char* aside;
  } rounds[] = {
      {"{\"items\": [ broken", "shared_phrases.json.damaged"},
      {R"({"items":{"phrase":"x"}})", "shared_phrases.json.damaged-2"},
  };
  for (const auto& round : rounds) {
    put("shared_phrases.json", round.bytes);
    const auto saved = stores.upsertSharedPhrase("", "窗台", "等雨停", "");
    ASSERT_TRUE(saved.ok()) << saved.error();
    // The copy must hold the damaged bytes unchanged, as the rewritten file keeps nothing of them.
    // In the second round that includes valid JSON whose `items` is not a list.
    EXPECT_EQ(readFile(tavik(round.aside)).bytes, round.bytes);
    EXPECT_EQ(fileMode(tavik(round.aside)), 0600u);
    EXPECT_EQ(phrasesOf(stores.listSharedPhrases()), std::vector<std::string>{"窗台"});
  }
}

TEST_F(StoresOnDisk, ReceiptsKeepFileOrderSinceAndLimit) {
  std::vector<std::string> rows;
  // Ids run down from r100 with a time of i * 1000 ms. Every tenth label is blank and its row is
  // dropped, which leaves 90 and makes r99 the first; the empty `operation_key` does no harm.
  for (int i = 100; i > 0; --i) {
    rows.push_back(fmt::format(R"({{"id":"r{}","epoch_ms":{},"label":"{}","operation_key":""}})", i, i * 1000,
                               i % 10 == 0 ? " " : "做了一件事"));
  }
  put("chat_action_receipts.json", "\xEF\xBB\xBF" + itemsFile(rows));
  // A limit of 500 is held to 80, and zero or less means 20. From r99 to r78 are 22 rows, less r90
  // and r80, which gives 20. `since` is inclusive: 95000 still returns r95.
  const struct {
    std::int64_t since, limit;
    std::size_t count;
    const char* first;
    const char* last;
  } cases[] = {
      {0, 500, 80, "r99", "r12"}, {0, 0, 20, "r99", "r78"}, {-5, -1, 20, "r99", "r78"},
      {0, 3, 3, "r99", "r97"},    {95000, 50, 5, "r99", "r95"}, {101000, 5, 0, "", ""},
  };
  for (const auto& c : cases) {
    const auto got = stores.listActionReceipts(c.since, c.limit);
    ASSERT_EQ(got.size(), c.count) << c.since << "/" << c.limit;
    // front() and back() may not be called on an empty vector.
    if (c.count == 0) continue;
    EXPECT_EQ(got.front().id, c.first);
    EXPECT_EQ(got.back().id, c.last);
  }
  put("chat_action_receipts.json", "[not json");
  EXPECT_TRUE(stores.listActionReceipts(0, 0).empty());
  EXPECT_FALSE(fileExists(tavik("chat_action_receipts.json.damaged"))) << "the backend's file is never set aside";
}

// ---- through a scripted share: reads and writes that fail ----

class StoresOnFakeShare : public ::testing::Test {
 protected:
  // A default Config supplies the distro and profile, and the tests name the same two when they
  // script the host.
  StoresOnFakeShare() : config(dir.path(), Config{}), stores(host, config, [] { return kMorning; }) {}
  // The path inside the distro, by which the fake host knows its files.
  static std::string posix(const std::string& name) { return Config{}.profile + "/tavik/" + name; }

  TempDir dir;
  FakeWslHost host;
  FileConfigStore config;
  CompanionStores stores;
};

TEST_F(StoresOnFakeShare, ADeleteWhoseRewriteFailsRemovesNothing) {
  const std::string phrases = itemsFile({phraseRow("phr_1", "窗台", "等雨停")});
  const std::string questions = itemsFile({questionRow(1)});
  host.addFile(Config{}.distro, posix("shared_phrases.json"), phrases);
  host.addFile(Config{}.distro, posix("future_questions.json"), questions);
  // Reading still works here, so the store finds the row and fails only when it saves the shorter
  // list.
  host.failWrites(Config{}.distro, posix("shared_phrases.json"), "write: share gone");
  host.failWrites(Config{}.distro, posix("future_questions.json"), "write: share gone");
  // False covers both "not found" and "not saved": the row is still in the file, and reporting
  // true would claim a removal that did not happen.
  EXPECT_FALSE(stores.deleteSharedPhrase("窗台"));
  EXPECT_FALSE(stores.deleteFutureQuestion("fq_0000000001"));
  EXPECT_EQ(host.content(Config{}.distro, posix("shared_phrases.json")), phrases);
  EXPECT_EQ(host.content(Config{}.distro, posix("future_questions.json")), questions);
  // An upsert can say why it failed, and passes on the host's message unchanged.
  EXPECT_EQ(stores.upsertSharedPhrase("", "海堤", "散步", "").error(), "write: share gone");
}

TEST_F(StoresOnFakeShare, AnUnreadableFileListsEmptyAndRefusesWrites) {
  const std::string phrases = itemsFile({phraseRow("phr_1", "窗台", "等雨停")});
  host.addFile(Config{}.distro, posix("shared_phrases.json"), phrases);
  // The file exists but cannot be read. If that were taken for an empty book, the upsert below
  // would write a file with 海堤 alone and lose 窗台.
  host.failReads(Config{}.distro, posix("shared_phrases.json"), "read: input/output error");
  // A list has no way to return an error, so an unreadable file looks the same as an empty one.
  EXPECT_TRUE(stores.listSharedPhrases().empty());
  EXPECT_EQ(stores.upsertSharedPhrase("", "海堤", "散步", "").error(), "read: input/output error");
  EXPECT_EQ(host.content(Config{}.distro, posix("shared_phrases.json")), phrases) << "nothing written";
  // This file was not added to the host, yet the answer must report the read error and not an
  // unknown question.
  host.failReads(Config{}.distro, posix("future_questions.json"), "read: share gone");
  EXPECT_EQ(stores.answerFutureQuestion("fq_1", "x").error(), "read: share gone");
}

// ---- the written bytes (the suite's name puts it in the TZ=CST-8 run) ----

class CompanionStoreBytesInCst8 : public StoresOnDisk {};

TEST_F(CompanionStoreBytesInCst8, AWrittenStoreHoldsItemsThenSchema) {
  const auto saved = stores.upsertSharedPhrase("", "窗台", "等雨停 <b>&</b>", "");
  ASSERT_TRUE(saved.ok()) << saved.error();
  // The times carry a literal +08:00, so this holds only where the local zone is eight hours ahead
  // of UTC. Key order, indentation and the final newline are compared too.
  const std::string expected = fmt::format(R"({{
  "items": [
    {{
      "id": "{}",
      "phrase": "窗台",
      "meaning": "等雨停 <b>&</b>",
      "origin": "",
      "created_at": "2026-03-01T09:15:00+08:00",
      "updated_at": "2026-03-01T09:15:00+08:00"
    }}
  ],
  "schema": "velkin.shared_phrases.v1"
}}
)",
                                           saved->id);
  EXPECT_EQ(readFile(phrasesFile()).bytes, expected);
  EXPECT_EQ(fileMode(phrasesFile()), 0600u);
  EXPECT_EQ(fileMode(tavik("")), 0700u);
  std::vector<std::string> names;
  // Lists the whole folder, so any leftover of the atomic write would appear as a second name.
  for (const auto& e : std::filesystem::directory_iterator(tavik(""))) names.push_back(e.path().filename());
  EXPECT_EQ(names, std::vector<std::string>{"shared_phrases.json"}) << "no temporary file is left";

  // No version number is given, and the file below shows it stored as 1.
  const auto question = stores.upsertFutureQuestion({.artifactID = "p1", .versionID = "v1", .question = "q"});
  ASSERT_TRUE(question.ok());
  EXPECT_EQ(readFile(tavik("future_questions.json")).bytes, fmt::format(R"({{
  "items": [
    {{
      "id": "{}",
      "artifact_id": "p1",
      "artifact_title": "",
      "version_id": "v1",
      "version_number": 1,
      "question": "q",
      "reflection": "",
      "reflected_at": "",
      "created_at": "2026-03-01T09:15:00+08:00",
      "updated_at": "2026-03-01T09:15:00+08:00"
    }}
  ],
  "schema": "velkin.future_questions.v1"
}}
)",
                                                                        question->id));
  EXPECT_TRUE(stores.deleteSharedPhrase("窗台"));
  // Deleting the last phrase keeps the file, with an empty list and its schema, instead of
  // removing it.
  EXPECT_EQ(readFile(phrasesFile()).bytes, "{\n  \"items\": [],\n  \"schema\": \"velkin.shared_phrases.v1\"\n}\n");
}

}  // namespace
}  // namespace velkin
