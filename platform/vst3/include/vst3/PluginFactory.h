#pragma once
// The class factory a module hands out from GetPluginFactory: describes its classes and creates them.
#include <vector>

#include <vst3/Factory.h>
#include <vst3/FObject.h>

namespace vst3 {

using CreateFunction = FUnknown* (*)(void* context);

class PluginFactory : public FObject, public IPluginFactory3 {
 public:
  explicit PluginFactory(const PFactoryInfo& info);
  ~PluginFactory() override;

  tresult queryInterface(const char* iid, void** obj) override;
  uint32 addRef() override { return AddRefImpl(); }
  uint32 release() override { return ReleaseImpl(); }

  tresult getFactoryInfo(PFactoryInfo* info) override;
  int32 countClasses() override { return static_cast<int32>(mClasses.size()); }
  tresult getClassInfo(int32 index, PClassInfo* info) override;
  tresult createInstance(FIDString cid, FIDString iid, void** obj) override;
  tresult getClassInfo2(int32 index, PClassInfo2* info) override;
  tresult getClassInfoUnicode(int32 index, PClassInfoW* info) override;
  tresult setHostContext(FUnknown* context) override;

  bool registerClass(const PClassInfo2& info, CreateFunction create, void* context = nullptr);

  // The factory clears *slot when it is destroyed, so a module's cached factory pointer never dangles once
  // the host has released the last reference.
  void ClearOnDestroy(PluginFactory** slot) { mSlot = slot; }

  const char* isA() const override { return "CPluginFactory"; }
  bool isTypeOf(const char* name, bool askBaseClass = true) const override {
    return Is(name, "CPluginFactory") || (askBaseClass && FObject::isTypeOf(name, true));
  }

 private:
  struct Entry {
    PClassInfo2 info;
    CreateFunction create;
    void* context;
  };
  PFactoryInfo mInfo;
  std::vector<Entry> mClasses;
  Ptr<FUnknown> mHostContext;
  PluginFactory** mSlot = nullptr;
};

}  // namespace vst3
