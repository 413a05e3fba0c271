/*
 * Loads a VST 3 module binary found from a bundle path, runs the platform entry function and gets
 * the plug-in factory from its GetPluginFactory export. Unload undoes these steps in reverse
 * order. Library holds the native handle and whether the entry function succeeded, so the exit
 * function runs only after a successful entry. Classes describes each factory class through the
 * richest class-info call the factory answers.
 */
#include <vst3host/Module.h>

#include <cstring>

#include <loader/BundleBinary.h>
#include <loader/ModuleLibrary.h>
#include <vst3/StringConvert.h>

namespace vst3host {

using namespace vst3;

// Shared by Load and Unload; entered stays false when the entry function failed, so Unload then
// closes the library without calling the exit function.
struct Module::Library {
  void* handle = nullptr;
  bool entered = false;
};

std::string Module::BinaryInBundle(const std::string& path) {
  return loader::BinaryInBundle(path, ".vst3", platform::BundleArchFolder(), platform::BinarySuffix());
}

std::unique_ptr<Module> Module::Load(const std::string& path, std::string* error) {
  std::unique_ptr<Module> m(new Module);
  m->mLib = std::make_unique<Library>();
  m->mBinary = BinaryInBundle(path);
  m->mLib->handle = loader::OpenLibrary(m->mBinary, error);
  // Returning null destroys m, whose destructor calls Unload(nullptr), so a library already opened
  // is closed again without overwriting *error.
  if (!m->mLib->handle) return nullptr;
  if (!platform::EnterModule(m->mLib->handle, error)) return nullptr;
  m->mLib->entered = true;
  using GetFactory = IPluginFactory* (*)();
  auto get = reinterpret_cast<GetFactory>(loader::FindSymbol(m->mLib->handle, "GetPluginFactory"));
  if (!get) {
    if (error) *error = "no GetPluginFactory export in " + m->mBinary;
    return nullptr;
  }
  m->mFactory = Ptr<IPluginFactory>::Adopt(get());
  if (!m->mFactory) {
    if (error) *error = "GetPluginFactory returned null";
    return nullptr;
  }
  return m;
}

Module::~Module() { Unload(nullptr); }

bool Module::Unload(std::string* error) {
  // The factory is released first, while the library that holds its code is still loaded.
  mFactory.Reset();
  if (!mLib || !mLib->handle) return true;
  // True without calling the exit function when entry never ran.
  bool ok = !mLib->entered || platform::ExitModule(mLib->handle, error);
  mLib->entered = false;
  // Unloaded even when the exit function failed; the first failure is the one reported.
  std::string closing;
  // A close failure is reported only when the exit function succeeded, so the first failure is the
  // one kept.
  if (!loader::CloseLibrary(mLib->handle, &closing) && ok) {
    ok = false;
    if (error) *error = closing;
  }
  // A nulled handle makes a second Unload, such as the destructor after an explicit call, return
  // true at once.
  mLib->handle = nullptr;
  return ok;
}

void* Module::Symbol(const char* name) const {
  // Null once the module is unloaded, or when name is null.
  return mLib && mLib->handle && name ? loader::FindSymbol(mLib->handle, name) : nullptr;
}

PFactoryInfo Module::FactoryInfo() const {
  // Zeroed info when there is no factory; the call's result is ignored, so a failed call can leave
  // partly filled fields.
  PFactoryInfo info{};
  if (mFactory) mFactory->getFactoryInfo(&info);
  return info;
}

bool Module::FactoryInfo(PFactoryInfo& info, std::string* error) const {
  info = PFactoryInfo{};
  // With no factory the error reports kNotInitialized as the failing result.
  const tresult r = mFactory ? mFactory->getFactoryInfo(&info) : kNotInitialized;
  if (r == kResultOk) return true;
  if (error) *error = "IPluginFactory::getFactoryInfo failed: " + std::to_string(r);
  return false;
}

std::vector<ClassDescription> Module::Classes(std::string* error) const {
  std::vector<ClassDescription> out;
  if (!mFactory) return out;
  auto f2 = QueryInterface<IPluginFactory2>(mFactory.Get());
  auto f3 = QueryInterface<IPluginFactory3>(mFactory.Get());
  // Fixed-size char fields need not end with a terminator, so strnlen stops at the field size; for
  // example, a name that fills the whole field is still read in full.
  auto text = [](const char* s, size_t n) { return std::string(s, strnlen(s, n)); };
  int32 n = mFactory->countClasses();
  for (int32 i = 0; i < n; ++i) {
    ClassDescription d;
    PClassInfoW w{};
    PClassInfo2 c2{};
    PClassInfo c{};
    // For each index the Unicode info is tried first, then PClassInfo2, then the basic PClassInfo;
    // the first call that succeeds fills d, and only the basic form leaves vendor, versions, flags
    // and subcategories empty.
    if (f3 && f3->getClassInfoUnicode(i, &w) == kResultOk) {
      std::memcpy(d.cid.bytes, w.cid, 16);
      d.cardinality = w.cardinality;
      d.category = text(w.category, sizeof w.category);
      d.name = ToUtf8(w.name, PClassInfo::kNameSize);
      d.classFlags = w.classFlags;
      d.subCategories = text(w.subCategories, sizeof w.subCategories);
      d.vendor = ToUtf8(w.vendor, PClassInfo2::kVendorSize);
      d.version = ToUtf8(w.version, PClassInfo2::kVersionSize);
      d.sdkVersion = ToUtf8(w.sdkVersion, PClassInfo2::kVersionSize);
    } else if (f2 && f2->getClassInfo2(i, &c2) == kResultOk) {
      std::memcpy(d.cid.bytes, c2.cid, 16);
      d.cardinality = c2.cardinality;
      d.category = text(c2.category, sizeof c2.category);
      d.name = text(c2.name, sizeof c2.name);
      d.classFlags = c2.classFlags;
      d.subCategories = text(c2.subCategories, sizeof c2.subCategories);
      d.vendor = text(c2.vendor, sizeof c2.vendor);
      d.version = text(c2.version, sizeof c2.version);
      d.sdkVersion = text(c2.sdkVersion, sizeof c2.sdkVersion);
    } else if (mFactory->getClassInfo(i, &c) == kResultOk) {
      std::memcpy(d.cid.bytes, c.cid, 16);
      d.cardinality = c.cardinality;
      d.category = text(c.category, sizeof c.category);
      d.name = text(c.name, sizeof c.name);
    } else if (error) {
      *error = "the factory cannot describe class " + std::to_string(i) + " of " + std::to_string(n);
      // When the caller asks for errors, one class that cannot be described empties the whole
      // list; without an error pointer that class is skipped.
      return {};
    } else {
      continue;
    }
    out.push_back(std::move(d));
  }
  return out;
}

}  // namespace vst3host
