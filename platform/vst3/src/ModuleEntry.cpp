#include <vst3/ModuleEntry.h>

namespace vst3 {
namespace {
int gCount = 0;  // the host's loader thread is the only caller
void* gHandle = nullptr;
}  // namespace

void* ModuleHandle() { return gHandle; }

namespace entry {

bool Enter() {
  if (++gCount == 1) return InitModule();
  return true;
}

bool Exit() {
  --gCount;
  if (gCount == 0) return DeinitModule();
  return gCount > 0;
}

int ReferenceCount() { return gCount; }
void SetModuleHandle(void* handle) { gHandle = handle; }

}  // namespace entry
}  // namespace vst3
