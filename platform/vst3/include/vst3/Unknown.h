#pragma once
// The base interface every VST 3 object implements, the plug-in base interface, and a small owning
// pointer for interface references.
#include <utility>

#include <vst3/Types.h>

namespace vst3 {

class FUnknown {
 public:
  static constexpr Uid iid = MakeUid(0x00000000, 0x00000000, 0xC0000000, 0x00000046);
  virtual tresult queryInterface(const char* iid, void** obj) = 0;
  virtual uint32 addRef() = 0;
  virtual uint32 release() = 0;
};

class IPluginBase : public FUnknown {
 public:
  static constexpr Uid iid = MakeUid(0x22888DDB, 0x156E45AE, 0x8358B348, 0x08190625);
  virtual tresult initialize(FUnknown* context) = 0;
  virtual tresult terminate() = 0;
};

static_assert(sizeof(FUnknown) == sizeof(void*) && sizeof(IPluginBase) == sizeof(void*));

// Holds one reference to an interface and releases it when done.
template <class T>
class Ptr {
 public:
  Ptr() = default;
  // Takes over a reference the caller already owns.
  static Ptr Adopt(T* p) {
    Ptr r;
    r.mPtr = p;
    return r;
  }
  // Adds a reference of its own.
  static Ptr Share(T* p) {
    if (p) p->addRef();
    return Adopt(p);
  }
  Ptr(const Ptr& o) : mPtr(o.mPtr) {
    if (mPtr) mPtr->addRef();
  }
  Ptr(Ptr&& o) noexcept : mPtr(std::exchange(o.mPtr, nullptr)) {}
  Ptr& operator=(Ptr o) noexcept {
    std::swap(mPtr, o.mPtr);
    return *this;
  }
  ~Ptr() { Reset(); }
  void Reset() {
    if (mPtr) std::exchange(mPtr, nullptr)->release();
  }
  T* Get() const { return mPtr; }
  T* operator->() const { return mPtr; }
  explicit operator bool() const { return mPtr != nullptr; }
  // Out-parameter for calls that hand over a new reference.
  void** OutVoid() {
    Reset();
    return reinterpret_cast<void**>(&mPtr);
  }
  T* Detach() { return std::exchange(mPtr, nullptr); }

 private:
  T* mPtr = nullptr;
};

// Asks an object for another of its interfaces; an empty pointer when it has none.
template <class T>
Ptr<T> QueryInterface(FUnknown* from) {
  Ptr<T> r;
  if (from && from->queryInterface(T::iid.Data(), r.OutVoid()) != kResultOk) r.Detach();
  return r;
}

}  // namespace vst3
