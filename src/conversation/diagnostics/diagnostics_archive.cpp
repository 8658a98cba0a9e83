/*
 * Gathers a profile's settings, identity, status and log tails as named texts and writes them into
 * one zip file. buildDiagnostics holds the export lock, opens the archive and lets collectEntries
 * prepare the texts. The secret values of the three settings files are collected first, because
 * ArchiveEntries masks them in each text it is given. The finished entries stay in memory until
 * zip_close, which is when libzip reads them.
 */
#include "conversation/diagnostics/diagnostics_archive.h"

#include "common/config_store.h"
#include "common/files.h"
#include "common/json.h"
#include "common/record_decode.h"
#include "common/version.h"
#include "conversation/diagnostics/diagnostics_redact.h"
#include "conversation/diagnostics/log_view.h"
#include "conversation/gateway/supervisor.h"
#include "conversation/identity/identity_file.h"
#include "conversation/identity/identity_store.h"
#include "conversation/profile/backend_paths.h"
#include "conversation/profile/memory_wiring.h"
#include "conversation/profile/settings_state.h"
#include "conversation/sessions/chat_sessions.h"
#include "conversation/sessions/current_session.h"
#include "conversation/sessions/status_snapshot.h"
#include "platform/autostart.h"
#include "platform/profile_file.h"
#include "platform/wsl_host.h"
#include "server/desktop.h"

#include <zip.h>

#include <cstdio>
#include <deque>
#include <memory>
#include <optional>
#include <set>
#include <utility>
#include <vector>

namespace velkin {

namespace {

// Must stay within 1 to kMaxLogLines (400), since logLineCount turns a count outside that range
// into 200. The README table states the same 300 in its own text.
constexpr int kDiagnosticLogLines = 300;

#if defined(__x86_64__)
constexpr const char* kPlatform = "linux/amd64";
#elif defined(__aarch64__)
constexpr const char* kPlatform = "linux/arm64";
#else
constexpr const char* kPlatform = "linux/unknown";
#endif

#if defined(__clang__)
// Clang is tested first because it defines __VERSION__ as well and would otherwise be reported as
// g++.
constexpr const char* kCompiler = "clang " __clang_version__;
#else
constexpr const char* kCompiler = "g++ " __VERSION__;
#endif

// The names are matched by hand to those collectEntries passes to add; a renamed entry has to be
// changed in both places.
constexpr std::pair<const char*, const char*> kReadmeEntries[] = {
    {"summary.json", "版本、路径、模块状态、记忆链路、主管状态"},
    {"config.yaml", "配置（密钥打码）"},
    {"tavik.json", "主体行为开关和通道绑定"},
    {"env.redacted.txt", "环境变量（密钥打码）"},
    {"identity.json", "称呼/代词，以及 SOUL.md 是否被你自定义过"},
    {"runtime-status.json", "插件自报的模块状态"},
    {"desktop.log", "桌面端日志，最后 300 行"},
    {"gateway.log", "后端网关日志，最后 300 行"},
    {"panic.log", "（如果有）崩溃堆栈"},
};

std::string readmeText() {
  std::string text =
      "velkin 诊断包\n==============\n\n这个包用来排查问题。里面所有密钥都已经打码（redacted），\n"
      "不包含对话内容，也不包含人格文件正文。\n\n文件说明：\n";
  for (const auto& [name, what] : kReadmeEntries) {
    char column[32];
    // Two spaces and a name padded to 22 make 24 characters, so the descriptions line up; a name
    // beyond 29 characters would be cut to fit the 32 bytes.
    std::snprintf(column, sizeof column, "  %-22s", name);
    text += std::string(column) + what + "\n";
  }
  text += "\n把这些发给开发者就能定位大部分问题。\n";
  return text;
}

OrderedJson summaryJson(Desktop& desk, const Config& cfg, SystemTime at) {
  const Identity identity = ReadIdentity(desk.wsl(), cfg);
  const IdentityView view = ReadIdentityView(desk.wsl(), cfg);
  const MemoryWiring wiring = ReadWiring(desk.wsl(), cfg);
  OrderedJson s = OrderedJson::object();
  s["app"] = {{"compiler", kCompiler}, {"hidden", desk.hiddenStart()}, {"os", kPlatform}, {"version", kProgramVersion}};
  s["autostart"] = autostartStateJson(ReadAutostart());
  s["generated_at"] = rfc3339Local(at);
  s["identity"] = {{"has_name", identity.name != "TA"},
                   {"name", identity.name},
                   {"pronoun", identity.pronoun},
                   {"soul_customized", view.soulCustomized}};
  s["paths"] = {{"appdata", desk.appDataDir()},
                {"distro", cfg.distro},
                {"port", cfg.port},
                {"profile", cfg.profile},
                {"root", cfg.root}};
  const Paths paths(desk.readers(), cfg);
  const SessionInfo session = SessionInfoOf(paths, CurrentSession(desk.wsl(), cfg));
  s["session"] = {{"id", session.id},
                  {"started_at", session.startedAt},
                  {"updated_at", session.updatedAt},
                  {"messages", session.messages},
                  {"current", session.current}};
  Snapshot snapshot = Collect(paths);
  // A non-empty identity name replaces the snapshot's, and the pronoun goes with it so that both
  // come from the same source.
  if (!identity.name.empty()) {
    snapshot.name = identity.name;
    snapshot.pronoun = identity.pronoun;
  }
  snapshot.memory.lastText.clear();  // the archive holds no conversation text
  s["snapshot"] = recordJson(snapshot);
  s["supervisor"] = supSnapshotJson(desk.sup().Snapshot());
  s["wiring"] = {{"resolver_live_text_gate", wiring.liveTextGate},
                 {"resolver_anchor_window_seconds", wiring.windowSeconds}};
  return s;
}

// One archive entry: its name and text, or nothing when it is left out.
struct Entry {
  std::string name;
  std::string text;
};

// Keeps the entries in the order added and masks the known secrets in each text on the way in. The
// set is fixed at construction, so it must be complete before the first add.
class ArchiveEntries {
 public:
  explicit ArchiveEntries(std::set<std::string> secrets) : secrets_(std::move(secrets)) {}
  void add(std::string name, std::string_view text) {
    entries_.push_back({std::move(name), maskKnownSecrets(text, secrets_)});
  }
  const std::vector<Entry>& entries() const { return entries_; }

