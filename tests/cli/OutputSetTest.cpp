// A tool's outputs: temporaries beside the targets, replaced all together at the commit or not at all.
#include <gtest/gtest.h>

#include <cli/OutputSet.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "FileUtf8.h"
#include "../support/StaleLookAlikes.h"
#include "OutputFolder.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace {

namespace fs = std::filesystem;

using OutputSetTest = OutputFolderTest;

TEST_F(OutputSetTest, TargetsAreReplacedOnlyAtTheCommit) {
  Write(Path("b.bin"), "old b");
  std::string error;
  {
    cli::OutputSet set;
    FILE* a = set.Open(Path("a.bin"), true, error);
    FILE* b = set.Open(Path("b.bin"), false, error);
    ASSERT_TRUE(a && b) << error;
    std::fputs("new a", a);
    std::fputs("new b", b);
    std::fflush(a);
    std::fflush(b);
    EXPECT_FALSE(fs::exists(Path("a.bin")));
    EXPECT_EQ(Read(Path("b.bin")), "old b");
    ASSERT_TRUE(set.Commit(error)) << error;
  }
  EXPECT_EQ(Read(Path("a.bin")), "new a");
  EXPECT_EQ(Read(Path("b.bin")), "new b");
  EXPECT_EQ(Listing(), "a.bin b.bin");
}

TEST_F(OutputSetTest, WithoutCommitNothingIsReplacedAndNoTemporaryStays) {
  Write(Path("a.bin"), "old a");
  std::string error;
  {
    cli::OutputSet set;
    FILE* a = set.Open(Path("a.bin"), false, error);
    FILE* b = set.Open(Path("b.bin"), false, error);
    ASSERT_TRUE(a && b) << error;
    std::fputs("new a", a);
    std::fputs("new b", b);
  }
  EXPECT_EQ(Read(Path("a.bin")), "old a");
  EXPECT_EQ(Listing(), "a.bin");
}

TEST_F(OutputSetTest, FoldersAndMissingFoldersAreRefused) {
  fs::create_directories(dir / "folder");
  for (const std::string& target : {Path("folder"), Path("no-such-folder/out.bin")}) {
    cli::OutputSet set;
    std::string error;
    EXPECT_EQ(set.Open(target, false, error), nullptr) << target;
    EXPECT_NE(error.find(target), std::string::npos) << error;
  }
  EXPECT_TRUE(fs::is_directory(dir / "folder"));
  EXPECT_EQ(Listing(), "folder");
}

// A target that has become something else by the commit stops every output, not only its own.
TEST_F(OutputSetTest, ATargetThatBecameAFolderStopsTheWholeCommit) {
  Write(Path("a.bin"), "old a");
  cli::OutputSet set;
  std::string error;
  FILE* a = set.Open(Path("a.bin"), false, error);
  FILE* b = set.Open(Path("b.bin"), false, error);
  ASSERT_TRUE(a && b) << error;
  std::fputs("new a", a);
  std::fputs("new b", b);
  fs::create_directories(dir / "b.bin");
  EXPECT_FALSE(set.Commit(error));
  EXPECT_NE(error.find("b.bin"), std::string::npos) << error;
  EXPECT_EQ(Read(Path("a.bin")), "old a");
  EXPECT_TRUE(fs::is_directory(dir / "b.bin"));
  EXPECT_EQ(Listing(), "a.bin b.bin");
}

// Whether the folder takes two names that differ for one, found out apart from the code under test: a file
// made under one name is looked for under the other.
bool FolderTakesForOne(const fs::path& dir, const std::string& a, const std::string& b) {
  const fs::path probe = dir / "probe";
  fs::create_directories(probe);
  planted::WriteAll(probe / planted::FromUtf8(a), "probe");
  const bool one = fs::exists(probe / planted::FromUtf8(b));
  fs::remove_all(probe);
  return one;
}

// Steps of the commit made to fail, as a full disk, a file made immutable, or a file of another user in a
// shared folder makes them fail: the nth rename or swap that moves something to or from a target, and (links
// false) every second name of a file and every swap of names, as on a file system that has neither.
struct FailingStep {
  std::string target;
  int nth;
  int seen = 0;
};
std::vector<FailingStep> gFailing;
bool gLinks = true;

