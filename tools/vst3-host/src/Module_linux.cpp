// Linux loading: dlopen, then ModuleEntry with the handle (required), ModuleExit before dlclose.
#include <dlfcn.h>

#include <vst3host/Module.h>

namespace vst3host::platform {

void* OpenLibrary(const std::string& path, std::string* error) {
  void* h = dlopen(path.c_str(), RTLD_LAZY | RTLD_LOCAL);
  if (!h && error) {
    const char* e = dlerror();
    *error = e ? e : ("cannot open " + path);
  }
  return h;
}

void* FindSymbol(void* library, const char* name) { return dlsym(library, name); }

bool EnterModule(void* library, std::string* error) {
  using Entry = bool (*)(void*);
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

void ExitModule(void* library) {
  using Exit = bool (*)();
  if (auto exitFn = reinterpret_cast<Exit>(dlsym(library, "ModuleExit"))) exitFn();
}

void CloseLibrary(void* library) { dlclose(library); }

const char* BundleArchFolder() { return "x86_64-linux"; }
const char* BinarySuffix(const std::string&) { return ".so"; }

}  // namespace vst3host::platform
