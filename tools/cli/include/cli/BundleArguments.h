#pragma once
// The command line of a test host: "HOST BUNDLE [OPTION [VALUE]]...". "--help" or "-h" asks for the usage
// wherever it comes; an option's value is the argument after it, and neither it nor the bundle may be empty,
// nor may the value be one of the host's options. Usage errors are thrown as cli::UsageError.
#include <string>

#include "cli/OptionTable.h"

namespace cli {

class BundleArguments {
 public:
  // options: the host's table, which its parsing reads too.
  BundleArguments(int argc, char** argv, OptionNames options) : mArgc(argc), mArgv(argv), mOptions(options) {}

  // Steps to the next option and sets option to it; false at the end, and when the usage is asked for (Help
  // then says so). The bundle, first, is taken on the way: an option in its place is a usage error.
  bool Next(std::string& option);
  bool Help() const { return mHelp; }
  // The argument after the option just stepped to, which names what it needs ("a file name") when missing,
  // empty or another option (see OptionValue).
  std::string Value(const char* what);
  // The bundle given; a usage error when there is none, or it is empty.
  const std::string& Bundle() const;

 private:
  int mArgc;
  char** mArgv;
  OptionNames mOptions;
  int mAt = 0;
  bool mHelp = false;
  bool mBundleGiven = false;  // an empty one too
  std::string mOption, mBundle;
};

}  // namespace cli
