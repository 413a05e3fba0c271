#pragma once
// The platform part of OutputSet: what a named target is, and opening a device, a FIFO or one of the process's
// own descriptors straight.
#include <cstdint>
#include <cstdio>
#include <string>

namespace cli::detail {

struct TargetChoice {
  bool straight = false;  // a device, a FIFO or one of the process's own descriptors: written into as it is
  int descriptor = -1;    // the process's own descriptor the target names (/dev/stdout, /dev/fd/N), else -1
  std::string path;       // the file to replace through a temporary (the target, or where its link leads)
};

// How target is written. False with a one-line reason for a folder, a link that leads nowhere or to a
// folder, and anything else that cannot be written.
bool ChooseTarget(const std::string& target, TargetChoice& choice, std::string& error);

// The platform's part of ChooseTarget: whether target names one of the process's own descriptors, itself or
// through links (POSIX: /dev/stdin, /dev/stdout, /dev/stderr, /dev/fd/N, /proc/self/fd/N, /proc/<own id>/fd/N),
// and which one. Such a target is the descriptor as the process holds it, not the file it happens to be open
// on: replacing that file would lose what was written into it before (a shell's `>> log.txt`). Whether it is
// open is not asked here (OpenDescriptor says). Windows has no such names.
bool NamesOwnDescriptor(const std::string& target, int& descriptor);

// The platform's part of ChooseTarget, for a target that NamesOwnDescriptor does not take: whether it is spelled
// as one of those names, or a link leads to one, where the folders that name descriptors do not resolve (Linux
// without /proc mounted). Which descriptor cannot be told then, and the name is no file to replace either.
// Windows has no such names.
bool NamesUnresolvableDescriptor(const std::string& target);

// Notes which descriptors the caller started the process with, and what each is open on. A named descriptor
// means the caller's: one the caller left closed may have been taken since by one of the tool's own (its
// signal descriptor, its input, a folder, a temporary), and writing into that would put an output into
// another, so OpenDescriptor and IdentifyDescriptor take only a descriptor noted here and still open on what
// it was. cli::RunTool calls it before the tool opens anything; a later call notes anew. Until it is called
// (a test of the outputs alone) every open descriptor counts as the caller's, and ForgetCallersDescriptors
// returns to that. Windows has no descriptor names: nothing is noted there.
void NoteCallersDescriptors();
void ForgetCallersDescriptors();

// Keeps the standard descriptors (0, 1, 2) that the caller left closed from being taken by the tool's own (its
// signal descriptor, an input, a temporary), which would then get what the tool reads or writes there: each
// gets /dev/null opened the wrong way round, so that reading standard input or writing standard output or
// error fails as on a closed descriptor (EBADF), and none of them counts as the caller's (called after
// NoteCallersDescriptors). Which were closed, a bit each (1 << number). Windows: nothing to do, 0.
unsigned HoldClosedStandardDescriptors();

// The platform's part of ChooseTarget: false with a one-line reason for a target too long for the system to take
// (POSIX: a path of PATH_MAX bytes or more, which the file calls would otherwise reach through its folder;
// Windows: a name of more than 255 UTF-16 units, which would fail only once the output was finished).
bool TargetPathFits(const std::string& target, std::string& error);

// The platform's part of ChooseTarget: a target that is neither missing, a regular file nor a folder (a link,
// a device, a FIFO, a socket).
bool ChooseOtherTarget(const std::string& target, TargetChoice& choice, std::string& error);

// Which file a target that is replaced through a temporary names, so two names of one file (another
// spelling, a link, a hard link) are told from two files: the file's own identity when it exists (device and
// inode; volume serial and file index), else its folder's identity and its final name.
struct TargetIdentity {
  uint64_t volume = 0, file = 0;
  std::string name;  // empty for a file that exists
  bool operator==(const TargetIdentity&) const = default;
};

// The identity of path (a ChooseTarget path); false when it cannot be had.
bool IdentifyTarget(const std::string& path, TargetIdentity& id);

// Whether two paths of files replaced through temporaries, whose identities differ, name one file all the
// same: whether b's folder takes b's name for a's, as a folder that folds case does ("mix.wav" and "MIX.WAV"
// on macOS, vfat or exFAT), also where it gives each spelling an inode number of its own (exFAT through
// FUSE), and whether the files exist yet or not. POSIX asks the folder itself, by looking a fresh temporary
// made for a up under b's name (names too long for that piece by piece, cut at the same character counts; where
// no temporary can be made, names equal under the C library's case mapping are one); Windows has compared the
// names without case in their identities already.
bool NamesAreOneInFolder(const std::string& a, const std::string& b);

// POSIX: what NamesAreOneInFolder asks the folder, in place of the system's own look-up, so tests can stand in
// for a file system that folds case where the machine has none: whether anything stands at name in folder.
// Null restores the system's look-up.
using NameLookUp = bool (*)(const std::string& folder, const std::string& name);
void SetNameLookUp(NameLookUp lookUp);

// Opens a device or FIFO for writing without waiting: a FIFO nobody reads from is refused. Refuses what turns
// out to be a regular file or folder, and (seekable) what cannot seek. Null with a one-line reason.
FILE* OpenStraight(const std::string& target, bool seekable, std::string& error);

// The stream that writes into the process's own descriptor (which target names) as it stands: at its offset,
// appending where it was opened to append, nothing truncated or replaced. Standard output and error are
// written through the process's own streams, so what the tool prints there and what it writes keep their
// order (standard output is flushed first, for a format that writes through the descriptor itself). Null with
// a one-line reason for a descriptor that the caller did not start the process with, that is no longer what
// it was then (see NoteCallersDescriptors) or that is open only for reading, and (seekable) for one opened to
// append or that cannot seek: the format goes back to finish its header, which neither allows.
FILE* OpenDescriptor(const std::string& target, int descriptor, bool seekable, std::string& error);

// Closes a stream of OpenStraight or OpenDescriptor; the process's own standard output and error are only
// flushed, as the tool goes on printing there. False (errno set) when what was written did not all go out.
bool CloseStraight(FILE* f);

// The identity of the file a descriptor is open on, where a second output into it would spoil the first: any
// but a character device (a terminal, /dev/null). False for those, for a descriptor that is not the caller's
// (see NoteCallersDescriptors), and on Windows.
bool IdentifyDescriptor(int descriptor, TargetIdentity& id);

// Turns the signals a write can raise (a closed pipe, a file-size limit) into write errors the tool
// reports, instead of ending the process with an output half written.
void ReportWriteSignalsAsErrors();

}  // namespace cli::detail
