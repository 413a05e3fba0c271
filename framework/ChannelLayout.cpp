/*
 * Answers the per-direction questions for ChannelLayout by walking that direction's buses through
 * BusChannels. AddBus deletes any bus the list refuses, so no bus is left without an owner.
 */
#include "ChannelLayout.h"

#include <new>

namespace fx {

int ChannelLayout::ChannelTotal(int direction) const {
  int total = 0;
  for (int i = 0; i < NBuses(direction); ++i) total += BusChannels(direction, i);
  return total;
}

bool ChannelLayout::HasWildcard(int direction) const {
  for (int i = 0; i < NBuses(direction); ++i) {
    if (BusChannels(direction, i) < 0) return true;
  }
  return false;
}

bool ChannelLayout::AddBus(int direction, int channels) {
  if (!ValidDirection(direction)) return false;
  auto* bus = new (std::nothrow) BusSpec(direction, channels);
  if (!bus) return false;
  if (!mBuses[direction].Add(bus)) {
    delete bus;
    return false;
  }
  return true;
}

}  // namespace fx
