// ".fxp" program files and ".fxb" banks: the bytes written, the round trip and what the importer refuses.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>

#include "../support/PlantedFiles.h"
#include "FileUtf8.h"
#include "TestPlugin.h"

namespace {

using coretest::MakeSetup;
using coretest::TestPlugin;
using Bytes = std::vector<uint8_t>;
namespace fs = std::filesystem;

// Turns each pair of hex digits into one byte and skips spaces, so golden files can be written as
// grouped byte text.
Bytes Hex(const char* text) {
  Bytes out;
  for (const char* p = text; *p;) {
    if (*p == ' ') {
      ++p;
      continue;
    }
    out.push_back(uint8_t(std::stoi(std::string(p, 2), nullptr, 16)));
    p += 2;
  }
  return out;
}

// The text's bytes without a terminator, for magic words and tags.
Bytes Ascii(const char* text) { return Bytes(text, text + std::strlen(text)); }

Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& b : parts) out.insert(out.end(), b.begin(), b.end());
  return out;
}

// Copies each double's in-memory bytes, the same raw layout WriteParamValues stores in the chunk
// form.
Bytes LeDoubles(std::initializer_list<double> values) {
  Bytes out;
  for (double v : values) {
    uint8_t b[8];
    std::memcpy(b, &v, 8);
    out.insert(out.end(), b, b + 8);
  }
  return out;
}

// A 28-byte name field with zero padding after the name; the padding supplies the terminator.
Bytes NameField(const char* name) {
  Bytes out(28, 0);
  std::memcpy(out.data(), name, std::strlen(name));
  return out;
}

// Uses EXPECT rather than ASSERT, because gtest's ASSERT macros only work in functions that return
// void.
Bytes Export(TestPlugin& p) {
  fx::StateChunk c;
  EXPECT_TRUE(p.MakeProgramFileData(c));
  return Bytes(c.Data(), c.Data() + c.Size());
}

// The framework takes UTF-8 paths on every platform.
std::string Utf8(const fs::path& path) {
  // In C++20, u8string holds char8_t, so its bytes are copied into a plain std::string for the
  // char* API.
  const std::u8string s = path.u8string();
  return std::string(s.begin(), s.end());
}

// The parameter form carries 32-bit normalised values, so unstepped values come back within float precision.
void ExpectNear(const std::vector<double>& got, const std::vector<double>& want, const char* what) {
  ASSERT_EQ(got.size(), want.size()) << what;
  for (size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], want[i], 1e-4) << what << " parameter " << i;
}

