/*
 * Each bus subclass fills in its own channel count and then calls Bus::getInfo for the shared
 * name, type and flags. BusList owns the buses and hands out raw pointers. Unit's name constructor
 * is here too.
 */
#include <vst3/Bus.h>
#include <vst3/Unit.h>

namespace vst3 {

void Bus::getInfo(BusInfo& info) const {
  size_t n = 0;
  // Copies at most 127 units and leaves index 127 for the terminator: a 200-unit name is cut to
  // 127.
  for (; n < mName.size() && n < 127; ++n) info.name[n] = mName[n];
  info.name[n] = 0;
  info.busType = mType;
  info.flags = static_cast<uint32>(mFlags);
}

void AudioBus::getInfo(BusInfo& info) const {
  info.channelCount = SpeakerArr::ChannelCount(mArrangement);
  Bus::getInfo(info);
}

void EventBus::getInfo(BusInfo& info) const {
  info.channelCount = mChannelCount;
  Bus::getInfo(info);
}

Bus* BusList::Add(std::unique_ptr<Bus> bus) {
  if (!bus) return nullptr;
  // A default-active bus starts active, as hosts expect without an activateBus call.
  bus->setActive((bus->getFlags() & BusInfo::kDefaultActive) != 0);
  mBuses.push_back(std::move(bus));
  // The returned pointer stays valid across later Adds, because growing the vector moves only the
  // unique_ptrs, not the buses.
  return mBuses.back().get();
}

Bus* BusList::At(int32 index) const {
  if (index < 0 || index >= Count()) return nullptr;
  return mBuses[static_cast<size_t>(index)].get();
}

Unit::Unit(const char16* name, UnitID id, UnitID parentId, ProgramListID programListId) {
  mInfo.id = id;
  mInfo.parentUnitId = parentId;
  mInfo.programListId = programListId;
  int32 n = 0;
  // A null name gives an empty string; longer names stop at 127 units, as bus names do.
  for (; name && name[n] && n < 127; ++n) mInfo.name[n] = name[n];
  mInfo.name[n] = 0;
}

}  // namespace vst3
