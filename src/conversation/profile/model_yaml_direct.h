// The model block written straight into config.yaml, without the backend's Python, for a profile
// given as a Windows path (one that holds ":\"). Only the top-level "model:" mapping is replaced
// (or appended); every other line of the file stays as it was. The API key is not written in this
// layout.
#pragma once

#include "common/config.h"
#include "common/result.h"
#include "conversation/profile/model_settings.h"

#include <string>
#include <string_view>

namespace velkin {

class WslHost;

// A YAML double-quoted scalar: backslash, double quote and every control character escaped.
std::string yamlDoubleQuoted(std::string_view text);

// The file's text with its top-level model mapping (the "model:" line and the indented, blank or
// comment lines under it) replaced by default, provider and base_url as double-quoted scalars.
std::string withModelBlock(std::string_view yaml, const ModelSettings& model);

// <profile>\config.yaml rewritten whole (mode 0600) under the file's lock; a missing file is created.
Status writeModelDirect(WslHost& host, const Config& cfg, const ModelSettings& model);

}  // namespace velkin
