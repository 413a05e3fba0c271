#pragma once
// A module binary looked at before it is loaded. The system's loader maps the segments a binary's headers name
// straight from the file, and a read past the file's end (a copy cut short) kills the process with a bus
// error inside the loader; so the tools first check that the file holds all of them, and refuse it otherwise.
#include <string>

namespace cli {

// Whether the file at path is a module for this machine that holds every part the loader maps from it. On
// Linux: an ELF shared object of this machine's class, byte order and architecture whose program header table
// and loadable segments lie within the file. On Windows: a PE image whose headers and sections lie within the
// file. False with a one-line reason naming the path otherwise: "'PATH' is cut short: ...", "'PATH' is not a
// module for this machine: ...", "'PATH' is not a file", or why it could not be read.
bool ModuleFileIsWhole(const std::string& path, std::string& error);

}  // namespace cli
