/*
 * Checks an address or folder first, then starts the configured program with it as the one
 * argument after the program's name.
 */
#include "platform/opener.h"

#include "common/files.h"
#include "common/log.h"
#include "common/text.h"
#include "platform/process.h"

namespace velkin {

bool isWebAddress(std::string_view url) {
  const std::string lower = toLowerASCII(url.substr(0, 8));
  std::string_view rest;
  if (startsWith(lower, "https://")) {
    rest = url.substr(8);
  } else if (startsWith(lower, "http://")) {
    rest = url.substr(7);
  } else {
    return false;
  }
  if (rest.empty() || rest.front() == '/') return false;
  for (unsigned char c : url) {
    // Bytes are compared unsigned, so UTF-8 bytes above 127 pass; as negative chars they would
    // count as control characters.
    if (c <= 32 || c == 127) return false;
  }
  return true;
}

XdgOpener::XdgOpener(std::string program) : program_(std::move(program)) {}

Status XdgOpener::openURL(const std::string& url) {
  if (!isWebAddress(url)) {
    logLine("open: 只用默认浏览器打开 http/https 地址，已忽略");
    return Error{"not an http or https address"};
  }
  return start("address", url);
}

Status XdgOpener::openFolder(const std::string& path) {
  if (path.empty() || path.front() != '/' || !isDirectory(path)) {
    logf("open: 文件夹不存在：{}", path);
    return Error{"no such folder"};
  }
  return start("folder", path);
}

Status XdgOpener::start(const std::string& what, const std::string& argument) {
  // "--" is not understood by xdg-open; an argument that starts with "-" never gets here, since
  // addresses start with their scheme and folders with "/".
  Status st = spawnDetached({program_, argument});
  if (!st.ok()) logf("open: 无法打开{}（{}）", what == "folder" ? "文件夹" : "网址", st.error());
  return st;
}

}  // namespace velkin
