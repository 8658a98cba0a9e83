/*
 * Reads, writes and names suitcase files, the bundles that carry a persona and its data between
 * installs. Incoming bytes are told apart by their signature: a zip goes entry by entry through
 * name, link, duplicate and size checks, anything else is parsed as JSON, and both end as one
 * SuitcaseContents. Outgoing members are zipped in memory and the bytes are then saved through an
 * atomic write. File names from outside pass a check of the text first and a check against the
 * file system second. Limits are tested before or while data is inflated, so their order matters.
 */
#include "lifecycle/suitcase_archive.h"

#include "common/error_text.h"
#include "common/files.h"
#include "common/text.h"

#include <re2/re2.h>
#include <zip.h>

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <set>

namespace velkin {

namespace {

// ---- names and paths ----

bool nameCharOK(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
         c == '-';
}

// The path with "." segments and doubled separators removed and ".." folded, as a lexical clean.
std::string cleanPath(std::string_view path) {
  const bool absolute = path.starts_with('/');
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  // A missing slash is turned into the path's length, so the last segment is handled like the
  // others and start then moves past the end, which stops the loop.
  while (start <= path.size()) {
    const std::size_t end = std::min(path.find('/', start), path.size());
    const std::string_view part = path.substr(start, end - start);
    if (part == "..") {
      // "/a/b/../c" gives "/a/c". At the root ".." is dropped, so "/.." gives "/", while a
      // relative "../x" keeps it because there is nothing to fold it into.
      if (!parts.empty() && parts.back() != "..") parts.pop_back();
      else if (!absolute) parts.push_back(part);
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    start = end + 1;
  }
  std::string out = absolute ? "/" : "";
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) out += '/';
    out += parts[i];
  }
  return out.empty() ? "." : out;
}

// Expects a path from cleanPath or realPath, without a trailing slash: "/a/b" gives "/a", "/a"
// gives "/" and "a" gives ".".
std::string cleanDirOf(const std::string& cleaned) {
  const std::size_t slash = cleaned.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : cleaned.substr(0, slash);
}

std::optional<std::string> realPath(const std::string& path) {
  // With a null buffer realpath allocates the result with malloc, so it must be released with
  // free. It fails when any part of the path does not exist.
  std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr), &std::free);
  if (!resolved) return std::nullopt;
  return std::string(resolved.get());
}

ResolvedSuitcaseFile refused(const char* code) {
  ResolvedSuitcaseFile r;
  r.error = code;
  return r;
}

// ---- the persona sanitiser ----

// The head of a line that assigns a value to a credential name, with the blank lines before it.
// Only the head is matched: what follows the separator may be any bytes (not UTF-8 at all), and the
// line goes whatever they are.
const RE2& assignmentHead() {
  // The leading \s* may cross line ends and so takes in blank lines, but the gap before the
  // separator excludes them, so name and separator must share a line. The pattern is compiled
  // once, on first use.
  static const RE2 re(R"((?im)^\s*[a-z0-9_]*(?:api_key|secret|token|password|capability)[a-z0-9_]*[ \t\f\v]*[:=])");
  return re;
}

// Removes every credential assignment from its head up to (not including) the line's end.
std::string withoutAssignmentLines(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  std::size_t from = 0;
  re2::StringPiece head;
  // In "a\nTOKEN=x\nb" the head starts at 2 and the line ends at 9, so "a\n" is kept and the scan
  // resumes at the newline, giving "a\n\nb". When the last line has no newline, from becomes the
  // text's size and nothing more is appended.
  while (from < text.size() && assignmentHead().Match(text, from, text.size(), RE2::UNANCHORED, &head, 1)) {
    const auto start = static_cast<std::size_t>(head.data() - text.data());
    out.append(text, from, start - from);
    from = std::min(text.find('\n', start + head.size()), text.size());
  }
  out.append(text, from);
  return out;
}

// An AI vendor's keys (sk-), a cloud vendor's (AIza), a code host's tokens (ghp_, gho_, ghu_,
// ghs_, ghr_), the backend's capability tokens (rdcap_) and bearer credentials.
const RE2& credentialWord() {
  // The minimum lengths spare ordinary words: "sk-learn" has only five characters after the dash
  // and stays as it is.
  static const RE2 re(
      R"((?i)sk-[a-z0-9_\-]{16,}|aiza[a-z0-9_\-]{25,}|gh[pousr]_[a-z0-9_]{20,}|rdcap_[a-z0-9._\-]{12,}|bearer\s+[a-z0-9._\-+/=]{16,})");
  return re;
}

