#include "platform/folder_picker.h"

#include "common/text.h"
#include "platform/process.h"

namespace velkin {

std::optional<std::string> pickFolderWithZenity(const std::string& title, const std::string& start) {
  ProcessSpec spec;
  // A trailing "/" opens the picker inside the folder rather than at its parent.
  spec.argv = {"zenity", "--file-selection", "--directory", "--title=" + title,
               "--filename=" + (start.ends_with('/') ? start : start + "/")};
  const ProcessResult r = runProcess(spec, kFolderPickerLimit);
  if (!r.ok()) return std::nullopt;
  std::string chosen(trimSpace(r.out));
  if (chosen.empty()) return std::nullopt;
  return chosen;
}

}  // namespace velkin
