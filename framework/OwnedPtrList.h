#pragma once

#include <cstdint>

#include "GrowBuffer.h"

namespace fx {

// A list of pointers to objects the list owns, on a GrowBuffer of page granularity. Entries may be null.
// Clear(true) deletes the items from the last to the first; the destructor does the same for whatever is
// still listed, so a holder that forgets to clear leaks nothing.
template <typename T>
class OwnedPtrList {
 public:
  using Deleter = void (*)(T* item);

  OwnedPtrList() : mBuf(GrowBuffer::kPageGranularity) {}
  OwnedPtrList(const OwnedPtrList&) = delete;
  OwnedPtrList& operator=(const OwnedPtrList&) = delete;
  ~OwnedPtrList() { Clear(true); }

  int32_t GetSize() const { return mBuf.GetSize() / int32_t(sizeof(T*)); }

  // The entry at index, or null when the index is outside the list.
  T* Get(int32_t index) const {
    if (index < 0 || index >= GetSize()) return nullptr;
    return Items()[index];
  }

  // Appends an entry. On failure the list is unchanged, the item stays the caller's and the result is false.
  bool Add(T* item) {
    const int32_t count = GetSize();
    if (count >= kMaxEntries) return false;
    const int32_t bytes = (count + 1) * int32_t(sizeof(T*));
    mBuf.Resize(bytes);
    if (mBuf.GetSize() != bytes) return false;
    Items()[count] = item;
    return true;
  }

  // Empties the list, keeping its storage. With deleteItems the items go from the last to the first; each
  // entry leaves the list before its item is deleted, so a deleter sees the list without it.
  void Clear(bool deleteItems, Deleter deleter = nullptr) {
    if (deleteItems) {
      for (int32_t i = GetSize() - 1; i >= 0; --i) {
        T* item = Items()[i];
        mBuf.Resize(i * int32_t(sizeof(T*)));
        if (!item) continue;
        if (deleter) {
          deleter(item);
        } else {
          delete item;
        }
      }
    }
    mBuf.Resize(0);
  }

 private:
  static constexpr int32_t kMaxEntries = INT32_MAX / int32_t(sizeof(T*)) - 1;
  T** Items() const { return reinterpret_cast<T**>(mBuf.Data()); }

  GrowBuffer mBuf;
};

}  // namespace fx
