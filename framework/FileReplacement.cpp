#include "FileReplacement.h"

#include <cerrno>

#include "FileUtf8Platform.h"

namespace fx {

FILE* FileReplacement::Open(const char* path) {
  if (!path || path[0] == '\0') {
    errno = EINVAL;
    return nullptr;
  }
  // The target's folder is held first: whatever is made beside it can then be removed through it, also when
  // memory runs out before the file's own name is held.
  mPath = path;
  if (!mTarget.Hold(path)) return nullptr;
  std::string temp;
  FILE* f = CreateTemporaryBeside(path, temp);
  if (!f) return nullptr;
  mFile = f;
  mTempPath.swap(temp);
  mTempStands = true;
  try {
    if (IdentifyOpenFile(f, mOwn) && mTemp.Hold(mTempPath.c_str())) return f;
  } catch (...) {
    Discard();
    throw;
  }
  const int error = errno;
  Discard();
  errno = error;
  return nullptr;
}

bool FileReplacement::Sync() {
  if (!mFile) {
    errno = EBADF;
    return false;
  }
  return std::fflush(mFile) == 0 && SyncFile(mFile);
}

bool FileReplacement::Close() {
  if (!mFile) return true;
  // Kept from before the file is closed, so that no moment comes when another file could take its identity.
  const bool kept = KeepIdentity(mFile, mOwnKept);
  const int error = errno;
  const bool closed = std::fclose(mFile) == 0;
  mFile = nullptr;
  if (!kept) errno = error;
  return kept && closed;
}

bool FileReplacement::Prepare(bool mayPutBack) {
  mMayPutBack = mayPutBack;
  mExisted = mTarget.Kind() == PathKind::Regular;
  if (!mayPutBack) return true;
  std::string kept;
  if (!mExisted) {
    // Nothing is made there: a new target that must go again is moved to it only where nothing stands by then.
    if (!NameKeptBeside(mPath.c_str(), kept)) return false;
  } else if (!LinkKeptBeside(mPath.c_str(), kept)) {
    mAside = true;
    if (!ReserveKeptBeside(mPath.c_str(), kept)) return false;
  }
  mKeptPath.swap(kept);
  mKeptStands = mExisted;
  try {
    if (mKept.Hold(mKeptPath.c_str())) return true;
  } catch (...) {
    if (mKeptStands) RemoveBeside(mKept, mKeptPath);
    mKeptStands = false;
    throw;
  }
  const int error = errno;
  if (mKeptStands) RemoveBeside(mKept, mKeptPath);
  mKeptStands = false;
  errno = error;
  return false;
}

bool FileReplacement::Replace() noexcept {
  if (mStage != Stage::Writing || !mTempStands) {
    mError = EINVAL;
    return false;
  }
  if (mMayPutBack && mExisted) {
    if (ExchangeHeld(mTemp, mKept)) return SwapIn();
    // A file system that cannot swap names takes the old file aside, or gives it a second name, beforehand.
    if (errno != ENOTSUP) {
      mError = errno;
      return false;
    }
  }
  if (mAside) {
    if (!MoveHeld(mTarget, mKept, false)) {
      mError = errno;
      return false;
    }
    mStage = Stage::MovedAside;
  }
  // A target that did not exist, or that was just moved aside, is made only where nothing stands by then:
  // what another program put there meanwhile is never replaced by a file that may have to be put back.
  if (!MoveHeld(mTemp, mTarget, mMayPutBack && (!mExisted || mAside))) {
    mError = errno;
    return false;
  }
  mTempStands = false;
  mStage = Stage::Replaced;
  return true;
}

// This file has just swapped names with the kept one (the old target's second name, or the empty place
// reserved for it), so it stands under a name no sweep takes; now it swaps with the target. The kept name
// then holds whatever the target held at that instant, a file another program wrote there since Prepare
// looked included, and a failed run puts back exactly that. What the temporary's name holds goes.
bool FileReplacement::SwapIn() noexcept {
  if (ExchangeHeld(mKept, mTarget)) {
    mSwapped = true;
    // Known, what came back under the kept name when putting back is told apart from the old file.
    mOldKnown = mKept.Identify(mOld);
  } else if (errno == ENOENT && mTarget.Kind() == PathKind::Missing && MoveHeld(mKept, mTarget, true)) {
    // The target went meanwhile: this file is made there as a new one, and would be taken off as one.
    mExisted = false;
    mKeptStands = false;
  } else {
    // The target untouched: this file, under the kept name, goes when the file is discarded, and so does the
    // old file's second name under the temporary's.
    mError = errno;
    return false;
  }
  mStage = Stage::Replaced;
  if (mTemp.Remove()) mTempStands = false;
  return true;
}

void FileReplacement::PutBack() noexcept {
  if (mStage != Stage::MovedAside && mStage != Stage::Replaced) return;
  if (mStage == Stage::Replaced && !mExisted && mKept.Held()) {
    TakeOff();
    return;
  }
  if (mSwapped) {
    SwapBack();
    return;
  }
  if (mExisted && !mKeptStands) {
    mError = EINVAL;  // nothing was kept to put back
    mStage = Stage::Stuck;
    return;
  }
  // A file system that cannot swap names: the target is looked at just before it is acted on.
  bool ownAtTarget = false;
  if (mStage == Stage::Replaced) {
    FileId now;
    if (mTarget.Identify(now)) {
      if (!(now == mOwn)) {
        mStage = Stage::Overtaken;
        return;
      }
      ownAtTarget = true;
    } else if (errno != ENOENT) {
      mError = errno;
      mStage = Stage::Stuck;
      return;
    }
  }
  errno = 0;
  bool back = true;
  if (ownAtTarget) {
    ReleaseIdentity(mOwnKept);  // Windows replaces no file that is open
    back = mExisted ? MoveHeld(mKept, mTarget, false) : mTarget.Remove();
  } else if (mExisted) {
    // Nothing of this file stands at the target: the old file goes back only where nothing else stands either.
    back = MoveHeld(mKept, mTarget, true);
    if (!back && errno == EEXIST) {
      mStage = Stage::Overtaken;
      return;
    }
  }
  if (!back) {
    mError = errno;
    mStage = Stage::Stuck;
    return;
  }
  if (mExisted) mKeptStands = false;
  mStage = Stage::PutBack;
}

// The old file swaps back with what the target holds, which is then looked at under the kept name: this file
// is removed there; another program's goes back to the target by one more swap. What that swap brings to the
// kept name stays there: the old file, or a file a second program renamed onto the target between the swaps.
void FileReplacement::SwapBack() noexcept {
  if (!ExchangeHeld(mTarget, mKept)) {
    const int error = errno;
    if (error == ENOENT && mTarget.Kind() == PathKind::Missing) {
      // Another program removed the target: the old file goes back only where nothing stands by then.
      if (MoveHeld(mKept, mTarget, true)) {
        mKeptStands = false;
        mStage = Stage::PutBack;
      } else if (errno == EEXIST || errno == EISDIR) {
        mStage = Stage::Overtaken;
      } else {
        mError = errno;
        mStage = Stage::Stuck;
      }
    } else if (error == EEXIST || error == EISDIR) {
      mStage = Stage::Overtaken;  // no regular file stands there now: another program's doing
    } else {
      mError = error;
      mStage = Stage::Stuck;
    }
    return;
  }
  bool identified = false;
  int error = 0;
  if (RemoveOwnFromKept(identified, error)) return;
  // Another program's file, or one that cannot be looked at: it goes back to the target.
  if (!ExchangeHeld(mKept, mTarget)) {
    mError = errno;
    mStage = Stage::Displaced;
    return;
  }
  FileId now;
  if (!mKept.Identify(now)) {
    mKeptHolds = Kept::TakenFile;
  } else {
    mKeptHolds = mOldKnown && now == mOld ? Kept::OldFile : Kept::OtherFile;
  }
  MovedBack(identified, error);
}

// Moved to the kept name only where nothing stands there, then looked at: nothing another program puts at the
// target meanwhile is ever removed.
void FileReplacement::TakeOff() noexcept {
  if (!MoveHeld(mTarget, mKept, true)) {
    if (errno == ENOENT) {
      mStage = Stage::PutBack;  // nothing stands there: as it was
    } else {
      mError = errno;
      mStage = Stage::Stuck;
    }
    return;
  }
  mKeptStands = true;
  bool identified = false;
  int error = 0;
  if (RemoveOwnFromKept(identified, error)) return;
  // Another program's file, or one that cannot be looked at: it goes back, only where nothing stands by then.
  if (!MoveHeld(mKept, mTarget, true)) {
    mError = errno;
    mStage = Stage::Displaced;
    return;
  }
  mKeptStands = false;
  MovedBack(identified, error);
}

bool FileReplacement::RemoveOwnFromKept(bool& identified, int& error) noexcept {
  FileId id;
  identified = mKept.Identify(id);
  error = errno;
  if (!identified || id != mOwn) return false;
  // Should removing it fail, it stays, for the caller to name.
  ReleaseIdentity(mOwnKept);
  if (mKept.Remove()) {
    mKeptStands = false;
  } else {
    mError = errno;
  }
  mStage = Stage::PutBack;
  return true;
}

void FileReplacement::MovedBack(bool identified, int error) noexcept {
  if (identified) {
    mStage = Stage::Overtaken;
  } else {
    mError = error;  // the target holds what it held, this file as far as anyone can tell
    mStage = Stage::Stuck;
  }
}

FileReplacement::Kept FileReplacement::KeptHolds() const noexcept {
  if (!mKeptStands) return Kept::Nothing;
  switch (mStage) {
    case Stage::PutBack:
      return Kept::OwnFile;
    case Stage::Displaced:
      return Kept::OtherFile;
    case Stage::Overtaken:
    case Stage::Stuck:
      return mKeptHolds;
    default:
      return Kept::Nothing;  // nothing was put back or left
  }
}

bool FileReplacement::TargetHoldsOwn() const noexcept {
  FileId id;
  return mTarget.Identify(id) && id == mOwn;
}

FileReplacement::Settled FileReplacement::Settle() noexcept {
  Settled settled;
  if (mStage != Stage::Replaced) return settled;
  mStage = Stage::Done;
  if (mKeptStands) {
    if (mKept.Remove()) {
      mKeptStands = false;
    } else {
      settled.keptError = errno;
    }
  }
  // A folder that cannot be opened for reading, or a file system that syncs no folders, has nothing to do.
  if (!mTarget.SyncFolder() && errno != EBADF && errno != EINVAL && errno != EROFS) settled.syncError = errno;
  return settled;
}

void FileReplacement::RemoveBeside(const HeldPath& held, const std::string& path) noexcept {
  if (held.Held()) {
    held.Remove();
  } else {
    mTarget.RemoveBeside(path.c_str());
  }
}

void FileReplacement::Discard() noexcept {
  const int saved = errno;
  PutBack();
  ReleaseIdentity(mOwnKept);
  if (mFile) std::fclose(mFile);
  mFile = nullptr;
  if (mTempStands) RemoveBeside(mTemp, mTempPath);
  mTempStands = false;
  // Nothing moved yet, the kept name holds what this run made there: a second name of the target, a place
  // reserved, or this file, swapped there by a replacement that went no further. Once something was moved,
  // PutBack alone removes from it, and only this file: the old file or another program's stays, whether the
  // target was put back, left as it stands or is stuck, and so does one that could not be removed once the
  // file was in place (the caller names them).
  if (mKeptStands && mStage == Stage::Writing) RemoveBeside(mKept, mKeptPath);
  mKeptStands = false;
  mTarget.Release();
  mTemp.Release();
  mKept.Release();
  errno = saved;
}

bool WriteFileReplacing(const char* path, const void* data, size_t size) {
  if (!path || path[0] == '\0' || (size > 0 && !data)) {
    errno = EINVAL;
    return false;
  }
  // Refused before anything is created: the commit would refuse it anyway, after the whole write.
  if (!MayRenameOnto(PathKindUtf8(path), false)) return false;
  RemoveStaleTemporariesOf(path);

  // One file alone: nothing to put back, so nothing is kept aside.
  FileReplacement file;
  FILE* f = file.Open(path);
  if (!f) return false;
  bool ok = size == 0 || std::fwrite(data, 1, size, f) == size;
  ok = file.Sync() && ok;
  ok = file.Close() && ok;
  ok = ok && file.Prepare(false);
  if (ok && !file.Replace()) {
    errno = file.Error();
    ok = false;
  }
  if (ok) file.Settle();
  if (!ok) {
    const int error = errno;
    file.Discard();
    errno = error;
  }
  return ok;
}

}  // namespace fx