// ---- the reader ----

constexpr char kEmpty[] = "搬家包内容为空";
constexpr char kTooLarge[] = "搬家包文件超过 16MB 安全上限";
constexpr char kZipUnreadable[] = "无法解析 ZIP 搬家包";
constexpr char kTooManyEntries[] = "ZIP 搬家包条目数量超出安全上限";
constexpr char kBadEntryPath[] = "ZIP 搬家包含非法路径条目";
constexpr char kLinkEntry[] = "ZIP 搬家包不允许包含符号链接";
constexpr char kEntryTooLarge[] = "ZIP 搬家包单文件体积超出安全上限";
constexpr char kTotalTooLarge[] = "ZIP 搬家包解压总大小超出安全上限";
constexpr char kDuplicateEntry[] = "ZIP 搬家包含重复条目，无法确定以哪一份为准";
constexpr char kEntryOpen[] = "读取 ZIP 条目失败";
constexpr char kEntryRead[] = "解压 ZIP 条目失败";
constexpr char kBadBundle[] = "bundle.json 格式无效";
constexpr char kNoBundle[] = "ZIP 搬家包内缺少 bundle.json";
constexpr char kNotSuitcase[] = "搬家包不是有效的 .zip 或 .json 文件";

// Discarding closes the archive without writing it. That suits the reader and every early return
// of the writer; after a successful zip_close the pointer has to be released instead.
struct ZipCloser {
  void operator()(zip_t* z) const { zip_discard(z); }
};
struct ZipFileCloser {
  void operator()(zip_file_t* f) const { zip_fclose(f); }
};
using ZipPtr = std::unique_ptr<zip_t, ZipCloser>;
using ZipFilePtr = std::unique_ptr<zip_file_t, ZipFileCloser>;

// Two dots are refused anywhere in the name, so "notes..txt" fails as well as "../notes.txt". The
// colon rules out drive prefixes such as "C:".
bool unsafeEntryName(std::string_view name) {
  return name.empty() || name.starts_with('/') || name.starts_with('\\') || name.find("..") != std::string_view::npos ||
         name.find('\\') != std::string_view::npos || name.find(':') != std::string_view::npos;
}

bool isLinkEntry(zip_t* z, zip_uint64_t index) {
  zip_uint8_t system = 0;
  zip_uint32_t attributes = 0;
  if (zip_file_get_external_attributes(z, index, 0, &system, &attributes) != 0) return false;
  // Archives made on Unix keep the file mode in the upper 16 bits: 0xA1FF0000 shifted down is
  // 0120777, whose type bits are those of a symbolic link.
  return system == ZIP_OPSYS_UNIX && ((attributes >> 16) & S_IFMT) == S_IFLNK;
}

// "Export/SOUL.md" gives "soul.md", so members are found in any subfolder and in any case.
std::string lastElement(std::string_view name) {
  const std::size_t slash = name.rfind('/');
  std::string last(slash == std::string_view::npos ? name : name.substr(slash + 1));
  for (char& c : last) c = asciiLower(c);
  return last;
}

bool isImportedMember(std::string_view lastElementLower) {
  return lastElementLower == "bundle.json" || lastElementLower == "manifest.json" || lastElementLower == "soul.md";
}

// Reads the entry to its end (so that its checksum is checked) through `allowance` bytes.
Result<std::string> readEntry(zip_t* z, zip_uint64_t index, std::uint64_t allowance) {
  // The allowance limits the bytes really inflated, whatever size the entry declares. Reaching it
  // returns the bytes so far without an error, so the caller has to compare the total with its
  // cap.
  ZipFilePtr file(zip_fopen_index(z, index, 0));
  if (!file) return Error{kEntryOpen};
  std::string out;
  char buf[65536];
  while (out.size() < allowance) {
    const std::uint64_t want = std::min<std::uint64_t>(sizeof buf, allowance - out.size());
    const zip_int64_t got = zip_fread(file.get(), buf, want);
    if (got < 0) return Error{kEntryRead};
    if (got == 0) break;
    out.append(buf, static_cast<std::size_t>(got));
  }
  return out;
}

