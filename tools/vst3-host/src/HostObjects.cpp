/*
 * Implements the host-side objects a plug-in calls into. Each queryInterface answers the object's
 * own interfaces plus FUnknown, and clears the out pointer otherwise. Every call that may allocate
 * runs through NoThrow, so running out of memory comes back as a result code. ComponentHandler
 * records edits and restarts under one mutex, so a test thread can read copies while the plug-in
 * writes from other threads. ParameterChanges, ParamValueQueue and EventList reserve their storage
 * at construction and refuse additions past it, so a block can be filled without allocating.
 */
#include <vst3host/HostObjects.h>

#include <new>

#include <vst3/StringConvert.h>

namespace vst3host {

namespace {

// What the plug-in calls runs through this: a host that runs out of memory answers kOutOfMemory rather than
// throw into the plug-in's code.
template <class F>
tresult NoThrow(F&& f) {
  // f must return a tresult; the plug-in only ever sees that code.
  try {
    return f();
  } catch (const std::bad_alloc&) {
    return kOutOfMemory;
  } catch (...) {
    return kInternalError;
  }
}

}  // namespace

tresult HostApplication::queryInterface(const char* iid, void** obj) {
  if (!obj) return kInvalidArgument;
  // With two interface bases, FUnknown is answered through the IHostApplication base, so the
  // pointer handed out is unambiguous.
  if (AnswerInterface<IHostApplication>(iid, this, obj) || AnswerInterface<IPlugInterfaceSupport>(iid, this, obj) ||
      AnswerInterface<FUnknown>(iid, static_cast<IHostApplication*>(this), obj))
    return kResultOk;
  *obj = nullptr;
  return kNoInterface;
}

tresult HostApplication::getName(TChar* name) {
  if (!name) return kInvalidArgument;
  // Writes at most 128 UTF-16 units, the size of the name buffer the interface passes.
  Utf8ToUtf16(mName, name, 128);
  return kResultOk;
}

tresult HostApplication::createInstance(char* cid, char* iid, void** obj) {
  if (!obj) return kInvalidArgument;
  *obj = nullptr;
  return NoThrow([&] {
    // The class and the interface asked for must both name the same type; only messages and
    // attribute lists can be created.
    if (IMessage::iid.Matches(cid) && IMessage::iid.Matches(iid)) {
      *obj = static_cast<IMessage*>(new Message);
      return kResultOk;
    }
    if (IAttributeList::iid.Matches(cid) && IAttributeList::iid.Matches(iid)) {
      *obj = static_cast<IAttributeList*>(new AttributeList);
      return kResultOk;
    }
    return kNoInterface;
  });
}

tresult HostApplication::isPlugInterfaceSupported(const char* iid) {
  // The fixed set of interfaces reported as supported; any other iid answers kResultFalse.
  for (const Uid* u : {&IComponent::iid, &IAudioProcessor::iid, &IEditController::iid, &IUnitInfo::iid,
                       &IMidiMapping::iid, &IPlugViewContentScaleSupport::iid, &ChannelContext::IInfoListener::iid})
    if (u->Matches(iid)) return kResultTrue;
  return kResultFalse;
}

tresult ComponentHandler::queryInterface(const char* iid, void** obj) {
  if (!obj) return kInvalidArgument;
  if (AnswerInterface<IComponentHandler>(iid, this, obj) || AnswerInterface<IComponentHandler2>(iid, this, obj) ||
      AnswerInterface<FUnknown>(iid, static_cast<IComponentHandler*>(this), obj))
    return kResultOk;
  *obj = nullptr;
  return kNoInterface;
}

tresult ComponentHandler::beginEdit(ParamID id) {
  // The lock is taken outside NoThrow, so the guard still releases it when a push throws and
  // kOutOfMemory is returned.
  std::lock_guard<std::mutex> g(mLock);
  return NoThrow([&] {
    // Begin and end carry no value, so 0 is stored.
    mEdits.push_back({'b', id, 0});
    return kResultOk;
  });
}

tresult ComponentHandler::performEdit(ParamID id, ParamValue valueNormalized) {
  std::lock_guard<std::mutex> g(mLock);
  return NoThrow([&] {
    mEdits.push_back({'p', id, valueNormalized});
    return kResultOk;
  });
}

tresult ComponentHandler::endEdit(ParamID id) {
  std::lock_guard<std::mutex> g(mLock);
  return NoThrow([&] {
    mEdits.push_back({'e', id, 0});
    return kResultOk;
  });
}

tresult ComponentHandler::restartComponent(int32 flags) {
  std::lock_guard<std::mutex> g(mLock);
  return NoThrow([&] {
    // Both vectors grow before either is written, so a failed allocation adds nothing and entry i
    // of RestartThreads always belongs to entry i of Restarts.
    mRestarts.reserve(mRestarts.size() + 1);
    mRestartThreads.reserve(mRestartThreads.size() + 1);
    mRestarts.push_back(flags);
    mRestartThreads.push_back(std::this_thread::get_id());
    return kResultOk;
  });
}

tresult ComponentHandler::startGroupEdit() {
  // Atomic, so counted without the lock; finishGroupEdit is not counted.
  ++mGroupEdits;
  return kResultOk;
}

tresult ComponentHandler::finishGroupEdit() { return kResultOk; }

std::vector<ComponentHandler::Edit> ComponentHandler::Edits() const {
  std::lock_guard<std::mutex> g(mLock);
  // Returns a copy made under the lock, so the caller can read it while the plug-in keeps
  // reporting.
  return mEdits;
}

std::vector<int32> ComponentHandler::Restarts() const {
  std::lock_guard<std::mutex> g(mLock);
  return mRestarts;
}

std::vector<std::thread::id> ComponentHandler::RestartThreads() const {
  std::lock_guard<std::mutex> g(mLock);
  return mRestartThreads;
}

void ComponentHandler::Clear() {
  std::lock_guard<std::mutex> g(mLock);
  mEdits.clear();
  mRestarts.clear();
  mRestartThreads.clear();
  mGroupEdits = 0;
}

tresult PlugFrame::queryInterface(const char* iid, void** obj) {
  if (!obj) return kInvalidArgument;
  if (AnswerInterface<IPlugFrame>(iid, this, obj) || AnswerInterface<FUnknown>(iid, this, obj)) return kResultOk;
  *obj = nullptr;
  return kNoInterface;
}

tresult PlugFrame::resizeView(IPlugView* view, ViewRect* newSize) {
  if (!view || !newSize) return kInvalidArgument;
  // Each request is recorded and granted unchanged; the view's answer to onSize is not checked.
  resizes.push_back(*newSize);
  view->onSize(newSize);
  return kResultOk;
}

tresult AttributeList::queryInterface(const char* iid, void** obj) {
  if (!obj) return kInvalidArgument;
  if (AnswerInterface<IAttributeList>(iid, this, obj) || AnswerInterface<FUnknown>(iid, this, obj)) return kResultOk;
  *obj = nullptr;
  return kNoInterface;
}

tresult AttributeList::setInt(AttrID id, int64 value) {
  if (!id) return kInvalidArgument;
  return NoThrow([&] {
    // Replaces any earlier value for the id, whatever its type; building the key string is the
    // allocation NoThrow guards.
    mValues[id] = value;
    return kResultOk;
  });
}

tresult AttributeList::getInt(AttrID id, int64& value) {
  // A null id counts as not found, so the getters answer kResultFalse rather than
  // kInvalidArgument.
  auto it = id ? mValues.find(id) : mValues.end();
  if (it == mValues.end() || !std::holds_alternative<int64>(it->second)) return kResultFalse;
  value = std::get<int64>(it->second);
  return kResultOk;
}

tresult AttributeList::setFloat(AttrID id, double value) {
  if (!id) return kInvalidArgument;
  return NoThrow([&] {
    mValues[id] = value;
    return kResultOk;
  });
}

tresult AttributeList::getFloat(AttrID id, double& value) {
  auto it = id ? mValues.find(id) : mValues.end();
  if (it == mValues.end() || !std::holds_alternative<double>(it->second)) return kResultFalse;
  value = std::get<double>(it->second);
  return kResultOk;
}

tresult AttributeList::setString(AttrID id, const TChar* string) {
  if (!id || !string) return kInvalidArgument;
  return NoThrow([&] {
    mValues[id] = std::u16string(string);
    return kResultOk;
  });
}

tresult AttributeList::getString(AttrID id, TChar* string, uint32 sizeInBytes) {
  auto it = id ? mValues.find(id) : mValues.end();
  if (it == mValues.end() || !std::holds_alternative<std::u16string>(it->second)) return kResultFalse;
  // The type check comes first, so a missing or mistyped value answers kResultFalse even with a
  // null buffer.
  if (!string || sizeInBytes < sizeof(TChar)) return kInvalidArgument;
  const auto& s = std::get<std::u16string>(it->second);
  // The copy is cut short to leave room for the terminator: 10 bytes give 5 units, so "abcdef"
  // comes back as "abcd" plus 0; 3 bytes give 1 unit and an empty string.
  size_t units = sizeInBytes / sizeof(TChar);
  size_t n = std::min(units - 1, s.size());
  for (size_t i = 0; i < n; ++i) string[i] = s[i];
  string[n] = 0;
  return kResultOk;
}

tresult AttributeList::setBinary(AttrID id, const void* data, uint32 sizeInBytes) {
  // Null data is accepted only with size 0, which stores an empty blob.
  if (!id || (!data && sizeInBytes)) return kInvalidArgument;
  auto* p = static_cast<const uint8*>(data);
  return NoThrow([&] {
    mValues[id] = std::vector<uint8>(p, p + sizeInBytes);
    return kResultOk;
  });
}

tresult AttributeList::getBinary(AttrID id, const void*& data, uint32& sizeInBytes) {
  auto it = id ? mValues.find(id) : mValues.end();
  if (it == mValues.end() || !std::holds_alternative<std::vector<uint8>>(it->second)) return kResultFalse;
  const auto& v = std::get<std::vector<uint8>>(it->second);
  // The pointer refers to the list's own storage and is valid until this id is set again or the
  // list is destroyed.
  data = v.data();
  sizeInBytes = static_cast<uint32>(v.size());
  return kResultOk;
}

tresult Message::queryInterface(const char* iid, void** obj) {
  if (!obj) return kInvalidArgument;
  if (AnswerInterface<IMessage>(iid, this, obj) || AnswerInterface<FUnknown>(iid, this, obj)) return kResultOk;
  *obj = nullptr;
  return kNoInterface;
}

tresult ParamValueQueue::queryInterface(const char* iid, void** obj) {
  if (!obj) return kInvalidArgument;
  if (AnswerInterface<IParamValueQueue>(iid, this, obj) || AnswerInterface<FUnknown>(iid, this, obj)) return kResultOk;
  *obj = nullptr;
  return kNoInterface;
}

tresult ParamValueQueue::getPoint(int32 index, int32& sampleOffset, ParamValue& value) {
  if (index < 0 || index >= getPointCount()) return kResultFalse;
  sampleOffset = mPoints[static_cast<size_t>(index)].first;
  value = mPoints[static_cast<size_t>(index)].second;
  return kResultOk;
}

tresult ParamValueQueue::addPoint(int32 sampleOffset, ParamValue value, int32& index) {
  // A full queue refuses every point, even one that would only replace a value at an existing
  // offset.
  if (mPoints.size() == mPoints.capacity()) return kResultFalse;
  // Points stay ordered by offset; a point at an existing offset replaces it.
  for (size_t i = 0; i < mPoints.size(); ++i) {
    if (mPoints[i].first == sampleOffset) {
      mPoints[i].second = value;
      index = static_cast<int32>(i);
      return kResultOk;
    }
    if (mPoints[i].first > sampleOffset) {
      mPoints.insert(mPoints.begin() + static_cast<std::ptrdiff_t>(i), {sampleOffset, value});
      index = static_cast<int32>(i);
      return kResultOk;
    }
  }
  mPoints.emplace_back(sampleOffset, value);
  index = static_cast<int32>(mPoints.size()) - 1;
  return kResultOk;
}

// All maxParams queues are built here, each reserving maxPoints, so nothing is allocated while a
// block is filled.
ParameterChanges::ParameterChanges(int32 maxParams, int32 maxPoints) : mQueues(static_cast<size_t>(maxParams)) {
  for (auto& q : mQueues) q.Reserve(static_cast<size_t>(maxPoints));
}

tresult ParameterChanges::queryInterface(const char* iid, void** obj) {
  if (!obj) return kInvalidArgument;
  if (AnswerInterface<IParameterChanges>(iid, this, obj) || AnswerInterface<FUnknown>(iid, this, obj)) return kResultOk;
  *obj = nullptr;
  return kNoInterface;
}

IParamValueQueue* ParameterChanges::getParameterData(int32 index) {
  // Only the first mUsed queues are visible; the others keep points from earlier blocks but are
  // never returned.
  if (index < 0 || index >= mUsed) return nullptr;
  return &mQueues[static_cast<size_t>(index)];
}

IParamValueQueue* ParameterChanges::addParameterData(const ParamID& id, int32& index) {
  // An id already present in this block reuses its queue, so each parameter has one queue per
  // block.
  for (int32 i = 0; i < mUsed; ++i) {
    if (mQueues[static_cast<size_t>(i)].getParameterId() == id) {
      index = i;
      return &mQueues[static_cast<size_t>(i)];
    }
  }
  // With every queue in use a new parameter gets null, and no index is written.
  if (mUsed >= static_cast<int32>(mQueues.size())) return nullptr;
  index = mUsed;
  // Reset drops the previous block's points while keeping the reserved storage.
  mQueues[static_cast<size_t>(mUsed)].Reset(id);
  return &mQueues[static_cast<size_t>(mUsed++)];
}

bool ParameterChanges::Add(ParamID id, int32 sampleOffset, ParamValue value) {
  int32 index = 0;
  IParamValueQueue* q = addParameterData(id, index);
  // False when no queue was free or that parameter's queue was full.
  return q && q->addPoint(sampleOffset, value, index) == kResultOk;
}

tresult EventList::queryInterface(const char* iid, void** obj) {
  if (!obj) return kInvalidArgument;
  if (AnswerInterface<IEventList>(iid, this, obj) || AnswerInterface<FUnknown>(iid, this, obj)) return kResultOk;
  *obj = nullptr;
  return kNoInterface;
}

tresult EventList::getEvent(int32 index, Event& e) {
  if (index < 0 || index >= getEventCount()) return kResultFalse;
  e = mEvents[static_cast<size_t>(index)];
  return kResultOk;
}

tresult EventList::addEvent(Event& e) {
  // Capacity is fixed by the constructor and never grows; Clear empties the list but keeps it.
  if (mEvents.size() == mEvents.capacity()) return kResultFalse;
  mEvents.push_back(e);
  return kResultOk;
}

}  // namespace vst3host
