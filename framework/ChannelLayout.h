#pragma once

#include <cstdint>

#include "BusDirection.h"
#include "OwnedPtrList.h"

namespace fx {

// One bus of one layout alternative.
struct BusSpec {
  // The channel count of a wildcard bus ("*"): any number of channels the host offers.
  static constexpr int kWildcardChannels = -64;

  BusSpec(int direction, int channels) : mDirection(direction), mChannels(channels) {}

  int mDirection;  // BusDirection
  int mChannels;
};

// One alternative of a channel-layout text such as "1-1 2-2": its input buses and its output buses, each
// in the order they stand in the text.
class ChannelLayout {
 public:
  ChannelLayout() = default;
  ChannelLayout(const ChannelLayout&) = delete;
  ChannelLayout& operator=(const ChannelLayout&) = delete;
  ~ChannelLayout() {
    mBuses[kBusInput].Clear(true);
    mBuses[kBusOutput].Clear(true);
  }

  int NBuses(int direction) const { return ValidDirection(direction) ? mBuses[direction].GetSize() : 0; }
  // The bus at index, or null outside the list.
  const BusSpec* GetBus(int direction, int index) const {
    return ValidDirection(direction) ? mBuses[direction].Get(index) : nullptr;
  }
  // The channel count of the bus at index, 0 when there is no such bus.
  int BusChannels(int direction, int index) const {
    const BusSpec* bus = GetBus(direction, index);
    return bus ? bus->mChannels : 0;
  }
  // Sum of the buses' stored counts (a wildcard counts -64).
  int ChannelTotal(int direction) const;
  bool HasWildcard(int direction) const;

  // Appends a bus; false (and the bus deleted) when the list cannot grow.
  bool AddBus(int direction, int channels);

 private:
  static bool ValidDirection(int direction) { return direction == kBusInput || direction == kBusOutput; }

  OwnedPtrList<BusSpec> mBuses[kNumBusDirections];
};

}  // namespace fx
