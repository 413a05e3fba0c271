/*
 * Measures EBU R 128 loudness by feeding blocks into libebur128 states. Prepare stores the rate
 * and channel count, turns per-channel mode off and calls Reset, which under the mutex destroys
 * the old states and has Init build new ones: one state over all channels, or one mono state per
 * channel up to kMaxStates. Process takes the same mutex and either adds each channel to its own
 * state or interleaves the block for the single state. Per-channel measuring therefore needs
 * SetPerChannel after Prepare, followed by Reset.
 */
#include "AutoGainLUFS.h"

#include <algorithm>

namespace
{
// Channel maps by count; other counts keep libebur128's default map.
void MapChannels(ebur128_state* st, int channels)
{
  static const int kMap3[] = {EBUR128_LEFT, EBUR128_RIGHT, EBUR128_CENTER};
  static const int kMap5[] = {EBUR128_LEFT, EBUR128_RIGHT, EBUR128_CENTER, EBUR128_LEFT_SURROUND,
                              EBUR128_RIGHT_SURROUND};
  // The fourth of six channels is marked unused, so it is left out of the measurement.
  static const int kMap6[] = {EBUR128_LEFT,   EBUR128_RIGHT,          EBUR128_CENTER,
                              EBUR128_UNUSED, EBUR128_LEFT_SURROUND, EBUR128_RIGHT_SURROUND};
  const int* map = nullptr;
  switch (channels)
  {
  case 1:
    // A single channel is measured as the centre channel.
    ebur128_set_channel(st, 0, EBUR128_CENTER);
    return;
  case 2:
    // Two channels use only the first two entries of the three-channel map.
    map = kMap3; // left, right
    break;
  case 3:
    map = kMap3;
    break;
  case 5:
    map = kMap5;
    break;
  case 6:
    map = kMap6;
    break;
  default:
    return;
  }
  for (int i = 0; i < channels; ++i)
    ebur128_set_channel(st, static_cast<unsigned>(i), map[i]);
}
} // namespace

AutoGainLUFS::AutoGainLUFS() = default;

AutoGainLUFS::~AutoGainLUFS() { DestroyStates(); }

void AutoGainLUFS::DestroyStates()
{
  // The slot is passed by reference so that ebur128_destroy can clear it, which Process relies on
  // when it tests slot 0.
  for (ebur128_state*& st : mStates)
    if (st)
      ebur128_destroy(&st);
}

int AutoGainLUFS::CountStates() const
{
  return static_cast<int>(std::count_if(std::begin(mStates), std::end(mStates), [](auto* s) { return s; }));
}

void AutoGainLUFS::Init(unsigned sampleRate)
{
  // Init fills the slots without destroying earlier states, so Reset destroys them first.
  if (mChannels <= 0)
    return;
  if (mPerChannel)
  {
    // There are only kMaxStates slots: further channels are not measured.
    const int count = std::min(mChannels, kMaxStates);
    for (int i = 0; i < count; ++i)
    {
      mStates[i] = ebur128_init(1, sampleRate, mMode);
      if (mStates[i])
        ebur128_set_channel(mStates[i], 0, EBUR128_CENTER);
    }
    return;
  }
  // If libebur128 refuses the rate or channel count, slot 0 stays null and the meter measures
  // nothing.
  mStates[0] = ebur128_init(static_cast<unsigned>(mChannels), sampleRate, mMode);
  if (mStates[0])
    MapChannels(mStates[0], mChannels);
}

void AutoGainLUFS::Reset()
{
  std::lock_guard<std::mutex> lock(mMutex);
  DestroyStates();
  // A negative rate becomes 0, which libebur128 refuses, rather than a huge unsigned rate.
  Init(mSampleRate > 0 ? static_cast<unsigned>(mSampleRate) : 0u);
}

void AutoGainLUFS::Prepare(int sampleRate, int numChans)
{
  mSampleRate = sampleRate;
  mChannels = numChans;
  mPerChannel = false;
  Reset();
}

void AutoGainLUFS::Process(double** channels, int n)
{
  std::lock_guard<std::mutex> lock(mMutex);
  // In per-channel mode a missing state for channel 0 also stops the other channels from being
  // measured.
  if (!mStates[0] || n <= 0 || !channels)
    return;
  if (mPerChannel)
  {
    const int count = std::min(mChannels, kMaxStates);
    for (int i = 0; i < count; ++i)
      if (mStates[i])
        ebur128_add_frames_double(mStates[i], channels[i], static_cast<size_t>(n));
    return;
  }
  // The buffer only grows. For example, 512 frames of 2 channels need 1024 doubles, written frame
  // by frame as L R L R.
  const size_t need = static_cast<size_t>(n) * static_cast<size_t>(mChannels);
  if (mInterleaved.size() < need)
    mInterleaved.resize(need);
  double* out = mInterleaved.data();
  for (int k = 0; k < n; ++k)
    for (int c = 0; c < mChannels; ++c)
      *out++ = channels[c][k];
  ebur128_add_frames_double(mStates[0], mInterleaved.data(), static_cast<size_t>(n));
}
