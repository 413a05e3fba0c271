#pragma once
// How a command-line tool meets an interruption (SIGINT, SIGTERM, SIGHUP; on Windows Ctrl-C, Ctrl-Break and
// closing the console): the temporaries of the outputs not yet committed are removed, then the tool ends by
// the signal itself, so that a shell loop, make or xargs stop as they do for any tool (on Windows the
// process exits with 128 + the matching signal's number). A step of committing the outputs is never cut in
// two: the interruption waits until it is done.

namespace cli {

// Call first in main, before any module is loaded or any thread is started. From then on the interruptions
// are blocked in the calling thread, and so in every thread it or a module starts later; one thread of the
// tool's own waits for them and does the above. A signal that arrives before this call ends the tool by its
// default action; one the tool was started ignoring (nohup) stays ignored. Throws std::system_error when
// that thread cannot be started. Later calls change nothing.
void TakeInterruptions();

}  // namespace cli