int FailChosenSteps(fx::FileStep step, const char* from, const char* to) {
  if (step == fx::FileStep::Link) return gLinks ? 0 : EPERM;
  if (step == fx::FileStep::Remove) return 0;
  if (step == fx::FileStep::Exchange && !gLinks) return ENOTSUP;  // no swaps either, as on exFAT through FUSE
  for (FailingStep& f : gFailing) {
    if ((f.target == from || f.target == to) && ++f.seen == f.nth) return EACCES;
  }
  return 0;
}

// When one replacement fails, the targets replaced before it are put back as they were, and a target that
// did not exist is gone again: all or none, to the last rename. The old files were kept under names of their
// own meanwhile (second names, or renamed aside where there are none), and none of those is left.
TEST_F(OutputSetTest, AFailedReplacementPutsBackTheTargetsReplacedBeforeIt) {
  const struct {
    const char* what;
    bool links;
    bool outExisted;
    std::vector<std::pair<const char*, int>> failing;  // target, nth rename touching it
    const char* failed;                                // the target named in the reason; null: committed
  } cases[] = {
      {"--out cannot be replaced", true, true, {{"out.wav", 1}}, "out.wav"},
      {"--state-out cannot be replaced", true, true, {{"state.bin", 1}}, "state.bin"},
      {"--state-out cannot be replaced, --out is new", true, false, {{"state.bin", 1}}, "state.bin"},
      {"no second names: committed", false, true, {}, nullptr},
      {"no second names: --out cannot be moved aside", false, true, {{"out.wav", 1}}, "out.wav"},
      {"no second names: --out cannot be replaced", false, true, {{"out.wav", 2}}, "out.wav"},
      {"no second names: --state-out cannot be moved aside", false, true, {{"state.bin", 1}}, "state.bin"},
      {"no second names: --state-out cannot be replaced", false, true, {{"state.bin", 2}}, "state.bin"},
      {"no second names: --state-out cannot be replaced, --out is new", false, false, {{"state.bin", 2}}, "state.bin"},
  };
  fx::SetFileStepCheck(&FailChosenSteps);
  for (const auto& c : cases) {
    for (const auto& e : fs::directory_iterator(dir)) fs::remove_all(e.path());
    if (c.outExisted) Write(Path("out.wav"), "old out");
    Write(Path("state.bin"), "old state");
    const std::string before = Listing();
    gLinks = c.links;
    gFailing.clear();
    for (const auto& [target, nth] : c.failing) gFailing.push_back({Path(target), nth});
    cli::OutputSet set;
    std::string error;
    FILE* out = set.Open(Path("out.wav"), true, error);
    FILE* state = set.Open(Path("state.bin"), false, error);
    ASSERT_TRUE(out && state) << c.what << ": " << error;
    std::fputs("new out", out);
    std::fputs("new state", state);
    const bool committed = set.Commit(error);
    EXPECT_EQ(committed, c.failed == nullptr) << c.what;
    if (committed) {
      EXPECT_EQ(Read(Path("out.wav")), "new out") << c.what;
      EXPECT_EQ(Read(Path("state.bin")), "new state") << c.what;
      EXPECT_EQ(Listing(), "out.wav state.bin") << c.what;
      continue;
    }
    EXPECT_EQ(error, "cannot move the finished file into place at '" + Path(c.failed) + "': " + std::strerror(EACCES))
        << c.what;
    EXPECT_EQ(fs::exists(dir / "out.wav"), c.outExisted) << c.what;
    if (c.outExisted) {
      EXPECT_EQ(Read(Path("out.wav")), "old out") << c.what;
    }
    EXPECT_EQ(Read(Path("state.bin")), "old state") << c.what;
    EXPECT_EQ(Listing(), before) << c.what;
  }
}

