#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace fx {

// Files named by UTF-8 paths, on every platform (Windows converts them to its UTF-16 calls).
// On POSIX, PathKindUtf8, CreateNewFileUtf8, RemoveFileUtf8, LinkKeptBeside, ReserveKeptBeside and
// NameKeptBeside also take a path too long for the system to take whole (PATH_MAX bytes or more) whose
// folder's path is shorter: they reach it through the folder. So the temporary of a target whose path nearly
// fills that limit, 21 bytes longer, is made, looked at, committed and removed, and the old target kept
// meanwhile.

// Where the final name of a path begins: just after its last separator, 0 when it has none. POSIX separates
// names by '/' only (a backslash is an ordinary byte of a name there); Windows by '/' and '\\' (a drive's
// "C:" is no separator: the final name of "C:x.wav" is all of it). A path that ends in a separator has an
// empty final name. Every split of a path goes through it, so that the folder a file is made in, the name it
// is made under and the names a sweep compares are one and the same. Null: 0.
size_t FinalNameStart(const char* path);

// The folder part of a path, by FinalNameStart: "." for a bare name (and for ""), the root separator itself
// for a name in the root ("/x" gives "/"), else everything before the separator that ends it ("a/b/" gives
// "a/b"; on Windows the root of a drive keeps its separator: "C:\\x" gives "C:\\", since "C:" alone names the
// drive's working folder).
std::string FolderOfPath(const char* path);

// The final name of a path, by FinalNameStart: empty when the path ends in a separator.
std::string FinalNameOfPath(const char* path);

// fopen with a UTF-8 path; null on failure (errno set).
FILE* OpenFileUtf8(const char* path, const char* mode);

// Opens a regular file for reading ("rb"); null for anything else (a folder, a FIFO, a device) and on
// failure. Never waits: a FIFO with no writer would otherwise hold the caller forever.
FILE* OpenRegularFileUtf8(const char* path);

// Deletes a file; false when it cannot.
bool RemoveFileUtf8(const char* path);

// Pushes the file's written bytes to the disk before it is closed; false on failure.
bool SyncFile(FILE* file);

// What stands at a path, looked at without following a final symbolic link.
enum class PathKind { Missing, Regular, Folder, Other };  // Other: a link, FIFO, device, socket ...
PathKind PathKindUtf8(const char* path);

// Creates a new empty file at path for binary writing, only when nothing at all stands there (no file, link,
// FIFO or device), never following a link. Null on failure (errno EEXIST when something stands there).
// While it is open, no other process removes it as a stale temporary (POSIX: a flock held on it; Windows:
// it is not shared for deleting).
FILE* CreateNewFileUtf8(const char* path);

// Creates a new empty file in the folder of `target`, under a name that cannot be guessed (random bits from
// the system random source, in a fixed recognisable pattern derived from the target name), exclusively and
// without following links (O_CREAT|O_EXCL|O_NOFOLLOW|O_CLOEXEC on POSIX; CREATE_NEW on Windows, where a
// link or device at the name makes creation fail), retrying on a clash a bounded number of times. Returns the
// file open for binary writing and sets tempPath; null (errno set) on failure.
// The name is TemporaryNameFor(target, bits): "<target>.tmp-" followed by 16 lowercase hexadecimal digits.
// A target name too long to take those 21 characters within the folder's name limit lends only its start:
// the longest start, cut between characters, that leaves room for them, counted as the file system counts
// (POSIX: bytes, up to the folder's limit, 255 on the common ones, so 234 bytes; Windows: UTF-16 units, up to
// 255, so 234 units). A name of at most that many keeps all of itself.
FILE* CreateTemporaryBeside(const char* target, std::string& tempPath);

// The temporary file name CreateTemporaryBeside uses for target with the given random bits.
std::string TemporaryNameFor(const char* target, uint64_t bits);

// Whether a file name (no folder) has the pattern of TemporaryNameFor.
bool IsTemporaryName(const char* name);

// The source of the random bits of temporary names: null restores the system random source. Tests set one
// to plant things at the names that will be tried.
using TemporaryBitsSource = uint64_t (*)();
void SetTemporaryBitsSource(TemporaryBitsSource source);

