// The world editor (the backend's town editing web app) on its loopback port, kept running for
// the active town: a readiness probe, a check that the running editor shows the active world, and
// the launcher that (re)starts it.
//
// The launcher program runs one-shot (never on the shared sidecar) within one hold of the day
// runtime, so no editor starts while a stop sequence or a town switch runs; it ends only the
// caller's own processes whose command line is an editor server on that port
// (worldEditorPattern), then starts the editor detached, in a session of its own, logging to
// <editor home>/.velkin-world-editor.log. The editor home is the parent of day_root (of profile
// when day_root is empty).
#pragma once

#include "common/config.h"
#include "common/json.h"

#include <optional>
#include <string>

namespace velkin {

class Desktop;

// editor_port when above 0, else 8766.
int editorPortOf(const Config& cfg);
// "http://127.0.0.1:<port>/".
std::string editorAddress(int port);

// GET "/" answers 200 within the limit (at most 4,096 body bytes read).
bool editorHTTPReady(int port, std::chrono::milliseconds limit);

// Whether a world record (the bundle's "world") and the editor's bootstrap document (null when it
// could not be read as an object) name the same world. A world without id and name matches.
bool editorShowsWorld(const Json& world, const std::optional<Json>& bootstrap);

// Whether the editor on that port shows the active world (a port <= 0 or a blank day root: yes).
bool editorMatchesCurrentWorld(Desktop& desk, int port);

struct EditorStart {
  std::string url;
  int port = 0;
  std::string error;  // empty on success
};

// Makes the editor run for the active world: launched when asked to restart, when it does not
// answer, or when it shows another world; then waits for it to answer.
EditorStart ensureWorldEditorRunningOpts(Desktop& desk, bool restart);

// Whether anything serves the editor port now (ready, or a 240 ms connection probe).
bool editorRunning(Desktop& desk);

}  // namespace velkin
