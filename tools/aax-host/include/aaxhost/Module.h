#pragma once
// An AAX module loaded through its exports as an AAX host loads it: the binary inside the bundle is
// opened, ACFStartup called with the host's services, the SDK version read, and the description read into
// a recording collection through ACFRegisterPlugin. Destruction calls ACFShutdown and unloads the binary.
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <aax/AAX_Assert.h>
#include <aax/AAX_Exports.h>

#include <aaxhost/Collection.h>

namespace aaxhost {

// Records the module's assertion reports ("file(line): condition"). A report that could not be kept for want
// of memory is still counted, as "an assertion whose report was lost".
class HostServices : public AAX_IHostServices {
 public:
  AAX_Result HandleAssertFailure(const char* file, int32_t line, const char* condition) override;
  std::vector<std::string> Reports() const;

 private:
  mutable std::mutex mMutex;
  std::vector<std::string> mReports;
  int mLost = 0;
};

class Module {
 public:
  // path: a bundle folder (<Name>.aaxplugin) or the binary itself. Null with a reason on failure.
  static std::unique_ptr<Module> Load(const std::string& path, std::string* error);
  ~Module();
  Module(const Module&) = delete;
  Module& operator=(const Module&) = delete;

  const RecordingCollection& Description() const { return *mCollection; }
  AAX_Result RegisterResult() const { return mRegisterResult; }
  uint64_t SdkVersion() const { return mSdkVersion; }
  HostServices& Services() { return mServices; }
  const std::string& BinaryPath() const { return mBinary; }
  // An exported symbol; null when the module has none.
  void* Symbol(const char* name) const;
  // ACFCanUnloadNow: true when the module holds no objects.
  bool CanUnloadNow() const;
  // Calls ACFShutdown and unloads the binary, as the destructor does; false with the reason when either
  // failed. Called at most once.
  bool Unload(std::string* error);
  AAX_Result RegisterComponent(uint32_t index);
  AAX_Result GetClassFactory(uint32_t classId, void** factory);

  // The binary inside a bundle for this platform; the path itself when it is not a folder.
  static std::string BinaryInBundle(const std::string& path);

 private:
  Module() = default;
  void* mLibrary = nullptr;
  std::string mBinary;
  HostServices mServices;
  std::unique_ptr<RecordingCollection> mCollection;
  AAX_Result mRegisterResult = AAX_SUCCESS;
  uint64_t mSdkVersion = 0;
  ACFStartupProc mStartup = nullptr;
  ACFShutdownProc mShutdown = nullptr;
  ACFRegisterPluginProc mRegisterPlugin = nullptr;
  ACFRegisterComponentProc mRegisterComponent = nullptr;
  ACFGetClassFactoryProc mGetClassFactory = nullptr;
  ACFCanUnloadNowProc mCanUnloadNow = nullptr;
  ACFGetSDKVersionProc mGetSdkVersion = nullptr;
};

// Where a bundle keeps the binary here; it is opened, searched and closed through loader::OpenLibrary,
// FindSymbol and CloseLibrary.
namespace platform {
const char* BundleArchFolder();
const char* BinarySuffix();
}  // namespace platform

}  // namespace aaxhost
