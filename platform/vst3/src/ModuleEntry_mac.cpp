// macOS entry points: the host calls bundleEntry with the bundle reference before GetPluginFactory and
// bundleExit when it is done with the module.
#include <vst3/ModuleEntry.h>

extern "C" {

VST3_EXPORT bool bundleEntry(void* bundleRef) {
  if (vst3::entry::ReferenceCount() == 0) vst3::entry::SetModuleHandle(bundleRef);
  return vst3::entry::Enter();
}

VST3_EXPORT bool bundleExit() { return vst3::entry::Exit(); }

}
