#pragma once
// A module's binary opened as a shared library, for the test hosts and the render tool's hosting. A binary cut
// short is refused with the reason instead of crashing the loader: on Linux the file is checked first
// (ModuleFile.h), then opened by dlopen (lazy, local); on Windows LoadLibraryW checks it itself.
#include <string>

namespace cli {

// The library at path, or null with the reason in *error (when error is given). A path without a folder is
// the file of that name in the current folder, as for every other file a tool is given, never one the
// system's library search would find.
void* OpenLibrary(const std::string& path, std::string* error);
// The exported symbol, or null (also for a null library).
void* FindSymbol(void* library, const char* name);
// Unloads the library; false with the reason in *error when the system refuses.
bool CloseLibrary(void* library, std::string* error);

}  // namespace cli
