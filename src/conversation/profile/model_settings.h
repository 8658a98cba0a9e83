// The model block of the backend profile's config.yaml, as the settings page shows and changes
// it. The file is read and written through Python snippets (PyYAML keeping the key order of the
// other mappings); a write runs under the file's lock and replaces the file whole (mode 0600).
#pragma once

#include "common/config.h"
#include "common/json.h"
#include "common/result.h"

#include <string>

namespace velkin {

class PyWorker;
class RecordFields;

struct ModelSettings {
  std::string model{};     // model.default
  std::string provider{};  // model.provider
  std::string baseURL{};   // model.base_url
  bool hasKey = false;   // model.api_key is present and not empty; the key is never read back
  std::string keyEnv{};    // always empty
};

// {"model", "provider", "base_url", "has_key", "key_env"} in this order, as the read snippet
// prints them and replies carry them (record_decode.h).
void bindFields(RecordFields& fields, ModelSettings& m);
OrderedJson modelSettingsJson(const ModelSettings& m);

// Up to three tries (25 s each, waits of 0.5 s and 1 s between them). Errors:
// "读取失败：<reason>", "配置文件读不了（<exception class>）：<path>", "解析失败".
Result<ModelSettings> ReadModel(PyWorker& py, const Config& cfg);
// Sets model.default, model.provider and model.base_url (empty texts included) and, when the
// key is not empty, model.api_key; other mappings keep their order. Error: "写入失败：<reason>".
Status WriteModel(PyWorker& py, const Config& cfg, const ModelSettings& model, const std::string& apiKey);

}  // namespace velkin
