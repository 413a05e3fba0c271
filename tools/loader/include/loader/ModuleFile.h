#pragma once
// A module binary looked at before it is loaded. Linux's loader maps the segments an ELF binary's headers name
// straight from the file, and a read past the file's end (a copy cut short) kills the process with a bus error
// inside the loader; so on Linux the file is first checked to hold all of them, and refused otherwise.
#include <string>

namespace loader {

// Whether the file at path is an ELF shared object of this machine's class, byte order and architecture whose
// program header table and loadable segments lie within the file. False with a one-line reason naming the path
// otherwise: "'PATH' is cut short: ...", "'PATH' is not a module for this machine: ...", "'PATH' is not a
// file", or why it could not be opened or read.
//
// Linux only (ModuleFile_linux.cpp). Windows' loader checks an image against its file itself and refuses one
// cut short (ERROR_BAD_EXE_FORMAT), which ModuleLibrary_win.cpp reports; on other POSIX systems the file is
// not ELF and is taken as it is (ModuleFile_none.cpp: always true).
bool ModuleFileIsWhole(const std::string& path, std::string& error);

}  // namespace loader
