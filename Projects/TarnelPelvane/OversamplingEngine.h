#pragma once

#include <array>
#include <functional>
#include <memory>
#include <vector>

#include "HalfBandStage.h"

// Runs a processing function at 2, 4, 8 or 16 times the host rate: the inputs are up-sampled through a
// cascade of half-band stages, the function runs once per multiple on consecutive slices of the oversampled
// block, and the outputs are down-sampled back. With factor 0 the function runs directly on the host buffers.
class OversamplingEngine {
 public:
  using ProcessFunction = std::function<void(double**, double**, int)>;

  OversamplingEngine(int factor, bool blockProcessing, int inputCount, int outputCount);

  // factor: 0 none, 1 2x, 2 4x, 3 8x, 4 16x. A change resets the engine for 512-sample blocks.
  void SetFactor(int factor);
  // Sizes the rate buffers for blocks of blockSize host samples and clears every filter state.
  void Reset(int blockSize);
  // Clears every filter state and keeps the sizes (a host's reset).
  void ClearFilters();
  // Host blocks longer than the size given to Reset are processed in slices of that size, so the rate
  // buffers are never overrun; a block of 0 samples touches nothing.
  void Process(double** inputs, double** outputs, int nFrames, int nIn, int nOut, const ProcessFunction& process);

  // Filters every channel on its own instead of two channels side by side; both give identical output. For
  // checks that the fast path changes nothing.
  void UseStraightforward(bool on) { mStraightforward = on; }

  int Factor() const { return mFactor; }
  int Multiplier() const { return mMultiplier; }
  int BlockCapacity() const { return mUnit; }

 private:
  static constexpr int kRates = 4;  // 2x, 4x, 8x, 16x

  void SelectTopLists();
  void UpSample(int i, const double* in, int n);
  void DownSample(int j, double* out, int n);

  int mFactor = 0;
  int mPreviousMultiplier = 0;
  int mMultiplier = 1;
  bool mBlockProcessing = true;
  bool mStraightforward = false;
  int mInputCount = 0;
  int mOutputCount = 0;
  int mUnit = 1;

  std::array<std::vector<double>, kRates> mUpStorage;
  std::array<std::vector<double>, kRates> mDownStorage;
  std::array<std::vector<double*>, kRates> mUpBuffers;
  std::array<std::vector<double*>, kRates> mDownBuffers;
  std::vector<double*> mCallInputs;
  std::vector<double*> mCallOutputs;
  std::vector<double*>* mTopInputs = nullptr;
  std::vector<double*>* mTopOutputs = nullptr;

  // Per stage kind (12, 4, 3, 2 coefficients), one stage per channel.
  std::array<std::vector<std::unique_ptr<HalfBandUpStage>>, kRates> mUpStages;
  std::array<std::vector<std::unique_ptr<HalfBandDownStage>>, kRates> mDownStages;
};
