#include <dlfcn.h>
#include <sys/stat.h>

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
bool CloseLibrary(void* library, std::string* error) {
  if (dlclose(library) == 0) return true;
  if (error) {
    const char* e = dlerror();
    *error = std::string("dlclose failed: ") + (e ? e : "no reason given");
  }
  return false;
}
const char* BundleArchFolder() { return "x86_64-linux"; }
const char* BinarySuffix() { return ".so"; }
// A backslash is part of a name here.
const char* PathSeparators() { return "/"; }

bool IsFolder(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace aaxhost::platform
