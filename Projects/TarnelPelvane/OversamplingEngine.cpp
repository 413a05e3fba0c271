/*
 * Oversamples a processing function, with one up and one down half-band stage per channel for each
 * rate step. Reset gives each step one contiguous storage block, with a fixed-length region per
 * channel. Process cuts the host block into slices of at most mUnit samples and raises each input
 * through the steps up to the multiplier. It then calls the function once per multiple on
 * consecutive runs of the top-rate buffers, and lowers each output back through the steps in
 * reverse order. The first two channels use the paired kernels unless straightforward mode is on.
 */
#include "OversamplingEngine.h"

#include <algorithm>

namespace {
struct StageTable {
  const double* coeffs;
  int count;
};
// Index r is the step from 2^r to 2^(r+1) times the host rate, so host to 2x uses the
// 12-coefficient table.
const StageTable kTables[4] = {{HalfBandCoefficients::k12, 12},
                               {HalfBandCoefficients::k4, 4},
                               {HalfBandCoefficients::k3, 3},
                               {HalfBandCoefficients::k2, 2}};
}  // namespace

OversamplingEngine::OversamplingEngine(int factor, bool blockProcessing, int inputCount, int outputCount)
    : mBlockProcessing(blockProcessing),
      mInputCount(std::max(0, inputCount)),
      mOutputCount(std::max(0, outputCount)) {
  for (int kind = 0; kind < kRates; ++kind) {
    for (int i = 0; i < mInputCount; ++i)
      mUpStages[kind].push_back(std::make_unique<HalfBandUpStage>(kTables[kind].coeffs, kTables[kind].count));
    for (int i = 0; i < mOutputCount; ++i)
      mDownStages[kind].push_back(std::make_unique<HalfBandDownStage>(kTables[kind].coeffs, kTables[kind].count));
  }
  const int callCount = std::max(mInputCount, mOutputCount);
  mCallInputs.assign(callCount, nullptr);
  mCallOutputs.assign(callCount, nullptr);
  // SetFactor returns early for factor 0, because mFactor already starts at 0, so the Reset below
  // is what sizes the buffers in that case.
  SetFactor(factor);
  Reset(512);
}

void OversamplingEngine::SetFactor(int factor) {
  // Factor 3 gives multiplier 1 << 3 = 8. An unchanged factor keeps the current buffers and filter
  // states.
  factor = std::clamp(factor, 0, 4);
  if (factor == mFactor) return;
  mFactor = factor;
  mMultiplier = 1 << factor;
  Reset(512);
}

void OversamplingEngine::Reset(int blockSize) {
  // A zero unit would stall the slicing in Process; one sample is the smallest block there is.
  const int unit = mBlockProcessing ? std::max(1, blockSize) : 1;
  // Everything is allocated before anything is replaced, so an allocation that fails leaves the engine as
  // it was: sized, pointed and sliced for the old unit.
  std::array<std::vector<double>, kRates> upStorage, downStorage;
  std::array<std::vector<double*>, kRates> upBuffers, downBuffers;
  for (int r = 0; r < kRates; ++r) {
    // k is the multiplier reached at step r (2, 4, 8, 16). With unit 512, step 3 holds 16 * 512 =
    // 8192 samples per channel.
    const int k = 2 << r;
    const size_t perChannel = static_cast<size_t>(k) * static_cast<size_t>(unit);
    // The down storage is sized by the input count too, the larger of the two counts here.
    const size_t channels = static_cast<size_t>(std::max(mInputCount, mOutputCount));
    upStorage[r].assign(perChannel * channels, 0.0);
    downStorage[r].assign(perChannel * channels, 0.0);
    upBuffers[r].resize(mInputCount);
    downBuffers[r].resize(mOutputCount);
    for (int i = 0; i < mInputCount; ++i) upBuffers[r][i] = upStorage[r].data() + perChannel * i;
    for (int i = 0; i < mOutputCount; ++i) downBuffers[r][i] = downStorage[r].data() + perChannel * i;
  }
  // Swapping moves the new vectors in without copying their elements, so the pointers taken above
  // stay valid; the old storage is freed with the locals.
  mUpStorage.swap(upStorage);
  mDownStorage.swap(downStorage);
  mUpBuffers.swap(upBuffers);
  mDownBuffers.swap(downBuffers);
  mUnit = unit;
  ClearFilters();
  // The pointer lists were rebuilt, so the top lists are chosen again on the next block.
  mPreviousMultiplier = 0;
}

void OversamplingEngine::ClearFilters() {
  for (auto& kind : mUpStages)
    for (auto& stage : kind) stage->Clear();
  for (auto& kind : mDownStages)
    for (auto& stage : kind) stage->Clear();
}

// Multiplier 8 selects step 2's buffers. Multiplier 1 leaves the lists as they were; Process does
// not read them in that case.
void OversamplingEngine::SelectTopLists() {
  const int m = mMultiplier;
  if (m != mPreviousMultiplier) {
    if (m == 2 || m == 4 || m == 8 || m == 16) {
      const int r = (m == 2) ? 0 : (m == 4) ? 1 : (m == 8) ? 2 : 3;
      mTopInputs = &mUpBuffers[r];
      mTopOutputs = &mDownBuffers[r];
    }
    mPreviousMultiplier = m;
  }
}

