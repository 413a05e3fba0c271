#include <cli/OutputSet.h>

#include <cerrno>
#include <cstring>

#include "FileUtf8.h"
#include "cli/Tool.h"
#include "Interruption.h"
#include "OutputTarget.h"

namespace cli {

namespace {

const char* ReasonText(int err) { return err ? std::strerror(err) : "unknown error"; }
std::string Reason(int err) { return ReasonText(err); }

// Appends to text without ever allocating: what would pass its reserved room is cut off.
void AppendReserved(std::string& text, const char* part) {
  const size_t room = text.capacity() - text.size();
  const size_t length = std::strlen(part);
  text.append(part, length < room ? length : room);
}
void AppendReserved(std::string& text, const std::string& part) { AppendReserved(text, part.c_str()); }
// Appends "<what> is in '<path>'", as AppendReserved does.
void AppendWhere(std::string& text, const char* what, const std::string& path) {
  AppendReserved(text, what);
  AppendReserved(text, " is in '");
  AppendReserved(text, path);
  AppendReserved(text, "'");
}

// What a failed run left under a target's kept name, as the reason names it ("... is in '<kept name>'"); null
// where it left nothing there to name.
const char* KeptText(fx::FileReplacement::Kept kept) {
  using Kept = fx::FileReplacement::Kept;
  switch (kept) {
    case Kept::OldFile:
      return "its old content";
    case Kept::OtherFile:
      return "a file another program wrote there meanwhile";
    case Kept::TakenFile:
      return "the file this run took off it";
    default:
      return nullptr;
  }
}

// The identity of what target, chosen as choice, writes into: a descriptor's open file, a device or FIFO
// named, or the file replaced.
bool IdentifyChosen(const std::string& target, const detail::TargetChoice& choice, detail::TargetIdentity& id) {
  if (choice.descriptor >= 0) return detail::IdentifyDescriptor(choice.descriptor, id);
  return detail::IdentifyTarget(choice.straight ? target : choice.path, id);
}

// How target is written, and where it is written straight, the identity of what it writes into. False for a
// target replaced through a temporary, one that cannot be looked at, and one written into a character device
// (see IdentifyDescriptor).
bool IdentifyStraight(const std::string& target, detail::TargetChoice& choice, detail::TargetIdentity& id) {
  std::string ignored;
  return detail::ChooseTarget(target, choice, ignored) && choice.straight && IdentifyChosen(target, choice, id);
}

// The identity of the file at path, which must exist (an input).
bool IdentifyExisting(const std::string& path, detail::TargetIdentity& id) {
  return detail::IdentifyTarget(path, id) && id.name.empty();
}

}  // namespace

OutputSet::OutputSet() {
  detail::ReportWriteSignalsAsErrors();
  detail::RemoveTemporariesOnInterruption();
}

OutputSet::~OutputSet() { Discard(); }

void OutputSet::Discard() noexcept {
  detail::InterruptionsHeld held;
  DiscardHeld();
}

void OutputSet::DiscardHeld() noexcept {
  // The last moved first: each target is put back over what stood there before this run.
  for (auto it = mOutputs.rbegin(); it != mOutputs.rend(); ++it) it->file.PutBack();
  for (Output& o : mOutputs) {
    if (o.direct) detail::CloseStraight(o.direct);
    o.direct = nullptr;
    o.file.Discard();
    detail::DisarmTemporary(o.slot);
    o.slot = -1;
  }
  mOutputs.clear();
}

bool OutputSet::SameFile(const std::string& a, const std::string& b) {
  detail::TargetChoice ca, cb;
  std::string ignored;
  if (!detail::ChooseTarget(a, ca, ignored) || !detail::ChooseTarget(b, cb, ignored)) return false;
  detail::TargetIdentity ia, ib;
  // A descriptor is the file it is open on, unless a character device: one file with a target replaced
  // through a temporary (which would take away what went into the descriptor), a FIFO named or another
  // descriptor of it (where the two would be mixed).
  if (ca.descriptor >= 0 || cb.descriptor >= 0)
    return IdentifyChosen(a, ca, ia) && IdentifyChosen(b, cb, ib) && ia == ib;
  // Other outputs written straight are not compared: two of them into one device (/dev/null) lose nothing.
  if (ca.straight || cb.straight) return false;
  if (!detail::IdentifyTarget(ca.path, ia) || !detail::IdentifyTarget(cb.path, ib)) return false;
  if (ia == ib) return true;
  // Two names on one volume, of files made or not: one file if the folder takes both names for one, as a
  // folder that folds case takes "mix.wav" and "MIX.WAV". The identities cannot tell: exFAT through FUSE gives
  // each spelling of one file an inode number of its own.
  return ia.volume == ib.volume && detail::NamesAreOneInFolder(ca.path, cb.path);
}

bool OutputSet::WritesIntoDescriptor(const std::string& target, int descriptor) {
  detail::TargetChoice choice;
  detail::TargetIdentity written, open;
  if (IdentifyStraight(target, choice, written))
    return detail::IdentifyDescriptor(descriptor, open) && written == open;
  return choice.straight && choice.descriptor == descriptor;
}

bool OutputSet::WritesIntoFile(const std::string& target, const std::string& path) {
  detail::TargetChoice choice;
  detail::TargetIdentity written, file;
  return IdentifyStraight(target, choice, written) && IdentifyExisting(path, file) && written == file;
}

bool OutputSet::DescriptorIsOpenOn(int descriptor, const std::string& path) {
  detail::TargetIdentity open, file;
  return detail::IdentifyDescriptor(descriptor, open) && IdentifyExisting(path, file) && open == file;
}

FILE* OutputSet::Open(const std::string& target, bool seekable, std::string& error) {
  if (target.empty()) {
    error = "an output file name is empty";
    return nullptr;
  }
  detail::TargetChoice choice;
  if (!detail::ChooseTarget(target, choice, error)) return nullptr;
  // Two outputs into one file would leave only the one committed last, or mix them.
  for (const Output& other : mOutputs) {
    if (SameFile(other.target, target)) {
      error = "'" + other.target + "' and '" + target + "' are one file";
      return nullptr;
    }
  }
  // What killed runs left of this target goes now, as with the plug-in's own files when they are written.
  if (!choice.straight) fx::RemoveStaleTemporariesOf(choice.path.c_str());
  // Its place in the set is made before anything exists on disk, so whatever happens from then on, memory
  // running out included, the set finds and removes what this output made.
  std::string name = target;
  mOutputs.emplace_back();
  Output& o = mOutputs.back();
  o.target.swap(name);
  int err = 0;
  try {
    if (choice.straight) {
      o.straight = true;
      o.direct = choice.descriptor >= 0 ? detail::OpenDescriptor(target, choice.descriptor, seekable, error)
                                        : detail::OpenStraight(target, seekable, error);
      if (o.direct) return o.direct;
      mOutputs.pop_back();
      return nullptr;
    }
    FILE* f = nullptr;
    {
      detail::InterruptionsHeld held;
      errno = 0;
      f = o.file.Open(choice.path.c_str());
      err = errno;
      if (f) {
        o.slot = detail::ArmTemporary(o.file.TempPath(), f);
        if (o.slot < 0) {
          o.file.Discard();
          f = nullptr;
          err = 0;
        }
      }
    }
    if (f) return f;
    mOutputs.pop_back();
  } catch (...) {
    detail::InterruptionsHeld held;
    mOutputs.pop_back();
    throw;
  }
  error = err ? "cannot create a temporary file beside '" + target + "': " + Reason(err)
                : "cannot write '" + target + "': too many outputs at once";
  return nullptr;
}

// Each old target is kept under a name of its own pattern (KeptNameFor) until every output is in place, so a
// failed replacement can put back those made before it.
bool OutputSet::ReplaceAll(std::string& error) {
  if (!PrepareReplacing(error)) return false;
  // From here on nothing is allocated.
  for (Output& o : mOutputs) {
    if (o.straight) continue;
    if (!o.file.Replace()) {
      DescribeFailure(o, error);
      return false;
    }
    detail::DisarmTemporary(o.slot);
    o.slot = -1;
  }
  Settle();
  return true;
}

// Everything that needs memory, before the first rename: the old files' kept names, every name held and room
// for the reason of a failure and for the notes of a success.
bool OutputSet::PrepareReplacing(std::string& error) {
  size_t replaced = 0, room = 256;
  for (const Output& o : mOutputs) replaced += !o.straight;
  for (Output& o : mOutputs) {
    if (o.straight) continue;
    // One output alone has nothing to put back: its rename either happens or leaves the target as it was.
    errno = 0;
    if (!o.file.Prepare(replaced > 1)) {
      // Commit discards the set, the kept names made so far included.
      error = "cannot move the finished file into place at '" + o.target + "': " + Reason(errno);
      return false;
    }
    room += 4 * o.target.size() + o.file.KeptPath().size() + 512;
  }
  error.clear();
  error.reserve(room);
  mNotes.clear();
  mNotes.reserve(room);
  return true;
}

// Puts the targets back, then says why failed could not be moved into place, what became of each target not
// put back as it was, and what stays under its kept name (a failed run removes nothing there but its own
// output), into the room PrepareReplacing reserved.
void OutputSet::DescribeFailure(const Output& failed, std::string& error) noexcept {
  for (auto it = mOutputs.rbegin(); it != mOutputs.rend(); ++it) it->file.PutBack();
  AppendReserved(error, "cannot move the finished file into place at '");
  AppendReserved(error, failed.target);
  AppendReserved(error, "': ");
  AppendReserved(error, ReasonText(failed.file.Error()));
  using Stage = fx::FileReplacement::Stage;
  for (const Output& o : mOutputs) {
    if (o.straight) continue;
    const Stage stage = o.file.GetStage();
    const fx::FileReplacement::Kept kept = o.file.KeptHolds();
    const char* keptText = KeptText(kept);
    if (stage == Stage::PutBack && kept == fx::FileReplacement::Kept::OwnFile) {
      AppendReserved(error, "; '");
      AppendReserved(error, o.target);
      AppendReserved(error, "' is as it was, but this run's output could not be removed from '");
      AppendReserved(error, o.file.KeptPath());
      AppendReserved(error, "' (");
      AppendReserved(error, ReasonText(o.file.Error()));
      AppendReserved(error, "): delete it");
      continue;
    }
    if (stage != Stage::Stuck && stage != Stage::Overtaken && stage != Stage::Displaced) continue;
    AppendReserved(error, "; '");
    AppendReserved(error, o.target);
    if (stage == Stage::Overtaken) {
      AppendReserved(error, "' was written by another program meanwhile and is left as it stands");
      if (keptText) {
        AppendReserved(error, " (");
        AppendWhere(error, keptText, o.file.KeptPath());
        AppendReserved(error, ")");
      }
    } else if (stage == Stage::Displaced) {
      AppendReserved(error, "' was written by another program meanwhile, and that file could not be left there (");
      AppendReserved(error, ReasonText(o.file.Error()));
      AppendReserved(error, "): ");
      AppendWhere(error, "it", o.file.KeptPath());
    } else {
      AppendReserved(error, o.file.Existed() ? "' could not be put back ("
                                             : "', which did not exist before, could not be removed (");
      AppendReserved(error, ReasonText(o.file.Error()));
      AppendReserved(error, ")");
      // Looked at again: a target stuck may hold this run's output, nothing, or what another program left.
      const char* holds = o.file.TargetHoldsOwn()                         ? ": it holds the new output"
                          : o.file.TargetKind() == fx::PathKind::Missing ? ": it is missing"
                                                                         : nullptr;
      if (holds) AppendReserved(error, holds);
      if (keptText) {
        AppendReserved(error, holds ? " and " : ": ");
        AppendWhere(error, keptText, o.file.KeptPath());
      }
    }
  }
}

// Every output is in place: the kept names go and the folders are synced. What cannot be done is noted.
void OutputSet::Settle() noexcept {
  for (Output& o : mOutputs) {
    if (o.straight) continue;
    const fx::FileReplacement::Settled settled = o.file.Settle();
    if (settled.keptError) {
      AppendReserved(mNotes, mNotes.empty() ? "" : "; ");
      AppendReserved(mNotes, "'");
      AppendReserved(mNotes, o.target);
      AppendReserved(mNotes, "' is written, but its old content could not be removed from '");
      AppendReserved(mNotes, o.file.KeptPath());
      AppendReserved(mNotes, "' (");
      AppendReserved(mNotes, ReasonText(settled.keptError));
      AppendReserved(mNotes, "): delete it");
    }
    if (settled.syncError) {
      AppendReserved(mNotes, mNotes.empty() ? "" : "; ");
      AppendReserved(mNotes, "'");
      AppendReserved(mNotes, o.target);
      AppendReserved(mNotes, "' is written, but its folder could not be synced to the disk (");
      AppendReserved(mNotes, ReasonText(settled.syncError));
      AppendReserved(mNotes, "): it may not last through a power cut");
    }
  }
}

bool OutputSet::Commit(std::string& error) {
  bool ok = true;
  for (Output& o : mOutputs) {
    FILE* f = o.straight ? o.direct : o.file.File();
    if (!f) continue;
    // A write that failed earlier leaves the stream's error flag set, and its errno, when nothing since
    // has touched errno; a failed flush or sync sets its own.
    const int earlier = errno;
    bool done = !std::ferror(f);
    int err = done ? 0 : (earlier ? earlier : EIO);
    errno = 0;
    if (done && !(o.straight ? std::fflush(f) == 0 : o.file.Sync())) done = false, err = errno;
    {
      detail::InterruptionsHeld held;
      bool closed = true;
      if (o.straight) {
        closed = detail::CloseStraight(o.direct);
        o.direct = nullptr;
      } else {
        closed = o.file.Close();
        detail::TemporaryClosed(o.slot);
      }
      if (!closed && done) {
        done = false;
        err = errno;
      }
    }
    if (!done && ok) {
      error = "cannot write '" + o.target + "': " + Reason(err);
      ok = false;
    }
  }
  // Every target is looked at again before any is replaced, so one that has become a device, a link or a
  // folder meanwhile, or whose temporary something else removed, stops the whole commit rather than leaving
  // the outputs half replaced.
  for (const Output& o : mOutputs) {
    if (!ok) break;
    if (o.straight) continue;
    if (o.file.TempKind() != fx::PathKind::Regular) {
      error = "the temporary file of '" + o.target + "' was removed while it was written; nothing was replaced";
      ok = false;
      break;
    }
    const fx::PathKind kind = o.file.TargetKind();
    if (kind != fx::PathKind::Missing && kind != fx::PathKind::Regular) {
      error = "'" + o.target + "' is no longer a regular file; nothing was replaced";
      ok = false;
    }
  }
  // An interruption waits until every temporary has replaced its target, or every target is back as it was,
  // and the old files kept meanwhile are gone: none is left half committed.
  {
    detail::InterruptionsHeld held;
    try {
      if (ok) ok = ReplaceAll(error);
    } catch (...) {
      DiscardHeld();
      throw;
    }
    DiscardHeld();
  }
  if (ok && !mNotes.empty()) Notice(mNotes.c_str());
  return ok;
}

}  // namespace cli
