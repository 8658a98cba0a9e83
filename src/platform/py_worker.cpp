/*
 * Runs Python snippets either in a long-lived sidecar, with one JSON line for each request and
 * reply, or in a fresh interpreter for a single snippet. pyExec tries the sidecar first and falls
 * back to the fresh run where repeating is allowed. The mutex guards the sidecar, its settings and
 * its counters, so one query runs at a time. A query that gets no valid reply kills the sidecar,
 * and the next one starts another.
 */
#include "platform/py_worker.h"

#include "common/clock.h"
#include "common/log.h"
#include "common/record_decode.h"
#include "common/text.h"
#include "common/tokens.h"
#include "platform/process.h"
#include "platform/wsl_host.h"

#include <fmt/format.h>

#include <algorithm>

namespace velkin {

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr milliseconds kDefaultLimit{15000};
constexpr milliseconds kQuitGrace{1500};

// The sidecar: reads one JSON request a line, runs its snippet with standard output captured,
// and answers one JSON line carrying the request's id as received.
constexpr const char* kWorkerProgram = R"PY(import io, json, sys
def _velkin_serve():
    rd = sys.stdin.buffer
    wr = sys.stdout.buffer
    while True:
        raw = rd.readline()
        if not raw:
            break
        line = raw.decode("utf-8", "replace").strip()
        if not line:
            continue
        try:
            req = json.loads(line)
        except ValueError:
            continue
        if not isinstance(req, dict):
            continue
        if req.get("op") == "quit":
            break
        src = req.get("src") or ""
        buf = io.StringIO()
        err = ""
        saved = sys.stdout
        sys.stdout = buf
        try:
            exec(compile(src, "<velkin-query>", "exec"), {"__name__": "__main__"})
        except SystemExit:
            pass
        except BaseException as e:
            err = type(e).__name__ + ": " + str(e)
        finally:
            sys.stdout = saved
        reply = json.dumps({"id": req.get("id"), "out": buf.getvalue(), "err": err}, ensure_ascii=False)
        wr.write(reply.encode("utf-8", "replace") + b"\n")
        wr.flush()
_velkin_serve()
)PY";

// Zero or a negative limit means the 15-second default, not an immediate time-out.
milliseconds effectiveLimit(milliseconds limit) { return limit.count() <= 0 ? kDefaultLimit : limit; }

std::string venvPython(const Config& cfg) { return cfg.root + "/vendor/ridiri/.venv/bin/python"; }

std::string timeoutText(milliseconds limit) {
  return fmt::format("查询超时（{}），已重启查询进程", compactDuration(limit));
}

struct SidecarReply {
  std::int64_t id = 0;
  std::string out;
  std::string err;
};

// These names must match the keys that the Python program puts in its reply.
void bindFields(RecordFields& fields, SidecarReply& r) { fields.add("id", r.id).add("out", r.out).add("err", r.err); }

bool isBase64Char(char c) {
  return isAsciiAlnum(c) || c == '+' || c == '/' || c == '=';
}

// Encoded inputs are base64 string literals of the snippet; shorter ones hold nothing secret.
constexpr std::size_t kMinEncodedInput = 16;
// A run of base64 characters this long in an error text that also occurs inside an encoded input
// is a piece of it (a line cut at the output limit, say).
constexpr std::size_t kMinInputPiece = 8;

// Collects quoted runs of at least 16 base64 characters; a short literal such as "abcd" is passed
// over. The views point into snippet, which must outlive them.
std::vector<std::string_view> encodedInputs(std::string_view snippet) {
  std::vector<std::string_view> found;
  for (std::size_t i = 0; i < snippet.size(); ++i) {
    const char quote = snippet[i];
    if (quote != '"' && quote != '\'') continue;
    std::size_t end = i + 1;
    while (end < snippet.size() && isBase64Char(snippet[end])) ++end;
    if (end < snippet.size() && snippet[end] == quote && end - i - 1 >= kMinEncodedInput) {
      found.push_back(snippet.substr(i + 1, end - i - 1));
      // Moves to the closing quote, so that it is not taken for the start of another literal.
      i = end;
    }
  }
  return found;
}

