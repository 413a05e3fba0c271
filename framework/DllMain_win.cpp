// The entry point of a module that has no other way to learn its own handle (the AAX module): it records
// the handle for the module-path and resource operations and accepts every reason.
#include <windows.h>

#include "Folders.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, LPVOID reserved) {
  fx::SetModuleHandle(module);
  return TRUE;
}