// Should putting a target back fail too, the reason says so: which target holds the new output, and where
// its old file is kept (which stays, the only copy of it).
TEST_F(OutputSetTest, AReplacementThatCannotBePutBackIsReported) {
  Write(Path("out.wav"), "old out");
  Write(Path("state.bin"), "old state");
  gLinks = true;
  gFailing = {{Path("state.bin"), 1}, {Path("out.wav"), 2}};
  fx::SetFileStepCheck(&FailChosenSteps);
  cli::OutputSet set;
  std::string error;
  FILE* out = set.Open(Path("out.wav"), true, error);
  FILE* state = set.Open(Path("state.bin"), false, error);
  ASSERT_TRUE(out && state) << error;
  std::fputs("new out", out);
  std::fputs("new state", state);
  EXPECT_FALSE(set.Commit(error));
  const std::string reason = std::strerror(EACCES);
  const std::string head = "cannot move the finished file into place at '" + Path("state.bin") + "': " + reason +
                           "; '" + Path("out.wav") + "' could not be put back (" + reason +
                           "): it holds the new output and its old content is in '";
  ASSERT_EQ(error.rfind(head, 0), 0u) << error;
  ASSERT_EQ(error.back(), '\'');
  const std::string kept = error.substr(head.size(), error.size() - head.size() - 1);
  EXPECT_EQ(Read(kept), "old out");
  EXPECT_EQ(planted::FromUtf8(kept).parent_path(), dir);
  EXPECT_EQ(Read(Path("out.wav")), "new out");
  EXPECT_EQ(Read(Path("state.bin")), "old state");
  EXPECT_TRUE(fx::IsKeptName(planted::Utf8(planted::FromUtf8(kept).filename()).c_str())) << kept;
  EXPECT_EQ(Temporaries(), 0) << Listing();

  // The user mends the cause and runs again: the kept file carries the old file's time, hours old, yet no
  // run takes it for a leftover of its own.
  fx::SetFileStepCheck(nullptr);
  ASSERT_TRUE(planted::SetWrittenSecondsAgo(planted::FromUtf8(kept), 3 * 60 * 60));
  cli::OutputSet again;
  FILE* out2 = again.Open(Path("out.wav"), true, error);
  FILE* state2 = again.Open(Path("state.bin"), false, error);
  ASSERT_TRUE(out2 && state2) << error;
  std::fputs("newer out", out2);
  ASSERT_TRUE(again.Commit(error)) << error;
  EXPECT_EQ(Read(kept), "old out");
  EXPECT_EQ(Read(Path("out.wav")), "newer out");
}

// A commit that succeeded but could not remove an old file's kept name says so on standard error, naming the
// file (a full copy of the old content); the run still succeeded.
int RefuseRemovingKeptNames(fx::FileStep step, const char* from, const char*) {
  return step == fx::FileStep::Remove && std::strstr(from, ".old-") ? EACCES : 0;
}

TEST_F(OutputSetTest, AKeptNameThatCannotBeRemovedIsNamedOnStandardError) {
  Write(Path("out.wav"), "old out");
  Write(Path("state.bin"), "old state");
  fx::SetFileStepCheck(&RefuseRemovingKeptNames);
  std::string error;
  testing::internal::CaptureStderr();
  bool committed = false;
  {
    cli::OutputSet set;
    FILE* out = set.Open(Path("out.wav"), true, error);
    FILE* state = set.Open(Path("state.bin"), false, error);
    if (out && state) {
      std::fputs("new out", out);
      std::fputs("new state", state);
      committed = set.Commit(error);
    }
  }
  const std::string said = testing::internal::GetCapturedStderr();
  ASSERT_TRUE(committed) << error;
  EXPECT_EQ(Read(Path("out.wav")), "new out");
  EXPECT_EQ(Read(Path("state.bin")), "new state");
  // Each kept name is named, and holds what its target held.
  for (const char* target : {"out.wav", "state.bin"}) {
    const std::string head = "'" + Path(target) + "' is written, but its old content could not be removed from '";
    const size_t at = said.find(head);
    ASSERT_NE(at, std::string::npos) << said;
    const size_t end = said.find('\'', at + head.size());
    ASSERT_NE(end, std::string::npos) << said;
    const std::string kept = said.substr(at + head.size(), end - at - head.size());
    EXPECT_EQ(Read(kept), std::string("old ") + (target[0] == 'o' ? "out" : "state")) << kept;
  }
  EXPECT_EQ(Temporaries(), 0) << Listing();
}

// Other programs writing out.wav while a run commits it with state.bin, which refuses the new state: each
// writes a file of its own and renames it onto out.wav (fx::WriteFileReplacing) just before the run's step
// number at[0], and at[1] (counted from 1 over the commit and the putting back; 0: no such program).
enum class Names { Swapped, Linked, MovedAside };  // how the file system lets a run keep the old out.wav
struct Writers {
  std::string out, state;
  Names names = Names::Swapped;
  int at[2] = {0, 0};
  int steps = 0;
  bool ran[2] = {false, false};
  bool writing = false;  // one of them is writing: its own steps go unchecked
  bool swappedIn = false;
  std::vector<std::string> replaced;  // what they replaced: what out.wav held just before each rename
  std::string old;                    // what out.wav held when the run gave its kept name its content
};
Writers gWriters;
const char* const kOtherText[2] = {"first other", "second other"};

