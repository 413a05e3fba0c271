#pragma once
// Small reference-counting and callback helpers around the web view interfaces: a counted pointer, a base
// for objects that implement interfaces, handler objects made from functions, and strings that the
// interfaces hand out from the COM task allocator.
#include <atomic>
#include <cstring>
#include <functional>
#include <string>
#include <utility>

#include <webview2/WebView2.h>

namespace wv2 {

using WString = std::basic_string<WChar>;

// A counted reference to an interface.
template <class T>
class ComPtr {
 public:
  ComPtr() = default;
  ComPtr(std::nullptr_t) {}
  ComPtr(const ComPtr& other) : mPtr(other.mPtr) {
    if (mPtr) mPtr->AddRef();
  }
  ComPtr(ComPtr&& other) noexcept : mPtr(other.mPtr) { other.mPtr = nullptr; }
  ComPtr& operator=(ComPtr other) noexcept {
    std::swap(mPtr, other.mPtr);
    return *this;
  }
  ~ComPtr() { Reset(); }

  // Takes over a reference the caller owns.
  static ComPtr Adopt(T* raw) {
    ComPtr p;
    p.mPtr = raw;
    return p;
  }
  // Adds a reference of its own to a borrowed pointer.
  static ComPtr Share(T* raw) {
    if (raw) raw->AddRef();
    return Adopt(raw);
  }

  T* Get() const { return mPtr; }
  T* operator->() const { return mPtr; }
  explicit operator bool() const { return mPtr != nullptr; }
  // The address to receive an out-parameter into (the old reference is released first).
  T** Put() {
    Reset();
    return &mPtr;
  }
  void Reset() {
    if (T* p = std::exchange(mPtr, nullptr)) p->Release();
  }

  // The same object through another interface; null when it does not offer it.
  template <class U>
  ComPtr<U> As() const {
    ComPtr<U> out;
    if (mPtr) {
      void* raw = nullptr;
      if (!Failed(mPtr->QueryInterface(Iid<U>::value, &raw)) && raw) out = ComPtr<U>::Adopt(static_cast<U*>(raw));
    }
    return out;
  }

 private:
  T* mPtr = nullptr;
};

// An object implementing the given interfaces, counted from 1 at construction (hand it to ComPtr::Adopt).
// QueryInterface answers IUnknown, the listed interfaces and whatever FindInterface adds (base interfaces
// of a derived interface, for example).
template <class First, class... Rest>
class ComObject : public First, public Rest... {
 public:
  HRESULT TP_WV2_CALL QueryInterface(REFIID riid, void** object) override {
    if (!object) return kPointer;
    *object = nullptr;
    if (SameIid(riid, Iid<IUnknown>::value) || SameIid(riid, Iid<First>::value)) {
      *object = static_cast<First*>(this);
    } else {
      ((!*object && SameIid(riid, Iid<Rest>::value) ? void(*object = static_cast<Rest*>(this)) : void()), ...);
      if (!*object) *object = FindInterface(riid);
    }
    if (!*object) return kNoInterface;
    AddRef();
    return kOk;
  }
  ULONG TP_WV2_CALL AddRef() override { return ++mRefs; }
  ULONG TP_WV2_CALL Release() override {
    const ULONG left = --mRefs;
    if (left == 0) delete this;
    return left;
  }

 protected:
  ComObject() = default;
  virtual ~ComObject() = default;
  virtual void* FindInterface(REFIID) { return nullptr; }

 private:
  std::atomic<ULONG> mRefs{1};
};

namespace detail {
template <class Interface, class Signature>
class Callback;
template <class Interface, class C, class... Args>
class Callback<Interface, HRESULT (TP_WV2_CALL C::*)(Args...)> final : public ComObject<Interface> {
 public:
  explicit Callback(std::function<HRESULT(Args...)> f) : mFunction(std::move(f)) {}
  HRESULT TP_WV2_CALL Invoke(Args... args) override {
    // The runtime calls in from outside: nothing may escape back into it.
    try {
      return mFunction ? mFunction(args...) : kOk;
    } catch (...) {
      return kOk;
    }
  }

 private:
  std::function<HRESULT(Args...)> mFunction;
};
}  // namespace detail

// A handler object for a one-method handler interface, running f on Invoke.
template <class Interface, class F>
ComPtr<Interface> MakeCallback(F&& f) {
  using Signature = decltype(&Interface::Invoke);
  return ComPtr<Interface>::Adopt(new detail::Callback<Interface, Signature>(std::forward<F>(f)));
}

// A string the interfaces handed out; freed with the task allocator.
class TaskString {
 public:
  TaskString() = default;
  TaskString(const TaskString&) = delete;
  TaskString& operator=(const TaskString&) = delete;
  ~TaskString() { TaskFree(mText); }
  WChar** Put() {
    TaskFree(mText);
    mText = nullptr;
    return &mText;
  }
  const WChar* Get() const { return mText; }
  explicit operator bool() const { return mText != nullptr; }

 private:
  WChar* mText = nullptr;
};

// Length of a NUL-terminated UTF-16 text, stopping at limit (returns limit when it is not shorter).
inline size_t BoundedLength(const WChar* text, size_t limit) {
  size_t n = 0;
  while (n < limit && text[n]) ++n;
  return n;
}

// A fresh task-allocator copy of text (null for null), as getters hand strings out.
inline WChar* TaskCopy(const WChar* text) {
  if (!text) return nullptr;
  size_t n = 0;
  while (text[n]) ++n;
  auto* out = static_cast<WChar*>(TaskAlloc((n + 1) * sizeof(WChar)));
  if (out) std::memcpy(out, text, (n + 1) * sizeof(WChar));
  return out;
}

}  // namespace wv2
