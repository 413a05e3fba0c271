// Programs started by the tests under wine as a shell on Windows starts them: with a UTF-16 command line. The
// counterpart of CommandRun.h; header-only.
#pragma once

#include <windows.h>

#include <cstdint>
#include <cwchar>
#include <filesystem>
#include <random>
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

// Why a Windows call failed, as a test reports it.
inline std::string Failure(const char* call, DWORD code = GetLastError()) {
  return std::string(call) + " failed (error " + std::to_string(code) + ")";
}

// A program started from a command line, in folder (the test's own when empty). si says where its standard
// handles go; inherited: the handles it is handed, through the handle list, so that it gets no other of this
// process's inheritable handles (another run's capture files among them). One still running when this is
// dropped is ended.
class Started {
 public:
  Started(std::wstring line, STARTUPINFOW si, std::vector<HANDLE> inherited, const fs::path& folder = {}) {
    STARTUPINFOEXW ex{};
    ex.StartupInfo = si;
    ex.StartupInfo.cb = sizeof ex;
    std::vector<char> attributes;
    if (!inherited.empty()) {
      SIZE_T size = 0;
      InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
      attributes.resize(size);
      ex.lpAttributeList = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(attributes.data());
      if (!InitializeProcThreadAttributeList(ex.lpAttributeList, 1, 0, &size)) {
        mError = Failure("InitializeProcThreadAttributeList");
        return;
      }
      if (!UpdateProcThreadAttribute(ex.lpAttributeList, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherited.data(),
                                     inherited.size() * sizeof(HANDLE), nullptr, nullptr)) {
        mError = Failure("UpdateProcThreadAttribute");
        DeleteProcThreadAttributeList(ex.lpAttributeList);
        return;
      }
    }
    if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, !inherited.empty(),
                        inherited.empty() ? 0 : EXTENDED_STARTUPINFO_PRESENT, nullptr,
                        folder.empty() ? nullptr : folder.c_str(), &ex.StartupInfo, &mInfo)) {
      mError = Failure("CreateProcessW");
      mInfo = {};
    }
    if (ex.lpAttributeList) DeleteProcThreadAttributeList(ex.lpAttributeList);
  }
  ~Started() {
    if (!mInfo.hProcess) return;
    if (WaitForSingleObject(mInfo.hProcess, 0) != WAIT_OBJECT_0) End();
    CloseHandle(mInfo.hThread);
    CloseHandle(mInfo.hProcess);
  }
  Started(const Started&) = delete;
  Started& operator=(const Started&) = delete;

  bool Running() const { return mInfo.hProcess != nullptr; }
  // Why it could not be started, empty when it was.
  const std::string& Error() const { return mError; }
  // Its exit code once it ends within the time given; -1 when it does not (it is ended then) or never started.
  int Wait(DWORD milliseconds) {
    if (!mInfo.hProcess) return -1;
    DWORD code = 0;
    if (WaitForSingleObject(mInfo.hProcess, milliseconds) == WAIT_OBJECT_0 && GetExitCodeProcess(mInfo.hProcess, &code))
      return int(code);
    End();
    mOverran = true;
    return -1;
  }
  // Whether Wait had to end it.
  bool Overran() const { return mOverran; }

 private:
  // TerminateProcess only starts the end: waiting for it lets the program's files go before the test goes on.
  void End() {
    TerminateProcess(mInfo.hProcess, 1);
    WaitForSingleObject(mInfo.hProcess, 60000);
  }

  PROCESS_INFORMATION mInfo{};
  std::string mError;
  bool mOverran = false;
};

// A file that takes one standard handle of a run: made new under an unguessable name in the system's
// temporary folder, never in a test's own, and deleted by the system when its last handle goes. A program
// the run left behind may hold it for as long as it lives (wine's desktop process, started by the first
// program of a wineserver that needs a window, keeps the standard handles that program had): the file stays
// until then, and blocks neither a later run, which has files of its own, nor the removal of a test's folder.
class CaptureFile {
 public:
  CaptureFile() {
    wchar_t temporary[MAX_PATH + 1];
    if (GetTempPathW(MAX_PATH + 1, temporary) == 0) {
      mError = Failure("GetTempPathW");
      return;
    }
    std::random_device random;
    SECURITY_ATTRIBUTES inheritable{sizeof inheritable, nullptr, TRUE};
    for (int attempt = 0; attempt < 100 && mHandle == INVALID_HANDLE_VALUE; ++attempt) {
      wchar_t name[40];
      std::swprintf(name, 40, L"tp-captured-%08x%08x.txt", random(), random());
      mPath = fs::path(temporary) / name;
      // Shared for every use, deleting included, so that no open of it by name waits on a holder.
      mHandle = CreateFileW(mPath.c_str(), GENERIC_READ | GENERIC_WRITE,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, &inheritable, CREATE_NEW,
                            FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
      const DWORD code = GetLastError();
      if (mHandle == INVALID_HANDLE_VALUE) mError = Failure("CreateFileW", code);
      if (code != ERROR_FILE_EXISTS) break;
    }
  }
  ~CaptureFile() {
    if (mHandle != INVALID_HANDLE_VALUE) CloseHandle(mHandle);
  }
  CaptureFile(const CaptureFile&) = delete;
  CaptureFile& operator=(const CaptureFile&) = delete;

  // The handle; INVALID_HANDLE_VALUE when the file could not be made, and Error says why.
  HANDLE Handle() const { return mHandle; }
  std::string Error() const { return "cannot make the capture file " + planted::Utf8(mPath) + ": " + mError; }

  // What was written to it, from its start ("\r\n" of text mode as "\n"). The program shares the file's
  // position, so each read says where it reads.
  std::string Text() const {
    std::string text;
    char buffer[65536];
    for (;;) {
      OVERLAPPED at{};
      at.Offset = DWORD(text.size());
      at.OffsetHigh = DWORD(uint64_t(text.size()) >> 32);
      DWORD n = 0;
      if (!ReadFile(mHandle, buffer, sizeof buffer, &n, &at) || n == 0) break;
      text.append(buffer, n);
    }
    std::erase(text, '\r');
    return text;
  }

 private:
  HANDLE mHandle = INVALID_HANDLE_VALUE;
  fs::path mPath;
  std::string mError;
};

struct Ended {
  int status = -1;  // the exit code; -1 when it did not end in time or could not be started (the test fails)
  std::string out, err;
};

// Runs a command line in folder (the test's own when empty), its standard output and error captured
// ("\r\n" of text mode read as "\n"); no standard input. Waits up to five minutes. A run that cannot be set up
// or started fails the test with the reason.
inline Ended RunCaptured(const std::wstring& line, const fs::path& folder = {}) {
  Ended ended;
  const CaptureFile out, err;
  for (const CaptureFile* file : {&out, &err}) {
    if (file->Handle() == INVALID_HANDLE_VALUE) {
      ADD_FAILURE() << file->Error();
      return ended;
    }
  }
  STARTUPINFOW si{};
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdInput = INVALID_HANDLE_VALUE;
  si.hStdOutput = out.Handle();
  si.hStdError = err.Handle();
  Started started(line, si, {out.Handle(), err.Handle()}, folder);
  if (!started.Running()) {
    ADD_FAILURE() << "cannot start " << planted::Utf8(fs::path(line)) << ": " << started.Error();
    return ended;
  }
  ended.status = started.Wait(300000);
  if (started.Overran()) ADD_FAILURE() << planted::Utf8(fs::path(line)) << " did not end within five minutes";
  ended.out = out.Text();
  ended.err = err.Text();
  return ended;
}

}  // namespace winrun
