// What a phone-API call of the day service hands back: the document, the status (0 when no reply
// head arrived) and the error. The client never judges the status or "ok"; its caller does.
#pragma once

#include "common/json.h"

#include <optional>
#include <string>

namespace velkin {

struct PhoneReply {
  std::optional<Json> doc;           // a JSON object; absent on failure or for a JSON null body
  int status = 0;
  std::optional<std::string> error;  // present on failure; its text may be empty
  bool failed() const { return error.has_value(); }
};

struct PhoneRawReply {
  std::string body;
  std::string contentType;
  int status = 0;
  std::optional<std::string> error;
  bool failed() const { return error.has_value(); }
};

}  // namespace velkin
