// One request to a model endpoint (an OpenAI-compatible "<base_url>/chat/completions"), made by
// the backend's Python inside its distribution, to tell the user whether the model settings work.
//
// Blank request values fall back to the saved model block of config.yaml. The saved API key is
// used only when the request's base URL is blank or names the saved one (trailing "/" aside), so a
// key is never sent to an address the user did not save it for; only http and https addresses are
// tried, redirects are not followed (a key never travels on), and loopback addresses are reached
// without a proxy. The key reaches Python only on standard input.
#pragma once

#include "common/config.h"
#include "common/json.h"

#include <string>
#include <string_view>

namespace velkin {

class PyWorker;

struct ModelTestRequest {
  std::string model{};
  std::string baseURL{};
  std::string apiKey{};
};

// The snippet's result object as it came: {"ok":true,"latency_ms","model","message"} or
// {"ok":false,"reason"}. A bridge failure gives {"ok":false,"reason":<short error>}, output that
// does not decode {"ok":false,"reason":"解析测试结果失败"}.
OrderedJson testModelEndpoint(PyWorker& py, const Config& cfg, const ModelTestRequest& request);

// The snippet's printed output as the result: the object it holds, or the undecodable reply.
OrderedJson modelTestResultFromOutput(std::string_view output);

}  // namespace velkin
