// The program's state-file writers as the kill test drives them (state_file_kill_test.cpp).
//
// Each writer is laid out in a folder of its own, then written again and again by a child
// process with numbered versions of its document, and its files are checked after every kill:
// each must hold one whole version this writer writes, never an older one than before.
//
// A new state-file writer joins the test by adding one entry to stateWriters(): the files it
// writes, how to lay it out, one write of version N (through the program's own writer, as the
// program calls it), and how to tell which version a file's bytes hold. A writer may start
// processes of its own (the backend's Python): the test kills them with the writer.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velkin {

struct StateWriter {
  std::string name;  // the test's name for it: letters, digits and "_"
  // The files it writes, relative to the folder; each must stay whole, with the mode below.
  std::vector<std::string> files;
  unsigned mode = 0600;
  // True for a writer that creates its file: until its write has ended the file is absent, which
  // counts as version 0.
  bool createsFile = false;
  // Lays out what the writer needs in the folder, its files holding version 0.
  std::function<void(const std::string& dir)> prepare;
  // One write of the given version, as the program makes it; false when the writer failed.
  std::function<bool(const std::string& dir, std::uint64_t version)> write;
  // The version one of the files holds, or nothing when its bytes are not a whole document of
  // this writer (folder, relative file name, bytes).
  std::function<std::optional<std::uint64_t>(const std::string& dir, const std::string& file, std::string_view bytes)>
      versionOf;
  // Runs before every round, in the test itself (may be empty).
  std::function<void(const std::string& dir)> beforeRound;
  // False for a writer that changes the file once (the child then writes once and ends).
  bool repeats = true;
  // A slow writer (one whose every round starts the backend's Python) runs this fraction of the
  // rounds (at least one).
  std::uint64_t roundsDivisor = 1;
};

const std::vector<StateWriter>& stateWriters();

}  // namespace velkin