std::string ReadIfThere(const std::string& path) {
  return fs::exists(planted::FromUtf8(path)) ? planted::ReadAll(planted::FromUtf8(path)) : "";
}

int OtherWritersBetweenSteps(fx::FileStep step, const char* from, const char* to) {
  Writers& w = gWriters;
  if (w.writing) return 0;
  if (step == fx::FileStep::Link && w.names == Names::MovedAside) return EPERM;
  if (step == fx::FileStep::Exchange && w.names != Names::Swapped) return ENOTSUP;
  ++w.steps;
  for (int k = 0; k < 2; ++k) {
    if (w.at[k] != w.steps) continue;
    if (fs::exists(planted::FromUtf8(w.out))) w.replaced.push_back(ReadIfThere(w.out));
    w.writing = true;
    w.ran[k] = fx::WriteFileReplacing(w.out.c_str(), kOtherText[k], std::strlen(kOtherText[k]));
    w.writing = false;
  }
  // Where names cannot be swapped, the run's rename over out.wav replaces a file another program wrote there
  // since the run looked at it, as the run's limits say; the old file it keeps under its kept name. A move made
  // only where nothing stands (Move) fails on such a file instead: it loses none.
  const std::string now = step == fx::FileStep::Replace && w.out == to ? ReadIfThere(w.out) : "";
  if (w.names != Names::Swapped && (now == kOtherText[0] || now == kOtherText[1])) w.replaced.push_back(now);
  // The kept name takes out.wav's file as a second name of it, moved aside, or swapped in for the new output.
  const bool keeps = ((step == fx::FileStep::Link || Renames(step)) && w.out == from) ||
                     (step == fx::FileStep::Exchange && w.out == to && !w.swappedIn);
  if (keeps) w.old = ReadIfThere(w.out);
  if (step == fx::FileStep::Exchange && w.out == to) w.swappedIn = true;
  const bool newOutput = MovesNewOutput(step, from);
  return newOutput && w.state == to ? EACCES : 0;
}

// What a failed run says it left under a kept name, by the words just before the name; "" where it does not
// name it that way.
const char* const kOldContent = "its old content is in ";
const char* const kOthersFile = "a file another program wrote there meanwhile is in ";
const char* const kTakenFile = "the file this run took off it is in ";
const char* const kDisplaced = "): it is in ";  // another program's file that could not be left on the target
std::string SaidOfKept(const std::string& error, const std::string& kept) {
  const size_t at = error.find("'" + kept + "'");
  for (const char* words : {kOldContent, kOthersFile, kTakenFile, kDisplaced}) {
    const size_t length = std::strlen(words);
    if (at != std::string::npos && at >= length && error.compare(at - length, length, words) == 0) return words;
  }
  return "";
}

