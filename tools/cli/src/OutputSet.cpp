#include <cli/OutputSet.h>

#include <cerrno>
#include <cstring>

#include "FileUtf8.h"
#include "Interruption.h"
#include "OutputTarget.h"

namespace cli {

namespace {

std::string Reason(int err) { return err ? std::strerror(err) : "unknown error"; }

}  // namespace

OutputSet::OutputSet() {
  detail::ReportWriteSignalsAsErrors();
  detail::RemoveTemporariesOnInterruption();
}

OutputSet::~OutputSet() { Discard(); }

void OutputSet::Discard() {
  for (Output& o : mOutputs) {
    detail::InterruptionsHeld held;
    if (o.file) std::fclose(o.file);
    o.file = nullptr;
    if (!o.temp.empty()) fx::RemoveFileUtf8(o.temp.c_str());
    o.temp.clear();
    detail::DisarmTemporary(o.slot);
  }
  mOutputs.clear();
}

bool OutputSet::SameFile(const std::string& a, const std::string& b) {
  detail::TargetChoice ca, cb;
  std::string ignored;
  // Outputs written straight are not compared: two of them into one device (/dev/null) lose nothing.
  if (!detail::ChooseTarget(a, ca, ignored) || !detail::ChooseTarget(b, cb, ignored) || ca.straight || cb.straight)
    return false;
  detail::TargetIdentity ia, ib;
  if (!detail::IdentifyTarget(ca.path, ia) || !detail::IdentifyTarget(cb.path, ib)) return false;
  if (ia == ib) return true;
  // Two names on one volume, of files made or not: one file if the folder takes both names for one, as a
  // folder that folds case takes "mix.wav" and "MIX.WAV". The identities cannot tell: exFAT through FUSE gives
  // each spelling of one file an inode number of its own.
  return ia.volume == ib.volume && detail::NamesAreOneInFolder(ca.path, cb.path);
}

FILE* OutputSet::Open(const std::string& target, bool seekable, std::string& error) {
  if (target.empty()) {
    error = "an output file name is empty";
    return nullptr;
  }
  detail::TargetChoice choice;
  if (!detail::ChooseTarget(target, choice, error)) return nullptr;
  Output o;
  o.target = target;
  if (choice.straight) {
    o.file = detail::OpenStraight(target, seekable, error);
    if (!o.file) return nullptr;
  } else {
    o.path = choice.path;
    // Two outputs into one file would leave only the one committed last.
    for (const Output& other : mOutputs) {
      if (!other.temp.empty() && SameFile(other.target, target)) {
        error = "'" + other.target + "' and '" + target + "' are one file";
        return nullptr;
      }
    }
    // What killed runs left of this target goes now, as with the plug-in's own files when they are written.
    fx::RemoveStaleTemporariesOf(o.path.c_str());
    detail::InterruptionsHeld held;
    errno = 0;
    o.file = fx::CreateTemporaryBeside(o.path.c_str(), o.temp);
    if (!o.file) {
      error = "cannot create a temporary file beside '" + target + "': " + Reason(errno);
      return nullptr;
    }
    o.slot = detail::ArmTemporary(o.temp, o.file);
    if (o.slot < 0) {
      std::fclose(o.file);
      fx::RemoveFileUtf8(o.temp.c_str());
      error = "cannot write '" + target + "': too many outputs at once";
      return nullptr;
    }
  }
  mOutputs.push_back(o);
  return o.file;
}

// Each old target is kept under a name of its temporaries' pattern until every output is in place, so a
// failed replacement can put back those made before it. A second name (a hard link) keeps it while the
// target stays in place at every instant; where the file system or the file's owner allows none, the old
// file is renamed aside just before its replacement. Leftovers of a killed run are swept as temporaries.
bool OutputSet::ReplaceAll(std::string& error) {
  struct Replacement {
    Output* output = nullptr;
    bool existed = false;  // a regular file stood at the target
    bool aside = false;    // kept by renaming it aside, for want of a second name
    bool replaced = false;
    std::string old;  // where the old file is kept; empty when none is
  };
  std::vector<Replacement> steps;
  for (Output& o : mOutputs) {
    if (o.temp.empty()) continue;
    Replacement r;
    r.output = &o;
    r.existed = fx::PathKindUtf8(o.path.c_str()) == fx::PathKind::Regular;
    if (r.existed && !fx::LinkTemporaryBeside(o.path.c_str(), r.old)) r.aside = true;
    steps.push_back(r);
  }

  bool ok = true;
  for (Replacement& r : steps) {
    Output& o = *r.output;
    if (r.aside) {
      // The name is taken exclusively first, then the old file renamed over that empty placeholder.
      errno = 0;
      FILE* placeholder = fx::CreateTemporaryBeside(o.path.c_str(), r.old);
      if (placeholder) std::fclose(placeholder);
      if (!placeholder || !fx::CommitTemporaryUtf8(o.path.c_str(), r.old.c_str())) {
        error = "cannot move the finished file into place at '" + o.target + "': " + Reason(errno);
        if (placeholder) fx::RemoveFileUtf8(r.old.c_str());
        r.old.clear();
        ok = false;
        break;
      }
    }
    errno = 0;
    if (!fx::CommitTemporaryUtf8(o.temp.c_str(), o.path.c_str())) {
      error = "cannot move the finished file into place at '" + o.target + "': " + Reason(errno);
      ok = false;
      if (r.aside) r.replaced = true;  // what was there is put back from aside, as a replaced one is
      break;
    }
    r.replaced = true;
    o.temp.clear();
    detail::DisarmTemporary(o.slot);
    o.slot = -1;
  }

  if (!ok) {
    // Back as they were, the one that failed included when its old file was renamed aside.
    for (Replacement& r : steps) {
      if (!r.replaced) continue;
      const std::string& target = r.output->target;
      errno = 0;
      if (r.existed) {
        if (fx::CommitTemporaryUtf8(r.old.c_str(), r.output->path.c_str())) {
          r.old.clear();
        } else {
          // Its temporary is spent once it stands at the target; one renamed aside only has nothing there.
          const bool holdsNew = r.output->temp.empty();
          error += "; '" + target + "' could not be put back (" + Reason(errno) + "): it holds " +
                   (holdsNew ? "the new output" : "nothing") + " and its old content is in '" + r.old + "'";
          r.old.clear();  // the only copy of the old file now: kept
        }
      } else if (!fx::RemoveFileUtf8(r.output->path.c_str())) {
        error += "; '" + target + "', which did not exist before, could not be removed (" + Reason(errno) +
                 "): it holds the new output";
      }
    }
  }
  for (const Replacement& r : steps) {
    if (!r.old.empty()) fx::RemoveFileUtf8(r.old.c_str());
  }
  return ok;
}

bool OutputSet::Commit(std::string& error) {
  bool ok = true;
  for (Output& o : mOutputs) {
    // A write that failed earlier leaves the stream's error flag set, and its errno, when nothing since
    // has touched errno; a failed flush or sync sets its own.
    const int earlier = errno;
    bool done = !std::ferror(o.file);
    int err = done ? 0 : (earlier ? earlier : EIO);
    errno = 0;
    if (done && std::fflush(o.file) != 0) done = false, err = errno;
    if (done && !o.temp.empty() && !fx::SyncFile(o.file)) done = false, err = errno;
    {
      detail::InterruptionsHeld held;
      if (std::fclose(o.file) != 0 && done) {
        done = false;
        err = errno;
      }
      o.file = nullptr;
      detail::TemporaryClosed(o.slot);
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
    if (o.temp.empty()) continue;
    if (fx::PathKindUtf8(o.temp.c_str()) != fx::PathKind::Regular) {
      error = "the temporary file of '" + o.target + "' was removed while it was written; nothing was replaced";
      ok = false;
      break;
    }
    const fx::PathKind kind = fx::PathKindUtf8(o.path.c_str());
    if (kind != fx::PathKind::Missing && kind != fx::PathKind::Regular) {
      error = "'" + o.target + "' is no longer a regular file; nothing was replaced";
      ok = false;
    }
  }
  // An interruption waits until every temporary has replaced its target, or every target is back as it was,
  // and the old files kept meanwhile are gone: none is left half committed.
  if (ok) {
    detail::InterruptionsHeld held;
    ok = ReplaceAll(error);
  }
  Discard();
  return ok;
}

}  // namespace cli
