#include <dlfcn.h>

#include <loader/ModuleFile.h>
#include <loader/ModuleLibrary.h>

namespace loader {

void* OpenLibrary(const std::string& path, std::string* error) {
  // dlopen searches the library path for a name without a slash: "./" makes it take the file just checked.
  const std::string file = path.find('/') == std::string::npos ? "./" + path : path;
  std::string refusal;
  if (!ModuleFileIsWhole(file, refusal)) {
    if (error) *error = refusal;
    return nullptr;
  }
  void* h = dlopen(file.c_str(), RTLD_LAZY | RTLD_LOCAL);
  if (!h && error) {
    const char* e = dlerror();
    *error = e ? e : ("cannot open " + path);
  }
  return h;
}

void* FindSymbol(void* library, const char* name) { return library ? dlsym(library, name) : nullptr; }

bool CloseLibrary(void* library, std::string* error) {
  if (dlclose(library) == 0) return true;
  if (error) {
    const char* e = dlerror();
    *error = std::string("dlclose failed: ") + (e ? e : "no reason given");
  }
  return false;
}

}  // namespace loader
