// Linux entry points: the host's loader calls ModuleEntry with the dlopen handle before GetPluginFactory
// and ModuleExit before dlclose.
#include <vst3/ModuleEntry.h>

extern "C" {

VST3_EXPORT bool ModuleEntry(void* sharedLibraryHandle) {
  if (vst3::entry::ReferenceCount() == 0) vst3::entry::SetModuleHandle(sharedLibraryHandle);
  return vst3::entry::Enter();
}

VST3_EXPORT bool ModuleExit() { return vst3::entry::Exit(); }

}
