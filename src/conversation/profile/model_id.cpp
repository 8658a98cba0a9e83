/*
 * Finds the configured model id and tells the day service about it. The direct route matches a
 * pattern against the text of config.yaml instead of parsing it. ModelID falls back to the Python
 * reader when that gives nothing, while readKnownOrDiskModelID tries the cached id first.
 */
#include "conversation/profile/model_id.h"

#include "common/config_store.h"
#include "common/text.h"
#include "common/tokens.h"
#include "conversation/profile/model_settings.h"
#include "conversation/profile/settings_state.h"
#include "living/kit/phone_client.h"
#include "living/kit/phone_paths.h"
#include "platform/py_worker.h"
#include "platform/wsl_host.h"
#include "server/desktop.h"

#include <re2/re2.h>

namespace velkin {

namespace {

using namespace std::chrono_literals;

const RE2& defaultModelPattern() {
  // For a line such as "default: abc  # note" the capture stops at the # and still holds the
  // trailing spaces, which defaultModelInYaml trims to "abc".
  static const RE2 pattern(R"((?m)^\s*default\s*:\s*["']?([^"'\r\n#]+)["']?)");
  return pattern;
}

}  // namespace

std::string defaultModelInYaml(std::string_view yaml) {
  std::string id;
  if (!RE2::PartialMatch(yaml, defaultModelPattern(), &id)) return "";
  return trimmed(id);
}

bool isWindowsProfile(const Config& cfg) { return cfg.profile.find(":\\") != std::string::npos; }

std::string diskModelID(const WslHost& host, const Config& cfg) {
  // The empty result makes ModelID go on to ReadModel.
  if (isWindowsProfile(cfg)) return "";
  const FileRead file = host.shareRead(host.sharePath(cfg.distro, cfg.profile + "/config.yaml"));
  return file.ok() ? defaultModelInYaml(file.bytes) : "";
}

std::string ModelID(PyWorker& py, const Config& cfg) {
  if (std::string id = diskModelID(py.host(), cfg); !id.empty()) return id;
  const Result<ModelSettings> model = ReadModel(py, cfg);
  return model.ok() ? trimmed(model->model) : "";
}

std::string readKnownOrDiskModelID(Desktop& desk) {
  if (std::string id = trimmed(desk.settings().knownModelID()); !id.empty()) return id;
  return diskModelID(desk.wsl(), desk.config().current());
}

void notifyModelCarrierCheck(PhoneClient& phone, const std::vector<std::string>& modelIDs) {
  std::string id;
  // Walks from the back and stops at the first id that is not blank: {"a", "b", " "} gives "b".
  for (auto it = modelIDs.rbegin(); it != modelIDs.rend() && id.empty(); ++it) id = trimmed(*it);
  // The blank test comes first, so without an id the day service is not probed at all.
  if (id.empty() || !phone.dayServiceUp(kDayProbeLimit)) return;
  const Json body = {{"action", "record_carrier_check"},
                     {"model_id", id},
                     {"operation_key", "desk-v02rm-" + mustRandomHex(8)}};
  (void)phone.phonePostJSON(kV02RuntimeMigrationPath, body, 1800ms);
}

}  // namespace velkin
