// Linux loading: dlopen, then ModuleEntry with the handle (required), ModuleExit before dlclose.
#include <dlfcn.h>
#include <sys/stat.h>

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

bool ExitModule(void* library, std::string* error) {
  using Exit = bool (*)();
  auto exitFn = reinterpret_cast<Exit>(dlsym(library, "ModuleExit"));
  if (!exitFn || exitFn()) return true;
  if (error) *error = "ModuleExit returned false";
  return false;
}

bool CloseLibrary(void* library, std::string* error) {
  if (dlclose(library) == 0) return true;
  if (error) {
    const char* e = dlerror();
    *error = std::string("dlclose failed: ") + (e ? e : "no reason given");
  }
  return false;
}

const char* BundleArchFolder() { return "x86_64-linux"; }
const char* BinarySuffix(const std::string&) { return ".so"; }
// A backslash is part of a name here.
const char* PathSeparators() { return "/"; }

bool IsFolder(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace vst3host::platform