// A failed run removes no file but its own, whatever other programs write onto its target meanwhile, one or
// two of them, before any of its steps: the old file and each of theirs are still there afterwards, but where
// the next program replaced it, or, where names cannot be swapped, where it came between the run's look at the
// target and its rename onto it. Whatever the run took off its target and could not put back stays under the
// kept name, which the reason names, with what it holds: the old file, or another program's. out.wav holds the
// last of those files written there, never the run's own output. No temporary is left, and the state is as it
// was.
TEST_F(OutputSetTest, AFailedRunRemovesNoFileButItsOwnWhileOthersWriteItsTarget) {
  const std::string out = Path("out.wav"), state = Path("state.bin");
  const bool swaps = FolderSwaps(dir);
  fx::SetFileStepCheck(&OtherWritersBetweenSteps);
  // The run; what is wrong afterwards, "" when nothing is.
  auto run = [&](Names names, bool outExisted, int first, int second) -> std::string {
    for (const auto& e : fs::directory_iterator(dir)) fs::remove_all(e.path());
    if (outExisted) Write(out, "old out");
    Write(state, "old state");
    gWriters = {};
    gWriters.out = out;
    gWriters.state = state;
    gWriters.names = names;
    gWriters.at[0] = first;
    gWriters.at[1] = second;
    std::string error;
    {
      cli::OutputSet set;
      FILE* o = set.Open(out, true, error);
      FILE* s = o ? set.Open(state, false, error) : nullptr;
      if (!s) return "cannot open: " + error;
      std::fputs("new out", o);
      std::fputs("new state", s);
      if (set.Commit(error)) return "committed";
    }
    std::string wrong;
    if (error.rfind("cannot move the finished file into place at '", 0) != 0) wrong += "; it said: " + error;
    std::vector<std::string> wanted;  // in the order they were written
    if (outExisted) wanted.push_back("old out");
    for (int k = 0; k < 2; ++k)
      if (gWriters.ran[k]) wanted.push_back(kOtherText[k]);
    const std::vector<std::string> written = wanted;
    for (const std::string& gone : gWriters.replaced) {
      const auto it = std::find(wanted.begin(), wanted.end(), gone);
      if (it != wanted.end()) wanted.erase(it);
    }
    std::vector<std::string> stand;         // what every file in the folder holds
    std::vector<std::string> keptAsOthers;  // what kept names hold that the reason says another program wrote
    for (const auto& e : fs::directory_iterator(dir)) {
      const std::string path = planted::Utf8(e.path()), name = planted::Utf8(e.path().filename());
      const std::string text = Read(path);
      stand.push_back(text);
      const auto it = std::find(wanted.begin(), wanted.end(), text);
      if (it != wanted.end()) wanted.erase(it);
      if (fx::IsTemporaryName(name.c_str())) wrong += "; " + name + " is left";
      if (!fx::IsKeptName(name.c_str())) continue;
      const std::string said = SaidOfKept(error, path);
      const bool other = text == kOtherText[0] || text == kOtherText[1];
      const bool right = said == kOldContent ? text == gWriters.old : said == kTakenFile || (!said.empty() && other);
      if (!right) wrong += "; " + name + " holds [" + text + "], and the reason says " + (said.empty() ? "no" : said);
      if (right && said != kOldContent) keptAsOthers.push_back(text);
    }
    for (const std::string& lost : wanted) wrong += "; [" + lost + "] is gone";
    // What out.wav should hold: the last file written there by anyone but the run that still stands somewhere
    // (one may be gone, as said above); nothing where there is none.
    std::string latest;
    for (const std::string& text : written)
      if (std::find(stand.begin(), stand.end(), text) != stand.end()) latest = text;
    // A file another program renamed onto out.wav between the two swaps of the putting back cannot go back
    // there: it stays under the kept name, named, and out.wav holds what the run put back.
    const bool outThere = fs::exists(planted::FromUtf8(out));
    const std::string outNow = outThere ? Read(out) : "";
    const bool latestKept = std::find(keptAsOthers.begin(), keptAsOthers.end(), latest) != keptAsOthers.end();
    if (latest.empty() ? outThere : outNow != latest && !(latestKept && outThere && outNow != "new out"))
      wrong += "; out.wav " + (outThere ? "holds [" + outNow + "]" : std::string("is missing")) + ", not " +
               (latest.empty() ? std::string("missing") : "[" + latest + "]");
    if (Read(state) != "old state") wrong += "; state.bin holds " + Read(state);
    if (!wrong.empty()) wrong += "; it said: " + error;
    return wrong;
  };
  for (Names names : {Names::Swapped, Names::Linked, Names::MovedAside}) {
    if (names == Names::Swapped && !swaps) continue;  // the other two stand for such a file system
    for (bool outExisted : {true, false}) {
      const std::string what = std::string(names == Names::Swapped  ? "swapped"
                                           : names == Names::Linked ? "second names"
                                                                    : "moved aside") +
                               (outExisted ? ", out.wav old" : ", out.wav new");
      // Alone first, to learn how many steps the commit and the putting back take.
      ASSERT_EQ(run(names, outExisted, 0, 0), "") << what;
      const int steps = gWriters.steps;
      ASSERT_GE(steps, 3) << what;
      for (int first = 1; first <= steps + 1; ++first) {
        for (int second = first; second <= steps + 1; ++second)
          EXPECT_EQ(run(names, outExisted, first, second), "")
              << what << ", other programs before steps " << first << " and " << second << " of " << steps;
        EXPECT_EQ(run(names, outExisted, first, 0), "") << what << ", another program before step " << first;
      }
    }
  }
}

// A failed run (state.bin refuses its new output) that cannot tidy up beside out.wav says what it left: its
// own output, which it took off out.wav and cannot remove from the kept name; or, out.wav removed by another
// program while the run put it back and its old file refused there, that out.wav is missing and where its old
// content is.
struct Untidy {
  std::string out, state;
  bool swaps = true, removeOut = false, refuseBack = false, refuseRemove = false;
};
Untidy gUntidy;

