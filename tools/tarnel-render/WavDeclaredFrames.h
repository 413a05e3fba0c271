#pragma once
// What a WAV file's header says about the length of its audio, so a file cut short (or one whose data chunk
// claims more than the file holds) can be told from a complete one.
#include <cstddef>
#include <cstdint>
#include <functional>

// Reads up to n bytes at offset into buf; the count read (short at the end of the file).
using ReadAt = std::function<size_t(uint64_t offset, void* buf, size_t n)>;

// The frames the data chunk of a WAV file declares: its size over the frame size (block align) given by the
// format chunk before it, for PCM (8 to 32 bits), IEEE float and A-law/mu-law data, plain or in the extensible
// format. Reads RIFF files, RF64 files (whose data chunk leaves its 32-bit size open and the 'ds64' chunk
// holds the 64-bit one) and Sony Wave64 files (identifier-named chunks with 64-bit sizes). -1 when the header
// does not tell: another container, no format or data chunk, a compressed format, or a length left open (0,
// or all ones as streaming writers leave it). Reads only chunk headers and the format and 'ds64' chunks, at
// most a bounded number of them.
int64_t WavDeclaredFrames(const ReadAt& readAt);
