#pragma once
// A module's binary opened as a shared library, for the test hosts and the render tool's hosting. A binary cut
// short is refused with the reason instead of crashing the loader: on Linux the file is checked first
// (ModuleFile.h), then opened by dlopen (lazy, local); on Windows LoadLibraryExW checks it itself.
#include <string>

namespace loader {

// The library at path, or null with the reason in *error (when error is given). A relative path, a bare name
// too, is taken from the current folder, as every other file a tool is given, never from where the system's
// library search looks (Windows: the program's own folder first). On Windows the module's own dependencies
// are looked for in its folder.
void* OpenLibrary(const std::string& path, std::string* error);
// The exported symbol, or null (also for a null library).
void* FindSymbol(void* library, const char* name);
// Unloads the library; false with the reason in *error when the system refuses.
bool CloseLibrary(void* library, std::string* error);

}  // namespace loader
