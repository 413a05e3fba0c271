// Once sizes are set, an AAX render call allocates nothing: with host automation and coefficient
// generations between the calls, the master bypass on and off, shorter blocks and a synchronized value
// handed over by state number.
#include <gtest/gtest.h>


#include <aaxhost/Collection.h>
#include <aaxhost/Instance.h>
#include <aaxhost/Wav.h>

#include "IFxAAX.h"
#include "IFxAAXDescribe.h"
#include "../support/CountingAllocator.h"

using tp_test::gAllocations;
using tp_test::gCounting;

namespace {

TEST(AaxAllocation, RenderCallsAllocateNothingOnceSizesAreSet) {
  aaxhost::RecordingCollection collection;
  ASSERT_EQ(fx::DescribeAAXPlugIn(&collection), AAX_SUCCESS);
  for (int component : {1, 0}) {
    SCOPED_TRACE(component);
    std::string error;
    auto inst = aaxhost::Instance::Create(*collection.effects[0].second, component, 44100.0, &error);
    ASSERT_TRUE(inst) << error;
    auto* binding = dynamic_cast<fx::IFxAAX*>(&inst->Parameters());
    ASSERT_NE(binding, nullptr);
    binding->RegisterSyncedParameter(*binding->ParameterManager().GetParameterByID("3"));

    const auto in = aaxhost::MakeTestMix(44100, 2.0, inst->InputChannels());
    std::vector<std::vector<float>> out(in.size(), std::vector<float>(in[0].size()));
    auto render = [&](size_t pos, int n) {
      std::vector<const float*> ins;
      std::vector<float*> outs;
      for (auto& ch : in) ins.push_back(ch.data() + pos);
      for (auto& ch : out) outs.push_back(ch.data() + pos);
      gCounting = true;
      inst->Render(ins.data(), outs.data(), n);
      gCounting = false;
    };
    // Warm-up: the first blocks set the oversampling and its latency.
    for (size_t pos = 0; pos < 8 * 512; pos += 512) render(pos, 512);
    inst->Timer();
    gAllocations = 0;
    size_t pos = 8 * 512;
    for (int i = 0; pos + 512 <= in[0].size(); ++i) {
      const int n = i % 5 == 4 ? 128 : 512;
      if (i % 7 == 0) inst->Automate("2", (i % 3) / 2.0);
      if (i % 11 == 0) inst->Automate("3", (i % 4) / 4.0);
      if (i == 20) inst->Automate("", 1.0);
      if (i == 30) inst->Automate("", 0.0);
      if (i == 40) inst->Automate("1", 0.0);
      render(pos, n);
      if (i % 4 == 0) inst->Timer();
      pos += size_t(n);
    }
    EXPECT_EQ(gAllocations.load(), 0);
  }
}

}  // namespace