 private:
  std::set<std::string> secrets_;
  std::vector<Entry> entries_;
};

// A file that fails to read for whatever reason gives nullopt, and collectEntries then leaves its
// entry out; a file that is merely empty gives an empty text and keeps its entry.
std::optional<std::string> profileText(WslHost& host, const Config& cfg, std::string_view relative) {
  const FileRead file = host.shareRead(profileFile(host, cfg, relative));
  if (!file.ok()) return std::nullopt;
  return file.bytes;
}

std::string logEntry(const LogView& view) {
  if (!view.error.empty()) return "(" + view.error + ")\n";
  return sanitizeDiagnosticLogText(view.text);
}

std::vector<Entry> collectEntries(Desktop& desk, const Config& cfg, SystemTime at) {
  WslHost& host = desk.wsl();
  const auto configYaml = profileText(host, cfg, "config.yaml");
  const auto tavik = profileText(host, cfg, "tavik/config.json");
  const auto env = profileText(host, cfg, ".env");
  std::set<std::string> secrets;
  // All three files are searched before the first entry is made: a token that stands only in .env
  // may be repeated in the gateway log, and it is masked there by value only if the set already
  // holds it.
  for (const auto* text : {&configYaml, &tavik, &env}) {
    if (*text) collectSecretValues(**text, secrets);
  }

  ArchiveEntries out(std::move(secrets));
  out.add("summary.json", dumpJson(summaryJson(desk, cfg, at), 2));
  if (configYaml) out.add("config.yaml", redactSecrets(*configYaml));
  if (tavik) out.add("tavik.json", redactSecrets(*tavik));
  if (env) out.add("env.redacted.txt", redactSecrets(*env));
  const IdentityView view = ReadIdentityView(host, cfg);
  out.add("identity.json", dumpJson(OrderedJson{{"name", view.identity.name},
                                                {"pronoun", view.identity.pronoun},
                                                {"soul_hash", view.identity.soulHash},
                                                {"soul_customized", view.soulCustomized}},
                                    2));
  if (const auto status = profileText(host, cfg, "tavik/runtime-status.json")) {
    out.add("runtime-status.json", sanitizeDiagnosticLogText(*status));
  }
  out.add("desktop.log", logEntry(ReadLog(host, cfg, desk.appDataDir(), "desktop", kDiagnosticLogLines)));
  out.add("gateway.log", logEntry(ReadLog(host, cfg, desk.appDataDir(), "gateway", kDiagnosticLogLines)));
  // Unlike the two logs, this file is taken whole and not as a tail, and an unreadable one gives
  // no entry instead of an error in brackets.
  if (const FileRead panic = readFile(joinPath(desk.appDataDir(), "panic.log")); panic.ok()) {
    out.add("panic.log", sanitizeDiagnosticLogText(panic.bytes));
  }
  out.add("README.txt", readmeText());
  return out.entries();
}

std::string zipErrorText(int code) {
  zip_error_t error;
  zip_error_init_with_code(&error, code);
  // The string belongs to the error object, so it is copied before zip_error_fini releases it.
  std::string text = zip_error_strerror(&error);
  zip_error_fini(&error);
  return text;
}

// Adds one deflated entry; the archive copies nothing, so the text must live until the close.
bool addEntry(zip_t* archive, const Entry& entry) {
  // The last argument 0 tells libzip not to free the buffer, which stays owned by the entry.
  zip_source_t* source = zip_source_buffer(archive, entry.text.data(), entry.text.size(), 0);
  if (source == nullptr) return false;
  const zip_int64_t index = zip_file_add(archive, entry.name.c_str(), source, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
  // zip_file_add takes over the source only on success; after a failure it must be freed here.
  if (index < 0) {
    zip_source_free(source);
    return false;
  }
  return zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE, 0) == 0;
}

}  // namespace

std::string diagnosticsArchivePath(const std::string& appDir, SystemTime at) {
  const std::time_t t = std::chrono::system_clock::to_time_t(at);
  std::tm local{};
  localtime_r(&t, &local);
  char name[64];
  std::strftime(name, sizeof name, "diagnose-%Y%m%d-%H%M%S.zip", &local);
  return joinPath(appDir, name);
}

Result<std::string> buildDiagnostics(Desktop& desk, SystemTime at) {
  std::lock_guard exporting(desk.settings().exportLock());
  const Config cfg = desk.config().current();
  const std::string path = diagnosticsArchivePath(desk.appDataDir(), at);
  int code = 0;
  zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
  if (archive == nullptr) return Error{"open " + path + ": " + zipErrorText(code)};

  // Declared in this scope so the texts outlive zip_close, which reads them through the pointers
  // given to libzip; the vector must not change in between.
  const std::vector<Entry> entries = collectEntries(desk, cfg, at);
  for (const Entry& entry : entries) (void)addEntry(archive, entry);  // a failed entry is left out
  if (zip_close(archive) != 0) {
    // A failed zip_close leaves the archive open, so its message is copied first and zip_discard
    // then frees it without writing.
    const std::string error = zip_strerror(archive);
    zip_discard(archive);
    return Error{"write " + path + ": " + error};
  }
  return path;
}

}  // namespace velkin
