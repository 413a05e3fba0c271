/*
 * Models the buses a component exposes. Bus holds the name, type, flags and an active switch that
 * starts off. AudioBus adds a speaker arrangement that can be replaced, and EventBus adds a fixed
 * channel count. Each BusList owns its buses through unique_ptr and carries one media type and
 * direction for all of them, since the buses do not store either.
 */
#pragma once
// Audio and event buses as the component declares them, and the per-direction lists that hold them.
#include <memory>
#include <string>
#include <vector>

#include <vst3/AudioProcessor.h>
#include <vst3/Component.h>

namespace vst3 {

class Bus {
 public:
  Bus(std::u16string name, BusType type, int32 flags) : mName(std::move(name)), mType(type), mFlags(flags) {}
  virtual ~Bus() = default;

  bool isActive() const { return mActive; }
  void setActive(bool state) { mActive = state; }
  const std::u16string& getName() const { return mName; }
  BusType getBusType() const { return mType; }
  int32 getFlags() const { return mFlags; }
  // Fills the description; the caller sets media type and direction.
  virtual void getInfo(BusInfo& info) const;

 protected:
  std::u16string mName;
  BusType mType;
  int32 mFlags;
  bool mActive = false;
};

class AudioBus : public Bus {
 public:
  AudioBus(std::u16string name, BusType type, int32 flags, SpeakerArrangement arr)
      : Bus(std::move(name), type, flags), mArrangement(arr) {}
  SpeakerArrangement getArrangement() const { return mArrangement; }
  void setArrangement(SpeakerArrangement arr) { mArrangement = arr; }
  void getInfo(BusInfo& info) const override;

 private:
  SpeakerArrangement mArrangement;
};

class EventBus : public Bus {
 public:
  EventBus(std::u16string name, BusType type, int32 flags, int32 channelCount)
      : Bus(std::move(name), type, flags), mChannelCount(channelCount) {}
  void getInfo(BusInfo& info) const override;

 private:
  int32 mChannelCount;
};

class BusList {
 public:
  BusList(MediaType type, BusDirection direction) : mType(type), mDirection(direction) {}
  Bus* Add(std::unique_ptr<Bus> bus);
  Bus* At(int32 index) const;
  int32 Count() const { return static_cast<int32>(mBuses.size()); }
  void Clear() { mBuses.clear(); }
  MediaType Type() const { return mType; }
  BusDirection Direction() const { return mDirection; }

 private:
  MediaType mType;
  BusDirection mDirection;
  // Buses are destroyed with the list or by Clear, so pointers returned by Add and At dangle after
  // either.
  std::vector<std::unique_ptr<Bus>> mBuses;
};

}  // namespace vst3
