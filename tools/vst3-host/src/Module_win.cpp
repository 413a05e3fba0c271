// Windows loading: LoadLibraryW, then InitDll when exported, ExitDll before FreeLibrary.
#include <windows.h>

#include <loader/ModuleLibrary.h>
#include <vst3host/Module.h>

namespace vst3host::platform {

bool EnterModule(void* library, std::string* error) {
  using Init = bool (*)();
  auto init = reinterpret_cast<Init>(loader::FindSymbol(library, "InitDll"));
  // InitDll is optional: when it is absent, entry succeeds; only an export that returns false
  // fails.
  if (init && !init()) {
    if (error) *error = "InitDll returned false";
    return false;
  }
  return true;
}

bool ExitModule(void* library, std::string* error) {
  using Exit = bool (*)();
  auto exitFn = reinterpret_cast<Exit>(loader::FindSymbol(library, "ExitDll"));
  // ExitDll is optional in the same way as InitDll.
  if (!exitFn || exitFn()) return true;
  if (error) *error = "ExitDll returned false";
  return false;
}

const char* BundleArchFolder() { return "x86_64-win"; }
// On Windows the binary inside the bundle keeps the .vst3 extension.
const char* BinarySuffix() { return ".vst3"; }

}  // namespace vst3host::platform
