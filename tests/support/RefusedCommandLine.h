// Command lines that a tool must refuse, as a bad option or a failure, without touching its outputs, for the
// command-line tools' tests.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "CommandRun.h"
#include "PlantedFiles.h"

// Runs a tool with the arguments given (a shell's command line after the tool's name).
using ToolRun = std::function<CommandResult(const std::string&)>;

// Runs args through run twice, the targets (all in one folder, which holds nothing else the run writes) first
// absent, then each holding old content. Each time the tool must exit 2 with a reason that says `named` and
// "empty", and the folder must be as it was: no target made, no old one changed, nothing left beside them.
inline void ExpectEmptyValueRefused(const ToolRun& run, const std::string& args,
                                    const std::vector<std::filesystem::path>& targets, const std::string& named) {
  const std::filesystem::path folder = targets.front().parent_path();
  for (const bool present : {false, true}) {
    for (const auto& t : targets) {
      std::filesystem::remove(t);
      if (present) planted::WriteAll(t, "old " + t.filename().string());
    }
    const std::string before = planted::Listing(folder);
    const CommandResult r = run(args);
    const std::string when = args + (present ? " (old targets)" : " (no targets)");
    EXPECT_EQ(r.status, 2) << when << ": " << r.err;
    EXPECT_NE(r.err.find(named), std::string::npos) << when << ": " << r.err;
    EXPECT_NE(r.err.find("empty"), std::string::npos) << when << ": " << r.err;
    EXPECT_EQ(planted::Listing(folder), before) << when;
    if (!present) continue;
    for (const auto& t : targets) EXPECT_EQ(planted::ReadAll(t), "old " + t.filename().string()) << when;
  }
}

// Runs a tool with the arguments given, in folder (its working folder).
using ToolRunIn = std::function<CommandResult(const std::filesystem::path& folder, const std::string& args)>;

// A script's unquoted, unset variable drops option's value, and the tool's own option next comes in its place:
// "<option> <next> <rest>", run in folder, must exit 2 with a reason naming both, print nothing on standard
// output and leave folder as it was (no file named next made there, no old target changed). A file of that
// name is still reachable as "./<next>": that run succeeds and writes it.
inline void ExpectOptionInAValuesPlaceRefused(const ToolRunIn& run, const std::filesystem::path& folder,
                                              const std::string& option, const std::string& next,
                                              const std::string& rest) {
  const std::vector<std::string> before = planted::DescribeFolder(folder);
  const std::string args = option + " " + next + " " + rest;
  const CommandResult r = run(folder, args);
  EXPECT_EQ(r.status, 2) << args << ": " << r.err;
  EXPECT_NE(r.err.find("option " + option + " is missing its value; '" + next + "' is an option"), std::string::npos)
      << args << ": " << r.err;
  EXPECT_EQ(r.out, "") << args;
  // Compared whole, shown by name: a render's bytes would fill the report.
  EXPECT_TRUE(planted::DescribeFolder(folder) == before) << args << ": " << planted::Listing(folder);

  const std::string named = option + " ./" + next + " " + rest;
  const CommandResult file = run(folder, named);
  EXPECT_EQ(file.status, 0) << named << ": " << file.err;
  EXPECT_GT(std::filesystem::is_regular_file(folder / next) ? std::filesystem::file_size(folder / next) : 0, 0u)
      << named;
}

// Runs args through run with target holding old content, alone in its folder: the tool must exit with status,
// its standard error starting with reason, print no `ok` line, and leave the folder as it was.
inline void ExpectRefusedKeepingTheTarget(const ToolRun& run, const std::string& args,
                                          const std::filesystem::path& target, int status, const std::string& reason,
                                          const std::string& ok) {
  planted::WriteAll(target, "old content");
  const CommandResult r = run(args);
  EXPECT_EQ(r.status, status) << args << ": " << r.err;
  EXPECT_EQ(r.err.rfind(reason, 0), 0u) << args << ": " << r.err;
  EXPECT_EQ(r.out.find(ok), std::string::npos) << args;
  EXPECT_EQ(planted::Listing(target.parent_path()), planted::Utf8(target.filename())) << args;
  EXPECT_EQ(planted::ReadAll(target), "old content") << args;
}

// What the two test hosts refuse alike, run through run with target (the file the option targetOption names)
// holding old content: a --set of a parameter the plug-in does not have fails naming it, exit 1 (only the
// loaded module knows its parameters); a length that makes no frame is a bad option, exit 2.
inline void ExpectRefusedAsByEitherHost(const std::string& tool, const ToolRun& run, const std::string& targetOption,
                                        const std::filesystem::path& target) {
  const std::string named = " " + targetOption + " " + target.string(), ok = tool + ": ok";
  ExpectRefusedKeepingTheTarget(run, "--seconds 0.1 --set 99=0.5" + named, target, 1,
                                tool + ": --set names parameter '99', which the plug-in does not have\n", ok);
  ExpectRefusedKeepingTheTarget(run, "--seconds 0.00001" + named, target, 2,
                                tool + ": --seconds at this --rate makes not even one frame\nusage: " + tool, ok);
}
