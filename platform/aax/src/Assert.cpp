#include <atomic>

#include "aax/AAX_Assert.h"

namespace {
std::atomic<AAX_IHostServices*> gHost{nullptr};
}

namespace AAX_CHostServices {

void Set(AAX_IHostServices* host) { gHost.store(host, std::memory_order_release); }

AAX_IHostServices* Get() { return gHost.load(std::memory_order_acquire); }

void HandleAssertFailure(const char* file, int32_t line, const char* condition) noexcept {
  const char* f = file ? file : "";
  const char* c = condition ? condition : "";
  try {
    if (AAX_IHostServices* host = Get()) {
      host->HandleAssertFailure(f, line, c);
      return;
    }
  } catch (...) {
    // A host that throws back does not get the report; a plug-in writes nothing to the host's output.
  }
}

}  // namespace AAX_CHostServices