// Names of the regular files in a folder (no folders, links, FIFOs, devices or sockets), in the order the
// system lists them. False when the folder cannot be listed.
bool ListRegularFilesUtf8(const char* folder, std::vector<std::string>& names);

// A temporary file that nobody has written to for this long was left by a writer that was stopped (killed,
// crashed, out of disk): ours write a few kilobytes in one go and commit at once.
constexpr int64_t kStaleTemporarySeconds = 60 * 60;

// Removes the temporaries of target that are stale: regular files beside it named TemporaryNameFor(target, any
// bits) (the shortened name of a long target included; on Windows the name compares without case, as the file
// system does) that were last written at least minAgeSeconds ago and that no living writer holds open
// (CreateNewFileUtf8). Every other file of the folder stays, whatever its name and age, and so does anything
// that cannot be looked at.
void RemoveStaleTemporariesOf(const char* target, int64_t minAgeSeconds = kStaleTemporarySeconds);

// An old target is kept under a name of its own pattern while a new file takes its place:
// KeptNameFor(target, bits) is "<target>.old-" followed by 16 lowercase hexadecimal digits (a long target name
// lends only its start, as for a temporary). No sweep ever removes such a file, whatever its age: it may hold
// the only copy of what the target held. The writer that made it removes it once the target is in place.
std::string KeptNameFor(const char* target, uint64_t bits);

// Whether a file name (no folder) has the pattern of KeptNameFor.
bool IsKeptName(const char* name);

// Gives the regular file at target a second name beside it, of the kept pattern (KeptNameFor with random
// bits), made exclusively and without following a link at target, retrying on a clash as
// CreateTemporaryBeside does. Renamed back over target, it puts back what target held. False (errno set)
// where the file system or its owner allows no second name.
bool LinkKeptBeside(const char* target, std::string& keptPath);

// Takes a fresh name of the kept pattern for target, exclusively, with an empty file standing at it: the place
// to rename the old target aside to where it can have no second name. False (errno set) on failure.
bool ReserveKeptBeside(const char* target, std::string& keptPath);

// A fresh name of the kept pattern for target at which nothing stood when looked at, with nothing made there:
// the place to move a new target aside to, only where nothing stands by then, before it is removed. False
// (errno set) on failure.
bool NameKeptBeside(const char* target, std::string& keptPath);

// What a file is, whatever it is named: device and inode on POSIX, volume serial and file index on Windows.
struct FileId {
  uint64_t volume = 0, file = 0;
  bool operator==(const FileId&) const = default;
};

// The identity of an open file; false (errno) when it cannot be had.
bool IdentifyOpenFile(FILE* file, FileId& id);

// Keeps the identity of an open file (IdentifyOpenFile) from passing to another file once this one is closed
// and replaced, until ReleaseIdentity: a file system may give a gone file's number to the next file made (an
// inode number on POSIX; a file index on FAT, or where Windows runs on a POSIX system), so the file stays open
// through kept: a descriptor on POSIX (close-on-exec), a handle on Windows that asks only to read attributes and
// shares everything, so the file can still be renamed and removed. Windows refuses to replace a file that is open, so
// the holder lets go of it before renaming onto it. False (errno) when it cannot be kept.
bool KeepIdentity(FILE* file, intptr_t& kept);
// Lets go of what KeepIdentity kept, and sets kept to -1. Allocates nothing.
void ReleaseIdentity(intptr_t& kept) noexcept;

// A path made ready, while memory can still be had, for the steps that must allocate nothing: moving finished
// files into place and putting their targets back. POSIX holds its folder open and names the file in it, so a
// path of PATH_MAX bytes or more is reached too and the folder can be synced; Windows holds its UTF-16 form.
// Every call after Hold allocates nothing.
class HeldPath {
 public:
  HeldPath() = default;
  ~HeldPath() { Release(); }
  HeldPath(const HeldPath&) = delete;
  HeldPath& operator=(const HeldPath&) = delete;

  // Makes path ready; false (errno) when its folder cannot be opened. Throws std::bad_alloc when memory
  // runs out, holding nothing then.
  bool Hold(const char* path);
  void Release() noexcept;
  bool Held() const noexcept { return mHeld; }
  // The path as given to Hold.
  const std::string& Path() const noexcept { return mPath; }

