#include "cli/Tool.h"

#include <cstdio>
#include <exception>
#include <new>
#include <optional>

#include "cli/Interruptions.h"
#include "cli/StandardOutput.h"
#include "CommandLineText.h"
#include "Interruption.h"
#include "OutputTarget.h"

namespace cli {

namespace {

// Set by OutputsWritten: the run's targets hold its new outputs.
bool gOutputsWritten = false;

// One line on standard error, printed straight from the texts given: a copy could need the memory that ran
// out. A failure after the outputs were written says so, as it leaves the targets new.
void Report(const char* tool, const char* what, const char* afterWritten = " (after the outputs were written)") {
  std::fprintf(stderr, "%s: %s%s\n", tool, what, gOutputsWritten ? afterWritten : "");
}

const char* gTool = "";

}  // namespace

bool IsHelp(std::string_view argument) { return argument == "--help" || argument == "-h"; }

std::string OptionValue(int argc, char** argv, int& at, const char* what, OptionNames options) {
  const std::string option = argv[at];
  if (at + 1 >= argc) throw UsageError{"option " + option + " needs " + what};
  const char* value = argv[++at];
  if (!*value) throw UsageError{"option " + option + " was given an empty value; it needs " + what};
  if (options.Has(value)) throw UsageError{"option " + option + " is missing its value; '" + value + "' is an option"};
  return value;
}

void Notice(const char* what) { Report(gTool, what, ""); }

void OutputsWritten() { gOutputsWritten = true; }

int RunTool(const char* tool, int argc, char** argv, int (*run)(int, char**), const char* usage) {
  int status = 1;
  gTool = tool ? tool : "";
  bool outClosed = false;
  // Until the last line is printed, the reasons and the summary included.
  std::optional<detail::Utf8Console> console;
  try {
    // Before the tool opens a descriptor of its own: a target naming one means the caller's, and none of its
    // own may take a standard one's number.
    detail::NoteCallersDescriptors();
    outClosed = detail::HoldClosedStandardDescriptors() & 2u;
    // Then, before a module is loaded or a thread started: every thread made later inherits the blocking.
    TakeInterruptions();
    // Only then is the console changed (Windows: its code page, which it shares with the shell), and as one
    // step: an interruption that comes meanwhile waits, and then puts it back.
    {
      const detail::InterruptionsHeld held;
      console.emplace();
    }
    detail::Utf8Arguments arguments(argc, argv);
    status = run(arguments.Count(), arguments.Vector());
  } catch (const UsageError& e) {
    Report(tool, e.reason.c_str());
    if (usage) std::fputs(usage, stderr);
    status = 2;
  } catch (const std::bad_alloc&) {
    Report(tool, "out of memory", " after the outputs were written");
  } catch (const std::exception& e) {
    Report(tool, e.what());
  } catch (...) {
    Report(tool, "an unexpected failure", " after the outputs were written");
  }
  // The summary is part of the result: a standard output that could not take it fails the run.
  return FinishStandardOutput(tool, status, gOutputsWritten, outClosed);
}

}  // namespace cli
