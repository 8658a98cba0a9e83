/*
 * Holds the updater's decisions as functions that work on their arguments alone, with no network
 * or file access. They cover reading the manifest, judging addresses and checksums, ordering
 * versions, bounding and reporting a download, and writing the script that swaps the program. The
 * manifest's values come in as plain text and numbers, so each rule copes with missing or odd
 * input by a fixed fallback or a refusal. The script is only returned as text here; running it is
 * up to the caller.
 */
#include "lifecycle/update_rules.h"

#include "common/record_decode.h"
#include "common/text.h"
#include "platform/bash_runner.h"
#include "platform/wsl_paths.h"

#include <algorithm>
#include <charconv>

namespace velkin {

// Ties the manifest's JSON keys to the struct members for decodeRecord, so a new member needs its
// key added here to be read.
void bindFields(RecordFields& f, UpdateManifest& m) {
  f.add("version", m.version)
      .add("url", m.url)
      .add("sha256", m.sha256)
      .add("notes", m.notes)
      .add("mandatory", m.mandatory)
      .add("size", m.size);
}

namespace {

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";
// How long the apply script waits for the old desktop to end before it goes on regardless (the
// installer then ends it).
constexpr int kApplyWaitSeconds = 120;

bool isHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// The part of a plain http address that names where it connects: exactly "127.0.0.1" or
// "localhost", with at most a port of up to five digits. User information ("127.0.0.1:1@host"),
// another host or anything the address parser might read otherwise does not pass.
bool isLoopbackAuthority(std::string_view authority) {
  for (std::string_view host : {std::string_view("127.0.0.1"), std::string_view("localhost")}) {
    if (!authority.starts_with(host)) continue;
    std::string_view port = authority.substr(host.size());
    if (port.empty()) return true;
    // After the host only a port may follow, so "localhost.example" fails here although it begins
    // with an accepted name.
    if (port.front() != ':') return false;
    port.remove_prefix(1);
    return port.size() <= 5 && std::all_of(port.begin(), port.end(), isAsciiDigit);
  }
  return false;
}

// Reads just the digits at the front: "12rc3" gives 12, and "rc" or an empty part gives 0. A
// number too large for 64 bits becomes INT64_MAX, so it still sorts as very high.
std::int64_t leadingNumber(std::string_view part) {
  std::size_t digits = 0;
  while (digits < part.size() && part[digits] >= '0' && part[digits] <= '9') ++digits;
  std::int64_t value = 0;
  const auto [ptr, ec] = std::from_chars(part.data(), part.data() + digits, value);
  if (ec == std::errc::result_out_of_range) return INT64_MAX;
  return digits == 0 ? 0 : value;
}

}  // namespace

Result<UpdateManifest> decodeManifest(std::string_view bytes) {
  if (bytes.starts_with(kUtf8Bom)) bytes.remove_prefix(kUtf8Bom.size());
  UpdateManifest manifest;
  if (!decodeRecord(bytes, manifest).ok()) return Error{kManifestNotJSON};
  return manifest;
}

bool isAllowedRemoteUpdateURL(std::string_view address) {
  if (address.starts_with("https://")) return true;
  constexpr std::string_view kPlain = "http://";
  if (address.size() <= 16 || !address.starts_with(kPlain)) return false;
  const std::string_view rest = address.substr(kPlain.size());
  // The authority ends at the first "/", "?" or "#", or runs to the end when none is there.
  return isLoopbackAuthority(rest.substr(0, rest.find_first_of("/?#")));
}

bool isValidSHA256Hex(std::string_view text) {
  return text.size() == 64 && std::all_of(text.begin(), text.end(), isHexDigit);
}

std::string cleanWinPath(std::string_view location) {
  std::string_view rest = location;
  if (rest.starts_with("file:///")) {
    rest.remove_prefix(7);  // keep the "/" of an absolute path
    if (rest.size() >= 3 && isAsciiAlpha(rest[1]) && rest[2] == ':') rest.remove_prefix(1);
  } else if (rest.starts_with("file://")) {
    rest.remove_prefix(7);
  }
  std::string path(rest);
  // Slashes are turned only in paths with a Windows volume, since in other paths they are the real
  // separators.
  if (hasWindowsVolume(path)) std::replace(path.begin(), path.end(), '/', '\\');
  return path;
}

// Reduces a version to its numbers: " v1.10.2-beta+5" is trimmed, loses the "v" and everything
// from the "-", and gives 1, 10, 2. Empty text gives a single 0, so the result has at least one
// part.
std::vector<std::int64_t> splitVersion(std::string_view text) {
  text = trimSpace(text);
  if (text.starts_with('v')) text.remove_prefix(1);
  if (text.starts_with('V')) text.remove_prefix(1);
  text = text.substr(0, text.find_first_of("-+ \t\r\n\v\f"));
  std::vector<std::int64_t> parts;
  while (true) {
    const std::size_t dot = text.find('.');
    parts.push_back(leadingNumber(text.substr(0, dot)));
    if (dot == std::string_view::npos) break;
    text.remove_prefix(dot + 1);
  }
  return parts;
}

// Compares part by part as numbers, with missing parts counted as 0: "1.10" is above "1.9", and
// "1.2" equals "1.2.0". Suffixes are already cut off, so "1.2.0-beta" equals "1.2.0" too.
int versionCompare(std::string_view a, std::string_view b) {
  const std::vector<std::int64_t> x = splitVersion(a);
  const std::vector<std::int64_t> y = splitVersion(b);
  for (std::size_t i = 0; i < std::max(x.size(), y.size()); ++i) {
    const std::int64_t l = i < x.size() ? x[i] : 0;
    const std::int64_t r = i < y.size() ? y[i] : 0;
    if (l != r) return l < r ? -1 : 1;
  }
  return 0;
}

int downloadProgress(std::int64_t done, std::int64_t expected) {
  if (expected <= 0 || done <= 0) return 0;
  // done * 100 without overflow: for the sizes a download can have, done / expected suffices
  // once done is past INT64_MAX / 100.
  const std::int64_t percent = done <= INT64_MAX / 100 ? done * 100 / expected : 99;
  // The cap keeps 100 from being reported here, even with all bytes in: 50 of 200 gives 25, and
  // 200 of 200 gives 99.
  return static_cast<int>(std::min<std::int64_t>(percent, 99));
}

// Picks the byte limit together with the message for exceeding it. A declared size counts when it
// is positive and within the ceiling; 0, a negative or a larger value falls back to the ceiling.
DownloadAllowance downloadAllowance(std::int64_t declaredSize, std::int64_t ceiling) {
  if (declaredSize > 0 && declaredSize <= ceiling) {
    return {declaredSize, "安装包超过 manifest 声明的大小（" + std::to_string(declaredSize) + " 字节），已停止下载"};
  }
  return {ceiling, "安装包超过下载上限（" + std::to_string(ceiling) + " 字节），已停止下载"};
}

std::string checksumMismatchText(std::string_view expected, std::string_view actualHex) {
  // The first 12 characters are enough to tell two checksums apart in a message, and substr
  // accepts shorter text.
  return "校验失败：期望 " + std::string(expected.substr(0, 12)) + "…，实际 " + std::string(actualHex.substr(0, 12)) +
         "…";
}

std::string applyUpdateScript(const ApplyScriptInputs& in) {
  const std::string log = shellQuote(in.logPath);
  std::string s;
  s += "# 由更新流程生成：等待旧进程退出，运行新版本的安装程序，然后重新启动 velkin。\n";
  s += "# 安装程序的详细日志在 update-install.log，更新出问题时先看这个文件。\n";
  // flock gets the lock once its holder lets go, then runs "true" and releases it. If the wait
  // times out or flock fails, a 3 s pause takes its place.
  s += "flock -w " + std::to_string(kApplyWaitSeconds) + " " + shellQuote(in.lockFile) + " true >/dev/null 2>&1 || sleep 3\n";
  // Runs in the foreground, so the restart below waits for the installer to finish. "/LOG=" is
  // quoted together with its path to stay one argument when the path has spaces.
  s += shellQuote(in.installer) + " /SILENT --silent-setup /SUPPRESSMSGBOXES /NORESTART " +
       shellQuote("/LOG=" + in.logPath) + " >>" + log + " 2>&1 </dev/null\n";
  // The lines are not chained on success, so the program is started even when the installer fails.
  // The "&" lets the script go on to delete itself.
  s += shellQuote(in.program) + " </dev/null >/dev/null 2>&1 &\n";
  s += "rm -f -- " + shellQuote(in.script) + " >/dev/null 2>&1\n";
  return s;
}

}  // namespace velkin
