// The ELF check: the header says what the file is, and the program headers where each loadable segment lies
// in it; the loader maps every byte from p_offset to p_offset + p_filesz of each PT_LOAD segment, and touching
// a mapped page past the file's end raises SIGBUS. Sections are never mapped by what they say, so they are not
// looked at.
//
// The file may still change between this check and the loader's own open of the path (another copy under
// way); the check cannot close that window, only make a file that stands cut short when the tool starts a
// refusal rather than a crash.
#include <elf.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

#include <loader/ModuleFile.h>

namespace loader {

namespace {

#if defined(__x86_64__)
constexpr uint16_t kMachine = EM_X86_64;
constexpr const char* kMachineName = "x86-64";
#elif defined(__aarch64__)
constexpr uint16_t kMachine = EM_AARCH64;
constexpr const char* kMachineName = "AArch64";
#else
#error "name this machine's ELF architecture"
#endif
static_assert(sizeof(void*) == 8 && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__,
              "the check reads 64-bit little-endian headers, this machine's own");

// Reads count bytes at offset; false when fewer came (the file shrank since it was measured) or on an error.
bool ReadAt(int fd, void* into, size_t count, uint64_t offset) {
  auto* bytes = static_cast<char*>(into);
  while (count > 0) {
    const ssize_t got = pread(fd, bytes, count, static_cast<off_t>(offset));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    bytes += got;
    count -= static_cast<size_t>(got);
    offset += static_cast<uint64_t>(got);
  }
  return true;
}

// Whether [offset, offset + length) lies within size bytes, without overflowing.
bool Within(uint64_t offset, uint64_t length, uint64_t size) { return offset <= size && length <= size - offset; }

class Check {
 public:
  Check(const std::string& path, std::string& error) : mPath(path), mError(error) {}

  bool Run(int fd, uint64_t size) {
    mSize = size;
    Elf64_Ehdr header{};
    const size_t have = size < sizeof header ? static_cast<size_t>(size) : sizeof header;
    if (!ReadAt(fd, &header, have, 0)) return Unreadable();
    // What the bytes that are there say comes first: a text file of 10 bytes is no module, whereas 10 bytes of
    // a module's start are one cut short.
    const unsigned char* ident = header.e_ident;
    if (std::memcmp(ident, ELFMAG, have < SELFMAG ? have : SELFMAG) != 0) return Foreign("it is no ELF file");
    if (have > EI_CLASS && ident[EI_CLASS] != ELFCLASS64) return Foreign("it is not a 64-bit ELF file");
    if (have > EI_DATA && ident[EI_DATA] != ELFDATA2LSB) return Foreign("it is not a little-endian ELF file");
    if (have < sizeof header) return Short("its ELF header needs " + std::to_string(sizeof header));
    if (header.e_machine != kMachine)
      return Foreign("it is built for ELF machine " + std::to_string(header.e_machine) + ", not " + kMachineName);
    if (header.e_type != ET_DYN) return Foreign("it is no shared object (ELF type " + std::to_string(header.e_type) + ")");
    if (header.e_phentsize != sizeof(Elf64_Phdr) || header.e_phnum == PN_XNUM)
      return Foreign("its program header table is not of the form the loader reads");
    const uint64_t tableSize = uint64_t{header.e_phnum} * sizeof(Elf64_Phdr);
    if (!Within(header.e_phoff, tableSize, size))
      return Short("its program headers end at byte " + End(header.e_phoff, tableSize));
    // The table in pieces on the stack: nothing allocated, whatever the count.
    Elf64_Phdr table[32];
    constexpr size_t kPiece = sizeof table / sizeof table[0];
    for (size_t first = 0; first < header.e_phnum; first += kPiece) {
      const size_t count = header.e_phnum - first < kPiece ? header.e_phnum - first : kPiece;
      if (!ReadAt(fd, table, count * sizeof(Elf64_Phdr), header.e_phoff + first * sizeof(Elf64_Phdr)))
        return Unreadable();
      for (size_t i = 0; i < count; ++i) {
        const Elf64_Phdr& segment = table[i];
        // A segment with no bytes in the file (all zero-filled memory) reads nothing from it.
        if (segment.p_type == PT_LOAD && segment.p_filesz > 0 && !Within(segment.p_offset, segment.p_filesz, size))
          return Short("a loadable segment of it runs from byte " + std::to_string(segment.p_offset) + " to byte " +
                       End(segment.p_offset, segment.p_filesz));
      }
    }
    return true;
  }

 private:
  // offset + length, spelt out even where it overflows 64 bits.
  static std::string End(uint64_t offset, uint64_t length) {
    if (length <= UINT64_MAX - offset) return std::to_string(offset + length);
    return std::to_string(offset) + " + " + std::to_string(length);
  }
  bool Short(const std::string& what) {
    mError = "'" + mPath + "' is cut short: it holds " + std::to_string(mSize) + " bytes, and " + what;
    return false;
  }
  bool Foreign(const std::string& what) {
    mError = "'" + mPath + "' is not a module for this machine: " + what;
    return false;
  }
  bool Unreadable() {
    const int cause = errno;
    mError = "cannot read '" + mPath + "': " + (cause ? std::strerror(cause) : "it shrank while it was read");
    return false;
  }

  const std::string& mPath;
  std::string& mError;
  uint64_t mSize = 0;
};

}  // namespace

bool ModuleFileIsWhole(const std::string& path, std::string& error) {
  // Not waiting on a FIFO before it can be seen to be one.
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    error = "cannot open '" + path + "': " + std::strerror(errno);
    return false;
  }
  struct stat st {};
  bool ok = false;
  if (fstat(fd, &st) != 0) {
    error = "cannot read '" + path + "': " + std::strerror(errno);
  } else if (!S_ISREG(st.st_mode)) {
    error = "'" + path + "' is not a file";
  } else {
    errno = 0;
    ok = Check(path, error).Run(fd, static_cast<uint64_t>(st.st_size));
  }
  close(fd);
  return ok;
}

}  // namespace loader
