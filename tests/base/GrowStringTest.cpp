/*
 * Checks GrowString, a NUL-terminated text kept in a GrowBuffer whose size counts the text plus
 * its NUL. The tests cover null and empty input, and the length limits of Set, Append, Insert and
 * Printf. They also cover positions outside the text and source pointers into the string's own
 * block. One of those runs under an allocator that moves the block on every reallocation.
 */
#include "GrowString.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <cstdlib>
#include <cstring>
#include <string>

namespace fx {
namespace {

TEST(GrowString, EmptyAndNullTexts) {
  GrowString s;
  // Get returns an empty text, not null, before anything is set.
  EXPECT_STREQ(s.Get(), "");
  EXPECT_EQ(s.GetLength(), 0);
  s.Set("abc");
  s.Set(nullptr);
  EXPECT_STREQ(s.Get(), "");
  s.Set("abc");
  s.Set("");
  EXPECT_STREQ(s.Get(), "");
  s.Set("abc");
  s.Append("");
  s.Append(nullptr);
  s.Insert("", 1);
  EXPECT_STREQ(s.Get(), "abc");
}

TEST(GrowString, SetAppendInsertTable) {
  struct Case {
    const char* start;
    const char* op;
    const char* text;
    int32_t position;
    int32_t maxLength;
    const char* expected;
  };
  // A maxLength of 0 means no limit, as the "xyz" row shows; positions past the end append, and
  // negative ones insert at the front.
  const Case cases[] = {
      {"", "set", "abcdef", 0, 3, "abc"},
      {"", "set", "ab", 0, 3, "ab"},
      {"xyz", "set", "abcdef", 0, 0, "abcdef"},
      {"ab", "append", "cdef", 0, 2, "abcd"},
      {"abc", "insert", "XY", 10, 0, "abcXY"},
      {"abc", "insert", "XY", -4, 0, "XYabc"},
      {"abc", "insert", "XY", 1, 0, "aXYbc"},
      {"abc", "insert", "XYZ", 3, 1, "abcX"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.op << " " << c.text << " into " << c.start);
    GrowString s(c.start);
    std::string op = c.op;
    if (op == "set") s.Set(c.text, c.maxLength);
    if (op == "append") s.Append(c.text, c.maxLength);
    if (op == "insert") s.Insert(c.text, c.position, c.maxLength);
    EXPECT_STREQ(s.Get(), c.expected);
    EXPECT_EQ(s.GetLength(), int32_t(std::string(c.expected).size()));
  }
}

TEST(GrowString, AppendsItsOwnTextWhenTheBlockMoves) {
  GrowString s("ab");
  s.Append(s.Get());
  EXPECT_STREQ(s.Get(), "abab");

  // Every growth moves the block, so a source inside the old block would be read after it was freed.
  struct MovingAllocator {
    // Remembers each block's size, because Reallocate must copy the old block without being told
    // how large it was.
    static std::map<void*, size_t>& Sizes() {
      static std::map<void*, size_t> sizes;
      return sizes;
    }
    static void* Allocate(size_t bytes) {
      void* block = std::malloc(bytes);
      if (block) Sizes()[block] = bytes;
      return block;
    }
    // Always hands back a new block and frees the old one, so any pointer into the old text is
    // left dangling.
    static void* Reallocate(void* block, size_t bytes) {
      void* fresh = Allocate(bytes);
      if (fresh && block) std::memcpy(fresh, block, std::min(bytes, Sizes()[block]));
      Release(block);
      return fresh;
    }
    static void Release(void* block) {
      Sizes().erase(block);
      std::free(block);
    }
  };
  static const GrowBufferAllocator moving = {&MovingAllocator::Reallocate, &MovingAllocator::Allocate,
                                             &MovingAllocator::Release};
  SetGrowBufferAllocator(&moving);
  {
    std::string expected(100, 'q');
    GrowString big(expected.c_str());
    int moves = 0;
    // Six doublings take 100 characters to 6400; slack left by earlier growth means not every
    // append reallocates, hence at least 3 moves rather than 6.
    for (int i = 0; i < 6; ++i) {
      const void* block = big.Buffer().Data();
      big.Append(big.Get());
      expected += expected;
      moves += big.Buffer().Data() != block;
      ASSERT_EQ(std::string(big.Get()), expected);
    }
    EXPECT_GE(moves, 3);
  }
  // The inner scope closes first, so big is destroyed while the moving allocator is still
  // installed.
  SetGrowBufferAllocator(nullptr);

  // Inserting a part of itself at the front.
  GrowString t("hello");
  // The source points at "lo" inside t itself; the expected "lohello" shows the original two
  // characters were inserted.
  t.Insert(t.Get() + 3, 0);
  EXPECT_STREQ(t.Get(), "lohello");
}

TEST(GrowString, PrintfCutsToTheLimit) {
  GrowString s;
  // The limit counts output characters, so 123456 keeps "1234".
  s.Printf(4, "%d", 123456);
  EXPECT_STREQ(s.Get(), "1234");
  s.Printf(32, "%s=%.2f", "x", 1.5);
  EXPECT_STREQ(s.Get(), "x=1.50");
  s.AppendPrintf(3, "%s", "abcdef");
  EXPECT_STREQ(s.Get(), "x=1.50abc");
  s.AppendPrintf(8, "%i", 7);
  EXPECT_STREQ(s.Get(), "x=1.50abc7");
  // The buffer length counts text and NUL again after formatting; the block stays.
  EXPECT_EQ(s.Buffer().GetSize(), s.GetLength() + 1);
  // Unlike Set, where 0 means no limit, a limit of 0 here leaves an empty text.
  s.Printf(0, "%s", "gone");
  EXPECT_STREQ(s.Get(), "");
}

TEST(GrowString, ShorterSetKeepsTheBlock) {
  GrowString s;
  s.Set(std::string(500, 'x').c_str());
  const int32_t capacity = s.Buffer().Capacity();
  s.Set("short");
  EXPECT_STREQ(s.Get(), "short");
  EXPECT_EQ(s.Buffer().Capacity(), capacity);
  // 6 is "short" plus its NUL.
  EXPECT_EQ(s.Buffer().GetSize(), 6);
}

TEST(GrowString, SpliceIgnoresNegativeOffsetsAndCounts) {
  GrowString s("abc");
  s.Splice(-1, "x", 1, 0);
  s.Splice(1, "x", 0, 2);
  s.Splice(1, "x", -3, 2);
  // None of the three calls above changes the text.
  EXPECT_STREQ(s.Get(), "abc");
  s.Splice(0, nullptr, 0, 0);
  EXPECT_STREQ(s.Get(), "");
}

}  // namespace
}  // namespace fx
