// The companion stores' files in the profile's tavik folder (future_questions.json,
// shared_phrases.json, chat_action_receipts.json), as the backend, another program or a crash may
// have left them: the reader of each kind, then an upsert and a delete over the file.
//
// Holds: reading never fails; every row kept is complete; the rows of a file that decodes are read
// back the same once written the store's way; an upsert over the file succeeds, keeps every row
// the file held (unless the book was full), puts its entry first and leaves a file that decodes
// with exactly those rows; a file that did not decode is first kept whole as <name>.damaged; a
// delete of the new entry gives back the rows the file held.
#include "fuzz_target.h"

#include "app/config_store.h"
#include "common/files.h"
#include "common/text.h"
#include "living/stores/companion_stores.h"
#include "platform/wsl_host.h"
#include "support/temp_dir.h"

#include <algorithm>

namespace velkin {
namespace {

struct Scratch {
  TempDir dir;
  LocalWslHost host;
  FileConfigStore config{dir.path(), profileConfig()};
  CompanionStores stores{host, config};

  Config profileConfig() const {
    Config cfg;
    cfg.distro = host.distroName();
    cfg.profile = joinPath(dir.path(), "profile");
    return cfg;
  }
  std::string tavik(std::string_view name) const { return joinPath(joinPath(dir.path(), "profile/tavik"), std::string(name)); }
};

Scratch& scratch() {
  static Scratch s;
  return s;
}

template <class Entry>
OrderedJson rowsOf(const std::vector<Entry>& rows) {
  return companionRowsJson(rows);
}

template <class Entry>
void checkReader(std::string_view input) {
  const DecodedStore<Entry> decoded = decodeCompanionStore<Entry>(input);
  for (const Entry& row : decoded.items) FUZZ_CHECK(isCompleteRow(row), "an incomplete row was kept");
  if (!decoded.decodes) {
    FUZZ_CHECK(decoded.items.empty() && !decoded.why.empty(), "a file that does not decode gave rows or no reason");
    return;
  }
  const std::string written = companionJSONBytes(companionStoreJson(decoded.items, "velkin.fuzz.v1"));
  const DecodedStore<Entry> again = decodeCompanionStore<Entry>(written);
  FUZZ_CHECK(again.decodes && rowsOf(again.items) == rowsOf(decoded.items), "the rows do not read back from {}",
             fuzz::excerpt(written));
}

// Lays the input out as the phrase book, or fails the input.
void layOut(const std::string& path, std::string_view input) {
  Scratch& s = scratch();
  for (const auto& name : {kSharedPhrasesFile, kFutureQuestionsFile}) {
    const std::string file = s.tavik(name);
    for (const auto& stale : {file, file + ".damaged", file + ".damaged-2"}) (void)removeFile(stale);
  }
  FUZZ_CHECK(makeDirs(dirName(path), 0700).ok() && writeFileAtomic(path, input, 0600).ok(), "cannot lay out {}", path);
}

void checkPhraseUpsert(std::string_view input) {
  constexpr std::string_view kPhrase = "fuzz 新词";
  Scratch& s = scratch();
  const std::string path = s.tavik(kSharedPhrasesFile);
  layOut(path, input);
  const DecodedStore<SharedPhraseEntry> before = decodeCompanionStore<SharedPhraseEntry>(input);
  const bool known = std::any_of(before.items.begin(), before.items.end(), [&](const SharedPhraseEntry& e) {
    return toLowerUnicode(trimSpace(e.phrase)) == toLowerUnicode(kPhrase);
  });
  const auto saved = s.stores.upsertSharedPhrase("", kPhrase, "fuzz meaning", "");
  if (!known && before.items.size() >= kMaxSharedPhrases) {
    FUZZ_CHECK(!saved.ok() && readFile(path).bytes == input, "a full book took a new phrase or changed");
    return;
  }
  FUZZ_CHECK(saved.ok(), "the upsert failed: {}", saved.ok() ? "" : saved.error());
  if (!before.decodes) {
    FUZZ_CHECK(readFile(path + ".damaged").bytes == input, "the undecodable file was not kept whole");
  }
  const FileRead after = readFile(path);
  const DecodedStore<SharedPhraseEntry> written = decodeCompanionStore<SharedPhraseEntry>(after.bytes);
  FUZZ_CHECK(written.decodes, "the written book does not decode: {}", fuzz::excerpt(after.bytes));
  if (known) {
    FUZZ_CHECK(written.items.size() == before.items.size(), "an edit changed the number of phrases");
    return;
  }
  FUZZ_CHECK(!written.items.empty() && written.items.front().id == saved->id, "the new entry does not come first");
  const std::vector<SharedPhraseEntry> rest(written.items.begin() + 1, written.items.end());
  FUZZ_CHECK(rowsOf(rest) == rowsOf(before.items), "rows of the file were lost or changed");
  FUZZ_CHECK(s.stores.deleteSharedPhrase(saved->id), "the new entry could not be deleted");
  FUZZ_CHECK(rowsOf(s.stores.listSharedPhrases()) == rowsOf(before.items), "the delete took other rows");
}

void checkQuestionUpsert(std::string_view input) {
  Scratch& s = scratch();
  const std::string path = s.tavik(kFutureQuestionsFile);
  layOut(path, input);
  const DecodedStore<FutureQuestionEntry> before = decodeCompanionStore<FutureQuestionEntry>(input);
  const auto saved = s.stores.upsertFutureQuestion({.artifactID = "p-fuzz", .question = "fuzz?"});
  FUZZ_CHECK(saved.ok(), "the upsert failed: {}", saved.ok() ? "" : saved.error());
  const DecodedStore<FutureQuestionEntry> written = decodeCompanionStore<FutureQuestionEntry>(readFile(path).bytes);
  std::vector<FutureQuestionEntry> kept = before.items;
  kept.insert(kept.begin(), *saved);
  if (kept.size() > kMaxFutureQuestions) kept.resize(kMaxFutureQuestions);
  FUZZ_CHECK(written.decodes && rowsOf(written.items) == rowsOf(kept), "the questions file does not hold the rows");
}

}  // namespace
}  // namespace velkin

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input = velkin::fuzz::asText(data, size);
  velkin::checkReader<velkin::FutureQuestionEntry>(input);
  velkin::checkReader<velkin::SharedPhraseEntry>(input);
  velkin::checkReader<velkin::ActionReceiptEntry>(input);
  velkin::checkPhraseUpsert(input);
  velkin::checkQuestionUpsert(input);
  return 0;
}
