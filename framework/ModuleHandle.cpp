/*
 * Holds one process-wide module handle, stored with release and read with acquire ordering.
 */
#include <atomic>

#include "Folders.h"

namespace fx {

namespace {
std::atomic<void*> gModuleHandle{nullptr};
}

void* ModuleHandle() { return gModuleHandle.load(std::memory_order_acquire); }

void SetModuleHandle(void* module) { gModuleHandle.store(module, std::memory_order_release); }

}  // namespace fx