// A non-empty "suitcase_bundle" object inside bundle.json replaces the outer one; an absent or
// empty one leaves the document as it is.
Json bundleOrInner(Json bundle) {
  if (const Json* inner = jsonObject(bundle, "suitcase_bundle"); inner != nullptr && !inner->empty()) return *inner;
  return bundle;
}

Result<SuitcaseContents> readZip(std::string_view bytes) {
  zip_error_t error;
  zip_error_init(&error);
  // The 0 means libzip neither copies nor frees the buffer, so bytes must stay valid until the
  // archive is closed.
  zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
  if (source == nullptr) {
    zip_error_fini(&error);
    return Error{kZipUnreadable};
  }
  ZipPtr z(zip_open_from_source(source, ZIP_RDONLY, &error));
  zip_error_fini(&error);
  if (!z) {
    // A failed open leaves the source with the caller; after a successful one the archive owns it
    // and it must not be freed here.
    zip_source_free(source);
    return Error{kZipUnreadable};
  }
  const zip_int64_t count = zip_get_num_entries(z.get(), 0);
  if (count < 0) return Error{kZipUnreadable};
  if (count > kSuitcaseMaxEntries) return Error{kTooManyEntries};

  std::optional<Json> bundle;
  SuitcaseContents out;
  std::uint64_t total = 0;
  std::set<std::string, std::less<>> seenNames;
  std::set<std::string, std::less<>> seenMembers;
  for (zip_uint64_t i = 0; i < static_cast<zip_uint64_t>(count); ++i) {
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(z.get(), i, 0, &st) != 0 || (st.valid & ZIP_STAT_NAME) == 0) return Error{kBadEntryPath};
    // Names are compared after trimming, so two entries that differ only in surrounding blanks
    // count as duplicates.
    const std::string_view name = trimSpace(st.name);
    if (unsafeEntryName(name)) return Error{kBadEntryPath};
    if (isLinkEntry(z.get(), i)) return Error{kLinkEntry};
    // Two entries of one name, or two that would fill the same member (the import goes by the
    // last path element, in any case), make what a zip tool shows differ from what is imported.
    if (!seenNames.emplace(name).second) return Error{kDuplicateEntry};
    // Folder entries hold no data and are skipped only here, after the name, link and duplicate
    // checks have covered them too.
    if (name.ends_with('/')) continue;
    if (const std::string member = lastElement(name); isImportedMember(member) && !seenMembers.insert(member).second) {
      return Error{kDuplicateEntry};
    }
    // A declared size over the limit is refused before any inflating; the real byte count is
    // checked further down.
    if ((st.valid & ZIP_STAT_SIZE) != 0 && st.size > kSuitcaseMaxEntryBytes) return Error{kEntryTooLarge};
    if (total >= kSuitcaseMaxTotalBytes) return Error{kTotalTooLarge};
    // One byte beyond the remainder is allowed so that an overrun shows. With a cap of 100 and 90
    // used, the allowance is 11, and reading 11 gives 101, which is refused without inflating the
    // rest. Entries that are not imported are read as well and count toward the total.
    Result<std::string> data = readEntry(z.get(), i, kSuitcaseMaxTotalBytes - total + 1);
    if (!data.ok()) return Error{data.error()};
    total += data->size();
    if (total > kSuitcaseMaxTotalBytes) return Error{kTotalTooLarge};

    const std::string last = lastElement(name);
    if (last == "bundle.json") {
      Result<Json> doc = parseJson(*data);
      if (!doc.ok() || !doc->is_object()) return Error{kBadBundle};
      bundle = std::move(*doc);
    } else if (last == "manifest.json") {
      // A manifest that does not parse or is not an object is ignored, whereas a bad bundle.json
      // ends the import.
      if (Result<Json> doc = parseJson(*data); doc.ok() && doc->is_object()) out.manifest = std::move(*doc);
    } else if (last == "soul.md") {
      out.soul = std::move(*data);
    }
  }
  if (!bundle) return Error{kNoBundle};
  out.bundle = bundleOrInner(std::move(*bundle));
  return out;
}

