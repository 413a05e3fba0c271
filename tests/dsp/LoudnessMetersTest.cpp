// The loudness meters over libebur128: preparation, channel maps, per-channel mode and refused settings.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "AutoGainLUFSShortTerm.h"

namespace
{
// A sine of `amp` on every channel, `seconds` long, fed in host-sized blocks.
void Feed(AutoGainLUFS& m, int channels, int fs, double amp, double seconds)
{
  const int block = 512;
  std::vector<std::vector<double>> buf(channels, std::vector<double>(block));
  std::vector<double*> ptrs(channels);
  long pos = 0;
  const long total = static_cast<long>(seconds * fs);
  while (pos < total)
  {
    for (int c = 0; c < channels; ++c)
    {
      for (int k = 0; k < block; ++k)
        buf[c][k] = amp * std::sin(6.283185307179586 * 997.0 * (pos + k) / fs);
      ptrs[c] = buf[c].data();
    }
    m.Process(ptrs.data(), block);
    pos += block;
  }
}
} // namespace

TEST(LoudnessMeters, ConstructionAndPreparation)
{
  AutoGainLUFSShortTerm m;
  EXPECT_EQ(m.GetMode(), EBUR128_MODE_S);
  EXPECT_EQ(m.CountStates(), 0);
  EXPECT_EQ(m.GetLoudness(), -100.0); // no state yet
  for (int i = 0; i < 5; ++i)
  {
    m.Prepare(48000, 2);
    EXPECT_EQ(m.CountStates(), 1) << "repeated preparation keeps exactly one state";
  }
  EXPECT_FALSE(m.IsPerChannel());
  EXPECT_EQ(m.GetSampleRate(), 48000);
  EXPECT_EQ(m.GetNumChannels(), 2);
}

TEST(LoudnessMeters, StereoSineReadsItsKnownLoudness)
{
  // A 997 Hz sine at -20 dBFS peak on both channels of a stereo meter: -23.0 LUFS... per channel
  // 10 log10(0.5 * 0.1^2) + K-weighting gain at 1 kHz (about +0.69 dB) - 0.691 for two channels summed.
  AutoGainLUFSShortTerm m;
  m.Prepare(48000, 2);
  Feed(m, 2, 48000, 0.1, 3.5);
  const double expected = -0.691 + 10.0 * std::log10(2.0 * 0.5 * 0.01) + 0.69;
  EXPECT_NEAR(m.GetLoudness(), expected, 0.2);
}

TEST(LoudnessMeters, PerChannelModeReportsLoudestChannelPlusThree)
{
  AutoGainLUFSShortTerm mono, perChannel;
  mono.Prepare(44100, 1);
  perChannel.Prepare(44100, 2);
  perChannel.SetPerChannel(true);
  perChannel.Reset();
  EXPECT_EQ(perChannel.CountStates(), 2);
  Feed(mono, 1, 44100, 0.25, 3.2);
  Feed(perChannel, 2, 44100, 0.25, 3.2);
  EXPECT_NEAR(perChannel.GetLoudness(), mono.GetLoudness() + 3.0, 1e-9);
}

TEST(LoudnessMeters, RefusedSettingsLeaveTheMeterHarmless)
{
  struct Case
  {
    int rate, channels;
  };
  // libebur128 takes 1 to 64 channels and 16 Hz to 2.8224 MHz.
  for (Case c : {Case{48000, 0}, Case{48000, 65}, Case{8, 2}, Case{-44100, 2}, Case{48000, -1}})
  {
    AutoGainLUFSShortTerm m;
    m.Prepare(c.rate, c.channels);
    EXPECT_EQ(m.CountStates(), 0) << c.rate << "/" << c.channels;
    EXPECT_EQ(m.GetLoudness(), -100.0);
    std::vector<double> a(256, 0.5);
    double* ch[2] = {a.data(), a.data()};
    m.Process(ch, 256); // adds nothing, touches nothing
    EXPECT_EQ(m.GetLoudness(), -100.0);
  }
  // Per channel with more channels than state slots: the extra channels are not measured.
  AutoGainLUFSShortTerm many;
  many.Prepare(48000, 9);
  EXPECT_EQ(many.CountStates(), 1);
  many.SetPerChannel(true);
  many.Reset();
  EXPECT_EQ(many.CountStates(), AutoGainLUFS::kMaxStates);
  std::vector<double> a(512, 0.1);
  std::vector<double*> ch(9, a.data());
  many.Process(ch.data(), 512);
  // A later preparation goes back to one interleaved state and frees the others.
  many.Prepare(48000, 2);
  EXPECT_EQ(many.CountStates(), 1);
}

TEST(LoudnessMeters, ChannelMapsByCount)
{
  for (int channels : {1, 2, 3, 4, 5, 6, 7})
  {
    AutoGainLUFSShortTerm m;
    m.Prepare(48000, channels);
    ASSERT_EQ(m.CountStates(), 1) << channels;
    Feed(m, channels, 48000, 0.1, 3.1);
    const double l = m.GetLoudness();
    EXPECT_TRUE(std::isfinite(l)) << channels;
    EXPECT_LT(l, 0.0) << channels;
  }
  // Six channels: the fourth (LFE) is unused, so its signal does not count.
  AutoGainLUFSShortTerm five, six;
  five.Prepare(48000, 5);
  six.Prepare(48000, 6);
  std::vector<std::vector<double>> buf(6, std::vector<double>(48000 * 3));
  for (int k = 0; k < 48000 * 3; ++k)
    for (int c = 0; c < 6; ++c)
      buf[c][k] = 0.1 * std::sin(0.13 * k + c);
  std::vector<double*> p5 = {buf[0].data(), buf[1].data(), buf[2].data(), buf[4].data(), buf[5].data()};
  std::vector<double*> p6 = {buf[0].data(), buf[1].data(), buf[2].data(), buf[3].data(), buf[4].data(), buf[5].data()};
  five.Process(p5.data(), 48000 * 3);
  six.Process(p6.data(), 48000 * 3);
  EXPECT_NEAR(five.GetLoudness(), six.GetLoudness(), 1e-9);
}
