// The program that the captured-run test starts (Windows): "print OUT ERR" writes a line to each standard
// handle; "leave-running PID" starts a copy of itself that is handed this program's standard handles, as wine
// hands them to its desktop process, prints the copy's process id and ends; the copy ("linger PID") lives until
// the process PID (the test) ends or ends it.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

int LeaveRunning(const char* test) {
  STARTUPINFOW si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdInput = INVALID_HANDLE_VALUE;
  si.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
  si.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  for (HANDLE h : {si.hStdOutput, si.hStdError}) {
    if (!SetHandleInformation(h, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT)) {
      std::fprintf(stderr, "SetHandleInformation failed (error %lu)\n", GetLastError());
      return 1;
    }
  }
  wchar_t self[MAX_PATH];
  if (GetModuleFileNameW(nullptr, self, MAX_PATH) == 0) return 1;
  std::wstring line = L"\"" + std::wstring(self) + L"\" linger " + std::wstring(test, test + std::strlen(test));
  // Started in the temporary folder: a process's current folder cannot be deleted, and the test's must go.
  wchar_t temporary[MAX_PATH + 1];
  if (GetTempPathW(MAX_PATH + 1, temporary) == 0) return 1;
  PROCESS_INFORMATION started{};
  if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, temporary, &si, &started)) {
    std::fprintf(stderr, "CreateProcessW failed (error %lu)\n", GetLastError());
    return 1;
  }
  std::printf("%lu", started.dwProcessId);
  CloseHandle(started.hThread);
  CloseHandle(started.hProcess);
  return 0;
}

int Linger(const char* test) {
  const HANDLE h = OpenProcess(SYNCHRONIZE, FALSE, std::strtoul(test, nullptr, 10));
  if (!h) return 1;
  WaitForSingleObject(h, 10 * 60 * 1000);
  CloseHandle(h);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "print" && argc == 4) {
    std::printf("%s\n", argv[2]);
    std::fprintf(stderr, "%s\n", argv[3]);
    return 0;
  }
  if (mode == "leave-running" && argc == 3) return LeaveRunning(argv[2]);
  if (mode == "linger" && argc == 3) return Linger(argv[2]);
  std::fprintf(stderr, "usage: tp_captured_program print OUT ERR | leave-running PID | linger PID\n");
  return 2;
}