std::string truncateOutput(const std::string& out) {
  constexpr std::size_t kMaxOutputError = 400;
  return clipRunes(out, kMaxOutputError);
}

}  // namespace

// ---- PyWorker ----

PyWorker::PyWorker(WslHost& host) : host_(host) {}

PyWorker::~PyWorker() { Close(); }

// The caller holds mu_ and has made sure that proc_ is empty.
bool PyWorker::startLocked(const Config& cfg, std::string& error) {
  // The program is passed with -c, which leaves standard input free for requests; -B keeps Python
  // from writing bytecode files and -u leaves its output unbuffered.
  auto started = host_.spawn(cfg.distro, {venvPython(cfg), "-B", "-u", "-c", kWorkerProgram});
  if (!started.ok()) {
    error = started.error();
    return false;
  }
  proc_ = std::move(started).value();
  served_ = 0;
  logf("sidecar: 已启动（pid {}）", proc_->pid());
  return true;
}

void PyWorker::stopLocked(bool graceful) {
  if (!proc_) return;
  if (graceful) {
    // One budget of 1.5 seconds covers both the quit request and the wait for the exit.
    const Deadline until = Clock::now() + kQuitGrace;
    // A sidecar that cannot take the request is killed below all the same.
    (void)proc_->writeAll("{\"op\":\"quit\"}\n", until);
    proc_->closeInput();
    proc_->waitExit(until);
  }
  proc_->kill();
  logf("sidecar: 已停止（本次服务 {} 次查询）", served_);
  proc_.reset();
}

PyQueryOutcome PyWorker::query(std::string_view snippet, milliseconds limit, const Config& cfg) {
  limit = effectiveLimit(limit);
  // Waiting for the lock uses up the same time: with a 15 s limit and 4 s spent waiting, 11 s
  // remain for the request and its reply.
  const Deadline deadline = Clock::now() + limit;
  std::unique_lock lock(mu_, std::defer_lock);
  if (!lock.try_lock_until(deadline)) {
    return {Error{fmt::format("查询进程忙，等待超时（{}）", compactDuration(limit))}, false};
  }
  // The interpreter's path comes from root and it runs in distro, so a change in either needs a
  // new sidecar; other settings do not.
  if (proc_ && (cfg.root != cfg_.root || cfg.distro != cfg_.distro)) stopLocked(true);
  cfg_ = cfg;
  if (!proc_) {
    std::string error;
    if (!startLocked(cfg, error)) return {Error{error}, false};
  }

  const long long id = ++next_;
  const Status written = proc_->writeAll(dumpJson(Json{{"id", id}, {"src", std::string(snippet)}}) + "\n", deadline);
  if (!written.ok()) {
    // No whole line reached the sidecar, so it never ran the snippet.
    stopLocked(false);
    return {Error{written.error() == "timeout" ? timeoutText(limit) : written.error()}, false};
  }

  const LineRead line = proc_->readLine(deadline);
  // The process is ended and not reused, because a late reply could otherwise be read as the
  // answer to the next query. The true marks that the snippet may have run.
  auto fail = [&](std::string text) {
    stopLocked(false);
    return PyQueryOutcome{Error{std::move(text)}, true};
  };
  switch (line.state) {
    case LineRead::State::timeout: return fail(timeoutText(limit));
    case LineRead::State::eof: return fail("EOF");
    case LineRead::State::error: return fail(line.error);
    case LineRead::State::line: break;
  }
  SidecarReply reply;
  if (!decodeRecord(line.text, reply).ok()) return fail("回包解析失败");
  if (reply.id != id) return fail(fmt::format("回包 ID 不匹配（期望 {}，收到 {}）", id, reply.id));
  ++served_;
  // An exception inside the snippet comes back in a valid reply, so the sidecar keeps running.
  if (!reply.err.empty()) return {Error{reply.err}, true};
  return {reply.out, true};
}

