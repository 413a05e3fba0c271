#pragma once

#include <cstdio>
#include <string>

#include "FileUtf8.h"

namespace fx {

// One file replaced through a temporary beside it: written in full first, then moved into place in one rename,
// and, where it is one of several files committed all or none, put back when another could not be. Every name
// the moving and putting back need is held beforehand (HeldPath), so from Replace on nothing is allocated.
// A target is put back, or removed, only while it still holds this very file: one that another program has
// written meanwhile is left as it stands. Where the file system can swap two names in one step (ExchangeHeld),
// no step looks at a target and then acts on it by name: an old target is replaced by a swap, so its kept name
// holds whatever the target held at that instant, and put back by swapping again and looking at what came
// back; a new target is moved aside before it is looked at. Elsewhere a target is looked at just before it is
// acted on. Once something was moved, a failed replacement removes no file but this one, seen under the kept
// name, which no other program uses: the old file, or another program's file taken off the target, stays
// there for the caller to name (KeptHolds).
class FileReplacement {
 public:
  // Where the target stands.
  enum class Stage {
    Writing,     // the temporary is written or finished; the target untouched
    MovedAside,  // the old target renamed to its kept name; nothing of this file at the target yet
    Replaced,    // this file at the target; what the target held then, if anything, under its kept name
    PutBack,     // the target as it was again
    Overtaken,   // another program wrote the target meanwhile: left as it stands
    Stuck,       // cannot be put back: the target holds this file, nothing, or what it was left holding
    Displaced,   // another program wrote the target meanwhile, and its file, taken off the target, could not be
                 // put back there: it stands under the kept name
    Done,        // in place for good
  };

  FileReplacement() = default;
  // Discard.
  ~FileReplacement() { Discard(); }
  FileReplacement(const FileReplacement&) = delete;
  FileReplacement& operator=(const FileReplacement&) = delete;

  // Creates the temporary beside path (the regular file to replace, made already or not) and holds both names:
  // the file to write to, in binary mode, owned here. Null (errno) on failure; called once. When memory runs
  // out it throws std::bad_alloc, having removed whatever it made.
  FILE* Open(const char* path);

  FILE* File() const { return mFile; }
  const std::string& Path() const { return mPath; }
  const std::string& TempPath() const { return mTempPath; }
  // The old file's kept name (KeptNameFor) from Prepare on, or the place a new target is moved aside to;
  // empty where there is none.
  const std::string& KeptPath() const { return mKeptPath; }
  Stage GetStage() const { return mStage; }
  // Whether a regular file stood at the target when Prepare looked (from Replace on: when it was replaced).
  bool Existed() const { return mExisted; }
  // What the kept name holds once the target is put back or left otherwise (PutBack), which Discard leaves
  // there: nothing; the old file (what the target held when this file replaced it); a file another program
  // wrote at the target while this run put it back; one taken off the target that could not be looked at; or,
  // the target put back, this file, which could not be removed (Error says why).
  enum class Kept { Nothing, OldFile, OtherFile, TakenFile, OwnFile };
  Kept KeptHolds() const noexcept;
  // Why the last step (Replace, or putting back) failed.
  int Error() const { return mError; }

  // Pushes what was written to the disk; false (errno) on failure. Closes the file, keeping its identity this
  // file's alone until Discard (KeepIdentity); false (errno) when either fails. Written and closed, the
  // temporary waits for Prepare.
  bool Sync();
  bool Close();

  // What stands at the temporary's name and at the target now.
  PathKind TempKind() const { return mTemp.Kind(); }
  PathKind TargetKind() const { return mTarget.Kind(); }
  // Whether the target holds this file now. Allocates nothing.
  bool TargetHoldsOwn() const noexcept;

  // Before the first rename of a commit. mayPutBack: the commit has other files, so this one may have to be put
  // back: the old target is kept under a name of its own (a second name, or a place aside where the file
  // system allows none), a target that does not exist gets a fresh name to be moved aside to, and a target
  // that did not exist, or was moved aside, is made only where nothing stands by then. False (errno) when the
  // old file cannot be kept. May throw std::bad_alloc, having removed what it made.
  bool Prepare(bool mayPutBack);

  // Moves the temporary into place: where it may be put back over an old target, by swapping it in through the
  // kept name; elsewhere by a rename (the old target aside first, where it has no second name). False with
  // Error set; GetStage says how far it went. Allocates nothing.
  bool Replace() noexcept;

  // Puts the target back as it was where this file was moved there and it still holds it; a target that
  // another program has written since is left as it stands (Overtaken, or Displaced), and one that cannot be
  // put back is Stuck, with Error set. Allocates nothing.
  void PutBack() noexcept;

  // Once every file of the commit is in place: the kept name goes and the folder is synced, so the new entry
  // lasts through a power cut. keptError: why the kept name could not be removed (it stays, a full copy of
  // the old file); syncError: why the folder could not be synced. Allocates nothing.
  struct Settled {
    int keptError = 0, syncError = 0;
  };
  Settled Settle() noexcept;

  // Puts back what was moved (PutBack), closes the file, removes the temporary, and the kept name while nothing
  // was moved yet (it then holds a second name of the old file, a place reserved, or this file). Allocates
  // nothing.
  void Discard() noexcept;

 private:
  // Removes the file at path, a name in the target's folder, also when its own name could not be held.
  void RemoveBeside(const HeldPath& held, const std::string& path) noexcept;
  // The steps of Replace and PutBack where the old target was swapped with this file (mSwapped).
  bool SwapIn() noexcept;
  void SwapBack() noexcept;
  // PutBack of a target that held nothing before this file: moved aside, looked at, removed if it is this
  // file, else moved back.
  void TakeOff() noexcept;
  // What SwapBack and TakeOff brought under the kept name, looked at: this file is removed there (PutBack, the
  // file left there when it cannot be), and true returned; identified says whether it could be looked at,
  // error why not.
  bool RemoveOwnFromKept(bool& identified, int& error) noexcept;
  // The stage once what came back, not this file, went back onto the target: Overtaken, or Stuck (error)
  // where it could not be looked at.
  void MovedBack(bool identified, int error) noexcept;

  std::string mPath, mTempPath, mKeptPath;
  HeldPath mTarget, mTemp, mKept;
  FILE* mFile = nullptr;
  FileId mOwn;  // the temporary's identity, which it keeps at the target
  intptr_t mOwnKept = -1;  // keeps mOwn this file's alone (KeepIdentity) until it is acted on for good
  FileId mOld;  // what the kept name took from the target when this file was swapped in, where it could be had
  bool mOldKnown = false;
  Kept mKeptHolds = Kept::OldFile;  // once the target is left as it stands, or stuck
  bool mTempStands = false, mKeptStands = false;
  bool mExisted = false, mAside = false, mMayPutBack = false;
  bool mSwapped = false;  // the old target was swapped with this file: the kept name holds what it held then
  Stage mStage = Stage::Writing;
  int mError = 0;
};

}  // namespace fx
