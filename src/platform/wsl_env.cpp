/*
 * Discovers what distributions a WslHost offers and derives the defaults built on them.
 * detectWSLEnv turns the answer of listDistros into one WSLEnv record, and a failure ends up in
 * its error field instead of a Result. detectWSLHome goes from the cheapest source to the dearest:
 * the host's cache, then homeWithoutRun, then a bash run. The home it finds has the form
 * resolveDefaultPathsForHome accepts as its base. The two validators judge trimmed text but return
 * only a Status, so a caller that goes on to use the text must trim it itself.
 */
#include "platform/wsl_env.h"

#include "common/error_text.h"
#include "common/record_decode.h"
#include "common/text.h"
#include "platform/bash_runner.h"
#include "platform/wsl_host.h"

#include <algorithm>

namespace velkin {

namespace {

using std::chrono::seconds;

constexpr seconds kListLimit{10};
constexpr seconds kHomeLimit{6};
constexpr std::size_t kMaxDistroName = 64;

// Trims before stripping, since a blank after the last slash would otherwise hide it. "/home/u// "
// becomes "/home/u", and "/" becomes the empty string, which callers must handle.
std::string withoutTrailingSlashes(std::string_view path) {
  std::string s = trimmed(path);
  while (!s.empty() && s.back() == '/') s.pop_back();
  return s;
}

// A path that validateWSLPosixPath accepts as it stands: that check trims typed text first, but
// a path made here is used as it is ("/home/a/\n/" loses its slash and would keep the line feed).
bool isCleanPosixPath(std::string_view path) { return trimSpace(path) == path && validateWSLPosixPath(path).ok(); }

}  // namespace

void bindFields(RecordFields& fields, WSLEnv& env) {
  fields.add("available", env.available)
      .addNullWhenEmpty("distros", env.distros)
      .add("current", env.current)
      .add("current_ok", env.currentOK)
      .add("suggested", env.suggested)
      .add("default", env.defaultName)
      .add("error", env.error);
}

OrderedJson WSLEnv::toJson() const { return recordJson(*this); }

Result<std::vector<std::string>> listDistros(WslHost& host) {
  const ProcessResult r = host.listDistributions(kListLimit);
  if (r.timedOut) return Error{"TIMEOUT"};
  if (!r.ok()) {
    // The message is decoded and trimmed before each emptiness test, so a stream holding nothing
    // but blanks does not hide the next source.
    std::string text = trimmed(host.decodeOutput(r.err));
    if (text.empty()) text = trimmed(host.decodeOutput(r.out));
    if (text.empty()) text = r.runError();
    return Error{removeNul(text)};
  }
  const std::string text = host.decodeOutput(r.out);
  std::vector<std::string> names;
  std::size_t pos = 0;
  while (pos < text.size()) {
    auto end = text.find('\n', pos);
    // A last line without a line feed still counts: end becomes the text's size, and pos then
    // passes it and ends the loop.
    if (end == std::string::npos) end = text.size();
    const std::string_view line = trimSpace(std::string_view(text).substr(pos, end - pos));
    pos = end + 1;
    // Blank lines and lines beginning with "Windows" (case-sensitive) are not taken as names, so
    // the list can be empty although the run succeeded.
    if (line.empty() || line.starts_with("Windows")) continue;
    names.emplace_back(line);
  }
  return names;
}

// With "Debian" and "Ubuntu-22.04" listed and current "debian", currentOK is true, suggested is
// "Ubuntu-22.04" and defaultName is "Debian". On either early return available stays false and
// only current and error are filled.
WSLEnv detectWSLEnv(WslHost& host, std::string_view current) {
  WSLEnv env;
  env.current = std::string(current);
  auto listed = listDistros(host);
  if (!listed.ok()) {
    env.error = "调用 wsl.exe 失败：" + shortErr(listed.error());
    return env;
  }
  // This return also guards the front() calls below, which need at least one name.
  if (listed->empty()) {
    env.error = "没有找到本机的发行版";
    return env;
  }
  env.available = true;
  env.distros = std::move(listed).value();
  env.currentOK = std::any_of(env.distros.begin(), env.distros.end(),
                              [&](const std::string& name) { return equalFoldUnicode(name, current); });
  auto ubuntu = std::find_if(env.distros.begin(), env.distros.end(), [](const std::string& name) {
    return toLowerUnicode(name).find("ubuntu") != std::string::npos;
  });
  env.suggested = ubuntu != env.distros.end() ? *ubuntu : env.distros.front();
  env.defaultName = env.distros.front();
  return env;
}

// Failures return "" without being remembered, so a later call tries again. The cache key is the
// trimmed name with its letter case kept, so "Debian" and "debian" are stored separately.
std::string detectWSLHome(WslHost& host, std::string_view distro) {
  const std::string name = trimmed(distro);
  if (name.empty() || !validateWSLDistro(name).ok()) return "";
  if (auto cached = host.homes().find(name)) return *cached;
  std::optional<std::string> printed = host.homeWithoutRun(name);
  // Only a missing value leads to a run. An empty string from the host counts as an answer and is
  // turned down by the path check below.
  if (!printed) {
    // The %s format keeps a percent sign or backslash in the home from being interpreted, and adds
    // no line feed.
    const BashResult r = runBash(host, name, "printf %s \"$HOME\"", kHomeLimit);
    if (!r.ok()) return "";
    printed = r.out;
  }
  const std::string home = withoutTrailingSlashes(*printed);
  // A home of "/" was stripped to "" above and is refused here, as is output with other text
  // around the path.
  if (!isCleanPosixPath(home)) return "";
  host.homes().remember(name, home);
  return home;
}

// "/home/u/" gives "/home/u/velkin-v051" as root; "/" strips to "" and so falls back to "/root".
DefaultPaths resolveDefaultPathsForHome(std::string_view home) {
  std::string base = withoutTrailingSlashes(home);
  if (!isCleanPosixPath(base)) base = "/root";
  return {base + "/velkin-v051", base + "/.velkin-rc1", base + "/.velkin-day"};
}

std::string posixParent(std::string_view path) {
  const std::string s = withoutTrailingSlashes(path);
  const auto slash = s.rfind('/');
  // A slash at index 0 means the parent would be the root folder itself, which is replaced by
  // "/root". "/a/b/" gives "/a".
  if (slash == std::string::npos || slash == 0) return "/root";
  return s.substr(0, slash);
}

Status validateWSLDistro(std::string_view name) {
  const std::string_view s = trimSpace(name);
  // The emptiness test must come first: s[0] and begin() + 1 are valid only for a non-empty name.
  const bool ok = !s.empty() && s.size() <= kMaxDistroName && isAsciiAlnum(s[0]) &&
                  std::all_of(s.begin() + 1, s.end(), [](char c) {
                    return isAsciiAlnum(c) || c == '.' || c == '_' || c == ' ' || c == '-';
                  });
  if (!ok) return Error{"发行版名称格式无效"};
  return {};
}

Status validateWSLPosixPath(std::string_view path) {
  const std::string_view s = trimSpace(path);
  // ".." is refused anywhere, even inside a name such as "/a..b". A single trailing slash passes,
  // so "/a/" is valid.
  const bool ok = s.size() >= 2 && s[0] == '/' && s.find("..") == std::string_view::npos &&
                  s.find("//") == std::string_view::npos &&
                  std::all_of(s.begin(), s.end(), [](char c) {
                    return isAsciiAlnum(c) || c == '.' || c == '_' || c == '/' || c == '-';
                  });
  if (!ok) return Error{"本机路径必须是干净的绝对路径（如 /root/velkin-v051）"};
  return {};
}

}  // namespace velkin
