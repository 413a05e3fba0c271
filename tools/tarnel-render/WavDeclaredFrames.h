#pragma once
// What a WAV file's header says about the length of its audio, so a file cut short (or one whose data chunk
// claims more than the file holds) can be told from a complete one.
#include <cstddef>
#include <cstdint>
#include <functional>

// Reads up to n bytes at offset into buf; the count read (short at the end of the file).
using ReadAt = std::function<size_t(uint64_t offset, void* buf, size_t n)>;

// The frames the data chunk of a RIFF WAVE file declares: its size over the frame size given by the format
// chunk before it, for PCM and IEEE float data. -1 when the header does not tell: not a RIFF WAVE file, no
// format or data chunk, a compressed format, or a length left open (0 or 0xFFFFFFFF, as streaming writers
// leave it). Reads only chunk headers and the format chunk, at most a bounded number of them.
int64_t WavDeclaredFrames(const ReadAt& readAt);
