// The model id the backend profile names (model.default of config.yaml), and the notice to the
// day service that the model carrying the companion may have changed.
#pragma once

#include "common/config.h"

#include <string>
#include <string_view>
#include <vector>

namespace velkin {

class Desktop;
class PhoneClient;
class PyWorker;
class WslHost;

// The first "default:" line of a config.yaml text (any indent, value optionally quoted, a comment
// after it ignored), trimmed; "" when there is none.
std::string defaultModelInYaml(std::string_view yaml);

// True for a profile given as a Windows path (it holds ":\").
bool isWindowsProfile(const Config& cfg);

// The profile's model id read from config.yaml directly (not for a Windows-form profile); "" when
// the file cannot be read or names none.
std::string diskModelID(const WslHost& host, const Config& cfg);

// diskModelID, else the trimmed model of ReadModel, else "".
std::string ModelID(PyWorker& py, const Config& cfg);

// The cached model id when not blank, else diskModelID for the current settings. Never runs Python.
std::string readKnownOrDiskModelID(Desktop& desk);

// Posts {"action":"record_carrier_check","model_id","operation_key"} to the day service's
// runtime-migration path for the last id that is not blank (nothing without one, or when the day
// port does not accept a connection within 240 ms). Waits for the post (1.8 s); its reply and
// errors are ignored.
void notifyModelCarrierCheck(PhoneClient& phone, const std::vector<std::string>& modelIDs);

}  // namespace velkin
