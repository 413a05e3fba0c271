/*
 * Tests the plug-in end to end through the support helpers: MakePlugin builds an instance for a
 * sample rate, block size and channel count, SetParam and SetParamFromHost change parameters, and
 * RunBlocks runs a signal through in blocks of a given size and returns the output per channel.
 * Many tests run two instances on the same input and compare the outputs exactly, so equal results
 * show that a setting or a code path makes no audible difference. The state tests build chunks in
 * the document form, a 32-bit length followed by that many bytes of JSON text, and also feed plain
 * doubles and broken text.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <limits>

#include "PluginTestSupport.h"
#include "StateChunk.h"

namespace {

using namespace plugin_test;

// The exact text that the factory preset stores behind its length, with keys in sorted order and
// each parameter given by name; a change to any default, key or number format makes the
// fresh-instance test fail.
const char kEmptyText[] =
    R"({"learningState":{"mIsLearning":false,"mT1176InputGain":1.0,"mT4KBCLearnedThreshDB":0.0,"mT4KBCPeak":0.0,)"
    R"("mT4KBCRMS":0.0},"params":[{"name":"Compression Type","value":1.0},{"name":"Compression Amount","value":50.0},)"
    R"({"name":"EQ Amount","value":100.0},{"name":"Bypass","value":0.0},{"name":"Output Gain","value":0.0}],)"
    R"("version":"1.1.1"})";

// Each channel is a sum of two sines, a slower one of amplitude amp and a faster one fixed at 0.1,
// so the peak is at most amp + 0.1 (0.4 by default); the two channels use different frequencies
// and phases, so stereo processing sees unlike signals.
std::vector<std::vector<double>> Tone(int rate, long frames, double amp = 0.3) {
  std::vector<std::vector<double>> s(2, std::vector<double>(static_cast<size_t>(frames)));
  for (long i = 0; i < frames; ++i) {
    s[0][i] = amp * std::sin(0.031 * i) + 0.1 * std::sin(0.29 * i);
    s[1][i] = amp * std::sin(0.023 * i + 1.0) + 0.1 * std::sin(0.41 * i);
  }
  return s;
}

TEST(TarnelPelvane, FreshInstanceHoldsTheGoldenEmptyPresetAndLearns) {
  auto p = MakePlugin(48000, 512, 2);
  ASSERT_EQ(p->NPresets(), 1);
  const fx::PresetSlot* slot = p->GetPresetSlot(0);
  ASSERT_NE(slot, nullptr);
  EXPECT_STREQ(slot->name, "Empty");
  // The slot's state is in the document form, a 4-byte length n followed by n bytes of text, so
  // its size must be 4 + n.
  const int32_t n = static_cast<int32_t>(std::strlen(kEmptyText));
  ASSERT_EQ(slot->state.Size(), 4 + n);
  int32_t len = 0;
  slot->state.Get(&len, 0);
  EXPECT_EQ(len, n);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(slot->state.Data()) + 4, static_cast<size_t>(n)), kEmptyText);
  EXPECT_TRUE(p->IsLearning());
  EXPECT_FALSE(p->IsBypassed());
}

TEST(TarnelPelvane, ParameterChangesReachTheProcessingMembers) {
  auto p = MakePlugin(48000, 512, 2);
  SetParam(*p, TarnelPelvane::kOutputGain, -60.0);
  auto in = Tone(48000, 512);
  auto out = RunBlocks(*p, in, 512);
  auto ref = MakePlugin(48000, 512, 2);
  auto refOut = RunBlocks(*ref, in, 512);
  // -60 dB of output gain is a factor of 10^(-60/20) = 0.001, and the reference instance differs
  // only in that gain, so every sample must be the reference's times 0.001.
  for (int i = 0; i < 512; ++i) EXPECT_NEAR(out[0][i], refOut[0][i] * 0.001, 1e-15);
  SetParam(*p, TarnelPelvane::kBypass, 1.0);
  EXPECT_TRUE(p->IsBypassed());
}

TEST(TarnelPelvane, FreshInstanceProcessesWithItsParameterValuesFromTheFirstBlock) {
  // An instance whose parameters the host sets explicitly to the defaults must sound exactly like a fresh
  // one: the fresh one must not run FAT at 0 % while the parameters say GLUE at 50 %.
  const auto in = LearningSignal(48000, 48000);
  auto fresh = MakePlugin(48000, 256, 2);
  auto told = MakePlugin(48000, 256, 2);
  // SetParamFromHost takes a normalised value, so each parameter is given the normalised form of
  // its own current value and ends up unchanged; the two outputs must then be equal to the last
  // bit.
  for (int i = 0; i < TarnelPelvane::kNumParams; ++i) told->SetParamFromHost(i, told->GetParam(i)->GetNormalized());
  const auto a = RunBlocks(*fresh, in, 256);
  const auto b = RunBlocks(*told, in, 256);
  EXPECT_EQ(a, b);
  // And it does compress: GLUE at 50 % with a learned threshold changes the signal.
  EXPECT_GT(fresh->GainReductionDB(), 0.0);
}

TEST(TarnelPelvane, LatencyAndOversamplingFollowTheSampleRate) {
  struct Case {
    double rate;
    int latency;
    int multiplier;
  } cases[] = {{44100, 5, 2}, {48000, 5, 2}, {88199, 5, 2}, {88200, 0, 1}, {96000, 0, 1}};
  for (const Case& c : cases) {
    auto p = MakePlugin(c.rate, 512, 2);
    // Latency and multiplier are read only after one block has been processed at the rate.
    RunBlocks(*p, Tone(static_cast<int>(c.rate), 512), 512);
    EXPECT_EQ(p->GetLatency(), c.latency) << c.rate;
    EXPECT_EQ(p->OversampleMultiplier(), c.multiplier) << c.rate;
  }
  // Going from 96 kHz down to 48 kHz brings oversampling and its latency back.
  auto p = MakePlugin(96000, 512, 2);
  RunBlocks(*p, Tone(96000, 512), 512);
  // Preparing again at 48 kHz must bring back 2x oversampling and its 5 samples.
  p->Prepare(48000, 512);
  RunBlocks(*p, Tone(48000, 512), 512);
  EXPECT_EQ(p->GetLatency(), 5);
}

TEST(TarnelPelvane, FirstResetConfiguresTheEqualiserAlsoAtConstructionSettings) {
  // 44.1 kHz, 512 samples, stereo: the host's first settings equal the construction values.
  auto p = MakePlugin(44100, 512, 2);
  RunBlocks(*p, LearningSignal(44100, 44100 * 3), 512);
  const SpectrumSnapshot s = p->Spectrum();
  ASSERT_TRUE(s.valid);
  int moved = 0;
  // Counts the bands whose gain moved away from zero; more than 10 after three seconds of learning
  // shows that the equaliser has corrected.
  for (double g : s.gains) moved += g != 0.0;
  EXPECT_GT(moved, 10) << "the equaliser never corrected";
}

TEST(TarnelPelvane, FractionalHostRateDoesNotReconfigureEveryBlock) {
  const auto in = LearningSignal(44100, 44100);
  auto whole = MakePlugin(44100.0, 256, 2);
  auto fraction = MakePlugin(44100.5, 256, 2);
  const auto a = RunBlocks(*whole, in, 256);
  const auto b = RunBlocks(*fraction, in, 256);
  // 44100.5 Hz must behave exactly like 44100 Hz: the same output, and the 5-sample latency of any
  // rate below 88200.
  EXPECT_EQ(a, b);
  EXPECT_EQ(fraction->GetLatency(), 5);
}

TEST(TarnelPelvane, EmptyBlocksTouchNothing) {
  const auto in = LearningSignal(48000, 4096);
  auto plain = MakePlugin(48000, 256, 2);
  auto gaps = MakePlugin(48000, 256, 2);
  const auto a = RunBlocks(*plain, in, 256);
  std::vector<std::vector<double>> b(2, std::vector<double>(4096));
  // Zero-frame calls are given pointers to these two values; they must come out unchanged, and the
  // interleaved empty calls must leave the output equal to the plain run.
  double guard[2] = {123.0, 456.0};
  for (long pos = 0; pos < 4096; pos += 256) {
    const double* none[2] = {guard, guard + 1};
    double* noneOut[2] = {guard, guard + 1};
    gaps->ProcessDouble(none, noneOut, 0);
    const double* ins[2] = {in[0].data() + pos, in[1].data() + pos};
    double* outs[2] = {b[0].data() + pos, b[1].data() + pos};
    gaps->ProcessDouble(ins, outs, 256);
  }
  EXPECT_EQ(a, b);
  EXPECT_EQ(guard[0], 123.0);
  EXPECT_EQ(guard[1], 456.0);
}

TEST(TarnelPelvane, ZeroAmountsPassTheSignalBitForBit) {
  // At 96 kHz there is no oversampling filter; 0 % amounts and 0 dB leave every sample as it was.
  for (int type : {0, 1}) {
    auto p = MakePlugin(96000, 512, 2);
    SetParam(*p, TarnelPelvane::kCompressionType, type);
    SetParam(*p, TarnelPelvane::kCompressionAmount, 0.0);
    SetParam(*p, TarnelPelvane::kEQAmount, 0.0);
    const auto in = LearningSignal(96000, 96000);
    // Comparing the vectors checks every sample exactly, for both compression types.
    EXPECT_EQ(RunBlocks(*p, in, 512), in) << "type " << type;
  }
}

TEST(TarnelPelvane, MonoInstanceProcessesChannelZero) {
  auto p = MakePlugin(48000, 512, 1);
  const auto in = LearningSignal(48000, 48000);
  // The last argument 1 runs channel 0 only; an energy above 1 over the 48000 frames shows that
  // the output is not silent.
  const auto out = RunBlocks(*p, in, 512, 1);
  double energy = 0.0;
  for (double v : out[0]) {
    ASSERT_TRUE(std::isfinite(v));
    energy += v * v;
  }
  EXPECT_GT(energy, 1.0);
}

TEST(TarnelPelvane, QuietStartNeverSetsTheBusThresholdFromAnEmptyTracker) {
  // A tone above the -90 dB gate but below the tracker's floor (-30 dBFS) in every sample: learning runs,
  // the trackers stay empty, and the threshold must stay unset instead of dropping to about -188 dB.
  auto p = MakePlugin(48000, 512, 2);
  std::vector<std::vector<double>> in(2, std::vector<double>(48000));
  // Amplitude 0.02 is 20·log10(0.02) ≈ -34 dBFS at its peak: above the -90 dB gate and below the
  // -30 dBFS floor.
  for (size_t i = 0; i < in[0].size(); ++i) in[0][i] = in[1][i] = 0.02 * std::sin(0.05 * static_cast<double>(i));
  const auto out = RunBlocks(*p, in, 512);
  EXPECT_EQ(p->mPowerTracker, 0.0);
  EXPECT_EQ(p->LearnedThresholdDB(), 0.0);
  double inE = 0.0, outE = 0.0;
  for (size_t i = 0; i < in[0].size(); ++i) inE += in[0][i] * in[0][i], outE += out[0][i] * out[0][i];
  // Output energy above half of the input energy shows that GLUE did not pull the signal down.
  EXPECT_GT(outE, 0.5 * inE) << "GLUE muted the output";
}

TEST(TarnelPelvane, RestartIsVisibleAtOnceAndAppliedByTheAudioThread) {
  auto p = MakePlugin(96000, 512, 2);
  const auto in = LearningSignal(96000, 96000 * 4);
  // Four seconds of the learning signal end learning on their own, which the next assertion
  // requires.
  RunBlocks(*p, in, 512);
  ASSERT_FALSE(p->IsLearning());
  p->RestartLearning();
  EXPECT_TRUE(p->IsLearning());
  EXPECT_EQ(p->mLearnedSampleCount.load(), 0);
  // The audio-thread members are untouched until the next block.
  EXPECT_FALSE(p->mLevelHistory.empty());
  RunBlocks(*p, LearningSignal(96000, 512), 512);
  // Applied before the block: the history starts over and holds this block's value only, the input gain
  // moved at most one controller step (0.2 dB) from 1.0.
  EXPECT_EQ(p->mLevelHistory.size(), 1u);
  EXPECT_EQ(p->mLearnedSampleCount.load(), 512);
  // 20·log10(gain) is the gain in dB, and 1.0 is 0 dB, so after one step the gain must lie within
  // ±0.2 dB.
  EXPECT_LE(std::fabs(20.0 * std::log10(p->LearnedInputGain())), 0.2 + 1e-12);
  EXPECT_NE(p->LearnedThresholdDB(), 0.0);  // a restart continues from the learned threshold
  p->StopLearning();
  EXPECT_FALSE(p->IsLearning());
}

// ---- State ----

std::vector<uint8_t> Document(const std::string& text) {
  // Builds the document form: the 32-bit length in the machine's byte order, then the text.
  std::vector<uint8_t> b(4 + text.size());
  const int32_t n = static_cast<int32_t>(text.size());
  std::memcpy(b.data(), &n, 4);
  std::memcpy(b.data() + 4, text.data(), text.size());
  return b;
}

TEST(TarnelPelvaneState, SavedStateRestoresParametersAndLearningResults) {
  auto a = MakePlugin(48000, 512, 2);
  SetParam(*a, 0, 0);
  SetParam(*a, 1, 73);
  SetParam(*a, 2, 150);
  SetParam(*a, 4, -7.3);
  RunBlocks(*a, LearningSignal(48000, 48000 * 2), 512);
  std::vector<uint8_t> state;
  ASSERT_TRUE(a->SaveState(state));
  // The restoring instance has a different rate and block size, so only the state can carry the
  // values across.
  auto b = MakePlugin(44100, 256, 2);
  ASSERT_TRUE(b->RestoreState(state));
  for (int i = 0; i < TarnelPelvane::kNumParams; ++i) EXPECT_EQ(a->GetParam(i)->Value(), b->GetParam(i)->Value()) << i;
  EXPECT_EQ(a->IsLearning(), b->IsLearning());
  EXPECT_EQ(a->LearnedInputGain(), b->LearnedInputGain());
  EXPECT_EQ(a->LearnedThresholdDB(), b->LearnedThresholdDB());
  EXPECT_EQ(a->mT4KBCPeak.load(), b->mT4KBCPeak.load());
  EXPECT_EQ(a->mT4KBCRMS.load(), b->mT4KBCRMS.load());
}

TEST(TarnelPelvaneState, DocumentValuesAreConstrainedAndLearnedValuesClamped) {
  auto p = MakePlugin(48000, 512, 2);
  // Parameters out of order, a name the plug-in does not know, a non-numeric Bypass and learned
  // values far outside their bounds.
  const auto doc = Document(
      R"({"params":[{"name":"Compression Type","value":0.6},{"name":"Output Gain","value":20},)"
      R"({"name":"Compression Amount","value":75},{"name":"Unknown","value":1},{"name":"Bypass","value":true}],)"
      R"("learningState":{"mIsLearning":false,"mT1176InputGain":1e300,"mT4KBCLearnedThreshDB":-1e300,)"
      R"("mT4KBCPeak":-5,"mT4KBCRMS":1e308}})");
  fx::StateChunk chunk;
  chunk.PutBytes(doc.data(), static_cast<int32_t>(doc.size()));
  EXPECT_EQ(p->ReadStateChunk(chunk, 0), static_cast<int>(doc.size()));
  // Type 0.6 is read as 1.0 and output gain 20 is clamped to 12; the learned values are clamped to
  // their bounds, so 1e300 becomes 100, -1e300 becomes -150, -5 becomes 0 and 1e308 becomes 1e6.
  EXPECT_EQ(p->GetParam(0)->Value(), 1.0);
  EXPECT_EQ(p->GetParam(4)->Value(), 12.0);
  EXPECT_EQ(p->GetParam(1)->Value(), 75.0);
  EXPECT_EQ(p->GetParam(3)->Value(), 0.0);
  EXPECT_FALSE(p->IsLearning());
  EXPECT_EQ(p->LearnedInputGain(), 100.0);
  EXPECT_EQ(p->LearnedThresholdDB(), -150.0);
  EXPECT_EQ(p->mT4KBCPeak.load(), 0.0);
  EXPECT_EQ(p->mT4KBCRMS.load(), 1.0e6);
  // The restored extremes still give finite audio in both characters.
  for (int type : {0, 1}) {
    SetParam(*p, 0, type);
    SetParam(*p, 1, 100);
    // 4800 frames in blocks of 480 at full compression amount; every output sample must be finite.
    const auto out = RunBlocks(*p, LearningSignal(48000, 4800), 480);
    for (const auto& ch : out)
      for (double v : ch) ASSERT_TRUE(std::isfinite(v)) << "type " << type;
  }
}

TEST(TarnelPelvaneState, CorruptDocumentChangesNothingAndFails) {
  auto p = MakePlugin(48000, 512, 2);
  SetParam(*p, 1, 20);
  // The text stops before its closing brace, so it is not valid JSON.
  const auto doc = Document(R"({"params":[{"name":"Compression Amount","value":90}],)");
  fx::StateChunk chunk;
  chunk.PutBytes(doc.data(), static_cast<int32_t>(doc.size()));
  // A result below 1 means failure, and parameter 1 must keep its value of 20.
  EXPECT_LT(p->ReadStateChunk(chunk, 0), 1);
  EXPECT_EQ(p->GetParam(1)->Value(), 20.0);
  EXPECT_FALSE(p->RestoreState(doc));
}

TEST(TarnelPelvaneState, PlainParameterValuesAndHeadersAreStillRead) {
  auto p = MakePlugin(48000, 512, 2);
  const double plain[5] = {0.0, 25.0, 50.0, 0.0, -6.0};
  fx::StateChunk chunk;
  // Five raw doubles make 40 bytes; the read returns 40 and takes each value as it stands.
  chunk.PutBytes(plain, sizeof plain);
  EXPECT_EQ(p->ReadStateChunk(chunk, 0), 40);
  EXPECT_EQ(p->GetParam(1)->Value(), 25.0);
  EXPECT_EQ(p->GetParam(4)->Value(), -6.0);
  // A caller's 8-byte header in front: the document starts at 8 and the result is 12 + L.
  fx::StateChunk withHeader;
  // Any 8 bytes will do; the write appends after them, so the length sits at offset 8 and the text
  // starts at 12.
  const uint64_t header = 0x1122334455667788ULL;
  withHeader.Put(header);
  ASSERT_TRUE(p->WriteStateChunk(withHeader));
  int32_t len = 0;
  withHeader.Get(&len, 8);
  EXPECT_EQ(p->ReadStateChunk(withHeader, 8), 12 + len);
}

TEST(TarnelPelvaneState, DocumentWithNullOrArrayAnnouncesAndReturnsItsEnd) {
  auto p = MakePlugin(48000, 512, 2);
  for (const std::string text : {"null", "[]"}) {
    const auto doc = Document(text);
    fx::StateChunk chunk;
    chunk.PutBytes(doc.data(), static_cast<int32_t>(doc.size()));
    // "null" and "[]" are valid JSON but not objects; the read still reports their end, 4 + 4 = 8
    // and 4 + 2 = 6.
    EXPECT_EQ(p->ReadStateChunk(chunk, 0), 4 + static_cast<int>(text.size()));
  }
}

}  // namespace

namespace {

TEST(TarnelPelvane, FastEqualiserPathIsBitIdenticalToTheStraightforwardOne) {
  using namespace plugin_test;
  const auto in = LearningSignal(48000, 48000 * 2);
  for (int type : {0, 1}) {
    auto fast = MakePlugin(48000, 512, 2);
    auto plain = MakePlugin(48000, 512, 2);
    // The straightforward equaliser is the reference, and the fast path must match it bit for bit
    // for both compression types.
    plain->UseStraightforwardEqualiser(true);
    SetParam(*fast, TarnelPelvane::kCompressionType, type);
    SetParam(*plain, TarnelPelvane::kCompressionType, type);
    EXPECT_EQ(RunBlocks(*fast, in, 512), RunBlocks(*plain, in, 512)) << "type " << type;
  }
}

}  // namespace

namespace {

TEST(TarnelPelvane, LogicGetsALongTail) {
  using namespace plugin_test;
  auto p = MakePlugin(48000, 512, 2);
  // The tail is 0 until a host name is set and Prepare runs, after which it reads 0xFFFFFF.
  EXPECT_EQ(p->GetTailLength(), 0);
  p->SetHostName("Logic Pro");
  p->Prepare(44100, 256);
  EXPECT_EQ(p->GetTailLength(), 0xFFFFFF);
}

TEST(TarnelPelvane, ChannelCountChangesBetweenBlocks) {
  using namespace plugin_test;
  auto p = MakePlugin(48000, 512, 2);
  const auto in = LearningSignal(48000, 48000);
  RunBlocks(*p, in, 512, 2);
  // After switching to mono and back to stereo, the output stays finite and the 5-sample latency
  // at 48 kHz is kept.
  p->SetConnections(1, 1);
  const auto mono = RunBlocks(*p, in, 512, 1);
  for (double v : mono[0]) ASSERT_TRUE(std::isfinite(v));
  p->SetConnections(2, 2);
  const auto stereo = RunBlocks(*p, in, 512, 2);
  for (const auto& ch : stereo)
    for (double v : ch) ASSERT_TRUE(std::isfinite(v));
  EXPECT_EQ(p->GetLatency(), 5);
}

}  // namespace
