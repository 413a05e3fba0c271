#pragma once
// The module's entry points (ModuleEntry/ModuleExit on Linux, InitDll/ExitDll on Windows,
// bundleEntry/bundleExit on macOS) and GetPluginFactory. The entry code counts nested calls; the module
// supplies the two hooks it runs on the first entry and the last exit, and GetPluginFactory.
#include <vst3/Factory.h>

namespace vst3 {

// Supplied by the module: run on the first entry and on the exit that brings the count back to 0.
bool InitModule();
bool DeinitModule();

// The handle the loader gave (the DLL's module handle on Windows, the dlopen handle on Linux); null before
// the first entry on Linux.
void* ModuleHandle();

namespace entry {
// The nesting rule shared by every platform's entry points: the first Enter runs InitModule and returns
// its answer; later ones only count. Exit runs DeinitModule when the count returns to 0, returns true
// while the count stays positive and false once there were more exits than entries.
bool Enter();
bool Exit();
int ReferenceCount();
void SetModuleHandle(void* handle);
}  // namespace entry

}  // namespace vst3

extern "C" VST3_EXPORT vst3::IPluginFactory* GetPluginFactory();
