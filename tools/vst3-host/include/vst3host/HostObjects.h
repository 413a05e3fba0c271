#pragma once
// The host-side objects a plug-in talks to: the host application, the component handler, the plug-in
// frame, attribute lists and messages, and the per-block parameter changes and event lists.
#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include <vst3/FObject.h>
#include <vst3/Vst3.h>

namespace vst3host {

using namespace vst3;

class HostApplication : public FObject, public IHostApplication, public IPlugInterfaceSupport {
 public:
  explicit HostApplication(std::string name = "TarnelHost") : mName(std::move(name)) {}
  tresult queryInterface(const char* iid, void** obj) override;
  uint32 addRef() override { return AddRefImpl(); }
  uint32 release() override { return ReleaseImpl(); }
  tresult getName(TChar* name) override;
  tresult createInstance(char* cid, char* iid, void** obj) override;
  tresult isPlugInterfaceSupported(const char* iid) override;

 private:
  std::string mName;
};

// Records what the plug-in reports through the handler, and from which thread.
class ComponentHandler : public FObject, public IComponentHandler, public IComponentHandler2 {
 public:
  struct Edit {
    char kind;  // 'b' begin, 'p' perform, 'e' end
    ParamID id;
    ParamValue value;
  };
  tresult queryInterface(const char* iid, void** obj) override;
  uint32 addRef() override { return AddRefImpl(); }
  uint32 release() override { return ReleaseImpl(); }
  tresult beginEdit(ParamID id) override;
  tresult performEdit(ParamID id, ParamValue valueNormalized) override;
  tresult endEdit(ParamID id) override;
  tresult restartComponent(int32 flags) override;
  tresult setDirty(TBool state) override { return kResultOk; }
  tresult requestOpenEditor(FIDString name) override { return kResultFalse; }
  tresult startGroupEdit() override;
  tresult finishGroupEdit() override;

  std::vector<Edit> Edits() const;
  std::vector<int32> Restarts() const;
  // Threads that called restartComponent, so a test can check none was the audio thread.
  std::vector<std::thread::id> RestartThreads() const;
  int GroupEdits() const { return mGroupEdits; }
  void Clear();

 private:
  mutable std::mutex mLock;
  std::vector<Edit> mEdits;
  std::vector<int32> mRestarts;
  std::vector<std::thread::id> mRestartThreads;
  std::atomic<int> mGroupEdits{0};
};

class PlugFrame : public FObject, public IPlugFrame {
 public:
  tresult queryInterface(const char* iid, void** obj) override;
  uint32 addRef() override { return AddRefImpl(); }
  uint32 release() override { return ReleaseImpl(); }
  // Grants the size and tells the view, as hosts do.
  tresult resizeView(IPlugView* view, ViewRect* newSize) override;
  std::vector<ViewRect> resizes;
};

class AttributeList : public FObject, public IAttributeList {
 public:
  tresult queryInterface(const char* iid, void** obj) override;
  uint32 addRef() override { return AddRefImpl(); }
  uint32 release() override { return ReleaseImpl(); }
  tresult setInt(AttrID id, int64 value) override;
  tresult getInt(AttrID id, int64& value) override;
  tresult setFloat(AttrID id, double value) override;
  tresult getFloat(AttrID id, double& value) override;
  tresult setString(AttrID id, const TChar* string) override;
  tresult getString(AttrID id, TChar* string, uint32 sizeInBytes) override;
  tresult setBinary(AttrID id, const void* data, uint32 sizeInBytes) override;
  tresult getBinary(AttrID id, const void*& data, uint32& sizeInBytes) override;

 private:
  // Transparent: a look-up by the plug-in's identifier makes no string (and so cannot run out of memory).
  std::map<std::string, std::variant<int64, double, std::u16string, std::vector<uint8>>, std::less<>> mValues;
};

class Message : public FObject, public IMessage {
 public:
  Message() { mAttributes = Ptr<AttributeList>::Adopt(new AttributeList); }
  tresult queryInterface(const char* iid, void** obj) override;
  uint32 addRef() override { return AddRefImpl(); }
  uint32 release() override { return ReleaseImpl(); }
  FIDString getMessageID() override { return mId.c_str(); }
  // Out of memory, the message is left without an identifier, which the plug-in sees as none.
  void setMessageID(FIDString id) override {
    try {
      mId = id ? id : "";
    } catch (...) {
      mId.clear();
    }
  }
  IAttributeList* getAttributes() override { return mAttributes.Get(); }

 private:
  std::string mId;
  Ptr<AttributeList> mAttributes;
};

// One parameter's points within a block. Capacity is fixed up front, so adding points never allocates.
// Final: the queues are held by value in a vector, which destroys them as this type.
class ParamValueQueue final : public IParamValueQueue {
 public:
  tresult queryInterface(const char* iid, void** obj) override;
  uint32 addRef() override { return 1; }
  uint32 release() override { return 1; }
  ParamID getParameterId() override { return mId; }
  int32 getPointCount() override { return static_cast<int32>(mPoints.size()); }
  tresult getPoint(int32 index, int32& sampleOffset, ParamValue& value) override;
  tresult addPoint(int32 sampleOffset, ParamValue value, int32& index) override;

  void Reset(ParamID id) {
    mId = id;
    mPoints.clear();
  }
  void Reserve(size_t n) { mPoints.reserve(n); }

 private:
  ParamID mId = kNoParamId;
  std::vector<std::pair<int32, ParamValue>> mPoints;
};

// The parameter changes of one block; the queues live as long as the object (owned by value).
class ParameterChanges : public IParameterChanges {
 public:
  explicit ParameterChanges(int32 maxParams = 64, int32 maxPoints = 64);
  tresult queryInterface(const char* iid, void** obj) override;
  uint32 addRef() override { return 1; }
  uint32 release() override { return 1; }
  int32 getParameterCount() override { return mUsed; }
  IParamValueQueue* getParameterData(int32 index) override;
  IParamValueQueue* addParameterData(const ParamID& id, int32& index) override;

  // Adds one point for a parameter; false when the fixed capacity is used up.
  bool Add(ParamID id, int32 sampleOffset, ParamValue value);
  void Clear() { mUsed = 0; }

 private:
  std::vector<ParamValueQueue> mQueues;
  int32 mUsed = 0;
};

class EventList : public IEventList {
 public:
  explicit EventList(int32 capacity = 512) { mEvents.reserve(static_cast<size_t>(capacity)); }
  tresult queryInterface(const char* iid, void** obj) override;
  uint32 addRef() override { return 1; }
  uint32 release() override { return 1; }
  int32 getEventCount() override { return static_cast<int32>(mEvents.size()); }
  tresult getEvent(int32 index, Event& e) override;
  tresult addEvent(Event& e) override;
  void Clear() { mEvents.clear(); }
  const std::vector<Event>& Events() const { return mEvents; }

 private:
  std::vector<Event> mEvents;
};

}  // namespace vst3host
