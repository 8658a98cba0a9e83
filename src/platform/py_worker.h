// Python snippets inside the backend's distribution, run with the backend's own interpreter
// (<root>/vendor/ridiri/.venv/bin/python).
//
// PyWorker keeps one interpreter (the sidecar) running and sends it one snippet at a time as a
// JSON line ({"id": n, "src": ...}); it answers {"id": n, "out": ..., "err": ...}. A sidecar that
// hangs, dies, prints something else or answers another id is killed (the next query starts a
// new one) and the caller gets an error within its time limit. A change of distribution or root
// restarts it. pyExec adds the one-shot fallback (runPyOnce).
//
// Snippets take their input through pyScriptWithInput: JSON, base64-encoded, in place of the
// placeholder "__VELKIN_B64__" inside a string literal. The snippet text, with any key in its
// input, reaches Python only on standard input, and never a log line: error texts that pyExec
// returns have the encoded input cut out.
#pragma once

#include "common/config.h"
#include "common/json.h"
#include "common/result.h"

#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

namespace velkin {

class WslHost;
class ChildProcess;

inline constexpr std::string_view kSnippetInputPlaceholder = "__VELKIN_B64__";

// The backend's interpreter under an install root: <root>/vendor/ridiri/.venv/bin/python.
std::string backendPython(std::string_view root);

// Whether a snippet only reads backend state or changes it. A writing snippet is never run a
// second time once the sidecar may have run it.
enum class SnippetKind { read, write };

struct PyWorkerStats {
  bool up = false;
  long long served = 0;  // queries answered since the sidecar last started
};

// One query's outcome, and whether the sidecar may have run the snippet (false: it could not
// start, the request could not be written, or the worker stayed busy until the limit).
struct PyQueryOutcome {
  Result<std::string> result = Error{""};
  bool sent = false;
};

class PyWorker {
 public:
  explicit PyWorker(WslHost& host);
  ~PyWorker();
  PyWorker(const PyWorker&) = delete;
  PyWorker& operator=(const PyWorker&) = delete;

  // One snippet on the sidecar: its captured standard output, or the error (the snippet's
  // exception as "<Class>: <message>", a time-out, a bad reply...). A limit <= 0 means 15 s.
  Result<std::string> Exec(std::string_view snippet, std::chrono::milliseconds limit, const Config& cfg);
  PyQueryOutcome query(std::string_view snippet, std::chrono::milliseconds limit, const Config& cfg);
  // Stops the sidecar (asks it to quit, kills it after 1.5 s); the next query starts a new one.
  void Close();
  PyWorkerStats Stats();

  WslHost& host() { return host_; }

 private:
  bool startLocked(const Config& cfg, std::string& error);
  void stopLocked(bool graceful);

  WslHost& host_;
  std::timed_mutex mu_;  // held for a whole query, a stop or a stats read
  std::unique_ptr<ChildProcess> proc_;
  long long next_ = 0;   // id of the last query sent; never reset
  Config cfg_;           // the settings the running sidecar was started for
  long long served_ = 0;
};

// The snippet with every placeholder replaced by the input as JSON in padded standard base64
// (an input that cannot be encoded becomes "{}").
std::string pyScriptWithInput(std::string_view snippet, const Json& input);

// Runs a snippet on the sidecar; falls back to one one-shot run when the sidecar never ran it,
// and, for reading snippets only, also after an exception, a time-out or a bad reply.
// The output is trimmed with NULs removed.
Result<std::string> pyExec(PyWorker& worker, std::string_view snippet, SnippetKind kind,
                           std::chrono::milliseconds limit, const Config& cfg);

// One interpreter for one snippet (standard output and error collected together). A limit <= 0
// means 15 s. The error is "TIMEOUT", the output (first 400 characters and "…") or the run error.
Result<std::string> runPyOnce(WslHost& host, std::string_view snippet, std::chrono::milliseconds limit,
                              const Config& cfg);

// The error text with every piece of an encoded input of the snippet replaced by "***".
std::string redactSnippetInput(std::string_view error, std::string_view snippet);

}  // namespace velkin