int LeaveUntidy(fx::FileStep step, const char* from, const char* to) {
  const Untidy& u = gUntidy;
  if (step == fx::FileStep::Exchange && !u.swaps) return ENOTSUP;
  const bool kept = std::strncmp(from, (u.out + ".old-").c_str(), u.out.size() + 5) == 0;  // out.wav's
  const bool newOutput = MovesNewOutput(step, from);
  if (newOutput && u.state == to) {
    if (u.removeOut) fs::remove(planted::FromUtf8(u.out));
    return EACCES;
  }
  if (u.refuseBack && Renames(step) && kept && u.out == to) return EACCES;
  return u.refuseRemove && step == fx::FileStep::Remove && kept ? EACCES : 0;
}

TEST_F(OutputSetTest, WhatAFailedRunCannotTidyIsNamed) {
  const std::string out = Path("out.wav"), state = Path("state.bin");
  const std::string denied = std::strerror(EACCES);
  const struct {
    const char* what;
    bool swaps, outExisted, removeOut, refuseBack, refuseRemove;
    const char* said;     // what the reason says of out.wav after the state's, with "KEPT" for the kept name
    const char* outNow;   // what out.wav holds afterwards; null: nothing is there
    const char* keptNow;  // what the kept name holds
  } cases[] = {
      {"own output left, out.wav old", true, true, false, false, true,
       "' is as it was, but this run's output could not be removed from 'KEPT' (DENIED): delete it", "old out",
       "new out"},
      {"own output left, out.wav new", false, false, false, false, true,
       "' is as it was, but this run's output could not be removed from 'KEPT' (DENIED): delete it", nullptr,
       "new out"},
      {"out.wav removed, swapped", true, true, true, true, false,
       "' could not be put back (DENIED): it is missing and its old content is in 'KEPT'", nullptr, "old out"},
      {"out.wav removed, second names", false, true, true, true, false,
       "' could not be put back (DENIED): it is missing and its old content is in 'KEPT'", nullptr, "old out"},
  };
  const bool swaps = FolderSwaps(dir);
  fx::SetFileStepCheck(&LeaveUntidy);
  for (const auto& c : cases) {
    if (c.swaps && !swaps) continue;  // the others stand for such a file system
    for (const auto& e : fs::directory_iterator(dir)) fs::remove_all(e.path());
    if (c.outExisted) Write(out, "old out");
    Write(state, "old state");
    gUntidy = {out, state, c.swaps, c.removeOut, c.refuseBack, c.refuseRemove};
    std::string error;
    {
      cli::OutputSet set;
      FILE* o = set.Open(out, true, error);
      FILE* s = o ? set.Open(state, false, error) : nullptr;
      ASSERT_TRUE(s) << c.what << ": " << error;
      std::fputs("new out", o);
      std::fputs("new state", s);
      EXPECT_FALSE(set.Commit(error)) << c.what;
    }
    std::string kept;
    for (const auto& e : fs::directory_iterator(dir))
      if (fx::IsKeptName(planted::Utf8(e.path().filename()).c_str())) kept = planted::Utf8(e.path());
    ASSERT_FALSE(kept.empty()) << c.what << ": " << Listing();
    std::string said = c.said;
    said.replace(said.find("KEPT"), 4, kept);
    said.replace(said.find("DENIED"), 6, denied);
    EXPECT_EQ(error, "cannot move the finished file into place at '" + state + "': " + denied + "; '" + out + said)
        << c.what;
    EXPECT_EQ(Read(kept), c.keptNow) << c.what;
    EXPECT_EQ(fs::exists(planted::FromUtf8(out)) ? Read(out) : "(none)", c.outNow ? c.outNow : "(none)") << c.what;
    EXPECT_EQ(Read(state), "old state") << c.what;
    EXPECT_EQ(Temporaries(), 0) << c.what << ": " << Listing();
  }
}

