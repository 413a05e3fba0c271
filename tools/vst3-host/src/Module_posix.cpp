// POSIX loading: ModuleEntry with the handle (required) after dlopen, ModuleExit before dlclose, and the
// binary where a Linux bundle keeps it. A macOS bundle (Contents/MacOS, bundleEntry with a CFBundleRef) is not
// hosted: its binary given directly is refused for the missing ModuleEntry.
#include <loader/ModuleLibrary.h>
#include <vst3host/Module.h>

namespace vst3host::platform {

bool EnterModule(void* library, std::string* error) {
  using Entry = bool (*)(void*);
  auto entry = reinterpret_cast<Entry>(loader::FindSymbol(library, "ModuleEntry"));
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
  auto exitFn = reinterpret_cast<Exit>(loader::FindSymbol(library, "ModuleExit"));
  if (!exitFn || exitFn()) return true;
  if (error) *error = "ModuleExit returned false";
  return false;
}

const char* BundleArchFolder() { return "x86_64-linux"; }
const char* BinarySuffix() { return ".so"; }

}  // namespace vst3host::platform