Result<SuitcaseContents> readJsonSuitcase(std::string_view bytes) {
  Result<Json> doc = parseJson(trimSpace(bytes));
  if (!doc.ok() || !doc->is_object()) return Error{kNotSuitcase};
  SuitcaseContents out;
  // Three shapes are accepted, tried in this order: a non-empty "suitcase_bundle", a non-empty
  // "bundle" with optional "manifest" and "soul_md" beside it, and last the whole object as the
  // bundle. Only the second shape fills the manifest and the soul.
  if (const Json* inner = jsonObject(*doc, "suitcase_bundle"); inner != nullptr && !inner->empty()) {
    out.bundle = *inner;
    return out;
  }
  if (const Json* inner = jsonObject(*doc, "bundle"); inner != nullptr && !inner->empty()) {
    out.bundle = *inner;
    if (const Json* manifest = jsonObject(*doc, "manifest")) out.manifest = *manifest;
    if (const Json* soul = jsonMember(*doc, "soul_md"); soul != nullptr && soul->is_string()) {
      out.soul = soul->get<std::string>();
    }
    return out;
  }
  out.bundle = std::move(*doc);
  return out;
}

// ---- the writer ----

bool addMember(zip_t* z, const char* name, const std::string& text, std::time_t mtime) {
  // The text is not copied, and libzip reads it only when the archive is closed, so the string
  // must live until then. Once zip_file_add succeeds the archive owns the source; before that it
  // has to be freed here.
  zip_source_t* source = zip_source_buffer(z, text.data(), text.size(), 0);
  if (source == nullptr) return false;
  const zip_int64_t index = zip_file_add(z, name, source, ZIP_FL_ENC_UTF_8);
  if (index < 0) {
    zip_source_free(source);
    return false;
  }
  const auto at = static_cast<zip_uint64_t>(index);
  return zip_set_file_compression(z, at, ZIP_CM_DEFLATE, 0) == 0 && zip_file_set_mtime(z, at, mtime, 0) == 0;
}

}  // namespace

// The limits apply to the trimmed name, and callers must trim likewise before using it, as
// resolveSafeSuitcaseFile does. "trip.velkin-suitcase.zip" and "trip.json" pass; ".zip" fails
// because of its leading dot.
bool isSafeSuitcaseFileName(std::string_view raw) {
  const std::string_view name = trimSpace(raw);
  if (name.empty() || name.size() > 180 || name.starts_with('.')) return false;
  if (name.find("..") != std::string_view::npos) return false;
  for (const char c : name) {
    if (!nameCharOK(c)) return false;  // separators, ":" and blanks included
  }
  for (const std::string_view ending : {".velkin-suitcase.zip", ".velkin-suitcase.json", ".zip", ".json"}) {
    if (name.size() > ending.size() && name.ends_with(ending)) return true;
  }
  return false;
}

ResolvedSuitcaseFile resolveSafeSuitcaseFile(const std::string& folder, std::string_view rawName) {
  if (!isSafeSuitcaseFileName(rawName)) return refused(kSuitcaseInvalidName);
  const std::string name(trimSpace(rawName));
  const std::string cleanFolder = cleanPath(folder);
  const std::string joined = cleanPath(cleanFolder + "/" + name);
  // A check of the text alone, before the disk is touched: the joined path's parent must be
  // exactly the cleaned folder.
  if (cleanDirOf(joined) != cleanFolder) return refused(kSuitcaseTraversal);

  ResolvedSuitcaseFile out;
  // lstat does not follow links, so a link fails the regular-file test below even when it points
  // to a regular file.
  if (::lstat(joined.c_str(), &out.info) != 0) {
    // errno is saved at once, since building the message could change it. Only ENOENT sets
    // missing, which lets a caller tell an absent file from other failures.
    const int err = errno;
    out.error = std::string("lstat ") + joined + ": " + std::strerror(err);
    out.missing = err == ENOENT;
    return out;
  }
  if (!S_ISREG(out.info.st_mode)) return refused(kSuitcaseNotRegular);
  // Both sides are resolved, so a folder that is itself reached through a link still matches,
  // while a file whose real parent is elsewhere is refused.
  const std::optional<std::string> realFolder = realPath(cleanFolder);
  const std::optional<std::string> realFile = realPath(joined);
  if (!realFolder || !realFile || cleanDirOf(*realFile) != *realFolder) return refused(kSuitcaseLinkEscape);
  out.path = *realFile;
  return out;
}