#ifdef _WIN32
// A target that is read-only, or that another program holds open without sharing it for deleting, cannot be
// replaced: each of the two in turn, and the other is left as it was.
TEST_F(OutputSetTest, AnUnreplaceableTargetLeavesBothAsTheyWere) {
  for (const bool readOnly : {false, true}) {
    for (const char* target : {"out.wav", "state.bin"}) {
      const std::string what = std::string(target) + (readOnly ? " read-only" : " held open");
      Write(Path("out.wav"), "old out");
      Write(Path("state.bin"), "old state");
      const std::string before = Listing();
      const std::wstring path = (dir / target).wstring();
      HANDLE h = INVALID_HANDLE_VALUE;
      if (readOnly) {
        ASSERT_TRUE(SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_READONLY)) << what;
      } else {
        h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                        FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(h, INVALID_HANDLE_VALUE) << what;
      }
      cli::OutputSet set;
      std::string error;
      FILE* out = set.Open(Path("out.wav"), true, error);
      FILE* state = set.Open(Path("state.bin"), false, error);
      ASSERT_TRUE(out && state) << what << ": " << error;
      std::fputs("new out", out);
      std::fputs("new state", state);
      EXPECT_FALSE(set.Commit(error)) << what;
      if (readOnly) {
        EXPECT_TRUE(GetFileAttributesW(path.c_str()) & FILE_ATTRIBUTE_READONLY) << what;
        SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
      } else {
        CloseHandle(h);
      }
      EXPECT_EQ(error.rfind("cannot move the finished file into place at '" + Path(target) + "': ", 0), 0u) << error;
      EXPECT_EQ(Read(Path("out.wav")), "old out") << what;
      EXPECT_EQ(Read(Path("state.bin")), "old state") << what;
      EXPECT_EQ(Listing(), before) << what;
      for (const auto& e : fs::directory_iterator(dir)) {
        SetFileAttributesW(e.path().wstring().c_str(), FILE_ATTRIBUTE_NORMAL);
        fs::remove(e.path());
      }
    }
  }
}
#endif

// Two names of one file, whether it exists or not, are one output; two outputs to it would keep only the one
// committed last. The second is refused with both names, and nothing is written. Names of files not made yet
// that differ in letter case are one where the folder folds case (Windows, macOS, vfat), and two elsewhere;
// long ones, whose temporaries hold only their start, too.
TEST_F(OutputSetTest, TwoNamesOfOneFileAreRefused) {
  fs::create_directories(dir / "sub");
  Write(Path("old.bin"), "old");
  fs::create_hard_link(dir / "old.bin", dir / "hard.bin");
  const std::string longName(250, 'n'), longCased = "N" + std::string(249, 'n');
  const std::string longA = std::string(249, 'n') + "a", longB = std::string(249, 'n') + "b";
  const struct {
    std::string a, b;
    bool one;
  } cases[] = {
      {"old.bin", "old.bin", true},
      {"old.bin", "sub/../old.bin", true},
      {"old.bin", "./sub/.././old.bin", true},
      {"old.bin", "hard.bin", true},
      {"new.bin", "new.bin", true},
      {"new.bin", "sub/../new.bin", true},
      {"new.bin", "NEW.bin", FolderTakesForOne(dir, "new.bin", "NEW.bin")},
      {"n\u00e9.bin", "N\u00c9.bin", FolderTakesForOne(dir, "n\u00e9.bin", "N\u00c9.bin")},
      {longName, longCased, FolderTakesForOne(dir, longName, longCased)},
      {longA, longB, false},
      {"old.bin", "new.bin", false},
      {"new.bin", "sub/new.bin", false},
      {"new.bin", "sub/NEW.bin", false},
  };
  for (const auto& c : cases) {
    const std::string a = planted::Utf8(dir) + "/" + c.a, b = planted::Utf8(dir) + "/" + c.b;
    EXPECT_EQ(cli::OutputSet::SameFile(a, b), c.one) << c.a << " " << c.b;
    cli::OutputSet set;
    std::string error;
    ASSERT_NE(set.Open(a, false, error), nullptr) << error;
    FILE* second = set.Open(b, false, error);
    EXPECT_EQ(second == nullptr, c.one) << c.a << " " << c.b;
    if (c.one) {
      EXPECT_EQ(error, "'" + a + "' and '" + b + "' are one file");
    }
  }
  EXPECT_EQ(Read(Path("old.bin")), "old");
  EXPECT_EQ(Listing(), "hard.bin old.bin sub");
  EXPECT_TRUE(fs::is_empty(dir / "sub"));
}

