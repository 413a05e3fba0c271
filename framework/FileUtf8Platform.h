#pragma once

#include <cstddef>
#include <cstdint>

#include "FileUtf8.h"

namespace fx {

// Whether a test has made this step fail (SetFileStepCheck); errno is then set (FileUtf8.cpp).
bool StepRefused(FileStep step, const char* from, const char* to);

// Whether a file may be renamed onto a name where kind stands: a regular file (unless noReplace) or nothing.
// False with errno EISDIR for a folder and EEXIST for anything else (FileUtf8.cpp).
bool MayRenameOnto(PathKind kind, bool noReplace);

// Fills bits from the system's random source (FileUtf8_posix.cpp, FileUtf8_win.cpp); false when it cannot.
bool SystemRandomBits(uint64_t& bits);

// Whether a file name (no folder) ends in the 16 lowercase hexadecimal digits of a temporary's name; head is
// then the length of what comes before them (FileUtf8.cpp).
bool EndsInTemporaryDigits(const char* name, size_t& head);

// Removes from folder the regular files named namePrefix (the name of TemporaryNameFor without its digits)
// followed by 16 lowercase hexadecimal digits, last written at least minAgeSeconds ago and held open by no
// living writer.
void RemoveStaleTemporariesNamed(const char* folder, const char* namePrefix, int64_t minAgeSeconds);

// Makes name a second name of the file at existing (a hard link), only when nothing stands at name and
// without following a link at existing. False with errno (EEXIST when something stands at name).
bool HardLinkUtf8(const char* existing, const char* name);

// The longest file name that the file system of folder takes, counted as NameLength counts.
size_t NameLimit(const char* folder);

// How long the file system counts a UTF-8 name of the given bytes to be: POSIX in bytes, Windows in UTF-16
// units (a byte that is no UTF-8 counting as the one U+FFFD it becomes). The count of a name is the sum of
// the counts of its characters.
size_t NameLength(const char* name, size_t bytes);

// Where the character that starts at byte `at` of a name of the given bytes ends (FileUtf8.cpp): past the
// whole sequence when a well-formed UTF-8 character of two to four bytes starts there (no overlong form,
// surrogate or code point above U+10FFFF), else just past the one byte (ASCII, or a byte that is no UTF-8: a
// stray continuation byte, or the lead of a broken sequence). A name is cut only where a character ends.
size_t Utf8CharacterEnd(const char* name, size_t at, size_t bytes);

// POSIX only (FileUtf8_posix.cpp): opens folder, close-on-exec, only to name what is in it to the *at calls,
// so search permission is enough where the system can open a folder so. -1 with errno when it cannot.
int OpenFolderToName(const char* folder);

}  // namespace fx