Bytes ReadFile(const fs::path& path) {
  // Reads the whole file in binary mode; a file that cannot be opened gives an empty vector.
  std::ifstream f(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

class PresetFileDir : public ::testing::Test {
 protected:
  void SetUp() override {
    // Each test gets its own folder named after it. The folder is emptied first in case an earlier
    // run left it behind, and removed again in TearDown.
    mDir = fs::temp_directory_path() /
           ("core-fxp-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::remove_all(mDir);
    fs::create_directories(mDir);
  }
  void TearDown() override { fs::remove_all(mDir); }
  // Counts only the direct entries of the folder, so a temporary file left beside the target shows
  // up as an extra entry.
  size_t FilesInDir() const { return size_t(std::distance(fs::directory_iterator(mDir), fs::directory_iterator())); }
  fs::path mDir;
};

TEST(ProgramFile, ChunkFormGoldenBytes) {
  TestPlugin p;
  p.FillDefaultPresets(nullptr, 1);
  // 0x6C is 108, the whole file length here. The first 60 bytes run up to and including the chunk
  // size, and the 0x30 = 48 chunk bytes that follow hold the 4-byte tag, the 4-byte version and
  // the five 8-byte default values.
  const Bytes expected = Cat({
      Ascii("CcnK"), Hex("00 00 00 6C"), Ascii("FPCh"), Hex("00 00 00 01"), Ascii("ravO"), Hex("00 00 27 75"),
      Hex("00 00 00 05"), NameField("Empty"), Hex("00 00 00 30"), Ascii("tffp"), Hex("00 00 01 00"),
      LeDoubles({1.0, 50.0, 100.0, 0.0, 0.0}),
  });
  EXPECT_EQ(Export(p), expected);
}

TEST(ProgramFile, ParameterFormGoldenBytes) {
  TestPlugin p(MakeSetup(false));
  p.FillDefaultPresets("A name longer than twenty-seven chars", 1);
  // Gain's default of 0 in its range -60..12 normalises to 60/72, and it is written as a
  // big-endian 32-bit float.
  const float gain = float(60.0 / 72.0);
  uint32_t gainBits;
  std::memcpy(&gainBits, &gain, 4);
  const Bytes gainBytes = {uint8_t(gainBits >> 24), uint8_t(gainBits >> 16), uint8_t(gainBits >> 8), uint8_t(gainBits)};
  // The size field is 0 in this form. The five normalised floats are 1.0, 0.5, 0.5, 0 and the
  // gain, from the defaults 1, 50 of 100, 100 of 200, false and 0. The long name is cut to 27
  // characters, so the field's last byte stays 0.
  const Bytes expected = Cat({
      Ascii("CcnK"), Hex("00 00 00 00"), Ascii("FxCk"), Hex("00 00 00 01"), Ascii("ravO"), Hex("00 00 27 75"),
      Hex("00 00 00 05"), NameField("A name longer than twenty-s"),
      Hex("3F 80 00 00  3F 00 00 00  3F 00 00 00  00 00 00 00"), gainBytes,
  });
  EXPECT_EQ(Export(p), expected);
}

TEST(ProgramFile, ImportRestoresStateAndNamesTheCurrentSlot) {
  // Runs once for each form. Only the chunk form carries doubles, so the parameter form is
  // compared within float precision.
  for (bool chunks : {true, false}) {
    TestPlugin a(MakeSetup(chunks));
    a.FillDefaultPresets("Saved", 1);
    a.SetValues({0.0, 25.0, 150.0, 1.0, -12.5});
    // Renaming the current slot to "Mine" puts that name into the exported file.
    a.RewriteCurrentPreset("Mine");
    const Bytes file = Export(a);

    TestPlugin b(MakeSetup(chunks));
    b.FillDefaultPresets(nullptr, 1);
    ASSERT_TRUE(b.ImportProgramFileData(file.data(), int64_t(file.size()))) << chunks;
    if (chunks) {
      EXPECT_EQ(b.Values(), a.Values());
    } else {
      ExpectNear(b.Values(), a.Values(), "parameter form");
    }
    EXPECT_STREQ(b.PresetNameAt(0), "Mine");
    // After the import, slot 0 holds the file's name and a state equal to a fresh WriteStateChunk,
    // so the import also stores the new values into the current slot.
    EXPECT_EQ(b.log.back(), "host preset");
    fx::StateChunk now;
    b.WriteStateChunk(now);
    ASSERT_EQ(b.GetPresetSlot(0)->state.Size(), now.Size());
    EXPECT_EQ(std::memcmp(b.GetPresetSlot(0)->state.Data(), now.Data(), size_t(now.Size())), 0);
  }
}

TEST(ProgramFile, ChunkWithoutTagIsReadFromItsStart) {
  // 0x64 is 100: the 60 header bytes plus a 0x28 = 40-byte chunk holding just the five doubles,
  // with no tag or version in front.
  const Bytes file = Cat({Ascii("CcnK"), Hex("00 00 00 64"), Ascii("FPCh"), Hex("00 00 00 01"), Ascii("ravO"),
                          Hex("00 00 27 75 00 00 00 05"), NameField(""), Hex("00 00 00 28"),
                          LeDoubles({0.0, 33.0, 44.0, 1.0, 5.5})});
  TestPlugin p;
  p.FillDefaultPresets(nullptr, 1);
  ASSERT_TRUE(p.ImportProgramFileData(file.data(), int64_t(file.size())));
  EXPECT_EQ(p.Values(), (std::vector<double>{0.0, 33.0, 44.0, 1.0, 5.5}));
  EXPECT_STREQ(p.PresetNameAt(0), "Empty");  // no name in the file: the slot keeps its own
}

TEST(ProgramFile, ImportRefusesDamagedOrForeignFiles) {
  TestPlugin good;
  good.FillDefaultPresets("Good", 1);
  good.SetValues({0.0, 25.0, 150.0, 1.0, -12.5});
  const Bytes chunkFile = Export(good);
  TestPlugin goodParams(MakeSetup(false));
  const Bytes paramFile = Export(goodParams);

  // Both helpers take the bytes by value and return a changed copy, so every case starts from the
  // intact file.
  auto with = [](Bytes b, size_t at, const Bytes& patch) {
    std::copy(patch.begin(), patch.end(), b.begin() + long(at));
    return b;
  };
  auto cut = [](Bytes b, size_t n) {
    b.resize(n);
    return b;
  };
  // In the chunk file, offset 8 holds the program magic, 12 the format version, 16 the plug-in id
  // and 56 the chunk size.
  struct Case {
    const char* what;
    Bytes file;
    bool chunkPlugin;
  } cases[] = {
      {"19 bytes", cut(chunkFile, 19), true},
      {"magic in another case", with(chunkFile, 0, Ascii("ccnK")), true},
      {"format version 2", with(chunkFile, 12, Hex("00 00 00 02")), true},
      {"another plug-in", with(chunkFile, 16, Ascii("ravo")), true},
      {"bank magic", with(chunkFile, 8, Ascii("FBCh")), true},
      {"chunk form on a plug-in without chunks", chunkFile, false},
      {"40 bytes, no chunk header", cut(chunkFile, 40), true},
      {"chunk cut short", cut(chunkFile, chunkFile.size() - 1), true},
      {"negative chunk size", with(chunkFile, 56, Hex("FF FF FF F0")), true},
      {"chunk size beyond the file", with(chunkFile, 56, Hex("00 00 10 00")), true},
      {"tag without its version", with(cut(chunkFile, 64), 56, Hex("00 00 00 04")), true},
      {"state too short for the reader", with(cut(chunkFile, 100), 56, Hex("00 00 00 28")), true},
      {"parameter block cut short", cut(paramFile, paramFile.size() - 2), false},
      {"parameter form without parameters", cut(paramFile, 56), false},
  };
  // "tag without its version" keeps 64 bytes and sizes the chunk at 4, so the chunk holds the tag
  // alone. "state too short" keeps 100 bytes with size 40, leaving 32 bytes behind the tag and
  // version, short of the 40 the reader needs.
  for (const Case& c : cases) {
    TestPlugin p(MakeSetup(c.chunkPlugin));
    p.FillDefaultPresets("Before", 1);
    const std::vector<double> before = {1.0, 1.0, 2.0, 0.0, 3.0};
    p.SetValues(before);
    p.log.clear();
    // Every refusal must leave the values, the slot name and the log exactly as they were set just
    // before.
    EXPECT_FALSE(p.ImportProgramFileData(c.file.data(), int64_t(c.file.size()))) << c.what;
    EXPECT_EQ(p.Values(), before) << c.what;
    EXPECT_STREQ(p.PresetNameAt(0), "Before") << c.what;
    EXPECT_TRUE(p.log.empty()) << c.what;
  }
  TestPlugin p;
  // Null data is refused, and so is a size one past kMaxStateBytes. The buffer holds only
  // chunkFile's bytes, so the second case is refused by its size alone.
  EXPECT_FALSE(p.ImportProgramFileData(nullptr, 0));
  EXPECT_FALSE(p.ImportProgramFileData(chunkFile.data(), int64_t(fx::kMaxStateBytes) + 1));
}

// Writes the raw double bytes, as LeDoubles does.
void PutLeDouble(Bytes& b, size_t at, double v) { std::memcpy(b.data() + at, &v, 8); }
// Writes the float's bits high byte first, in the order of the parameter form.
void PutBeFloat(Bytes& b, size_t at, float v) {
  uint32_t bits;
  std::memcpy(&bits, &v, 4);
  for (int k = 0; k < 4; ++k) b[at + size_t(k)] = uint8_t(bits >> (24 - 8 * k));
}

// Programs and banks in both forms whose values no writer stores (not finite, or outside the parameter's
// range; normalised values outside 0..1) are refused whole: no value, slot, name or hook moves. The ends of
// the ranges are what writers store and are read.
TEST(PresetFiles, ValuesNoWriterStoresAreRefused) {
  // Both plug-ins fill two slots named "First" from the same values, so each bank carries two
  // records.
  TestPlugin chunkSource(MakeSetup(true, 2)), paramSource(MakeSetup(false, 2));
  for (TestPlugin* s : {&chunkSource, &paramSource}) {
    s->SetValues({0.0, 25.0, 150.0, 1.0, -12.5});
    s->FillDefaultPresets("First", 2);
  }
  const Bytes chunkProgram = Export(chunkSource), paramProgram = Export(paramSource);
  fx::StateChunk c;
  chunkSource.MakeBankFileData(c);
  const Bytes chunkBank(c.Data(), c.Data() + c.Size());
  c.Clear();
  paramSource.MakeBankFileData(c);
  const Bytes paramBank(c.Data(), c.Data() + c.Size());
  // Where parameter 1 sits: behind the tagged chunk header, behind the bank's first slot name and flag, and
  // in the program's or the second bank record's parameter block.
  const size_t inChunkProgram = 60 + 8 + 8, inChunkBank = 160 + 8 + 4 + 5 + 1 + 8, inParamProgram = 56 + 4,
               inParamBank = 156 + (56 + 20) + 56 + 4;

  struct Case {
    std::string what;
    Bytes file;
    bool chunks, bank;
  };
  std::vector<Case> cases;
  // Parameter 1 has the range 0..100, so -1e-300 lies just below it and nextafter(100, 200) just
  // above. In the program its double sits at 76: 60 header bytes, 8 bytes of tag and version, then
  // parameter 0's 8 bytes.
  for (const double v : {std::nan(""), HUGE_VAL, -HUGE_VAL, -1e-300, std::nextafter(100.0, 200.0)}) {
    const std::string text = std::to_string(v);
    cases.push_back({"chunk program " + text, chunkProgram, true, false});
    PutLeDouble(cases.back().file, inChunkProgram, v);
    cases.push_back({"chunk bank " + text, chunkBank, true, true});
    PutLeDouble(cases.back().file, inChunkBank, v);
  }
  // Normalised values are floats: -1e-30 lies below 0, and the next float after 1 lies above it.
  // In the program, offset 60 is the 56-byte header plus parameter 0's 4 bytes.
  for (const float v : {std::nanf(""), HUGE_VALF, -1e-30f, std::nextafter(1.0f, 2.0f)}) {
    const std::string text = std::to_string(v);
    for (bool chunks : {true, false}) {  // a chunk plug-in reads the parameter form too
      cases.push_back({"parameter program " + text, paramProgram, chunks, false});
      PutBeFloat(cases.back().file, inParamProgram, v);
      cases.push_back({"parameter bank " + text, paramBank, chunks, true});
      PutBeFloat(cases.back().file, inParamBank, v);
    }
  }
  for (const Case& k : cases) {
    TestPlugin p(MakeSetup(k.chunks, 2));
    p.FillDefaultPresets("Before", 2);
    const std::vector<double> before = {1.0, 1.0, 2.0, 0.0, 3.0};
    p.SetValues(before);
    p.log.clear();
    const bool taken = k.bank ? p.ImportBankFileData(k.file.data(), int64_t(k.file.size()))
                              : p.ImportProgramFileData(k.file.data(), int64_t(k.file.size()));
    EXPECT_FALSE(taken) << k.what;
    EXPECT_EQ(p.Values(), before) << k.what;
    // In the parameter bank the bad value sits in the second record, so slot 0 still reading
    // "Before" shows that the bank is refused whole, not just from the bad record onward.
    EXPECT_STREQ(p.PresetNameAt(0), "Before") << k.what;
    EXPECT_STREQ(p.PresetNameAt(1), "Before") << k.what;
    EXPECT_TRUE(p.log.empty()) << k.what;
  }

  // Normalised 0 and 1 are read, and so are the plain ends of each range.
  Bytes ends = paramProgram;
  // Odd indices get normalised 1 and even ones 0, giving 0, 100, 0, 1 and -60. These are the low
  // ends of parameters 0, 2 and 4 and the high ends of 1 and 3.
  for (int i = 0; i < 5; ++i) PutBeFloat(ends, 56 + 4 * size_t(i), i % 2 ? 1.0f : 0.0f);
  TestPlugin p(MakeSetup(false));
  ASSERT_TRUE(p.ImportProgramFileData(ends.data(), int64_t(ends.size())));
  EXPECT_EQ(p.Values(), (std::vector<double>{0.0, 100.0, 0.0, 1.0, -60.0}));
  Bytes plainEnds = chunkProgram;
  const double highs[5] = {1.0, 100.0, 200.0, 1.0, 12.0};
  // The doubles start at 68, after the 60 header bytes and 8 bytes of tag and version, and each
  // parameter gets its high end.
  for (int i = 0; i < 5; ++i) PutLeDouble(plainEnds, 68 + 8 * size_t(i), highs[i]);
  TestPlugin q;
  ASSERT_TRUE(q.ImportProgramFileData(plainEnds.data(), int64_t(plainEnds.size())));
  EXPECT_EQ(q.Values(), std::vector<double>(highs, highs + 5));
}

TEST_F(PresetFileDir, ExportWritesTheFileAndImportReadsIt) {
  TestPlugin a;
  a.FillDefaultPresets("On disk", 1);
  a.SetValues({0.0, 5.0, 6.0, 1.0, 7.0});
  // A non-ASCII name checks that the UTF-8 path reaches the file system as the same name.
  const fs::path path = mDir / fs::path(u8"Preset \u00e9.fxp");
  ASSERT_TRUE(a.ExportProgramFile(Utf8(path).c_str()));
  // The file holds exactly the bytes MakeProgramFileData gives, and the folder's single entry
  // shows that no temporary file is left.
  EXPECT_EQ(ReadFile(path), Export(a));
  EXPECT_EQ(FilesInDir(), 1u);

  TestPlugin b;
  b.FillDefaultPresets(nullptr, 1);
  ASSERT_TRUE(b.ImportProgramFile(Utf8(path).c_str()));
  EXPECT_EQ(b.Values(), a.Values());
  // A missing file, an empty path and a null path all fail.
  EXPECT_FALSE(b.ImportProgramFile(Utf8(mDir / "missing.fxp").c_str()));
  EXPECT_FALSE(b.ImportProgramFile(""));
  EXPECT_FALSE(b.ExportProgramFile(""));
  EXPECT_FALSE(b.ExportProgramFile(nullptr));
}

// A file larger than a state may be is refused by its size, before it is read; one at the cap is read.
TEST_F(PresetFileDir, FilesLargerThanAStateMayBeAreRefused) {
  TestPlugin a(MakeSetup(true, 1));
  a.SetValues({0.0, 5.0, 6.0, 1.0, 7.0});
  a.FillDefaultPresets("Big", 1);
  fx::StateChunk bank;
  ASSERT_TRUE(a.MakeBankFileData(bank));
  // The program and a one-slot bank from the same plug-in go through the same cap check.
  for (const bool isBank : {false, true}) {
    Bytes file = isBank ? Bytes(bank.Data(), bank.Data() + bank.Size()) : Export(a);
    const fs::path path = mDir / (isBank ? "big.fxb" : "big.fxp");
    for (const size_t size : {size_t(fx::kMaxStateBytes), size_t(fx::kMaxStateBytes) + 1}) {
      // Each form is tried at the cap and one byte past it. Zero padding keeps the data in front
      // intact.
      file.resize(size, 0);  // zeros behind the chunk, which the reader leaves alone
      std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(file.data()), std::streamsize(size));
      TestPlugin b(MakeSetup(true, 1));
      const bool taken = isBank ? b.ImportBankFile(Utf8(path).c_str()) : b.ImportProgramFile(Utf8(path).c_str());
      const bool fits = size <= size_t(fx::kMaxStateBytes);
      EXPECT_EQ(taken, fits) << isBank << " " << size;
      // A refused file leaves the defaults 1, 50, 100, 0 and 0.
      EXPECT_EQ(b.Values(), fits ? a.Values() : std::vector<double>({1.0, 50.0, 100.0, 0.0, 0.0})) << isBank;
    }
  }
}

TEST_F(PresetFileDir, FailedExportLeavesTheOldFile) {
  const fs::path path = mDir / "keep.fxp";
  { std::ofstream(path, std::ios::binary) << "old contents"; }
  TestPlugin p;
  p.failWrites = true;  // the state cannot be written
  EXPECT_FALSE(p.ExportProgramFile(Utf8(path).c_str()));
  // The old contents survive the failed export byte for byte.
  EXPECT_EQ(ReadFile(path), Ascii("old contents"));

  // The target cannot be replaced (it is a folder): the temporary file goes again.
  const fs::path folder = mDir / "folder.fxp";
  fs::create_directory(folder);
  p.failWrites = false;
  EXPECT_FALSE(p.ExportProgramFile(Utf8(folder).c_str()));
  EXPECT_TRUE(fs::is_directory(folder));
  // Two entries, keep.fxp and the folder, show that the temporary file made for this write is
  // gone.
  EXPECT_EQ(FilesInDir(), 2u);

  // A target inside a missing folder fails and adds no entry.
  EXPECT_FALSE(p.ExportProgramFile(Utf8(mDir / "no such folder" / "x.fxp").c_str()));
  EXPECT_EQ(FilesInDir(), 2u);
}

// Both writers (program and bank), with each kind of thing planted at the target and at the first temporary
// name: a target that is no regular file is refused without being opened or replaced, a planted temporary
// name is passed over, and nothing outside the folder is written.
TEST_F(PresetFileDir, ExportsNeverReplaceOrFollowWhatIsNotARegularFile) {
  using planted::Describe;
  using planted::DescribeFolder;
  TestPlugin p;
  p.FillDefaultPresets("Mine", 2);
  // This file lies outside the presets folder and is passed to each plant, so a planted thing can
  // lead to it. It must still read "not yours" after every case.
  const fs::path outside = mDir / "outside" / "victim";
  fs::create_directories(outside.parent_path());
  const fs::path folder = mDir / "presets";
  fs::create_directories(folder);
  planted::WriteAll(outside, "not yours");
  const struct {
    const char* what;
    const char* file;
    std::function<bool(const char*)> write;
    Bytes expected;
  } writers[] = {
      {"program", "p.fxp", [&](const char* path) { return p.ExportProgramFile(path); }, Export(p)},
      {"bank", "b.fxb", [&](const char* path) { return p.ExportBankFile(path); },
       [&] {
         fx::StateChunk c;
         EXPECT_TRUE(p.MakeBankFileData(c));
         return Bytes(c.Data(), c.Data() + c.Size());
       }()},
  };
  for (const auto& w : writers) {
    const fs::path target = folder / w.file;
    // Every plantable kind is tried both at the target and at the temporary name that
    // TemporaryNameFor gives for 5, for both writers.
    for (const planted::Planted& thing : planted::Plantable(false)) {
      for (const bool atTemporary : {false, true}) {
        const std::string where =
            std::string(w.what) + ", " + thing.what + (atTemporary ? " at the temporary name" : " at the target");
        planted::PlannedTemporaryNames names({5, 6});
        const fs::path at = atTemporary ? planted::FromUtf8(fx::TemporaryNameFor(Utf8(target).c_str(), 5)) : target;
        // When the thing is planted at the temporary name, an ordinary old file sits at the
        // target, and the write must replace it with the expected bytes.
        if (atTemporary) planted::WriteAll(target, "old file");
        ASSERT_TRUE(thing.plant(at, outside)) << where;
        const std::vector<std::string> before = DescribeFolder(folder);
        const std::string atBefore = Describe(at);
        const bool written =
            planted::WithinDeadline<bool>([&] { return w.write(Utf8(target).c_str()); }, at);
        // A write is refused only when the thing is planted at the target. At the temporary name,
        // the writer passes over it and succeeds.
        EXPECT_EQ(written, atTemporary) << where;
        if (atTemporary) {
          EXPECT_EQ(ReadFile(target), w.expected) << where;
          EXPECT_EQ(DescribeFolder(folder).size(), before.size()) << where << ": no temporary is left";
        } else {
          EXPECT_EQ(DescribeFolder(folder), before) << where;
        }
        // Either way the planted thing itself is unchanged. The folder is emptied before the next
        // case, so cases do not see each other's leftovers.
        EXPECT_EQ(Describe(at), atBefore) << where;
        EXPECT_EQ(planted::ReadAll(outside), "not yours") << where;
        for (const auto& e : fs::directory_iterator(folder)) fs::remove_all(e.path());
      }
    }
  }
}

TEST_F(PresetFileDir, SourceDumpsAreAppended) {
  TestPlugin p;
  p.FillDefaultPresets(nullptr, 1);
  // Gain is set directly on the parameter, so the dumps print -3.25, the value it has now.
  p.GetParam(4)->Set(-3.25);
  const std::string path = Utf8(mDir / "presets.txt");
  // The three dumps append to one file in call order. The enumeration prints as 1 and the boolean
  // as false.
  p.DumpMakePreset(path.c_str());
  const char* ids[] = {"kType", "kAmount", "kEQ", "kBypass", "kGain"};
  p.DumpMakePresetFromNamedParams(path.c_str(), ids);
  p.DumpMakePresetFromBlob(path.c_str());
  // A text file: Windows ends its lines with CR LF.
  Bytes text = ReadFile(path);
  text.erase(std::remove(text.begin(), text.end(), uint8_t('\r')), text.end());
  EXPECT_EQ(std::string(text.begin(), text.end()),
            "MakePreset(\"Empty\", 1, 50.000000, 100.000000, false, -3.250000);\n"
            "  MakePresetFromNamedParams(\"Empty\", 5,\n    kType, 1,\n    kAmount, 50.000000,\n"
            "    kEQ, 100.000000,\n    kBypass, false,\n    kGain, -3.250000);\n"
            "MakePresetFromBlob(\"Empty\", \"AAAAAAAA8D8AAAAAAABJQAAAAAAAAFlAAAAAAAAAAAAAAAAAAAAAAA==\", 40);\n");
}

TEST(BankFile, RoundTripInBothForms) {
  for (bool chunks : {true, false}) {
    TestPlugin a(MakeSetup(chunks, 3));
    // Slot 0 stores the first values and slot 1 the second, and recalling slot 1 makes it current
    // before the bank is written.
    a.SetValues({0.0, 1.0, 2.0, 0.0, 3.0});
    a.FillDefaultPresets("First", 1);
    a.SetValues({1.0, 4.0, 5.0, 1.0, -6.0});
    a.FillDefaultPresets("Second", 1);
    ASSERT_TRUE(a.RecallPreset(1));
    fx::StateChunk bank;
    ASSERT_TRUE(a.MakeBankFileData(bank));

    TestPlugin b(MakeSetup(chunks, 3));
    ASSERT_TRUE(b.ImportBankFileData(bank.Data(), bank.Size())) << chunks;
    EXPECT_STREQ(b.PresetNameAt(0), "First");
    EXPECT_STREQ(b.PresetNameAt(1), "Second");
    // The parameter form carries the current slot and recalls it; the chunk form keeps the plug-in's own.
    EXPECT_EQ(b.CurrentPresetIdx(), chunks ? 0 : 1);
    ASSERT_TRUE(b.RecallPreset(0));
    ExpectNear(b.Values(), {0.0, 1.0, 2.0, 0.0, 3.0}, "first slot");
    ASSERT_TRUE(b.RecallPreset(1));
    ExpectNear(b.Values(), {1.0, 4.0, 5.0, 1.0, -6.0}, "second slot");

    fx::StateChunk cut;
    // A bank three bytes short is refused whole: c keeps its values, and slot 0 keeps its
    // untouched name "empty".
    cut.PutBytes(bank.Data(), bank.Size() - 3);
    TestPlugin c(MakeSetup(chunks, 3));
    c.SetValues({1.0, 9.0, 9.0, 1.0, 9.0});
    EXPECT_FALSE(c.ImportBankFileData(cut.Data(), cut.Size())) << chunks;
    EXPECT_EQ(c.Values(), (std::vector<double>{1.0, 9.0, 9.0, 1.0, 9.0}));
    EXPECT_STREQ(c.PresetNameAt(0), "empty");
  }
}

}  // namespace
