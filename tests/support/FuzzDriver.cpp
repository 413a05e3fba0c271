// Replays a fuzz target's corpus and a fixed set of deterministic mutations of it, for builds without
// libFuzzer. A crash or sanitizer report fails the test; otherwise it exits 0.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {
// A fixed seed gives the same mutation sequence on every run.
uint64_t gSeed = 0x9E3779B97F4A7C15ull;
uint64_t Next() {
  // This is a xorshift step with shifts 13, 7 and 17, so a nonzero state never turns zero.
  gSeed ^= gSeed << 13; gSeed ^= gSeed >> 7; gSeed ^= gSeed << 17;
  return gSeed;
}

std::vector<uint8_t> Mutate(std::vector<uint8_t> in) {
  // Makes 1 to 8 edits. Overwrite, erase and truncate do nothing on empty input, while insertions
  // work on any input.
  const int edits = 1 + int(Next() % 8);
  for (int e = 0; e < edits; ++e) {
    switch (Next() % 5) {
      case 0: if (!in.empty()) in[Next() % in.size()] = uint8_t(Next()); break;
      case 1: if (!in.empty()) in.erase(in.begin() + long(Next() % in.size())); break;
      case 2: in.insert(in.begin() + long(in.empty() ? 0 : Next() % (in.size() + 1)), uint8_t(Next())); break;
      // The new length is Next() % size, which is always shorter and possibly empty.
      case 3: if (!in.empty()) in.resize(Next() % in.size()); break;
      case 4: { static const char* tokens[] = {"{", "}", "[", "]", "\"", ":", ",", "null", "1e308", "-1", "\xff\xfe", "\0"};
                std::string t = tokens[Next() % 12];
                in.insert(in.begin() + long(in.empty() ? 0 : Next() % (in.size() + 1)), t.begin(), t.end()); break; }
    }
  }
  return in;
}
}  // namespace

int main(int argc, char** argv) {
  std::vector<std::vector<uint8_t>> corpus;
  if (argc > 1 && std::filesystem::is_directory(argv[1])) {
    for (const auto& entry : std::filesystem::directory_iterator(argv[1])) {
      std::ifstream f(entry.path(), std::ios::binary);
      corpus.emplace_back(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
    }
  }
  // The appended empty input keeps the corpus non-empty, so the modulo below never divides by
  // zero.
  corpus.emplace_back();
  for (const auto& c : corpus) LLVMFuzzerTestOneInput(c.data(), c.size());
  // A second argument sets the number of rounds. Text that atoi cannot read gives 0, which runs no
  // mutations.
  const int rounds = argc > 2 ? std::atoi(argv[2]) : 20000;
  for (int i = 0; i < rounds; ++i) {
    // Each mutation starts from a copy of an entry, so edits never build up across rounds.
    auto m = Mutate(corpus[Next() % corpus.size()]);
    LLVMFuzzerTestOneInput(m.data(), m.size());
  }
  std::printf("fuzz: %zu corpus entries, %d mutations, no failure\n", corpus.size(), rounds);
  return 0;
}