// Temporaries left by a run that was killed, an hour ago or more, go when their target is next opened as an
// output, shortened names of long targets among them; a younger one may still be written and stays, and so
// does an older one that a run still alive holds open (its state, written only at the end of a long render).
// Nothing else of the folder goes, whatever its name and age: look-alikes, and other targets' temporaries.
TEST_F(OutputSetTest, OnlyTheTargetsOwnStaleTemporariesGo) {
  std::string error;
  cli::OutputSet alive;
  FILE* longRender = alive.Open(Path("state.bin"), false, error);
  ASSERT_NE(longRender, nullptr) << error;
  const std::string longName(255, 'l');
  const std::string stale = fx::TemporaryNameFor(Path("out.wav").c_str(), 1);
  const std::string staleLong = fx::TemporaryNameFor(Path(longName.c_str()).c_str(), 2);
  const std::string fresh = fx::TemporaryNameFor(Path("out.wav").c_str(), 3);
  std::vector<std::string> others = {
      fx::TemporaryNameFor(Path("other.wav").c_str(), 4),
      // Another long name, whose shortened start differs from the long target's in its last byte only.
      fx::TemporaryNameFor(Path((std::string(233, 'l') + std::string(17, 'x')).c_str()).c_str(), 5),
  };
  for (const std::string& name : planted::StaleLookAlikesOf("out.wav")) others.push_back(Path(name.c_str()));
  for (const std::string& f : {stale, staleLong, fresh}) Write(f, "partial");
  for (const std::string& f : others) Write(f, "someone's");
  for (const auto& e : fs::directory_iterator(dir)) {
    if (e.path() != planted::FromUtf8(fresh)) {
      ASSERT_TRUE(planted::SetWrittenSecondsAgo(e.path(), 3 * 24 * 60 * 60));
    }
  }
  cli::OutputSet set;
  FILE* out = set.Open(Path("out.wav"), false, error);
  FILE* state = set.Open(Path(longName.c_str()), false, error);
  cli::OutputSet third;  // the living run's target, swept again
  FILE* again = third.Open(Path("state.bin"), false, error);
  ASSERT_TRUE(out && state && again) << error;
  ASSERT_TRUE(set.Commit(error)) << error;
  EXPECT_FALSE(fs::exists(planted::FromUtf8(stale)));
  EXPECT_FALSE(fs::exists(planted::FromUtf8(staleLong)));
  EXPECT_EQ(Read(fresh), "partial");
  for (const std::string& f : others) EXPECT_EQ(Read(f), "someone's") << f;
  std::fputs("state", longRender);
  ASSERT_TRUE(alive.Commit(error)) << error;
  EXPECT_EQ(Read(Path("state.bin")), "state");
}

// Any name the file system takes is written, up to 255 bytes, though its temporary's name is longer.
TEST_F(OutputSetTest, LongNamesAreWritten) {
  for (size_t length : {234, 235, 250, 255}) {
    const std::string target = Path(std::string(length, 'n').c_str());
    Write(target, "old");
    cli::OutputSet set;
    std::string error;
    FILE* f = set.Open(target, true, error);
    ASSERT_NE(f, nullptr) << length << ": " << error;
    std::fputs("new", f);
    ASSERT_TRUE(set.Commit(error)) << length << ": " << error;
    EXPECT_EQ(Read(target), "new") << length;
    EXPECT_EQ(Temporaries(), 0) << length;
  }
}

// A name longer than the file system takes is refused with that reason when it is opened, not after the
// render when the finished file would be moved into place; nothing is made.
TEST_F(OutputSetTest, ANameLongerThanTheFileSystemTakesIsRefusedWithTheReason) {
  const std::string target = Path(std::string(256, 'n').c_str());
  cli::OutputSet set;
  std::string error;
  EXPECT_EQ(set.Open(target, false, error), nullptr);
  const std::string reason = "cannot write '" + target + "': its name is 256 ";
  EXPECT_EQ(error.substr(0, reason.size()), reason) << error;
  EXPECT_NE(error.find("longer than the 255 "), std::string::npos) << error;
  EXPECT_EQ(Listing(), "");
}

uint64_t gNextBits = 0;
uint64_t CountingBits() { return ++gNextBits; }

// Something planted at the name a temporary would take is neither written into nor removed.
TEST_F(OutputSetTest, AFilePlantedAtTheTemporaryNameIsLeftAlone) {
  gNextBits = 0;
  fx::SetTemporaryBitsSource(&CountingBits);
  const std::string target = Path("out.bin");
  const std::string planted = fx::TemporaryNameFor(target.c_str(), 1);
  Write(planted, "planted");
  cli::OutputSet set;
  std::string error;
  FILE* f = set.Open(target, false, error);
  ASSERT_NE(f, nullptr) << error;
  std::fputs("output", f);
  ASSERT_TRUE(set.Commit(error)) << error;
  EXPECT_EQ(Read(target), "output");
  EXPECT_EQ(Read(planted), "planted");
}

}  // namespace
