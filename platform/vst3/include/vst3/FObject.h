#pragma once
// Reference counting and named run-time class queries shared by the plug-in-side helper classes.
#include <atomic>
#include <cstring>

#include <vst3/Unknown.h>

namespace vst3 {

class FObject {
 public:
  FObject() = default;
  FObject(const FObject&) = delete;
  FObject& operator=(const FObject&) = delete;
  virtual ~FObject() = default;

  // The class's own name for run-time queries.
  virtual const char* isA() const { return "FObject"; }
  // Whether the object is of the named class, or, when askBaseClass, of one of its bases.
  virtual bool isTypeOf(const char* name, bool askBaseClass = true) const { return Is(name, "FObject"); }

  uint32 RefCount() const { return mRefs.load(); }

 protected:
  static bool Is(const char* a, const char* b) { return a && std::strcmp(a, b) == 0; }
  uint32 AddRefImpl() { return mRefs.fetch_add(1) + 1; }
  uint32 ReleaseImpl() {
    uint32 n = mRefs.fetch_sub(1) - 1;
    if (n == 0) delete this;
    return n;
  }

 private:
  std::atomic<uint32> mRefs{1};
};

// Answers queryInterface for one interface of an object: stores the interface pointer with one added
// reference. `self` is already cast to the interface.
template <class I>
bool AnswerInterface(const char* iid, I* self, void** obj) {
  if (!I::iid.Matches(iid)) return false;
  self->addRef();
  *obj = self;
  return true;
}

}  // namespace vst3
