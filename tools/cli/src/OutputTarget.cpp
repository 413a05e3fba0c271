#include "OutputTarget.h"

#include "FileUtf8.h"

namespace cli::detail {

bool ChooseTarget(const std::string& target, TargetChoice& choice, std::string& error) {
  if (!TargetPathFits(target, error)) return false;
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

}  // namespace cli::detail
