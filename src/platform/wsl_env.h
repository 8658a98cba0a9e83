// The WSL distributions on this computer and the defaults they suggest for the settings.
#pragma once

#include "common/json.h"
#include "common/result.h"

#include <string>
#include <string_view>
#include <vector>

namespace velkin {

class RecordFields;
class WslHost;

// The result of WSL discovery, served as is by GET /api/env.
struct WSLEnv {
  bool available = false;
  std::vector<std::string> distros;  // in the order wsl.exe lists them
  std::string current;               // the distribution named in the settings
  bool currentOK = false;            // current is installed (compared without regard to case)
  std::string suggested;             // first name containing "ubuntu" in any case, else the first
  std::string defaultName;           // the first name listed
  std::string error;                 // why discovery failed; empty on success

  // {"available","distros","current","current_ok","suggested","default","error"};
  // distros is null when nothing was listed.
  OrderedJson toJson() const;
};

// The fields of WSLEnv::toJson, in its order (record_decode.h).
void bindFields(RecordFields& fields, WSLEnv& env);

// The installed distributions (wsl.exe -l -q, 10 s limit). Errors: "TIMEOUT", or the run's
// standard error, else its output, else its own error text.
Result<std::vector<std::string>> listDistros(WslHost& host);

// Only the given distribution name is used from the settings.
WSLEnv detectWSLEnv(WslHost& host, std::string_view current);

// The home of the distribution's default user, or "" when it cannot be found. Successful answers
// are kept for the life of the host.
std::string detectWSLHome(WslHost& host, std::string_view distro);

struct DefaultPaths {
  std::string root;
  std::string profile;
  std::string dayRoot;
};
// <home>/velkin-v051, <home>/.velkin-rc1, <home>/.velkin-day; an unusable home counts as /root.
DefaultPaths resolveDefaultPathsForHome(std::string_view home);

// The parent folder of a POSIX path; "/root" when there is none ("/x", "/", "").
std::string posixParent(std::string_view path);

// "发行版名称格式无效" unless the trimmed name is a letter or digit followed by up to 63
// letters, digits, ".", "_", " " or "-".
Status validateWSLDistro(std::string_view name);
// "本机路径必须是干净的绝对路径（如 /root/velkin-v051）" unless the trimmed path is absolute, not "/"
// alone, made of letters, digits, ".", "_", "/" and "-", without ".." or "//".
Status validateWSLPosixPath(std::string_view path);

}  // namespace velkin
