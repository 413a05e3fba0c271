#pragma once
// What every command-line tool's main does around its work: it notes the descriptors the caller passed open
// and takes the interruptions before anything else (see Interruptions.h), runs, turns whatever the run throws
// into one line on standard error and an exit status, and reports a standard output that lost the summary
// (see StandardOutput.h). Nothing leaves main as an exception.
#include <string>

#include "cli/OptionTable.h"

namespace cli {

// Thrown by a tool's run for a command line it cannot take: RunTool prints "<tool>: <reason>" and then the
// usage on standard error, and the tool exits 2.
struct UsageError {
  std::string reason;
};

// The value of the option at argv[at], the argument after it, with at stepped onto it. A value that is
// missing, or empty (a script's "--in \"$f\"" with f unset), is a usage error naming the option and what it
// needs (what: "a file name"): taken as "not given", it would run with a default the user did not ask for. So
// is one of the tool's own options (options, the tool's table) in the value's place, the value having been
// dropped unquoted: taken as the value, it would name a file after the option and lose the option.
std::string OptionValue(int argc, char** argv, int& at, const char* what, OptionNames options);

// Notes the descriptors the caller started the tool with (an output named /dev/fd/N is written only into one
// of those, see OutputSet.h), keeps the standard ones the caller left closed from being taken by the tool's
// own (writing a closed standard output fails as it would, "it is closed (Bad file descriptor)"), calls
// TakeInterruptions, then run(argc, argv), and returns run's status passed through FinishStandardOutput. run
// is given the arguments in UTF-8: on POSIX argv as it is; on Windows the
// command line as the system holds it, in UTF-16, converted (the ANSI argv main gets there loses what its code
// page lacks); an argument that is no Unicode text there is a usage error. What the tool prints into a console
// shows there as UTF-8 (Windows: the console's output code page is UTF-8 while RunTool runs, and what goes to
// it is held until RunTool returns or an interruption ends the run, when the code page is put back too). What
// run throws becomes one line on standard error, "<tool>: " and then:
//   cli::UsageError      its reason, followed by the usage (when given); exit 2
//   std::bad_alloc       "out of memory"; exit 1
//   std::exception       what() as it is; exit 1
//   anything else        "an unexpected failure"; exit 1
// run's own outputs are gone by then: an OutputSet in run removes its temporaries as it unwinds. Once run
// has said OutputsWritten, they stand for good, and the line says so: "out of memory after the outputs were
// written", what() followed by " (after the outputs were written)", and so does a standard output that
// could not take the summary.
int RunTool(const char* tool, int argc, char** argv, int (*run)(int, char**), const char* usage = nullptr);

// Says something the user should know of a run that goes on (or succeeded): one line on standard error,
// "<tool>: " and then what, the tool's name being the one RunTool was given. Allocates nothing.
void Notice(const char* what);

// Called by a tool's run once its outputs have replaced their targets (OutputSet::Commit succeeded): a
// failure after it no longer leaves the targets as they were.
void OutputsWritten();

}  // namespace cli
