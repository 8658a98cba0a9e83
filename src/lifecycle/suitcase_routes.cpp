/*
 * Serves the suitcase route: GET lists or downloads the packages kept in the backups folder, POST
 * exports a new one or imports one. An export asks the day service for a bundle, falls back to a
 * local one, then builds the archive in memory and saves it. An import reads its contents from
 * base64 text, inline JSON or a kept file, offers the bundle to the day service and, unless that
 * refuses, applies identity and persona to the desktop. Both actions run under one lock taken
 * without waiting, so a second POST meanwhile gets 409.
 */
#include "lifecycle/suitcase_routes.h"

#include "common/clock.h"
#include "common/config_store.h"
#include "common/error_text.h"
#include "common/files.h"
#include "common/log.h"
#include "common/record_decode.h"
#include "common/text.h"
#include "common/tokens.h"
#include "conversation/gateway/supervisor.h"
#include "conversation/identity/character_pack_sync.h"
#include "conversation/identity/identity_store.h"
#include "conversation/profile/model_id.h"
#include "lifecycle/lifecycle.h"
#include "lifecycle/suitcase_archive.h"
#include "lifecycle/suitcase_contents.h"
#include "living/kit/partner_refusal.h"
#include "living/kit/phone_client.h"
#include "living/kit/phone_paths.h"
#include "living/kit/privacy_filter.h"
#include "living/kit/route_registry.h"
#include "server/desktop.h"
#include "server/request_helpers.h"
#include "server/shell_routes.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <variant>

