// The system's folder picker: zenity's directory chooser with a title, opened at a start folder.
// A choice is the chosen folder; a cancel, a missing zenity or a picker left open for ten
// minutes is no choice.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>

namespace velkin {

// (title, start folder) -> the chosen folder, or nothing.
using FolderPicker = std::function<std::optional<std::string>(const std::string& title, const std::string& start)>;

inline constexpr std::chrono::minutes kFolderPickerLimit{10};

std::optional<std::string> pickFolderWithZenity(const std::string& title, const std::string& start);

}  // namespace velkin
