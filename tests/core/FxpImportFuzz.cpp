// Feeds arbitrary bytes to the ".fxp" and ".fxb" importers of a chunk plug-in and a parameter plug-in. Any
// crash, sanitizer report or NaN parameter value is a failure, and so is a refused file that changed anything.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "TestPlugin.h"

namespace {

void CheckValues(const coretest::TestPlugin& p) {
  for (int i = 0; i < p.NParams(); ++i) {
    const fx::IParam& prm = *p.GetParam(i);
    if (std::isnan(prm.Value()) || prm.Value() < prm.Min() || prm.Value() > prm.Max()) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static coretest::TestPlugin chunkPlugin(coretest::MakeSetup(true, 2));
  static coretest::TestPlugin paramPlugin(coretest::MakeSetup(false, 2));
  for (coretest::TestPlugin* p : {&chunkPlugin, &paramPlugin}) {
    for (const bool bank : {false, true}) {
      p->log.clear();
      const std::vector<double> before = p->Values();
      const std::vector<std::string> names = {p->PresetNameAt(0), p->PresetNameAt(1)};
      const bool taken = bank ? p->ImportBankFileData(data, int64_t(size)) : p->ImportProgramFileData(data, int64_t(size));
      // A refused file moves no value, renames no slot and fires no hook.
      if (!taken && (p->Values() != before || !p->log.empty() ||
                     names != std::vector<std::string>{p->PresetNameAt(0), p->PresetNameAt(1)}))
        std::abort();
      CheckValues(*p);
    }
  }
  return 0;
}
