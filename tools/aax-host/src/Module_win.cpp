/*
 * Gives the folder and suffix BinaryInBundle uses for a Windows bundle.
 */
#include <aaxhost/Module.h>

namespace aaxhost::platform {

const char* BundleArchFolder() { return "x64"; }
const char* BinarySuffix() { return ".aaxplugin"; }

}  // namespace aaxhost::platform
