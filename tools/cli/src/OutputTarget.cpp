#include "OutputTarget.h"

#include <cstdio>

#include "FileUtf8.h"

namespace cli::detail {

bool ChooseTarget(const std::string& target, TargetChoice& choice, std::string& error) {
  if (!TargetPathFits(target, error)) return false;
  // Before the name is followed anywhere: the file behind a descriptor is not this target's to replace.
  if (NamesOwnDescriptor(target, choice.descriptor)) {
    choice.straight = true;
    return true;
  }
  // Taken for a file, it would be replaced through a temporary that cannot be made, and the reason would say
  // that instead.
  if (NamesUnresolvableDescriptor(target)) {
    error = "cannot write '" + target +
            "': it names a descriptor, which cannot be resolved here (/proc is not mounted)";
    return false;
  }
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
  return ChooseOtherTarget(target, choice, error);
}

bool CloseStraight(FILE* f) {
  if (f == stdout || f == stderr) return std::fflush(f) == 0;
  return std::fclose(f) == 0;
}

}  // namespace cli::detail
