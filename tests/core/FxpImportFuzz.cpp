// Feeds arbitrary bytes to the ".fxp" and ".fxb" importers of a chunk plug-in and a parameter plug-in. Any
// crash, sanitizer report or NaN parameter value is a failure.
#include <cmath>
#include <cstdint>
#include <cstdlib>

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
    p->log.clear();
    p->ImportProgramFileData(data, int64_t(size));
    p->ImportBankFileData(data, int64_t(size));
    CheckValues(*p);
  }
  return 0;
}
