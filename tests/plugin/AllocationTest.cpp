// Once sizes are set, a block allocates nothing: learning or not, FAT or GLUE, mono or stereo, oversampled
// or not (the fast paths: compressors side by side, two-channel oversampling), with parameter changes, a
// learning restart, a deactivate and activate, a NaN from upstream and shorter blocks in between.
#include <gtest/gtest.h>

#include <limits>

#include "PluginTestSupport.h"
#include "../support/CountingAllocator.h"

using tp_test::gAllocations;
using tp_test::gCounting;

namespace {

using namespace plugin_test;

TEST(PluginAllocations, NoAllocationPerBlockOnceSizesAreSet) {
  for (int rate : {44100, 96000}) {
    for (int channels : {1, 2}) {
      for (int type : {0, 1}) {
        auto p = MakePlugin(rate, 512, channels);
        SetParam(*p, TarnelPelvane::kCompressionType, type);
        auto in = LearningSignal(rate, rate * 5);
        in[0][static_cast<size_t>(rate)] = std::numeric_limits<double>::quiet_NaN();
        std::vector<std::vector<double>> out(2, std::vector<double>(in[0].size()));
        // Warm-up block: the first block configures the chain.
        const double* ins0[2] = {in[0].data(), in[1].data()};
        double* outs0[2] = {out[0].data(), out[1].data()};
        p->ProcessDouble(ins0, outs0, 512);

        gAllocations = 0;
        long pos = 512;
        int blockIndex = 0;
        while (pos + 512 <= static_cast<long>(in[0].size())) {
          // Shorter blocks now and then, as hosts send at loop points.
          const int n = (blockIndex % 7 == 3) ? 100 : 512;
          if (blockIndex == 40) p->SetParamFromHostInBlock(TarnelPelvane::kEQAmount, 0.3, 0);
          if (blockIndex == 41) p->SetParamFromHostInBlock(TarnelPelvane::kCompressionAmount, 0.9, 0);
          if (blockIndex == 42) p->SetParamFromHostInBlock(TarnelPelvane::kOutputGain, 0.7, 0);
          const double* ins[2] = {in[0].data() + pos, in[1].data() + pos};
          double* outs[2] = {out[0].data() + pos, out[1].data() + pos};
          gCounting = true;
          p->ProcessDouble(ins, outs, n);
          gCounting = false;
          if (blockIndex == 300) p->RestartLearning();
          if (blockIndex == 200) {
            p->ActivationChanged(false);
            p->ActivationChanged(true);
          }
          pos += n;
          ++blockIndex;
        }
        EXPECT_EQ(gAllocations.load(), 0) << rate << " Hz, " << channels << " ch, type " << type;
      }
    }
  }
}

}  // namespace
