#pragma once
// What a tool prints is part of its result: a summary that could not be written (a full disk, a closed pipe)
// is a failure like any other, reported on standard error and in the exit status.

namespace cli {

// Flushes standard output. When anything printed there was lost, says so on standard error as
// "<tool>: cannot write the standard output: <reason>" and returns 1 in place of a status of 0; any other
// status is returned as it is. With outputsWritten the line ends "; the outputs are written": the run
// failed, but its output files stand, new, and a user who reruns it should know that. closed: the caller
// started the tool with standard output closed (`>&-`), which the reason then says.
int FinishStandardOutput(const char* tool, int status, bool outputsWritten = false, bool closed = false);

}  // namespace cli