namespace velkin {

namespace {

using namespace std::chrono_literals;

// Larger than the base64 cap below, so an archive text between the two limits reaches its own
// check and is refused as ARCHIVE_TOO_LARGE rather than as a bad body.
constexpr std::int64_t kSuitcaseBodyCap = 32 * 1024 * 1024;
// 16 MiB encodes to 4 * 5592406 = 22369624 characters, so a full-sized archive passes with 1021 to
// spare, while longer text is refused before it is decoded.
constexpr std::size_t kMaxBase64Chars = 22370645;
constexpr auto kMigrationLimit = 15s;
constexpr std::int64_t kMigrationReplyCap = 24 * 1024 * 1024;
constexpr auto kPackNoticeLimit = 2s;
constexpr char kRoute[] = "/api/v07/suitcase";

// ---- replies ----

// {ok: false, error, reason}
PartnerRefusal suitcaseRefusal(int status, std::string_view error, std::string_view reason) {
  return PartnerRefusal{.status = status, .reason = std::string(reason), .error = std::string(error)};
}

void writeError(ReplyWriter& w, int status, std::string_view error, std::string_view reason) {
  writePartnerRefusal(w, suitcaseRefusal(status, error, reason));
}

void writeReason(ReplyWriter& w, int status, std::string_view reason) {
  writePartnerRefusal(w, partnerRefusal(status, reason));
}

std::string backupDir(Desktop& desk) { return joinPath(desk.appDataDir(), "backups"); }


// File names that pass isSafeSuitcaseFileName hold only unreserved characters, so they go into
// a query unescaped.
std::string downloadURL(const std::string& name) { return std::string(kRoute) + "?download=" + name; }

// ---- the body ----

struct SuitcaseBody {
  std::string action;
  std::string profileMode;
  // Unset is not false: handleExport takes an absent value as true.
  std::optional<bool> keepPractice;
  std::vector<std::string> keepSkillIDs;
  std::string leaveBehindNote;
  std::string fileName;
  std::string name;
  std::string filename;
  std::string archiveBase64;
  // Points into the document given to decodeBody, so that document must outlive this struct and
  // stay unchanged; handleSuitcase keeps both in one scope.
  const Json* bundleJson = nullptr;  // inside the decoded document
};

// A string member, absent or null as empty; another type fails.
bool textMember(const Json& doc, const char* key, std::string& out) {
  const auto it = doc.find(key);
  if (it == doc.end() || it->is_null()) return true;
  if (!it->is_string()) return false;
  out = it->get<std::string>();
  return true;
}

// One member of a wrong type fails the whole body, even if the requested action would not use it.
// The exception is bundle_json, whose type is judged later in fromInline.
std::optional<SuitcaseBody> decodeBody(const Json& doc) {
  SuitcaseBody b;
  for (const auto& [key, field] : {std::pair{"action", &b.action},
                                   {"profile_mode", &b.profileMode},
                                   {"leave_behind_note", &b.leaveBehindNote},
                                   {"file_name", &b.fileName},
                                   {"name", &b.name},
                                   {"filename", &b.filename},
                                   {"archive_base64", &b.archiveBase64}}) {
    if (!textMember(doc, key, *field)) return std::nullopt;
  }
  if (const auto it = doc.find("keep_practice"); it != doc.end() && !it->is_null()) {
    if (!it->is_boolean()) return std::nullopt;
    b.keepPractice = it->get<bool>();
  }
  if (const auto it = doc.find("keep_skill_ids"); it != doc.end() && !it->is_null()) {
    if (!it->is_array()) return std::nullopt;
    for (const Json& id : *it) {
      if (!id.is_string()) return std::nullopt;
      b.keepSkillIDs.push_back(id.get<std::string>());
    }
  }
  if (const auto it = doc.find("bundle_json"); it != doc.end() && !it->is_null()) b.bundleJson = &*it;
  return b;
}

// ---- listing and download ----

struct KeptSuitcase {
  std::string name;
  std::int64_t size = 0;
  std::int64_t mtimeNanos = 0;
};

std::int64_t mtimeNanos(const struct stat& st) {
  // Present times are near 1.7e18 nanoseconds, well inside the signed 64-bit range of about
  // 9.2e18.
  return static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
}

Json listSuitcases(const std::string& folder) {
  std::vector<KeptSuitcase> kept;
  if (DIR* dir = ::opendir(folder.c_str())) {
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(dir)) {
      // Only an early filter: some file systems report DT_UNKNOWN, which passes here, and
      // resolveSafeSuitcaseFile then decides from the file's real type.
      if (entry->d_type == DT_DIR || entry->d_type == DT_LNK) continue;
      if (isSafeSuitcaseFileName(entry->d_name)) names.emplace_back(entry->d_name);
    }
    ::closedir(dir);
    for (const std::string& name : names) {
      const ResolvedSuitcaseFile file = resolveSafeSuitcaseFile(folder, name);
      // A file that was removed or is refused after the directory was read is left out; it does
      // not fail the whole list.
      if (file.ok()) kept.push_back({name, static_cast<std::int64_t>(file.info.st_size), mtimeNanos(file.info)});
    }
  } else {
    logf("v07 suitcase: 读取搬家包目录失败（{}），按空列表返回", std::strerror(errno));
  }
  // Newest first. Files with equal times may come in either order, since this sort is not stable.
  std::sort(kept.begin(), kept.end(),
            [](const KeptSuitcase& a, const KeptSuitcase& b) { return a.mtimeNanos > b.mtimeNanos; });
  Json list = Json::array();
  for (const KeptSuitcase& s : kept) {
    const SystemTime modified{std::chrono::duration_cast<SystemTime::duration>(std::chrono::nanoseconds(s.mtimeNanos))};
    // created_at carries the modification time, the same value the list is sorted by.
    list.push_back(Json{{"name", s.name},
                        {"filename", s.name},
                        {"size", s.size},
                        {"size_bytes", s.size},
                        {"created_at", rfc3339Local(modified)},
                        {"download_url", downloadURL(s.name)}});
  }
  return list;
}

// Opens a resolved suitcase without following a link that took its place since, and checks
// through the open descriptor that it is still a regular file.
struct OpenedSuitcase {
  UniqueFd fd;
  std::uint64_t size = 0;
  bool regular = false;
};

std::optional<OpenedSuitcase> openSuitcase(const std::string& path) {
  // O_NOFOLLOW makes the open fail when the last path element is now a link, O_NONBLOCK keeps a
  // FIFO in that place from blocking the request, and O_CLOEXEC keeps the descriptor out of
  // programs started meanwhile.
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (!fd) return std::nullopt;
  struct stat st {};
  // The size comes from the descriptor too, so it belongs to the file that is open even if the
  // path is replaced afterwards. A file that is not regular is reported through the flag, and the
  // callers choose the reply.
  if (::fstat(fd.get(), &st) != 0) return std::nullopt;
  OpenedSuitcase out;
  out.regular = S_ISREG(st.st_mode);
  out.size = static_cast<std::uint64_t>(st.st_size);
  out.fd = std::move(fd);
  return out;
}

void handleDownload(Desktop& desk, ReplyWriter& w, std::string_view requested) {
  const std::string name(trimSpace(requested));
  const ResolvedSuitcaseFile file = resolveSafeSuitcaseFile(backupDir(desk), name);
  // Must be tested before ok(): a missing file also has its error set, so the other order would
  // answer 400 instead of 404.
  if (file.missing) return writeError(w, 404, "FILE_NOT_FOUND", "找不到指定的搬家包文件");
  if (!file.ok()) return writeError(w, 400, "INVALID_FILE_NAME", "搬家包文件名不合法");
  std::optional<OpenedSuitcase> opened = openSuitcase(file.path);
  if (!opened) return writeError(w, 404, "FILE_NOT_FOUND", "无法读取搬家包文件");
  if (!opened->regular) return writeError(w, 400, "INVALID_FILE", "无效的搬家包文件");
  const bool json = toLowerUnicode(name).ends_with(".json");
  w.setHeader("Content-Type", json ? "application/json; charset=utf-8" : "application/zip");
  // The name rule admits no quote, backslash or line break, so the name fits the quoted header
  // value unescaped.
  w.setHeader("Content-Disposition", "attachment; filename=\"" + name + "\"");
  w.setHeader("X-Content-Type-Options", "nosniff");
  w.setHeader("Cache-Control", "no-store");
  // Sends from the descriptor that was checked, without going back to the path, and with the size
  // measured on it.
  w.sendFile(200, std::move(opened->fd), opened->size);
}

// ---- export ----

// What the day service's export gave: its bundle and summary, or why the local ones are used.
struct ExportUpstream {
  std::optional<Json> bundle;
  std::optional<Json> summary;
  std::optional<Json> refusal;  // a 400 that ends the export
  // Reaches the reply only when the local bundle is used.
  Json fallbackReason = Json::object();
};

// The direct member wins over the one inside data; a null return means neither was found.
const Json* memberOrDataMember(const Json& doc, std::string_view key) {
  if (const Json* direct = jsonObject(doc, key)) return direct;
  const Json* data = jsonObject(doc, "data");
  return data == nullptr ? nullptr : jsonObject(*data, key);
}

bool okTrue(const Json& doc) {
  const Json* ok = jsonMember(doc, "ok");
  return ok != nullptr && ok->is_boolean() && ok->get<bool>();
}

// Not the negation of okTrue: a reply whose ok is absent or no boolean is neither. The import
// relies on this, as ok false ends it, while a reply without a verdict only has its status noted.
bool okFalse(const Json& doc) {
  const Json* ok = jsonMember(doc, "ok");
  return ok != nullptr && ok->is_boolean() && !ok->get<bool>();
}

Json exportCall(const SuitcaseBody& body, const std::string& profileMode, bool keepPractice) {
  Json call = {{"action", "export_suitcase"}, {"keep_practice", keepPractice}};
  // The day service is sent full_practice where the request says full_companion. Other modes pass
  // unchanged, and an empty one is left out of the call.
  if (!profileMode.empty()) call["profile_mode"] = profileMode == "full_companion" ? "full_practice" : profileMode;
  // Blank ids are dropped and a list left empty is omitted: [" a ", " "] is sent as ["a"], and ["
  // "] is not sent.
  Json skills = Json::array();
  for (const std::string& id : body.keepSkillIDs) {
    if (std::string kept = trimmed(id); !kept.empty()) skills.push_back(std::move(kept));
  }
  if (!skills.empty()) call["keep_skill_ids"] = std::move(skills);
  if (std::string note = trimmed(body.leaveBehindNote); !note.empty()) call["leave_behind_note"] = std::move(note);
  return call;
}

// Ends in a bundle, a refusal, or neither, with fallbackReason saying why. Only a 400 without ok
// true stops the export; any other failure lets it go on with a local bundle, so a suitcase can be
// made while the day service is down.
ExportUpstream askDayServiceToExport(Desktop& desk, const Json& call) {
  ExportUpstream out;
  if (!desk.phone().dayServiceUp(kDayProbeLimit)) {
    out.fallbackReason["local_only"] = true;
    return out;
  }
  const PhoneReply reply =
      desk.phone().phonePostJSONLarge(kV02RuntimeMigrationPath, call, kMigrationLimit, kMigrationReplyCap);
  if (reply.failed() || !reply.doc) {
    out.fallbackReason["upstream_error"] = shortErr(reply.error.value_or("empty reply"));
    return out;
  }
  if (!okTrue(reply.doc->members()) && reply.status == 400) {
    out.refusal = dayDocumentAsIs(*reply.doc);
    return out;
  }
  if (okTrue(reply.doc->members())) {
    if (const Json* bundle = memberOrDataMember(reply.doc->members(), "suitcase_bundle")) out.bundle = *bundle;
    // Taken independently of the bundle: a summary that comes alone is still used beside the local
    // bundle.
    if (const Json* summary = memberOrDataMember(reply.doc->members(), "summary")) out.summary = *summary;
  }
  // Also covers a reply with ok true but no bundle, which then shows, for example, upstream_status
  // 200 as the reason for the fallback.
  if (!out.bundle) out.fallbackReason["upstream_status"] = reply.status;
  return out;
}

// A name no file (nor link) in the folder has: the plain one, else the millisecond variant.
std::string freshSuitcaseName(const std::string& folder, SystemTime at) {
  std::string name = suitcaseFileName(at, false);
  struct stat st {};
  // The plain name has a resolution of one second, so two exports within a second would share it.
  // lstat also finds a link whose target is gone, where stat would fail and make the name look
  // free.
  if (::lstat(joinPath(folder, name).c_str(), &st) == 0) name = suitcaseFileName(at, true);
  return name;
}

void handleExport(Desktop& desk, ReplyWriter& w, const SuitcaseBody& body) {
  const Config cfg = desk.config().current();
  const IdentityView view = ReadIdentityView(desk.wsl(), cfg);
  // SuitcaseIdentity requires a sanitised persona and its consumers do not clean it again. This
  // text ends up in SOUL.md, in the manifest and, unless the bundle has a checksum, in the
  // bundle's desktop_identity.
  const SuitcaseIdentity identity{view.identity.name, view.identity.pronoun,
                                  sanitizeSOULForSuitcase(view.soulContent)};
  // The time is read once and reused, so the file name, manifest, read-me and zip stamps agree
  // even if the clock passes a second during the day service call.
  const SuitcaseExportRequest request{desk.lifecycle().suitcaseNow(), trimmed(body.profileMode),
                                      body.keepPractice.value_or(true)};

  ExportUpstream upstream = askDayServiceToExport(desk, exportCall(body, request.profileMode, request.keepPractice));
  if (upstream.refusal) return writePartnerV07JSON(w, 400, std::move(*upstream.refusal));
  const bool fallback = !upstream.bundle;
  Json bundle = fallback ? localFallbackSuitcaseBundle(request, identity) : std::move(*upstream.bundle);
  const Json summary = upstream.summary ? std::move(*upstream.summary) : localSuitcaseSummary(request, identity, bundle);
  // Must run before suitcaseMembers serialises the bundle. The summary may be built earlier, since
  // it needs only profile_mode, which this call does not change.
  amendSuitcaseBundle(bundle, identity);

  // The archive is complete in memory before a file name is chosen, so a failure to build it
  // leaves the folder untouched.
  const Result<std::string> archive =
      buildSuitcaseArchiveBytes(suitcaseMembers(request, identity, bundle, summary), request.exportedAt);
  if (!archive.ok()) return writeReason(w, 500, archive.error());
  const std::string folder = backupDir(desk);
  const std::string name = freshSuitcaseName(folder, request.exportedAt);
  if (const Status saved = writeSuitcaseFile(joinPath(folder, name), *archive); !saved.ok()) {
    return writeReason(w, 500, saved.error());
  }
  Json reply = {{"ok", true},
                {"file_name", name},
                {"filename", name},
                {"name", name},
                {"download_url", downloadURL(name)},
                {"size", archive->size()},
                {"size_bytes", archive->size()},
                {"summary", summary}};
  if (fallback) {
    reply["local_fallback"] = true;
    // Adds the recorded reason: local_only, upstream_error or upstream_status.
    reply.update(upstream.fallbackReason);
  }
  writePartnerV07JSON(w, 200, std::move(reply));
}

// ---- import: the source ----

using SourceResult = std::variant<SuitcaseContents, PartnerRefusal>;

// "DATA:application/zip;base64,UEsD" gives "UEsD". Text without a comma, or whose start is not
// "data:" in any case, comes back whole and is left for the decoder to judge.
std::string withoutDataURLHead(std::string_view text) {
  const std::size_t comma = text.find(',');
  if (comma == std::string_view::npos) return std::string(text);
  std::string head(text.substr(0, std::min<std::size_t>(comma, 5)));
  for (char& c : head) c = asciiLower(c);
  if (!head.starts_with("data:")) return std::string(text);
  return trimmed(text.substr(comma + 1));
}

// Standard base64 with its padding, else without it.
std::optional<std::string> decodeBase64Either(const std::string& text) {
  if (Result<std::string> padded = base64Decode(text); padded.ok()) return std::move(*padded);
  // Text that already has padding has failed as it stood, and a remainder of 1 cannot occur in
  // base64, since one character carries only six bits of a byte.
  if (text.find('=') != std::string::npos || text.size() % 4 == 1) return std::nullopt;
  std::string repadded = text;
  // Six characters give (4 - 2) % 4 = 2, so "UEsDBA" becomes "UEsDBA==". The outer modulo makes a
  // length that divides by four add nothing instead of four signs.
  repadded.append((4 - text.size() % 4) % 4, '=');
  if (Result<std::string> unpadded = base64Decode(repadded); unpadded.ok()) return std::move(*unpadded);
  return std::nullopt;
}

SourceResult fromBase64(const std::string& trimmedText) {
  const std::string text = withoutDataURLHead(trimmedText);
  // Measured after the data URL head is gone and before decoding. This bounds the text only; the
  // archive reader applies the exact 16 MiB limit to the decoded bytes.
  if (text.size() > kMaxBase64Chars) return suitcaseRefusal(400, "ARCHIVE_TOO_LARGE", "上传的搬家包超过 16MB 安全上限");
  const std::optional<std::string> bytes = decodeBase64Either(text);
  if (!bytes) return suitcaseRefusal(400, "BAD_BASE64", "搬家包 Base64 编码无效");
  Result<SuitcaseContents> contents = extractSuitcaseArchiveBytes(*bytes);
  if (!contents.ok()) return suitcaseRefusal(400, "BAD_ARCHIVE", contents.error());
  return std::move(*contents);
}

SourceResult fromInline(const Json& value) {
  if (value.is_object()) {
    SuitcaseContents contents;
    const Json* inner = jsonObject(value, "suitcase_bundle");
    // Takes either a bundle or a document wrapping one as suitcase_bundle; the wrapped one counts
    // only when it has members. No manifest or SOUL.md comes this way, so a persona can come only
    // from the bundle's desktop_identity.
    contents.bundle = inner != nullptr && !inner->empty() ? *inner : value;
    return contents;
  }
  if (!value.is_string()) return suitcaseRefusal(400, "BAD_BUNDLE_JSON", "bundle_json 必须为 JSON 对象或字符串");
  // A string is read like the bytes of an archive, so it may hold a bundle's JSON text.
  Result<SuitcaseContents> contents = extractSuitcaseArchiveBytes(value.get_ref<const std::string&>());
  if (!contents.ok()) return suitcaseRefusal(400, "BAD_BUNDLE_JSON", contents.error());
  return std::move(*contents);
}

SourceResult fromStoredFile(const std::string& folder, const std::string& name) {
  const ResolvedSuitcaseFile file = resolveSafeSuitcaseFile(folder, name);
  if (!file.ok()) return suitcaseRefusal(400, "INVALID_FILE_NAME", "指定的搬家包文件名无效或不存在");
  std::optional<OpenedSuitcase> opened = openSuitcase(file.path);
  if (!opened || !opened->regular) return suitcaseRefusal(400, "READ_FAILED", "无法读取搬家包文件");
  // Checked before the buffer below is allocated, because its length comes from this size.
  if (opened->size > kSuitcaseMaxInputBytes) return suitcaseRefusal(400, "ARCHIVE_TOO_LARGE", "搬家包文件超过 16MB 安全上限");
  // Read through the opened descriptor, at most one byte beyond its size at opening.
  std::string bytes(static_cast<std::size_t>(opened->size) + 1, '\0');
  std::size_t got = 0;
  // read may return less than asked, so the loop runs until the end of the file or a full buffer.
  // A 100 byte file gets a buffer of 101 and normally stops at 100; reaching 101 shows that it
  // grew after opening.
  while (got < bytes.size()) {
    const ssize_t n = ::read(opened->fd.get(), bytes.data() + got, bytes.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return suitcaseRefusal(400, "READ_FAILED", "无法读取搬家包文件");
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  bytes.resize(got);
  // The limit is tested again for a file that grew: one of exactly 16777216 bytes at opening
  // passes the first test but can yield 16777217 here.
  if (bytes.size() > kSuitcaseMaxInputBytes) return suitcaseRefusal(400, "ARCHIVE_TOO_LARGE", "搬家包文件超过 16MB 安全上限");
  Result<SuitcaseContents> contents = extractSuitcaseArchiveBytes(bytes);
  if (!contents.ok()) return suitcaseRefusal(400, "BAD_ARCHIVE", contents.error());
  return std::move(*contents);
}

// Base64 text wins over every other source, then a kept file named by file_name or name, then the
// inline bundle.
SourceResult importSource(Desktop& desk, const SuitcaseBody& body) {
  const std::string archive = trimmed(body.archiveBase64);
  std::string stored = trimmed(body.fileName);
  if (stored.empty()) stored = trimmed(body.name);
  // filename counts only when no other source is given, so an upload that merely mentions its file
  // name is not taken for a kept file.
  if (stored.empty() && archive.empty() && body.bundleJson == nullptr) stored = trimmed(body.filename);
  if (!archive.empty()) return fromBase64(archive);
  if (stored.empty() && body.bundleJson != nullptr) return fromInline(*body.bundleJson);
  if (stored.empty()) return suitcaseRefusal(400, "MISSING_SOURCE", "请提供 file_name、archive_base64 或 bundle_json");
  return fromStoredFile(backupDir(desk), stored);
}

// ---- import: the day service, then the desktop ----

struct ImportUpstream {
  Json receipt;
  std::optional<Json> dayIdentity;
  std::optional<std::pair<int, Json>> refusal;  // an ok false reply: status and document
};

ImportUpstream askDayServiceToImport(Desktop& desk, const Json& bundle, const std::string& modelID, SystemTime now) {
  ImportUpstream out;
  // Prepared before the call, so that every path without a receipt from the service still returns
  // one. An import_receipt replaces it whole, including these two members.
  out.receipt = Json{{"imported_at", rfc3339Local(now)}, {"target_model_id", modelID}};
  if (!desk.phone().dayServiceUp(kDayProbeLimit)) {
    out.receipt["local_only"] = true;
    return out;
  }
  Json call = {{"action", "import_suitcase"}, {"bundle", bundle}};
  if (!modelID.empty()) call["target_model_id"] = modelID;
  const PhoneReply reply =
      desk.phone().phonePostJSONLarge(kV02RuntimeMigrationPath, call, kMigrationLimit, kMigrationReplyCap);
  if (reply.failed()) {
    out.receipt["upstream_error"] = shortErr(reply.error.value_or(""));
    return out;
  }
  // No refusal: the status is noted and the import goes on locally. This has to stand before the
  // okFalse test, or a 404 whose document says ok false would end the import.
  if (!reply.doc || reply.status == 404) {
    out.receipt["upstream_status"] = reply.status;
    return out;
  }
  if (okFalse(reply.doc->members())) {
    // A status from 400 to 499 is kept, and any other becomes 400, so a refusal sent with status
    // 200 does not reach the client as a success.
    out.refusal = std::pair{reply.status >= 400 && reply.status <= 499 ? reply.status : 400, dayDocumentAsIs(*reply.doc)};
    return out;
  }
  if (!okTrue(reply.doc->members())) {
    out.receipt["upstream_status"] = reply.status;
    return out;
  }
  if (const Json* receipt = memberOrDataMember(reply.doc->members(), "import_receipt")) out.receipt = *receipt;
  if (const Json* identity = memberOrDataMember(reply.doc->members(), "identity")) out.dayIdentity = *identity;
  return out;
}

// Steps after the day service: identity, persona, window, gateway, character pack, carrier check.
IdentityView applyImportLocally(Desktop& desk, const Config& cfg, const SuitcaseContents& contents,
                                const ImportUpstream& upstream, const std::string& modelID) {
  // The starting view. Each later step replaces it only when it succeeds, so a failed sync or
  // write leaves the last good view for the window title, the notice and the reply.
  IdentityView result = ReadIdentityView(desk.wsl(), cfg);
  const Json merged =
      mergeImportedIdentity(contents, upstream.dayIdentity ? &*upstream.dayIdentity : nullptr, upstream.receipt);
  if (!merged.empty()) {
    if (Result<IdentityView> synced = SyncCharacterPackToIdentityAndSOUL(desk.wsl(), cfg, merged); synced.ok()) {
      result = std::move(*synced);
    }
  }
  // Runs after the identity sync, so a persona that was written provides the final view.
  if (const std::string persona = importedPersonaText(contents); !trimSpace(persona).empty()) {
    // The archive may have been made or edited elsewhere, so its text is sanitised here again,
    // before the template test and the write.
    const std::string clean = sanitizeSOULForSuitcase(persona);
    if (!isTemplatePersona(clean)) {
      if (Result<IdentityView> written = WriteSOUL(desk.wsl(), cfg, clean, false); written.ok()) {
        result = std::move(*written);
      }
    }
  }
  syncWindowTitle(desk, result.identity.name);
  // Reads the configuration anew, because cfg was taken before the day service call and may have
  // changed since.
  desk.sup().ReconfigureLater(desk.config().current());
  const std::string& name = result.identity.name;
  // An empty name and the literal "TA" are not sent on. The notice's result is ignored, and its 2
  // second limit bounds how long it can hold up the import.
  if (!name.empty() && name != "TA" && desk.phone().dayServiceUp(kDayProbeLimit)) {
    (void)desk.phone().phonePostJSON(
        kCharacterPackPath,
        Json{{"action", "update_identity"}, {"display_name", name}, {"pronouns", result.identity.pronoun}},
        kPackNoticeLimit);
  }
  notifyModelCarrierCheck(desk.phone(), {modelID});
  return result;
}

void handleImport(Desktop& desk, ReplyWriter& w, const SuitcaseBody& body) {
  SourceResult source = importSource(desk, body);
  if (const PartnerRefusal* refused = std::get_if<PartnerRefusal>(&source)) return writePartnerRefusal(w, *refused);
  // Refers into source, which therefore has to live until the function ends.
  const SuitcaseContents& contents = std::get<SuitcaseContents>(source);
  // Applies to all three kinds of source, since the archive reader accepts an empty bundle.
  if (contents.bundle.empty()) return writeError(w, 400, "EMPTY_BUNDLE", "搬家包内容为空");

  const Config cfg = desk.config().current();
  const std::string modelID = trimmed(ModelID(desk.py(), cfg));
  ImportUpstream upstream = askDayServiceToImport(desk, contents.bundle, modelID, desk.lifecycle().suitcaseNow());
  // A refusal returns here, before any step has changed the desktop's identity or persona.
  if (upstream.refusal) return writePartnerV07JSON(w, upstream.refusal->first, std::move(upstream.refusal->second));

  const IdentityView view = applyImportLocally(desk, cfg, contents, upstream, modelID);
  Json reply = {{"ok", true}, {"import_receipt", std::move(upstream.receipt)}};
  reply["identity"] = Json::parse(dumpJson(recordJson(view)));
  writePartnerV07JSON(w, 200, std::move(reply));
}

// ---- the route ----

void handleSuitcase(Desktop& desk, const Request& r, ReplyWriter& w) {
  const Json refusal405 = {{"ok", false}, {"error", "METHOD_NOT_ALLOWED"}, {"reason", "仅支持 GET 或 POST 请求"}};
  if (!requireMethod(r, w, {"GET", "POST"}, refusal405)) return;
  // The folder is made for GET as well, so a first listing finds it empty instead of failing to
  // open it. A failure to make it is ignored here and shows in the step that needs the folder.
  const std::string folder = backupDir(desk);
  (void)makeDirs(folder, 0700);
  if (r.method == "GET") {
    if (const std::optional<std::string> download = r.queryValue("download")) return handleDownload(desk, w, *download);
    Json list = listSuitcases(folder);
    return writePartnerV07JSON(w, 200, Json{{"ok", true}, {"files", list}, {"suitcases", list}, {"backup_dir", folder}});
  }

  // Held until the handler returns, so an export's search for a free name and its write are not
  // interleaved with another export. Taking it before the body is read also turns a busy request
  // away without reading up to 32 MiB.
  const std::unique_lock lock = desk.lifecycle().tryLockSuitcase();
  if (!lock.owns_lock()) return writeError(w, 409, "SUITCASE_BUSY", "另一个搬家导出/导入正在进行，请稍后再试");
  Json doc;
  std::optional<SuitcaseBody> body;
  // A body that is no JSON object and one with a wrongly typed member both leave body unset, and
  // so share one reply.
  if (decodeJSONObjectBody(w, r, kSuitcaseBodyCap, false, &doc)) body = decodeBody(doc);
  if (!body) return writeError(w, 400, "BAD_JSON", "BAD_JSON");
  // Trimmed and lowered, so " Export " is accepted as export.
  const std::string action = toLowerUnicode(trimSpace(body->action));
  if (action == "export") return handleExport(desk, w, *body);
  if (action == "import") return handleImport(desk, w, *body);
  writeError(w, 400, "INVALID_ACTION", "仅支持 export 或 import 操作");
}

}  // namespace

void registerSuitcaseRoutes(PartnerRouteBindings& bindings) { bindings.bind(kRoute, handleSuitcase); }

}  // namespace velkin
