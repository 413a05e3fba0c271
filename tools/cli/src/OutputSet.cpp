#include <cli/OutputSet.h>

#include <cerrno>
#include <cstring>

#include "FileUtf8.h"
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
  PutBack();
  for (Output& o : mOutputs) {
    if (o.file) std::fclose(o.file);
    o.file = nullptr;
    if (!o.temp.empty()) fx::RemoveFileUtf8(o.temp.c_str());
    o.temp.clear();
    detail::DisarmTemporary(o.slot);
    o.slot = -1;
    // A second name of a target that stands as it was, or a place aside not taken: no longer needed. One
    // that holds the only copy of an old file stays.
    if (!o.kept.empty() && o.stage != Stage::Stuck) fx::RemoveFileUtf8(o.kept.c_str());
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
  if (!choice.straight) {
    // Two outputs into one file would leave only the one committed last.
    for (const Output& other : mOutputs) {
      if (!other.temp.empty() && SameFile(other.target, target)) {
        error = "'" + other.target + "' and '" + target + "' are one file";
        return nullptr;
      }
    }
    // What killed runs left of this target goes now, as with the plug-in's own files when they are written.
    fx::RemoveStaleTemporariesOf(choice.path.c_str());
  }
  // Its place in the set is made before anything exists on disk, so whatever happens from then on, memory
  // running out included, the set finds and removes what this output made.
  mOutputs.emplace_back();
  Output& o = mOutputs.back();
  o.target = target;
  o.path = choice.path;
  if (choice.straight) {
    FILE* f = detail::OpenStraight(target, seekable, error);
    o.file = f;
    if (!f) mOutputs.pop_back();
    return f;
  }
  int err = 0;
  {
    detail::InterruptionsHeld held;
    errno = 0;
    o.file = fx::CreateTemporaryBeside(o.path.c_str(), o.temp);
    err = errno;
    if (o.file) {
      o.slot = detail::ArmTemporary(o.temp, o.file);
      if (o.slot < 0) {
        std::fclose(o.file);
        fx::RemoveFileUtf8(o.temp.c_str());
        o.file = nullptr;
        err = 0;
      }
    }
  }
  if (o.file) return o.file;
  mOutputs.pop_back();
  error = err ? "cannot create a temporary file beside '" + target + "': " + Reason(err)
              : "cannot write '" + target + "': too many outputs at once";
  return nullptr;
}

// Each old target is kept under a name of its own pattern (KeptNameFor) until every output is in place, so a
// failed replacement can put back those made before it. A second name (a hard link) keeps it while the
// target stays in place at every instant; where the file system or the file's owner allows none, a place
// aside is taken beforehand and the old file renamed there just before its replacement.
bool OutputSet::ReplaceAll(std::string& error) {
  if (!PrepareReplacing(error)) return false;
  // From here on nothing is allocated.
  for (Output& o : mOutputs) {
    if (o.temp.empty()) continue;
    errno = 0;
    if (o.aside) {
      if (!fx::CommitTemporaryUtf8(o.path.c_str(), o.kept.c_str())) {
        DescribeFailure(o, errno, error);
        return false;
      }
      o.stage = Stage::MovedAside;
    }
    if (!fx::CommitTemporaryUtf8(o.temp.c_str(), o.path.c_str())) {
      DescribeFailure(o, errno, error);
      return false;
    }
    o.stage = Stage::Replaced;
    o.temp.clear();
    detail::DisarmTemporary(o.slot);
    o.slot = -1;
  }
  for (Output& o : mOutputs) {
    o.stage = Stage::Done;
    if (!o.kept.empty()) fx::RemoveFileUtf8(o.kept.c_str());
    o.kept.clear();
  }
  return true;
}

// Everything that needs memory, before the first rename: the old files' names, the places aside and room for
// the reason of a failure.
bool OutputSet::PrepareReplacing(std::string& error) {
  size_t room = 256;
  for (Output& o : mOutputs) {
    if (o.temp.empty()) continue;
    o.existed = fx::PathKindUtf8(o.path.c_str()) == fx::PathKind::Regular;
    if (o.existed && !fx::LinkKeptBeside(o.path.c_str(), o.kept)) {
      o.aside = true;
      errno = 0;
      if (!fx::ReserveKeptBeside(o.path.c_str(), o.kept)) {
        // Commit discards the set, the kept names made so far included.
        error = "cannot move the finished file into place at '" + o.target + "': " + Reason(errno);
        return false;
      }
    }
    room += 3 * o.target.size() + o.kept.size() + 512;
  }
  error.clear();
  error.reserve(room);
  return true;
}

// Puts the targets back, then says why failed could not be moved into place and which target could not be
// put back, into the room PrepareReplacing reserved.
void OutputSet::DescribeFailure(const Output& failed, int failure, std::string& error) noexcept {
  PutBack();
  AppendReserved(error, "cannot move the finished file into place at '");
  AppendReserved(error, failed.target);
  AppendReserved(error, "': ");
  AppendReserved(error, ReasonText(failure));
  for (const Output& o : mOutputs) {
    if (o.stage != Stage::Stuck) continue;
    AppendReserved(error, "; '");
    AppendReserved(error, o.target);
    if (o.existed) {
      AppendReserved(error, "' could not be put back (");
      AppendReserved(error, ReasonText(o.error));
      // Its temporary is spent once it stands at the target; one renamed aside only has nothing there.
      AppendReserved(error, o.temp.empty() ? "): it holds the new output and its old content is in '"
                                           : "): it holds nothing and its old content is in '");
      AppendReserved(error, o.kept);
      AppendReserved(error, "'");
    } else {
      AppendReserved(error, "', which did not exist before, could not be removed (");
      AppendReserved(error, ReasonText(o.error));
      AppendReserved(error, "): it holds the new output");
    }
  }
}

void OutputSet::PutBack() noexcept {
  for (auto it = mOutputs.rbegin(); it != mOutputs.rend(); ++it) {
    Output& o = *it;
    if (o.stage != Stage::MovedAside && o.stage != Stage::Replaced) continue;
    errno = 0;
    // A target that did not exist is removed again; an old file comes back from its second name or from aside.
    const bool back = o.existed ? fx::CommitTemporaryUtf8(o.kept.c_str(), o.path.c_str())
                                : fx::RemoveFileUtf8(o.path.c_str());
    if (back) {
      o.stage = Stage::Pending;
      o.kept.clear();
    } else {
      o.error = errno;
      o.stage = Stage::Stuck;  // kept holds the only copy of the old file now: it stays
    }
  }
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
  return ok;
}

}  // namespace cli
