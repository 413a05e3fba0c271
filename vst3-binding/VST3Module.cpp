// The module's outer face: the entry hooks, GetPluginFactory with its one effect class, and the create
// function that builds a plug-in instance.
#include <cstring>
#include <new>

#include <vst3/ModuleEntry.h>
#include <vst3/PluginFactory.h>
#include <vst3/StringConvert.h>

#include "Folders.h"
#include "TarnelPelvane.h"

namespace {

// Class identifier words; the last two are the maker and product codes of the plug-in's setup record.
constexpr vst3::uint32 kClassWord1 = 0xF2AEE70D;
constexpr vst3::uint32 kClassWord2 = 0x00DE4F4E;
constexpr vst3::uint32 kMakerCode = vst3::FourCC("TrNl");
constexpr vst3::uint32 kProductCode = vst3::FourCC("ravO");

vst3::PluginFactory* gFactory = nullptr;

vst3::FUnknown* NewVST3PlugIn(void*) {
  TarnelPelvane* plugin = NewPluginInstance(fx::InstanceInfo{});
  return plugin ? static_cast<vst3::IAudioProcessor*>(plugin) : nullptr;
}

const vst3::PClassInfo2& ClassInfo() {
  static const vst3::PClassInfo2 info = [] {
    vst3::PClassInfo2 c{};
    const vst3::Uid cid = vst3::MakeUid(kClassWord1, kClassWord2, kMakerCode, kProductCode);
    std::memcpy(c.cid, cid.bytes, sizeof c.cid);
    c.cardinality = vst3::PClassInfo::kManyInstances;
    vst3::CopyText(c.category, sizeof c.category, vst3::kVstAudioEffectClass);
    vst3::CopyText(c.name, sizeof c.name, "TarnelPelvane");
    c.classFlags = vst3::kSimpleModeSupported;
    vst3::CopyText(c.subCategories, sizeof c.subCategories, "Fx");
    // No class vendor: hosts fall back to the factory's.
    vst3::CopyText(c.version, sizeof c.version, "1.1.1");
    vst3::CopyText(c.sdkVersion, sizeof c.sdkVersion, vst3::kVstVersionString);
    return c;
  }();
  return info;
}

}  // namespace

namespace vst3 {

bool InitModule() {
  fx::SetModuleHandle(ModuleHandle());
  return true;
}

bool DeinitModule() { return true; }

}  // namespace vst3

extern "C" VST3_EXPORT vst3::IPluginFactory* GetPluginFactory() {
  if (gFactory) {
    gFactory->addRef();
    return gFactory;
  }
  vst3::PFactoryInfo info{};
  vst3::CopyText(info.vendor, sizeof info.vendor, "Tarnel");
  vst3::CopyText(info.url, sizeof info.url, "https://www.tarnel.com");
  vst3::CopyText(info.email, sizeof info.email, "support@tarnel.com");
  info.flags = vst3::PFactoryInfo::kUnicode;
  auto* factory = new (std::nothrow) vst3::PluginFactory(info);
  if (!factory) return nullptr;
  // The host's last release deletes the factory; the pointer is cleared then, so a later call makes a new
  // one instead of handing out freed memory.
  factory->ClearOnDestroy(&gFactory);
  factory->registerClass(ClassInfo(), NewVST3PlugIn);
  gFactory = factory;
  return factory;
}
