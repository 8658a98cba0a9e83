// The desktop's autostart entry: an XDG autostart file, velkin.desktop in
// $XDG_CONFIG_HOME/autostart (default ~/.config/autostart), whose Exec line starts this
// executable hidden in the tray ("<exe>" --hidden).
#pragma once

#include "common/json.h"
#include "common/result.h"
#include "platform/app_data.h"

#include <string>
#include <string_view>

namespace velkin {

class RecordFields;

struct AutostartState {
  bool enabled = false;  // the entry exists, has an Exec line and is not hidden
  std::string command;   // its Exec command line
  std::string expected;  // the command this executable would register; empty when unknown
  bool mismatch = false; // enabled and, trimmed, different from expected (ignoring case)
  std::string error;     // why the entry could not be read
};

// {"enabled", "command", "expected", "mismatch", "error"} in this order (record_decode.h).
void bindFields(RecordFields& fields, AutostartState& state);
OrderedJson autostartStateJson(const AutostartState& state);

// Where the entry lives and which executable it should start.
struct AutostartPlace {
  std::string entryPath;  // empty when no configuration folder can be named
  std::string exePath;    // empty when this executable's path is unknown
};

// $XDG_CONFIG_HOME (when absolute) or $HOME/.config of the environment, and the executable given.
AutostartPlace autostartPlaceFrom(const EnvLookup& env, std::string exePath);
// The process environment and /proc/self/exe.
AutostartPlace defaultAutostartPlace();

// One argument quoted for an Exec command line: in double quotes, with ", `, $ and \ escaped.
std::string quoteExecArgument(std::string_view arg);
// The Exec command for an executable: its quoted path and " --hidden"; empty for no path.
std::string expectedAutostartCommand(std::string_view exePath);

// Never fails: a missing entry is "not enabled"; an unreadable one carries its error.
AutostartState ReadAutostart(const AutostartPlace& place = defaultAutostartPlace());
// Enabling writes the entry whole; disabling removes it (a missing entry is no error).
Status SetAutostart(bool enabled, const AutostartPlace& place = defaultAutostartPlace());

}  // namespace velkin
