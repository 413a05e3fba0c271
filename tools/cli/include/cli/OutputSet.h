#pragma once
// The files one run of a command-line tool writes, all or none. Each output goes to a temporary file
// created exclusively beside its target, under a name that cannot be guessed; the temporaries replace their
// targets only once every output of the run has been written in full. A device or FIFO named as a target is
// written straight into instead (`--state-out /dev/null`), and so is one of the process's own descriptors
// (`/dev/stdout`, `/dev/fd/N`, a link to them), as it stands: never replaced, appended to where the shell
// opened it to append. Such a name means the descriptor the caller started the tool with (see
// cli::RunTool): one the caller left closed is refused, whatever the tool has opened under its number since.
// A folder is refused; a symbolic link is followed to the regular file it names, which is replaced as if
// named itself. Two outputs that are one file are refused. An interrupted run (SIGINT, SIGTERM, SIGHUP;
// Ctrl-C or a closed console on Windows) removes its temporaries and ends by the signal (see
// Interruptions.h); temporaries that a killed run left of a target an hour ago or more go when that target is
// next opened as an output, and no other file of its folder does.
#include <cstdio>
#include <list>
#include <string>

#include "FileReplacement.h"

namespace cli {

class OutputSet {
 public:
  // Throws std::system_error when the interruptions cannot be prepared for (see cli::TakeInterruptions).
  OutputSet();
  // Closes every file and removes every temporary file not committed.
  ~OutputSet();
  OutputSet(const OutputSet&) = delete;
  OutputSet& operator=(const OutputSet&) = delete;

  // Opens the output for target: the file to write its bytes to, in binary mode; null with a one-line reason
  // in error. seekable: the format goes back to finish its header, so a target written straight must allow
  // seeking (a FIFO, or a descriptor that cannot seek or was opened to append, is then refused). A FIFO is
  // opened only when a reader has it open already: the tool never waits for one. A descriptor that the caller
  // did not pass open ("descriptor N is not open"), or that is open only for reading, is refused. Standard
  // output and error named as targets are written through stdout and stderr themselves, in order with what the
  // tool prints. The file stays owned by the set. A target that is one file with an output opened before is
  // refused.
  FILE* Open(const std::string& target, bool seekable, std::string& error);

  // Whether two targets name one file that would be replaced through a temporary: the same name, another
  // spelling of it, a symbolic or a hard link, or, for files not made yet, names their folder takes for one
  // (another letter case where the file system folds case: asked of the folder by looking a temporary up).
  // Targets written straight (a device, a FIFO) are never one file here, but for a descriptor: it is one file
  // with whatever else writes into the file it is open on, unless that is a character device (a terminal,
  // /dev/null). Targets that cannot be looked at are never one file (Open says why).
  static bool SameFile(const std::string& a, const std::string& b);

  // Whether target is written straight into the file the process's own descriptor is open on: standard output
  // (1) or error (2) by any of its names or a link there, or another descriptor, a FIFO or a device of that same
  // file (`--out /dev/fd/3 3>&1`). What the tool prints there would go into the output. Files are compared by
  // their identity, but a character device's (a terminal, /dev/null), where only the descriptor's own names
  // count. Never on Windows, which has no descriptor names.
  static bool WritesIntoDescriptor(const std::string& target, int descriptor);

  // Whether target is written straight into the file at path (an input of the run, by any name): it would
  // overwrite the input while the input is read. A target replaced through a temporary never is, as the input
  // is read to its end before the output replaces it.
  static bool WritesIntoFile(const std::string& target, const std::string& path);

  // Whether the process's own descriptor (standard output, say) is open on the file at path, by any name: what
  // the tool prints there would go into that file. Never for a character device, nor on Windows.
  static bool DescriptorIsOpenOn(int descriptor, const std::string& path);

  // Flushes and closes every output (temporaries are synced to the disk first), then moves every temporary
  // over its target. False with a one-line reason when any output could not be finished, a target is no
  // longer a regular file (or missing) or a move fails; then no target is left replaced: one moved already
  // is put back as it was (a target that did not exist is removed again), and should that fail too the
  // reason says which target holds what and where its old file is kept. A target that another program has
  // written since this run moved its output there is left as it stands, and the reason says so. A failed
  // commit removes no file but its own outputs: an old file that does not go back onto its target, or another
  // program's file taken off it, stays under the target's kept name, which the reason names. What went
  // straight into a device, FIFO or descriptor stays written. Every target's folder is synced once its file is
  // in place. A commit that succeeded but could not remove an old file's kept name, or sync a folder, says so
  // on standard error (cli::Notice). Called once.
  bool Commit(std::string& error);

 private:
  struct Output {
    std::string target;     // as named by the user
    bool straight = false;  // a device, FIFO or descriptor, written straight into
    FILE* direct = nullptr; // its stream while open
    // Otherwise: the temporary that replaces the target, or the regular file a link at the target names.
    fx::FileReplacement file;
    int slot = -1;  // where an interruption finds the temporary
  };
  // Puts back what was moved, closes and removes everything not committed: the way out of every failure,
  // exceptions included. DiscardHeld expects interruptions held already. Neither allocates.
  void Discard() noexcept;
  void DiscardHeld() noexcept;
  // Moves every temporary over its target, or on a failure puts back the targets already replaced. Once the
  // first rename is under way nothing is allocated: the reason is written into room reserved beforehand.
  bool ReplaceAll(std::string& error);
  bool PrepareReplacing(std::string& error);
  void DescribeFailure(const Output& failed, std::string& error) noexcept;
  void Settle() noexcept;

  // A list, so an output never moves: its file holds its folder and names, and an interruption its slot.
  std::list<Output> mOutputs;
  // What a commit that succeeded has to say all the same (a kept old file that could not be removed),
  // written into room reserved before the first rename.
  std::string mNotes;
};

}  // namespace cli
