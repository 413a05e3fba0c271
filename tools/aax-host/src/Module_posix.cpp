// Where a Linux bundle keeps the binary: Contents/x86_64-linux/<name>.so. (A macOS bundle's Contents/MacOS is
// not looked in; its binary can be given directly.)
#include <aaxhost/Module.h>

namespace aaxhost::platform {

const char* BundleArchFolder() { return "x86_64-linux"; }
const char* BinarySuffix() { return ".so"; }

}  // namespace aaxhost::platform
