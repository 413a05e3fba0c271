// Programs started by the tests under wine as a shell on Windows starts them: with a UTF-16 command line. The
// counterpart of CommandRun.h; header-only.
#pragma once

#include <windows.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "PlantedFiles.h"

namespace winrun {

namespace fs = std::filesystem;

// argv as one command line, each argument quoted (none may hold a quote or end in a backslash).
inline std::wstring CommandLine(const std::vector<fs::path>& argv) {
  std::wstring line;
  for (const fs::path& a : argv) line += (line.empty() ? L"\"" : L" \"") + a.wstring() + L"\"";
  return line;
}

// A program started from a command line, in folder (the test's own when empty). si says where its standard
// handles go; inherit: the handles named there are passed on. One still running when this is dropped is ended.
class Started {
 public:
  Started(std::wstring line, STARTUPINFOW si, bool inherit, const fs::path& folder = {}) {
    si.cb = sizeof si;
    if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, inherit, 0, nullptr,
                        folder.empty() ? nullptr : folder.c_str(), &si, &mInfo)) {
      mError = GetLastError();
      mInfo = {};
    }
  }
  ~Started() {
    if (!mInfo.hProcess) return;
    if (WaitForSingleObject(mInfo.hProcess, 0) != WAIT_OBJECT_0) TerminateProcess(mInfo.hProcess, 1);
    CloseHandle(mInfo.hThread);
    CloseHandle(mInfo.hProcess);
  }
  Started(const Started&) = delete;
  Started& operator=(const Started&) = delete;

  bool Running() const { return mInfo.hProcess != nullptr; }
  // Why it could not be started (GetLastError), 0 when it was.
  DWORD Error() const { return mError; }
  // Its exit code once it ends within the time given; -1 when it does not (it is ended then) or never started.
  int Wait(DWORD milliseconds) {
    if (!mInfo.hProcess) return -1;
    DWORD code = 0;
    if (WaitForSingleObject(mInfo.hProcess, milliseconds) == WAIT_OBJECT_0 && GetExitCodeProcess(mInfo.hProcess, &code))
      return int(code);
    TerminateProcess(mInfo.hProcess, 1);
    return -1;
  }

 private:
  PROCESS_INFORMATION mInfo{};
  DWORD mError = 0;
};

struct Ended {
  int status = -1;  // the exit code; -1 when it did not end in time or could not be started
  std::string out, err;
};

// Runs a command line in folder (the test's own when empty), its standard output and error into files in
// scratch, read back ("\r\n" of text mode as "\n") and removed; no standard input. Waits up to five minutes.
inline Ended RunCaptured(const std::wstring& line, const fs::path& scratch, const fs::path& folder = {}) {
  Ended ended;
  const fs::path out = scratch / "stdout.txt", err = scratch / "stderr.txt";
  SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
  const auto create = [&](const fs::path& file) {
    return CreateFileW(file.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherited, CREATE_ALWAYS, 0, nullptr);
  };
  STARTUPINFOW si{};
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdInput = INVALID_HANDLE_VALUE;
  si.hStdOutput = create(out);
  si.hStdError = create(err);
  if (si.hStdOutput != INVALID_HANDLE_VALUE && si.hStdError != INVALID_HANDLE_VALUE) {
    Started started(line, si, true, folder);
    ended.status = started.Wait(300000);
  }
  if (si.hStdOutput != INVALID_HANDLE_VALUE) CloseHandle(si.hStdOutput);
  if (si.hStdError != INVALID_HANDLE_VALUE) CloseHandle(si.hStdError);
  ended.out = planted::ReadAll(out);
  ended.err = planted::ReadAll(err);
  std::erase(ended.out, '\r');
  std::erase(ended.err, '\r');
  std::error_code ec;
  fs::remove(out, ec);
  fs::remove(err, ec);
  return ended;
}

}  // namespace winrun
