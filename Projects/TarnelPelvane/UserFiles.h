#pragma once

#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

// The few file-system operations the plug-in's own files need, on UTF-8 paths. Platform code lives in
// UserFiles_linux.cpp, UserFiles_win.cpp and mac-platform/UserFiles_mac.cpp; the file calls themselves are
// the framework's (FileUtf8.h).
namespace UserFiles {

// Creates the folder (one level) when it does not exist. Returns whether it exists afterwards.
bool EnsureFolder(const std::string& folder);

// Reads a whole regular file of at most maxBytes bytes. False when missing, unreadable, larger, or no regular
// file (a FIFO, a device, a folder), which is refused without waiting on it.
bool ReadFile(const std::string& path, size_t maxBytes, std::string& out);

// fx::WriteFileReplacing: data goes to an exclusive temporary file beside path, which is renamed over path
// only when path is missing or a regular file. On any failure the temporary file is removed and path keeps
// its previous content.
bool WriteFileReplacing(const std::string& path, const void* data, size_t size);

// Renames from over to, replacing to only when it is a regular file (fx::CommitTemporaryUtf8). False on
// failure or refusal, to untouched.
bool RenameOver(const std::string& from, const std::string& to);

// Removes a file; false when it could not be removed.
bool RemoveFile(const std::string& path);

// Names of the folder's regular files (no folders, links, FIFOs or devices) in the order the system lists
// them. False when the folder cannot be listed.
bool ListRegularFiles(const std::string& folder, std::vector<std::string>& names);

// A temporary file name beside path that nobody can guess (fx::TemporaryNameFor with random bits). Only a
// name: writers create their temporary with fx::CreateTemporaryBeside, which opens it exclusively.
std::string TemporaryPathFor(const std::string& path);

// A regular file opened for reading ("rb") without waiting on it; null for anything else and on failure.
FILE* OpenRegularFile(const std::string& path);

// fopen on a UTF-8 path; null on failure.
FILE* OpenFile(const std::string& path, const char* mode);

// Pushes a written file's bytes to the disk before it is closed; false on failure.
bool SyncFile(FILE* f);

}  // namespace UserFiles
