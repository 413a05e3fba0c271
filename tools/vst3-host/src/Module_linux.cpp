// Linux loading: dlopen, then ModuleEntry with the handle (required), ModuleExit before dlclose.
#include <dlfcn.h>

#include <vst3host/Module.h>

namespace vst3host::platform {

bool EnterModule(void* library, std::string* error) {
  using Entry = bool (*)(void*);
  // The ModuleEntry export must exist and is passed the dlopen handle; its absence or a false
  // return makes loading fail.
  auto entry = reinterpret_cast<Entry>(dlsym(library, "ModuleEntry"));
  if (!entry) {
    if (error) *error = "no ModuleEntry export";
    return false;
  }
  if (!entry(library)) {
    if (error) *error = "ModuleEntry returned false";
    return false;
  }
  return true;
}

bool ExitModule(void* library, std::string* error) {
  using Exit = bool (*)();
  auto exitFn = reinterpret_cast<Exit>(dlsym(library, "ModuleExit"));
  // A missing ModuleExit counts as success; only an explicit false return fails.
  if (!exitFn || exitFn()) return true;
  if (error) *error = "ModuleExit returned false";
  return false;
}

// These feed BinaryInBundle when it locates the binary inside a bundle.
const char* BundleArchFolder() { return "x86_64-linux"; }
const char* BinarySuffix() { return ".so"; }

}  // namespace vst3host::platform
