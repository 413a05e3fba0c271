/*
 * Walks a tool's arguments, the first being the bundle: Next hands out each later argument as an
 * option and stops at a help request, Value takes that option's value, and Bundle is read once
 * parsing ends.
 */
#include "cli/BundleArguments.h"

#include "cli/Tool.h"

namespace cli {

bool BundleArguments::Next(std::string& option) {
  while (++mAt < mArgc) {
    mOption = mArgv[mAt];
    if (IsHelp(mOption)) {
      mHelp = true;
      return false;
    }
    if (mAt > 1) {
      option = mOption;
      return true;
    }
    // A first argument starting with "--" is an option given before the bundle, not a bundle path.
    if (mOption.rfind("--", 0) == 0) throw UsageError{"the first argument must be the bundle, not '" + mOption + "'"};
    mBundle = mOption;
    mBundleGiven = true;
  }
  return false;
}

std::string BundleArguments::Value(const char* what) { return OptionValue(mArgc, mArgv, mAt, what, mOptions); }

const std::string& BundleArguments::Bundle() const {
  // mBundleGiven tells an empty first argument apart from none at all.
  if (mBundle.empty()) throw UsageError{mBundleGiven ? "the bundle given is empty" : "no bundle given"};
  return mBundle;
}

}  // namespace cli
