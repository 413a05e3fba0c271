// What the console of the calling process shows, for the Windows tests that print into a console of their own.
#pragma once

#include <windows.h>

#include <string>

// Every cell of the console's screen buffer, row after row (a line longer than a row goes on in the next); empty
// when there is no console to read.
inline std::wstring ConsoleScreen() {
  const HANDLE screen = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                    nullptr, OPEN_EXISTING, 0, nullptr);
  CONSOLE_SCREEN_BUFFER_INFO info{};
  std::wstring shown;
  DWORD read = 0;
  if (GetConsoleScreenBufferInfo(screen, &info)) {
    shown.assign(size_t(info.dwSize.X) * size_t(info.dwSize.Y), L' ');
    if (!ReadConsoleOutputCharacterW(screen, shown.data(), DWORD(shown.size()), COORD{0, 0}, &read)) shown.clear();
  }
  if (screen != INVALID_HANDLE_VALUE) CloseHandle(screen);
  return shown;
}
