#include <dlfcn.h>

#include <aaxhost/Module.h>

namespace aaxhost::platform {

void* OpenLibrary(const std::string& path, std::string* error) {
  void* h = dlopen(path.c_str(), RTLD_LAZY | RTLD_LOCAL);
  if (!h && error) {
    const char* e = dlerror();
    *error = e ? e : ("cannot open " + path);
  }
  return h;
}

void* FindSymbol(void* library, const char* name) { return library ? dlsym(library, name) : nullptr; }
void CloseLibrary(void* library) { dlclose(library); }
const char* BundleArchFolder() { return "x86_64-linux"; }
const char* BinarySuffix() { return ".so"; }

}  // namespace aaxhost::platform
