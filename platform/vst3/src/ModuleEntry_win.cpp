// Windows entry points: the loader records the module handle on attach; hosts call InitDll after
// LoadLibrary and ExitDll before FreeLibrary.
#include <windows.h>

#include <vst3/ModuleEntry.h>

extern "C" {

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) vst3::entry::SetModuleHandle(instance);
  return TRUE;
}

// The first call runs the module's initialise hook; InitDll still answers true whatever it returned.
VST3_EXPORT bool InitDll() {
  vst3::entry::Enter();
  return true;
}

VST3_EXPORT bool ExitDll() { return vst3::entry::Exit(); }

}