Result<std::string> PyWorker::Exec(std::string_view snippet, milliseconds limit, const Config& cfg) {
  return query(snippet, limit, cfg).result;
}

void PyWorker::Close() {
  // Waits for a running query to finish. A query made after Close starts a new sidecar.
  std::lock_guard lock(mu_);
  stopLocked(true);
}

PyWorkerStats PyWorker::Stats() {
  std::lock_guard lock(mu_);
  return {proc_ != nullptr, served_};
}

// ---- snippets ----

std::string pyScriptWithInput(std::string_view snippet, const Json& input) {
  std::string encoded;
  try {
    encoded = dumpJson(input);
  } catch (const std::exception&) {
    // Input that cannot be written as JSON becomes an empty object, and the snippet still runs.
    encoded = "{}";
  }
  // Base64 contains no quotes or backslashes, so the input fits into a Python string literal
  // unchanged.
  return replaceAll(snippet, kSnippetInputPlaceholder, base64Encode(encoded));
}

// Masks whole inputs first, then pieces of them. With the input "QUJDREVGR0hJSktM", a separate run
// "REVGR0hJ" of 8 characters becomes "***", while "REVGR0h" with 7 stays.
std::string redactSnippetInput(std::string_view error, std::string_view snippet) {
  const auto inputs = encodedInputs(snippet);
  if (inputs.empty()) return std::string(error);
  std::string text(error);
  for (std::string_view input : inputs) text = replaceAll(text, input, "***");
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    if (!isBase64Char(text[i])) {
      out += text[i++];
      continue;
    }
    std::size_t end = i;
    while (end < text.size() && isBase64Char(text[end])) ++end;
    const std::string_view run = std::string_view(text).substr(i, end - i);
    const bool piece = run.size() >= kMinInputPiece &&
                       std::any_of(inputs.begin(), inputs.end(),
                                   [&](std::string_view input) { return input.find(run) != std::string_view::npos; });
    out += piece ? std::string_view("***") : run;
    i = end;
  }
  return out;
}

Result<std::string> runPyOnce(WslHost& host, std::string_view snippet, milliseconds limit, const Config& cfg) {
  // The "-" makes Python read the snippet from standard input, so its length is not bound by the
  // limit on arguments.
  const ProcessResult r =
      host.run(WslCommand{cfg.distro, {venvPython(cfg), "-B", "-"}, std::string(snippet), true}, effectiveLimit(limit));
  if (r.timedOut) return Error{"TIMEOUT"};
  std::string out = removeNul(trimSpace(host.decodeOutput(r.out)));
  if (r.ok()) return out;
  // What the failed run printed says more than its exit status, which is used only when there was
  // no output.
  if (!out.empty()) return Error{truncateOutput(out)};
  return Error{removeNul(r.runError())};
}

// If the sidecar could not start, sent is false and even a writing snippet goes on to the fresh
// run; if its reply timed out, sent is true and the error is returned. The fresh run gets the
// whole limit again, so a call can last longer than limit.
Result<std::string> pyExec(PyWorker& worker, std::string_view snippet, SnippetKind kind, milliseconds limit,
                           const Config& cfg) {
  PyQueryOutcome q = worker.query(snippet, limit, cfg);
  if (q.result.ok()) return removeNul(trimSpace(q.result.value()));
  // Once the sidecar may have run the snippet, only a reading snippet may run again.
  if (q.sent && kind == SnippetKind::write) return Error{redactSnippetInput(q.result.error(), snippet)};
  Result<std::string> once = runPyOnce(worker.host(), snippet, limit, cfg);
  if (once.ok()) return once;
  return Error{redactSnippetInput(once.error(), snippet)};
}

}  // namespace velkin
