/*
 * Loads an AAX module binary, resolves its seven ACF exports, starts it and records the
 * description its plug-in registration reports, then holds it until Unload shuts it down, drops
 * the description and closes the library. HostServices is handed to every export call and collects
 * the module's assertion reports under a mutex, so Reports can be read afterwards. Load returns
 * either a started module with its description, or null with a reason. Once startup has succeeded,
 * a null return still runs ACFShutdown and closes the library through the destructor.
 */
#include <aaxhost/Module.h>

#include <loader/BundleBinary.h>
#include <loader/ModuleLibrary.h>

namespace aaxhost {

AAX_Result HostServices::HandleAssertFailure(const char* file, int32_t line, const char* condition) {
  std::lock_guard<std::mutex> lock(mMutex);
  try {
    // Kept as "file(line): condition", e.g. "a.cpp(12): x"; a null file or condition becomes empty
    // text.
    mReports.push_back(std::string(file ? file : "") + "(" + std::to_string(line) +
                       "): " + (condition ? condition : ""));
  } catch (...) {
    // Nothing may be thrown into the module; the assertion still fails the run.
    ++mLost;
  }
  return AAX_SUCCESS;
}

std::vector<std::string> HostServices::Reports() const {
  std::lock_guard<std::mutex> lock(mMutex);
  std::vector<std::string> reports = mReports;
  // Each lost report still counts as one assertion, so the number of assertions stays right.
  for (int i = 0; i < mLost; ++i) reports.emplace_back("an assertion whose report was lost for want of memory");
  return reports;
}

std::string Module::BinaryInBundle(const std::string& path) {
  return loader::BinaryInBundle(path, ".aaxplugin", platform::BundleArchFolder(), platform::BinarySuffix());
}

std::unique_ptr<Module> Module::Load(const std::string& path, std::string* error) {
  std::unique_ptr<Module> m(new Module());
  m->mBinary = BinaryInBundle(path);
  m->mLibrary = loader::OpenLibrary(m->mBinary, error);
  if (!m->mLibrary) return nullptr;
  auto find = [&](const char* name, auto& out) {
    out = reinterpret_cast<std::remove_reference_t<decltype(out)>>(loader::FindSymbol(m->mLibrary, name));
    // Only an empty message is filled, so the first missing export is the one named.
    if (!out && error && error->empty()) *error = std::string("no ") + name + " export";
    return out != nullptr;
  };
  bool ok = find("ACFStartup", m->mStartup);
  // find runs before && ok, so every export is looked up even after one is missing.
  ok = find("ACFShutdown", m->mShutdown) && ok;
  ok = find("ACFRegisterPlugin", m->mRegisterPlugin) && ok;
  ok = find("ACFRegisterComponent", m->mRegisterComponent) && ok;
  ok = find("ACFGetClassFactory", m->mGetClassFactory) && ok;
  ok = find("ACFCanUnloadNow", m->mCanUnloadNow) && ok;
  ok = find("ACFGetSDKVersion", m->mGetSdkVersion) && ok;
  if (!ok) {
    loader::CloseLibrary(m->mLibrary, nullptr);
    m->mLibrary = nullptr;
    return nullptr;
  }
  if (m->mStartup(&m->mServices) != AAX_SUCCESS) {
    if (error) *error = "ACFStartup failed";
    // Startup failed, so no shutdown is owed; the destructor then only closes the library.
    m->mShutdown = nullptr;
    return nullptr;
  }
  // From here on a null return destroys m, whose destructor runs ACFShutdown and closes the
  // library.
  const AAX_Result version = m->mGetSdkVersion(&m->mSdkVersion);
  if (version != AAX_SUCCESS) {
    if (error) *error = "ACFGetSDKVersion failed with " + std::to_string(version);
    return nullptr;
  }
  m->mCollection = std::make_unique<RecordingCollection>();
  m->mRegisterResult = m->mRegisterPlugin(&m->mServices, m->mCollection.get());
  if (m->mRegisterResult != AAX_SUCCESS) {
    if (error) *error = "ACFRegisterPlugin failed with " + std::to_string(m->mRegisterResult);
    return nullptr;
  }
  // A call the collection could not record would leave the description incomplete, so it fails the
  // load.
  if (const int lost = m->mCollection->LostCalls()) {
    if (error) *error = "out of memory recording the module's description (" + std::to_string(lost) + " calls lost)";
    return nullptr;
  }
  return m;
}

Module::~Module() { Unload(nullptr); }

bool Module::Unload(std::string* error) {
  bool ok = true;
  if (mShutdown) {
    const AAX_Result r = mShutdown(&mServices);
    mShutdown = nullptr;
    if (r != AAX_SUCCESS) {
      ok = false;
      if (error) *error = "ACFShutdown failed with " + std::to_string(r);
    }
  }
  // The description holds procedure pointers into the binary; it goes before the binary does.
  mCollection.reset();
  if (mLibrary) {
    // Unloaded even when the shutdown failed; the first failure is the one reported.
    std::string closing;
    // The && ok keeps a shutdown failure's message when closing fails too.
    if (!loader::CloseLibrary(mLibrary, &closing) && ok) {
      ok = false;
      if (error) *error = closing;
    }
    mLibrary = nullptr;
  }
  return ok;
}

void* Module::Symbol(const char* name) const { return loader::FindSymbol(mLibrary, name); }

// False when the module has no such export; the export is handed a non-const services pointer.
bool Module::CanUnloadNow() const { return mCanUnloadNow && mCanUnloadNow(const_cast<HostServices*>(&mServices)) == AAX_SUCCESS; }

AAX_Result Module::RegisterComponent(uint32_t index) {
  // Needs a loaded module: the export is called without a check, and after Unload the description
  // is gone.
  return mRegisterComponent(&mServices, index, mCollection.get());
}

AAX_Result Module::GetClassFactory(uint32_t classId, void** factory) {
  return mGetClassFactory(&mServices, classId, factory);
}

}  // namespace aaxhost
