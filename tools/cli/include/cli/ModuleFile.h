#pragma once
// A module binary looked at before it is loaded. The system's loader maps the segments a binary's headers name
// straight from the file, and a read past the file's end (a copy cut short) kills the process with a bus
// error inside the loader; so the tools first check that the file holds all of them, and refuse it otherwise.
#include <string>

namespace cli {

// Linux only: Windows' loader checks an image against its file itself and refuses one cut short
// (ERROR_BAD_EXE_FORMAT), which ModuleLibrary_win.cpp reports.
//
// Whether the file at path is an ELF shared object of this machine's class, byte order and architecture whose
// program header table and loadable segments lie within the file. False with a one-line reason naming the path
// otherwise: "'PATH' is cut short: ...", "'PATH' is not a module for this machine: ...", "'PATH' is not a
// file", or why it could not be opened or read.
bool ModuleFileIsWhole(const std::string& path, std::string& error);

}  // namespace cli
