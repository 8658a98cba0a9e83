/*
 * Cleans a typed folder and tests it by its text alone, without touching the disk. The tests
 * compare exact spellings, so a folder has to pass through cleanFolder before
 * installFolderRefusal: "/opt/../usr" becomes "/usr" and is then refused.
 */
#include "lifecycle/install_folder_rules.h"

#include "common/text.h"

#include <array>
#include <filesystem>

namespace velkin {

namespace {

constexpr std::array<std::string_view, 11> kSystemTops = {"usr", "etc", "bin", "sbin", "lib", "lib64",
                                                          "boot", "proc", "sys", "dev", "run"};

std::optional<std::string> windowsRefusal(std::string_view folder) {
  const bool absolute = folder.size() > 3 && folder[1] == ':' && (folder[2] == '\\' || folder[2] == '/');
  if (!absolute) return std::string(kInstallFolderInvalid);
  const std::string lower = toLowerUnicode(folder);
  // The backslash in the prefix lets C:\WindowsApps pass while C:\Windows\Temp is refused. Program
  // Files is matched whole, so C:\Program Files\velkin passes.
  if (lower == "c:\\windows" || lower.starts_with("c:\\windows\\") || lower == "c:\\program files" ||
      lower == "c:\\program files (x86)") {
    return std::string(kInstallFolderSystem);
  }
  return std::nullopt;
}

std::optional<std::string> posixRefusal(std::string_view folder) {
  if (!folder.starts_with('/') || folder == "/") return std::string(kInstallFolderInvalid);
  const std::string_view rest = folder.substr(1);
  // "/usr/local/x" gives "usr"; with no further slash, find returns npos and the whole rest is
  // taken. Comparing the full component lets "/users" pass.
  const std::string_view top = rest.substr(0, rest.find('/'));
  for (const std::string_view system : kSystemTops) {
    if (top == system) return std::string(kInstallFolderSystem);
  }
  if (folder == "/opt") return std::string(kInstallFolderSystem);
  return std::nullopt;
}

}  // namespace

std::string cleanFolder(std::string_view folder, FolderRules rules) {
  std::string text(trimSpace(folder));
  if (text.empty()) return text;
  if (rules == FolderRules::windows) {
    // Forward slashes let the path class split a Windows path on this platform: "C:\a\..\b\"
    // becomes "C:/a/../b/", then "C:/b/", "C:/b" and at last "C:\b".
    for (char& c : text) {
      if (c == '\\') c = '/';
    }
  }
  std::string clean = std::filesystem::path(text).lexically_normal().generic_string();
  while (clean.size() > 1 && clean.ends_with('/') && !(rules == FolderRules::windows && clean.size() == 3 && clean[1] == ':')) {
    clean.pop_back();
  }
  if (clean.empty()) clean = ".";
  if (rules == FolderRules::windows) {
    for (char& c : clean) {
      if (c == '/') c = '\\';
    }
  }
  return clean;
}

std::optional<std::string> installFolderRefusal(std::string_view folder, FolderRules rules) {
  return rules == FolderRules::windows ? windowsRefusal(folder) : posixRefusal(folder);
}

}  // namespace velkin
