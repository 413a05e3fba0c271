// Capacities of GrowBuffer and values of the parameter shapes against the independent Python reference
// (refs/grow_capacity_ref.py).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>

#include "GrowBuffer.h"
#include "IParam.h"

namespace fx {
namespace {

std::string RefPath(const char* name) {
  const char* dir = std::getenv("TP_REF_DIR");
  return dir ? std::string(dir) + "/" + name : std::string();
}

// Grants blocks up to 64 MB and records the size of every request, so capacities near 2 GB can be checked
// without having them.
struct RecordingAllocator {
  static constexpr size_t kLimit = size_t(64) << 20;
  static inline size_t lastRequest = 0;
  static void* Reallocate(void* block, size_t bytes) {
    lastRequest = bytes;
    return bytes > kLimit ? nullptr : std::realloc(block, bytes);
  }
  static void* Allocate(size_t bytes) {
    lastRequest = bytes;
    return bytes > kLimit ? nullptr : std::malloc(bytes);
  }
  static void Release(void* block) { std::free(block); }
};

TEST(ReferenceValues, GrowBufferCapacities) {
  std::ifstream in(RefPath("capacities.txt"));
  ASSERT_TRUE(in) << "reference file missing: " << RefPath("capacities.txt");
  static const GrowBufferAllocator allocator = {&RecordingAllocator::Reallocate, &RecordingAllocator::Allocate,
                                                &RecordingAllocator::Release};
  SetGrowBufferAllocator(&allocator);
  std::map<int, std::unique_ptr<GrowBuffer>> buffers;
  int lines = 0;
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    int seq = 0, shrink = 0;
    int32_t granularity = 0, request = 0;
    long long capacity = 0, length = 0;
    fields >> seq >> granularity >> request >> shrink >> capacity >> length;
    auto& buffer = buffers[seq];
    if (!buffer) buffer = std::make_unique<GrowBuffer>(granularity);
    SCOPED_TRACE(line);
    RecordingAllocator::lastRequest = 0;
    buffer->Resize(request, shrink != 0);
    if (size_t(capacity) > RecordingAllocator::kLimit) {
      EXPECT_EQ(RecordingAllocator::lastRequest, size_t(capacity));  // asked for exactly that, then refused
      EXPECT_EQ(buffer->Capacity(), 0);
    } else {
      EXPECT_EQ(buffer->Capacity(), capacity);
      EXPECT_EQ(buffer->GetSize(), length);
    }
    ++lines;
  }
  buffers.clear();
  SetGrowBufferAllocator(nullptr);
  EXPECT_GE(lines, 20);
}

TEST(ReferenceValues, ShapeMappings) {
  std::ifstream in(RefPath("shapes.txt"));
  ASSERT_TRUE(in) << "reference file missing: " << RefPath("shapes.txt");
  int lines = 0;
  std::string kind;
  double e, lo, hi, x, value, back;
  while (in >> kind >> e >> lo >> hi >> x >> value >> back) {
    SCOPED_TRACE(testing::Message() << kind << " " << e << " [" << lo << ", " << hi << "] x=" << x);
    IParam p;
    if (kind == "exp") {
      p.ConfigureDouble("p", lo, lo, hi, 0.0, "", 0, "", IParam::ShapeExp());
    } else if (kind == "pow") {
      p.ConfigureDouble("p", lo, lo, hi, 0.0, "", 0, "", IParam::ShapePowCurve(e));
    } else {
      p.ConfigureDouble("p", lo, lo, hi, 0.0);
    }
    // The C libraries of the two builds may differ in the last bit of exp, log and pow.
    const double v = p.GetShape().Denormalize(x, p);
    EXPECT_NEAR(v, value, 1e-12 * std::max(1.0, std::fabs(value)));
    EXPECT_NEAR(p.GetShape().Normalize(v, p), back, 1e-12);
    ++lines;
  }
  EXPECT_EQ(lines, 66);
}

}  // namespace
}  // namespace fx
