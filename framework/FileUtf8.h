#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

namespace fx {

// Files named by UTF-8 paths, on every platform (Windows converts them to its UTF-16 calls).

// fopen with a UTF-8 path; null on failure (errno set).
FILE* OpenFileUtf8(const char* path, const char* mode);

// Opens a regular file for reading ("rb"); null for anything else (a folder, a FIFO, a device) and on
// failure. Never waits: a FIFO with no writer would otherwise hold the caller forever.
FILE* OpenRegularFileUtf8(const char* path);

// Replaces target by source in one step (the target is never seen half-written); false on failure, in
// which case target is unchanged.
bool ReplaceFileUtf8(const char* source, const char* target);

// Deletes a file; false when it cannot.
bool RemoveFileUtf8(const char* path);

// Pushes the file's written bytes to the disk before it is closed; false on failure.
bool SyncFile(FILE* file);

// Writes size bytes to path through a temporary file in the same folder that replaces path only when every
// byte was written, flushed and closed. On any failure the temporary file is removed and an existing file at
// path is left as it was.
bool WriteFileReplacing(const char* path, const void* data, size_t size);

// Reads a whole regular file of at most maxSize bytes. False when it is no regular file, cannot be opened, its
// size cannot be had, it is larger than maxSize or fewer bytes than its size could be read.
bool ReadWholeFile(const char* path, int64_t maxSize, std::vector<uint8_t>& out);

}  // namespace fx
