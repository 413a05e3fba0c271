#include "FileUtf8.h"
#include "OutputTarget.h"

namespace cli::detail {

// Here only files are written: whatever is neither missing, a regular file nor a folder (a reparse point,
// a device name) is refused rather than written through.
bool ChooseTarget(const std::string& target, TargetChoice& choice, std::string& error) {
  switch (fx::PathKindUtf8(target.c_str())) {
    case fx::PathKind::Missing:
    case fx::PathKind::Regular:
      choice.straight = false;
      choice.path = target;
      return true;
    case fx::PathKind::Folder:
      error = "cannot write '" + target + "': it is a folder";
      return false;
    case fx::PathKind::Other:
      break;
  }
  error = "cannot write '" + target + "': it is not a regular file";
  return false;
}

FILE* OpenStraight(const std::string& target, bool, std::string& error) {
  error = "cannot write '" + target + "': it is not a regular file";
  return nullptr;
}

void ReportWriteSignalsAsErrors() {}

}  // namespace cli::detail
