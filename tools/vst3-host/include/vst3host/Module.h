#pragma once
// A VST 3 module loaded through its exports: the bundle's binary is opened, its entry function called,
// and the factory taken from GetPluginFactory. Destruction releases the factory, calls the exit function
// and unloads the binary, in that order.
#include <memory>
#include <string>
#include <vector>

#include <vst3/Vst3.h>

namespace vst3host {

struct ClassDescription {
  vst3::Uid cid;
  std::string category;
  std::string name;
  std::string vendor;       // empty when the class names none
  std::string version;
  std::string sdkVersion;
  std::string subCategories;
  vst3::uint32 classFlags = 0;
  vst3::int32 cardinality = 0;
};

class Module {
 public:
  // path: a bundle folder (<Name>.vst3) or the binary itself. Null with a reason on failure.
  static std::unique_ptr<Module> Load(const std::string& path, std::string* error);
  ~Module();
  Module(const Module&) = delete;
  Module& operator=(const Module&) = delete;

  vst3::IPluginFactory* Factory() const { return mFactory.Get(); }
  const std::string& BinaryPath() const { return mBinary; }
  // An exported symbol of the module; null when it has none.
  void* Symbol(const char* name) const;
  vst3::PFactoryInfo FactoryInfo() const;
  // The same, checked: false with the reason when the factory does not give it.
  bool FactoryInfo(vst3::PFactoryInfo& info, std::string* error) const;
  // Class descriptions, from the richest factory interface the module offers. A class the factory cannot
  // describe ends the list: with error given, it then holds the reason and the list is empty.
  std::vector<ClassDescription> Classes(std::string* error = nullptr) const;
  // Releases the factory, calls the exit function and unloads the binary, as the destructor does; false with
  // the reason when the exit function or the unloading failed. Called at most once.
  bool Unload(std::string* error);

  // The binary inside a bundle for this platform; the path itself when it is not a folder.
  static std::string BinaryInBundle(const std::string& path);

 private:
  Module() = default;
  struct Library;
  std::unique_ptr<Library> mLib;
  std::string mBinary;
  vst3::Ptr<vst3::IPluginFactory> mFactory;
};

// Platform part: calling the entry and exit functions, and where a bundle keeps the binary. The binary is
// opened, searched and closed through loader::OpenLibrary, FindSymbol and CloseLibrary.
namespace platform {
bool EnterModule(void* library, std::string* error);
bool ExitModule(void* library, std::string* error);
const char* BundleArchFolder();
const char* BinarySuffix();
}  // namespace platform

}  // namespace vst3host
