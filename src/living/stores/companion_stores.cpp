/*
 * Keeps three JSON lists in the profile's tavik folder and gives them list, upsert, answer and
 * delete operations. Each change follows one path: normalise the input, take the store lock, load
 * the file, edit a copy of its rows, then save the whole list. The state recorded by load travels
 * to save, which decides from it whether to refuse, to set the old file aside first, or simply to
 * write. Callers get an entry back only after its write succeeded. Receipts are only loaded and
 * filtered here.
 */
#include "living/stores/companion_stores.h"

#include "common/config_store.h"
#include "common/error_text.h"
#include "common/log.h"
#include "common/text.h"
#include "common/tokens.h"
#include "living/kit/proxy_kit.h"
#include "platform/profile_file.h"
#include "platform/wsl_host.h"

#include <algorithm>

namespace velkin {

namespace {

// Longer text is shortened without an error, so a phrase of 60 characters is stored with at most
// 48.
constexpr int kPhraseMax = 48;
constexpr int kMeaningMax = 240;
constexpr int kOriginMax = 120;
constexpr int kArtifactIDMax = 180;
constexpr int kArtifactTitleMax = 120;
constexpr int kVersionIDMax = 180;
constexpr int kQuestionMax = 300;
constexpr int kReflectionMax = 500;

constexpr std::string_view kBlankPhrase = "说法词条与约定含义都不能为空";
// The 64 in this text is written by hand and has to change together with kMaxSharedPhrases.
constexpr std::string_view kFullBook = "共同说法本最多保存 64 条，请先整理旧词条";
constexpr std::string_view kBlankQuestion = "作品 ID 与留给未来的问题不能为空";
constexpr std::string_view kMissingQuestionID = "缺少问题 ID";
constexpr std::string_view kUnknownQuestion = "未找到这条版本问题";

// Trimmed, then cut to at most n characters.
std::string cut(std::string_view text, int n) { return v04TruncateRunes(text, n); }

}  // namespace

// Nothing compares the new id with the stored ones; its uniqueness rests on the 40 random bits.
std::string mintShortHex(std::string_view prefix) { return std::string(prefix) + "_" + mustRandomHex(5); }

Status writeAtomicCompanionJSON(WslHost& host, const std::string& folder, const std::string& path,
                                const OrderedJson& value) {
  // The folder has to exist before the write, and a failure here returns before the file is
  // touched.
  if (Status made = host.shareMakeDirs(folder); !made.ok()) return made;
  return host.shareWrite(path, companionJSONBytes(value), 0600);
}

// What a store's file held when it was read.
template <class Entry>
struct CompanionStores::Loaded {
  // A missing file counts as fine with no items, so the first save creates it. The other two
  // states keep an empty list from being mistaken for an empty store.
  enum class State { fine, unreadable, damaged };
  std::vector<Entry> items;
  State state = State::fine;
  std::string error;  // unreadable: the read's error; damaged: why it does not decode
  std::string bytes;  // damaged: what the file held
};

// Host and config are held by reference and must outlive this object. An empty clock is replaced
// here, so clock_ can be called without a check.
CompanionStores::CompanionStores(WslHost& host, const ConfigStore& config, Clock now)
    : host_(host), config_(config), clock_(now ? std::move(now) : Clock([] { return std::chrono::system_clock::now(); })) {}

// The mutex is not recursive: a thread that holds this lock must use the *Unlocked readers,
// because the public operations would lock it a second time.
std::unique_lock<std::mutex> CompanionStores::lockStores() { return std::unique_lock(mu_); }

// The path is worked out from the current configuration on each call and is not kept.
std::string CompanionStores::tavikStoreFile(std::string_view name) const {
  return profileFile(host_, config_.current(), "tavik/" + std::string(name));
}

std::string CompanionStores::now() const { return rfc3339Local(clock_()); }

template <class Entry>
CompanionStores::Loaded<Entry> CompanionStores::load(std::string_view name) const {
  using State = typename Loaded<Entry>::State;
  Loaded<Entry> loaded;
  FileRead file = host_.shareRead(tavikStoreFile(name));
  // Returns with the state still fine, so a later save writes a new file and sets nothing aside.
  if (file.state == ReadState::missing) return loaded;
  if (!file.ok()) {
    loaded.state = State::unreadable;
    loaded.error = file.error.empty() ? "cannot read " + std::string(name) : file.error;
    return loaded;
  }
  DecodedStore<Entry> decoded = decodeCompanionStore<Entry>(file.bytes);
  loaded.items = std::move(decoded.items);
  // The raw bytes are kept only in this case, because save needs them to preserve the old content.
  if (!decoded.decodes) {
    loaded.state = State::damaged;
    loaded.error = std::move(decoded.why);
    loaded.bytes = std::move(file.bytes);
  }
  return loaded;
}

template <class Entry>
Status CompanionStores::save(std::string_view name, std::string_view schema, const Loaded<Entry>& before,
                             const std::vector<Entry>& items) {
  using State = typename Loaded<Entry>::State;
  // The rows in hand did not come from the file, so writing them would replace content that nobody
  // has seen.
  if (before.state == State::unreadable) return Error{before.error};
  const std::string path = tavikStoreFile(name);
  if (before.state == State::damaged) {
    // The old content must be kept before the write below replaces it. If that fails, the
    // operation stops and the damaged file stays in place.
    const Result<std::string> aside = setAsideDamagedFile(host_, path, before.bytes);
    if (!aside.ok()) return Error{aside.error()};
    logf("companion stores: {} could not be decoded ({}); kept as {}", name, shortErr(before.error), baseName(*aside));
  }
  return writeAtomicCompanionJSON(host_, profileFile(host_, config_.current(), "tavik"), path,
                                  companionStoreJson(items, schema));
}

template <class Entry>
bool CompanionStores::removeRows(std::string_view name, std::string_view schema,
                                 const std::function<bool(const Entry&)>& doomed) {
  const auto lock = lockStores();
  auto loaded = load<Entry>(name);
  // The predicate runs on a copy, while loaded keeps the state and bytes that save needs.
  std::vector<Entry> items = loaded.items;
  const auto removed = std::erase_if(items, doomed);
  // With no match the && stops before save, so a delete that finds nothing neither rewrites the
  // file nor sets a damaged one aside.
  return removed > 0 && save(name, schema, loaded, items).ok();
}

// ---- the shared-phrase book ----

std::vector<SharedPhraseEntry> CompanionStores::readSharedPhrasesUnlocked() {
  return load<SharedPhraseEntry>(kSharedPhrasesFile).items;
}

std::vector<SharedPhraseEntry> CompanionStores::listSharedPhrases() {
  const auto lock = lockStores();
  return readSharedPhrasesUnlocked();
}

Result<SharedPhraseEntry> CompanionStores::upsertSharedPhrase(std::string_view id, std::string_view phrase,
                                                              std::string_view meaning, std::string_view origin) {
  const std::string newPhrase = cut(phrase, kPhraseMax);
  const std::string newMeaning = cut(meaning, kMeaningMax);
  const std::string newOrigin = cut(origin, kOriginMax);
  // Checked after trimming, so a phrase or meaning of blanks alone is refused too, before the lock
  // is taken or the file read.
  if (newPhrase.empty() || newMeaning.empty()) return Error{std::string(kBlankPhrase)};
  const std::string stamp = now();
  const auto lock = lockStores();
  auto loaded = load<SharedPhraseEntry>(kSharedPhrasesFile);
  std::vector<SharedPhraseEntry> items = loaded.items;
  const std::string wantedID = trimmed(id);
  // Made from the phrase after cutting, so an overlong phrase is compared in the form in which it
  // would be stored.
  const std::string key = toLowerUnicode(newPhrase);
  // The first row in file order that meets either condition is edited. With "Good Night" stored,
  // upserting "good night" without an id changes that row instead of adding a second.
  const auto match = std::find_if(items.begin(), items.end(), [&](const SharedPhraseEntry& e) {
    return (!wantedID.empty() && e.id == wantedID) || toLowerUnicode(trimSpace(e.phrase)) == key;
  });
  SharedPhraseEntry entry;
  if (match != items.end()) {
    match->phrase = newPhrase;
    match->meaning = newMeaning;
    if (!newOrigin.empty() || !wantedID.empty()) match->origin = newOrigin;  // an edit by id may clear it
    match->updatedAt = stamp;
    // A stored row that lacks a creation time gets one at its first edit.
    if (match->createdAt.empty()) match->createdAt = stamp;
    entry = *match;
  } else {
    // Only additions are refused: with 64 entries stored, editing one still works, but a 65th is
    // turned away.
    if (items.size() >= kMaxSharedPhrases) return Error{std::string(kFullBook)};
    entry = SharedPhraseEntry{mintShortHex("phr"), newPhrase, newMeaning, newOrigin, stamp, stamp};
    // Inserting at the front keeps the list newest first; an edited entry keeps its place.
    items.insert(items.begin(), entry);
  }
  if (Status saved = save(kSharedPhrasesFile, kSharedPhrasesSchema, loaded, items); !saved.ok()) {
    return Error{saved.error()};
  }
  return entry;
}

bool CompanionStores::deleteSharedPhrase(std::string_view key) {
  const std::string wanted = trimmed(key);
  if (wanted.empty()) return false;
  return removeRows<SharedPhraseEntry>(kSharedPhrasesFile, kSharedPhrasesSchema, [&](const SharedPhraseEntry& e) {
    return e.id == wanted || equalFoldUnicode(trimSpace(e.phrase), wanted);
  });
}

// ---- the future questions ----

std::vector<FutureQuestionEntry> CompanionStores::readFutureQuestionsUnlocked() {
  return load<FutureQuestionEntry>(kFutureQuestionsFile).items;
}

std::vector<FutureQuestionEntry> CompanionStores::listFutureQuestions(std::string_view artifactID) {
  const std::string wanted = trimmed(artifactID);
  const auto lock = lockStores();
  std::vector<FutureQuestionEntry> items = readFutureQuestionsUnlocked();
  // Both sides are compared exactly, including case; only the requested id is trimmed.
  if (!wanted.empty()) std::erase_if(items, [&](const FutureQuestionEntry& e) { return e.artifactID != wanted; });
  return items;
}

Result<FutureQuestionEntry> CompanionStores::upsertFutureQuestion(const FutureQuestionUpsert& upsert) {
  const std::string artifact = cut(upsert.artifactID, kArtifactIDMax);
  const std::string question = cut(upsert.question, kQuestionMax);
  if (artifact.empty() || question.empty()) return Error{std::string(kBlankQuestion)};
  const std::string title = cut(upsert.artifactTitle, kArtifactTitleMax);
  const std::string version = cut(upsert.versionID, kVersionIDMax);
  // Version numbers start at 1, so a missing (0) or negative number is stored as 1.
  const std::int64_t number = std::max<std::int64_t>(upsert.versionNumber, 1);
  const std::string stamp = now();
  const auto lock = lockStores();
  auto loaded = load<FutureQuestionEntry>(kFutureQuestionsFile);
  std::vector<FutureQuestionEntry> items = loaded.items;
  const std::string wantedID = trimmed(upsert.id);
  const auto matches = [&](const FutureQuestionEntry& e) {
    // A given id decides alone: if no row has it, a new entry is made under a freshly minted id,
    // even when the same question is already stored.
    if (!wantedID.empty()) return e.id == wantedID;
    // Without a version id nothing matches, so each such upsert adds an entry.
    return !version.empty() && e.artifactID == artifact && e.versionID == version && e.question == question;
  };
  const auto match = std::find_if(items.begin(), items.end(), matches);
  FutureQuestionEntry entry;
  if (match != items.end()) {
    match->question = question;
    // Blank title and version id leave the stored values alone, whereas the number is replaced
    // each time. The artifact id and any reflection are not changed by an edit.
    if (!title.empty()) match->artifactTitle = title;
    if (!version.empty()) match->versionID = version;
    match->versionNumber = number;
    match->updatedAt = stamp;
    entry = *match;
  } else {
    // The values are matched to the record's fields by position, so reordering those fields
    // changes what is stored here.
    entry = FutureQuestionEntry{mintShortHex("fq"), artifact, title, version, number, question, "", "", stamp, stamp};
    items.insert(items.begin(), entry);
    // The last rows are dropped: with 120 stored, the insert makes 121 and the final one goes.
    // Unlike the phrase book, a full list does not refuse new entries.
    if (items.size() > kMaxFutureQuestions) items.resize(kMaxFutureQuestions);
  }
  if (Status saved = save(kFutureQuestionsFile, kFutureQuestionsSchema, loaded, items); !saved.ok()) {
    return Error{saved.error()};
  }
  return entry;
}

Result<FutureQuestionEntry> CompanionStores::answerFutureQuestion(std::string_view id, std::string_view reflection) {
  const std::string wantedID = trimmed(id);
  const std::string answer = cut(reflection, kReflectionMax);
  if (wantedID.empty()) return Error{std::string(kMissingQuestionID)};
  const std::string stamp = now();
  const auto lock = lockStores();
  auto loaded = load<FutureQuestionEntry>(kFutureQuestionsFile);
  // Without this check an unreadable file would look like an empty list, and the caller would be
  // told that the question does not exist instead of getting the read error.
  if (loaded.state == Loaded<FutureQuestionEntry>::State::unreadable) return Error{loaded.error};
  std::vector<FutureQuestionEntry> items = loaded.items;
  const auto match = std::find_if(items.begin(), items.end(), [&](const auto& e) { return e.id == wantedID; });
  if (match == items.end()) return Error{std::string(kUnknownQuestion)};
  match->reflection = answer;
  // The time is cleared with the text, so an empty reflection leaves no answer time behind.
  match->reflectedAt = answer.empty() ? "" : stamp;
  match->updatedAt = stamp;
  const FutureQuestionEntry entry = *match;
  if (Status saved = save(kFutureQuestionsFile, kFutureQuestionsSchema, loaded, items); !saved.ok()) {
    return Error{saved.error()};
  }
  return entry;
}

bool CompanionStores::deleteFutureQuestion(std::string_view id) {
  const std::string wanted = trimmed(id);
  if (wanted.empty()) return false;
  return removeRows<FutureQuestionEntry>(kFutureQuestionsFile, kFutureQuestionsSchema,
                                         [&](const FutureQuestionEntry& e) { return e.id == wanted; });
}

// ---- the action receipts ----

std::vector<ActionReceiptEntry> CompanionStores::listActionReceipts(std::int64_t sinceMs, std::int64_t limit) {
  // A limit of 0 gives 20, 5 gives 5 and 200 gives 80.
  const auto cap = static_cast<std::size_t>(limit <= 0 ? kDefaultReceiptRows : std::min(limit, kMaxReceiptRows));
  const auto lock = lockStores();
  std::vector<ActionReceiptEntry> kept;
  // The loop's range keeps the loaded temporary alive until the loop ends, so its rows can be
  // moved out.
  for (ActionReceiptEntry& row : load<ActionReceiptEntry>(kActionReceiptsFile).items) {
    // Counts kept rows only, so rows that are too old do not use up the limit. Old rows are
    // skipped rather than ending the loop, so the times need not be sorted.
    if (kept.size() >= cap) break;
    if (sinceMs > 0 && row.epochMs < sinceMs) continue;
    kept.push_back(std::move(row));
  }
  return kept;
}

}  // namespace velkin