void OversamplingEngine::Process(double** inputs, double** outputs, int nFrames, int nIn, int nOut,
                                 const ProcessFunction& process) {
  if (nFrames <= 0) return;
  SelectTopLists();
  const int m = mMultiplier;
  // Without oversampling the whole host block goes straight to the function, with no slicing and
  // no channel clamp.
  if (m == 1) {
    process(inputs, outputs, nFrames);
    return;
  }
  if (m < 1) return;
  nIn = std::clamp(nIn, 0, mInputCount);
  nOut = std::clamp(nOut, 0, mOutputCount);

  // For example, nFrames 1000 with unit 512 gives slices of 512 and 488.
  for (int offset = 0; offset < nFrames; offset += mUnit) {
    const int n = std::min(mUnit, nFrames - offset);

    int first = 0;
    if (!mStraightforward && nIn >= 2 && inputs[0] && inputs[1]) {
      // The first two channels side by side, stage by stage.
      for (int r = 0; r < kRates && (2 << r) <= m; ++r) {
        // Step r takes len = n * 2^r samples and writes 2 * len. Step 0 reads the host input and
        // later steps read the previous step's buffer; m = 4 runs steps 0 and 1.
        const int len = n << r;
        const double* in0 = r == 0 ? inputs[0] + offset : mUpBuffers[r - 1][0];
        const double* in1 = r == 0 ? inputs[1] + offset : mUpBuffers[r - 1][1];
        HalfBandUpStage::ProcessPair(*mUpStages[r][0], mUpBuffers[r][0], in0, *mUpStages[r][1], mUpBuffers[r][1],
                                     in1, len);
        mUpStages[r][0]->ClearIfOutOfRange();
        mUpStages[r][1]->ClearIfOutOfRange();
      }
      first = 2;
    }
    for (int i = first; i < nIn; ++i) {
      if (inputs[i]) UpSample(i, inputs[i] + offset, n);
    }

    // Call j sees samples j*n to j*n + n - 1 of each top-rate buffer. With m = 4 and n = 512 the
    // function runs at offsets 0, 512, 1024 and 1536, covering all 4n samples in order.
    for (int j = 0; j < m; ++j) {
      for (int k = 0; k < nIn; ++k) {
        mCallInputs[k] = (*mTopInputs)[k] + static_cast<size_t>(j) * n;
        if (k < mOutputCount) mCallOutputs[k] = (*mTopOutputs)[k] + static_cast<size_t>(j) * n;
      }
      process(mCallInputs.data(), mCallOutputs.data(), n);
    }

    first = 0;
    if (!mStraightforward && nOut >= 2 && outputs[0] && outputs[1]) {
      // Steps run from the top down. Step r reads 2 * len samples of its own buffer and writes len
      // into the step below, or into the host output at step 0; for m = 8, 8n samples become 4n,
      // then 2n, then n.
      for (int r = kRates - 1; r >= 0; --r) {
        if ((2 << r) > m) continue;
        const int len = n << r;
        double* out0 = r == 0 ? outputs[0] + offset : mDownBuffers[r - 1][0];
        double* out1 = r == 0 ? outputs[1] + offset : mDownBuffers[r - 1][1];
        HalfBandDownStage::ProcessPair(*mDownStages[r][0], out0, mDownBuffers[r][0], *mDownStages[r][1], out1,
                                       mDownBuffers[r][1], len);
        mDownStages[r][0]->ClearIfOutOfRange();
        mDownStages[r][1]->ClearIfOutOfRange();
      }
      first = 2;
    }
    for (int j = first; j < nOut; ++j) {
      if (outputs[j]) DownSample(j, outputs[j] + offset, n);
    }
  }
}

// One channel up through the cascade of stages; a filter that overflowed would ring NaN for good, so it starts
// over from silence instead, as it does from a state beyond the state limit.
void OversamplingEngine::UpSample(int i, const double* in, int n) {
  const int m = mMultiplier;
  mUpStages[0][i]->ProcessBlock(mUpBuffers[0][i], in, n);
  if (m >= 4) mUpStages[1][i]->ProcessBlock(mUpBuffers[1][i], mUpBuffers[0][i], 2 * n);
  if (m >= 8) mUpStages[2][i]->ProcessBlock(mUpBuffers[2][i], mUpBuffers[1][i], 4 * n);
  if (m == 16) mUpStages[3][i]->ProcessBlock(mUpBuffers[3][i], mUpBuffers[2][i], 8 * n);
  // The range check runs after the whole cascade, so a state that has gone out of range still
  // shapes this slice and is cleared for the next one.
  for (int r = 0; r < kRates && (2 << r) <= m; ++r) mUpStages[r][i]->ClearIfOutOfRange();
}

void OversamplingEngine::DownSample(int j, double* out, int n) {
  const int m = mMultiplier;
  // This reverses UpSample: the top step reads the buffer the function wrote, and each step halves
  // the count until n samples reach out.
  if (m == 16) mDownStages[3][j]->ProcessBlock(mDownBuffers[2][j], mDownBuffers[3][j], 8 * n);
  if (m >= 8) mDownStages[2][j]->ProcessBlock(mDownBuffers[1][j], mDownBuffers[2][j], 4 * n);
  if (m >= 4) mDownStages[1][j]->ProcessBlock(mDownBuffers[0][j], mDownBuffers[1][j], 2 * n);
  mDownStages[0][j]->ProcessBlock(out, mDownBuffers[0][j], n);
  for (int r = 0; r < kRates && (2 << r) <= m; ++r) mDownStages[r][j]->ClearIfOutOfRange();
}
