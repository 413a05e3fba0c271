// Host chunks are outside input: whatever bytes a host hands to the set-chunk call, the module must neither
// crash nor stop saving, comparing and rendering afterwards; a chunk it refuses leaves its state as it was,
// and one it takes leaves every parameter finite and within its range.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include <aaxhost/Instance.h>
#include <aaxhost/Module.h>

namespace {

struct Hosted {
  std::unique_ptr<aaxhost::Module> module;
  std::unique_ptr<aaxhost::Instance> instance;
};

Hosted& Get() {
  static Hosted hosted = [] {
    Hosted h;
    const char* bundle = std::getenv("TP_TARNEL_AAX_BUNDLE");
    std::string error;
    h.module = aaxhost::Module::Load(bundle ? bundle : "TarnelPelvane.aaxplugin", &error);
    if (h.module) h.instance = aaxhost::Instance::Create(*h.module->Description().effects.at(0).second, 1, 48000.0, &error);
    if (!h.instance) {
      std::fprintf(stderr, "cannot open the module: %s\n", error.c_str());
      std::abort();
    }
    return h;
  }();
  return hosted;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  aaxhost::Instance& inst = *Get().instance;
  const AAX_CTypeID id = inst.ChunkId();
  std::vector<uint8_t> before;
  if (inst.SaveChunk(before) != AAX_SUCCESS) std::abort();
  const AAX_Result r = inst.LoadChunk(std::vector<uint8_t>(data, data + size), id);
  std::vector<uint8_t> after;
  if (inst.SaveChunk(after) != AAX_SUCCESS || after.size() < 8) std::abort();
  bool equal = false;
  if (inst.CompareChunk(after, id, &equal) != AAX_SUCCESS || !equal) std::abort();
  if (r != AAX_SUCCESS && after != before) std::abort();  // a refused chunk changed the state
  // A chunk it takes leaves every parameter the host sees finite and within its range.
  if (r == AAX_SUCCESS)
    for (const char* param : {"1", "2", "3", "4", "5"})
      if (!(inst.Normalized(param) >= 0.0 && inst.Normalized(param) <= 1.0)) std::abort();
  static std::vector<float> l(64, 0.25f), rr(64, -0.25f), ol(64), orr(64);
  const float* in[2] = {l.data(), rr.data()};
  float* out[2] = {ol.data(), orr.data()};
  inst.Render(in, out, 64);
  return 0;
}