std::string sanitizeSOULForSuitcase(std::string_view soul) {
  std::string text;
  text.reserve(soul.size());
  // CRLF and a lone CR both become one LF first, because the line-start anchor of the assignment
  // pattern recognises only LF.
  for (std::size_t i = 0; i < soul.size(); ++i) {
    if (soul[i] != '\r') {
      text += soul[i];
    } else {
      text += '\n';
      if (i + 1 < soul.size() && soul[i + 1] == '\n') ++i;
    }
  }
  // Whole assignment lines go first; the replacement then catches credentials standing in running
  // text. The result ends in exactly one newline, and an empty input gives just that newline.
  text = withoutAssignmentLines(text);
  RE2::GlobalReplace(&text, credentialWord(), "[REDACTED]");
  return trimmed(text) + "\n";
}

Result<SuitcaseContents> extractSuitcaseArchiveBytes(std::string_view bytes) {
  if (bytes.empty()) return Error{kEmpty};
  if (bytes.size() > kSuitcaseMaxInputBytes) return Error{kTooLarge};
  // This is the signature of a zip's first local file header. An archive without entries begins
  // differently, goes to the JSON reader and is refused there.
  if (bytes.size() >= 4 && bytes.starts_with(std::string_view("PK\x03\x04", 4))) return readZip(bytes);
  return readJsonSuitcase(bytes);
}

Result<std::string> buildSuitcaseArchiveBytes(const SuitcaseMembers& members, SystemTime exportedAt) {
  zip_error_t error;
  zip_error_init(&error);
  // A null buffer of size 0 gives an empty in-memory source that the archive is written into.
  zip_source_t* target = zip_source_buffer_create(nullptr, 0, 0, &error);
  if (target == nullptr) {
    zip_error_fini(&error);
    return Error{"生成 ZIP 归档失败"};
  }
  // The source outlives the archive's close, so that the bytes can be read back from it.
  zip_source_keep(target);
  std::unique_ptr<zip_source_t, decltype(&zip_source_free)> keep(target, &zip_source_free);
  ZipPtr z(zip_open_from_source(target, ZIP_TRUNCATE | ZIP_CREATE, &error));
  zip_error_fini(&error);
  if (!z) {
    zip_source_free(target);  // the reference the archive would have taken
    return Error{"生成 ZIP 归档失败"};
  }

  const std::time_t mtime = std::chrono::system_clock::to_time_t(exportedAt);
  const std::pair<const char*, const std::string*> order[] = {{"manifest.json", &members.manifestJson},
                                                              {"bundle.json", &members.bundleJson},
                                                              {"SOUL.md", &members.soul},
                                                              {"README.txt", &members.readme}};
  // The members are stored in this fixed order, and all carry the export time as their
  // modification time.
  for (const auto& [name, text] : order) {
    if (!addMember(z.get(), name, *text, mtime)) return Error{std::string("写入 ") + name + " 失败"};
  }
  // Closing compresses the members and writes the archive, so the member strings must still be
  // alive here. On success it also frees the handle, hence the release; on failure the handle
  // remains and is discarded by its owner.
  if (zip_close(z.get()) != 0) return Error{"生成 ZIP 归档失败"};
  (void)z.release();

  zip_stat_t st;
  zip_stat_init(&st);
  // The kept source now holds the finished archive; its size is needed to allocate the buffer
  // before reading.
  if (zip_source_stat(target, &st) != 0 || (st.valid & ZIP_STAT_SIZE) == 0 || zip_source_open(target) != 0) {
    return Error{"生成 ZIP 归档失败"};
  }
  std::string bytes(static_cast<std::size_t>(st.size), '\0');
  const zip_int64_t read = zip_source_read(target, bytes.data(), st.size);
  zip_source_close(target);
  // A short read is a failure too, so a truncated archive is never returned.
  if (read < 0 || static_cast<zip_uint64_t>(read) != st.size) return Error{"生成 ZIP 归档失败"};
  return bytes;
}

Status writeSuitcaseFile(const std::string& path, std::string_view archive) {
  const Status written = writeFileAtomic(path, archive, 0600);
  if (written.ok()) return {};
  // writeFileAtomic removes its temporary file on every failure; a rename is the last step.
  const std::string& error = written.error();
  // The message is chosen by the error text's first word, so it depends on writeFileAtomic
  // beginning its rename failures with "rename".
  if (error.starts_with("rename")) return Error{"落盘搬家包失败：" + shortErr(error)};
  return Error{"保存搬家包失败：" + shortErr(error)};
}

}  // namespace velkin
