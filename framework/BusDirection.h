#pragma once

namespace fx {

// Which side of the processor a bus or channel belongs to; every per-direction list of the processing
// frame is indexed by it, so the values are fixed.
enum BusDirection : int {
  kBusInput = 0,
  kBusOutput = 1,
};

constexpr int kNumBusDirections = 2;

}  // namespace fx
