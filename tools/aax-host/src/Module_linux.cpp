/*
 * Gives the folder and suffix BinaryInBundle uses for a Linux bundle.
 */
#include <aaxhost/Module.h>

namespace aaxhost::platform {

const char* BundleArchFolder() { return "x86_64-linux"; }
const char* BinarySuffix() { return ".so"; }

}  // namespace aaxhost::platform
