// Systems whose modules are not ELF files (a macOS bundle holds a Mach-O binary): the system's loader is given
// the file as it is.
#include <loader/ModuleFile.h>

namespace loader {

bool ModuleFileIsWhole(const std::string&, std::string&) { return true; }

}  // namespace loader
