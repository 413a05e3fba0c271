#include "OutputTarget.h"

namespace cli::detail {

// Here only files are written: whatever is neither missing, a regular file nor a folder (a reparse point,
// a device name) is refused rather than written through.
bool ChooseOtherTarget(const std::string& target, TargetChoice&, std::string& error) {
  error = "cannot write '" + target + "': it is not a regular file";
  return false;
}

FILE* OpenStraight(const std::string& target, bool, std::string& error) {
  error = "cannot write '" + target + "': it is not a regular file";
  return nullptr;
}

void ReportWriteSignalsAsErrors() {}

}  // namespace cli::detail
