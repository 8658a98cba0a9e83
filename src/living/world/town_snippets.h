// The Python programs that the town's routes run inside the distribution with the backend's own
// interpreter. Each reads one JSON object from the input placeholder (pyScriptWithInput) and
// prints one JSON object; no path or slug ever reaches a shell.
//
//   townCheckSnippet        {root, day_root, profile, slug, worlds_dir, archive_dir}
//                           -> {ok, reason} | {ok, target_dir, builtin, old_slug, already_active, name}
//   townSwitchSnippet       {root, day_root, slug, target_dir, archive_dir, journal, init_limit_s}
//                           -> {ok, reason} | {ok, slug, old_slug, restored, package_dir}
//   townRecoverySnippet     {journal} -> {ok, recovered} | {ok: false, reason}
//   townListSnippet         {root, day_root, worlds_dir} -> {ok, active_world, worlds}
//   townGenerateSnippet     {root, worlds_dir, template, name, slug, seed}
//                           -> {ok, reason} | the generation reply with switched false
//   worldEditorLaunchSnippet {root, prof, day_root, data_dir, log_file, port, restart, pattern}
//                           -> prints "started"
//
// A switch moves folders only by rename, inside one filesystem, and records every move (and the
// init's process group) in a journal written whole before the step is taken; the recovery
// program ends what still runs of that switch, undoes its moves in reverse order and removes the
// journal. Nothing is deleted: what would be replaced is set aside in the archive folder under
// "<slug>.<UTC stamp>", a name no town slug can take.
#pragma once

#include <string_view>

namespace velkin {

std::string_view townCheckSnippet();
std::string_view townSwitchSnippet();
std::string_view townRecoverySnippet();
std::string_view townListSnippet();
std::string_view townGenerateSnippet();
std::string_view worldEditorLaunchSnippet();

}  // namespace velkin