  // As PathKindUtf8.
  PathKind Kind() const noexcept;
  // The identity of what stands at the path, a final link not followed; false with errno (ENOENT: nothing).
  bool Identify(FileId& id) const noexcept;
  bool Remove() const noexcept;
  // Removes the file at path, a name in this path's folder (one whose own name could not be held).
  bool RemoveBeside(const char* path) const noexcept;
  // Makes the folder's entries (a rename into it) last through a power cut; false (errno) when it cannot.
  // Windows writes them through with each rename: nothing to do.
  bool SyncFolder() const noexcept;

 private:
  friend bool MoveHeld(const HeldPath& from, const HeldPath& to, bool noReplace) noexcept;
  friend bool ExchangeHeld(const HeldPath& from, const HeldPath& to) noexcept;
  std::string mPath;
  // What the system calls take: POSIX the final name, reached through mFolder; Windows the whole path in
  // UTF-16 units, NUL-terminated.
  std::string mNative;
  int mFolder = -1;
  // Windows: room for the UTF-16 form of any name beside this one (RemoveBeside), made by Hold.
  mutable std::string mBeside;
  bool mDevice = false;  // Windows: a name the system keeps for a device
  bool mHeld = false;
};

// Renames from over to when to is missing or a regular file (looked at without following a link), or with
// noReplace only when nothing stands at to (atomically where the file system allows: Linux renameat2, Windows
// MoveFileEx; else looked at first). False with errno on failure or refusal (EEXIST: something stands there
// and may not be replaced; EISDIR: a folder), with to untouched. Allocates nothing. The file-step check below
// applies (step Replace).
bool MoveHeld(const HeldPath& from, const HeldPath& to, bool noReplace) noexcept;

// Swaps the files at from and to in one step, where the file system can (Linux: renameat2 with
// RENAME_EXCHANGE on ext4, xfs, btrfs, tmpfs, overlayfs ...): each name then holds what the other held at
// that instant, and neither is ever missing. Both must be regular files (looked at without following a
// link): else false with errno ENOENT where either is missing, EISDIR for a folder and EEXIST for anything
// else. False with errno ENOTSUP, touching nothing, where the system or file system cannot swap (exFAT through
// FUSE, Windows, macOS); with another errno on other failures, both untouched. Allocates nothing. The
// file-step check below applies (step Exchange).
bool ExchangeHeld(const HeldPath& from, const HeldPath& to) noexcept;

// For tests only: a check called before each rename of MoveHeld (step Replace: from is renamed over whatever
// stands at to; step Move, with noReplace: from is renamed to to only where nothing stands there, so a file
// another program puts at to meanwhile makes it fail rather than go), each swap of ExchangeHeld (step Exchange:
// from's file goes to to, to's to from), each link of LinkKeptBeside (step Link: to becomes a second name of
// from) and each removal by HeldPath::Remove (step Remove: from is removed; to is empty). A nonzero result makes
// that step fail with it as errno, touching nothing (ENOTSUP from step Exchange: as on a file system that cannot
// swap). Null: no check.
enum class FileStep { Replace, Move, Link, Remove, Exchange };
using FileStepCheck = int (*)(FileStep step, const char* from, const char* to);
void SetFileStepCheck(FileStepCheck check);

// Writes size bytes to path through a temporary file in the same folder (CreateTemporaryBeside) that replaces
// path in one rename (FileReplacement) only when every byte was written, flushed and closed. A path at which
// something other than a regular file stands (a folder, link, FIFO or device) is refused at once, without
// opening it. On any failure the temporary file is removed and an existing file at path is left as it was;
// errno tells why. The stale temporaries of path (RemoveStaleTemporariesOf) are removed first.
bool WriteFileReplacing(const char* path, const void* data, size_t size);

// Reads a whole regular file of at most maxSize bytes. False when it is no regular file, cannot be opened, its
// size cannot be had, it is larger than maxSize or fewer bytes than its size could be read.
bool ReadWholeFile(const char* path, int64_t maxSize, std::vector<uint8_t>& out);

}  // namespace fx
