#pragma once
// Where a host finds a module's binary in a bundle folder: <bundle>/Contents/<arch folder>/<name><suffix>, the
// name being the bundle folder's own name less its extension (".vst3", ".aaxplugin").
#include <string>

namespace loader {

// The binary in the bundle folder at path; path itself when it names no folder (the binary given directly).
// The bundle's own name is the path's final name, split as every path is (fx::FinalNameStart) with trailing
// separators dropped; where that is "." or ".." ("." given from inside the bundle, "x.vst3/sub/.."), it is
// the name of the folder the path leads to, links followed. On Windows it is the final name of the path's full
// path (GetFullPathNameW), as the system opens the folder: "C:x.vst3" and "C:." name folders of drive C's
// current one, a trailing dot ("x.vst3.") is dropped, and "." and ".." are resolved by name.
std::string BinaryInBundle(const std::string& path, const std::string& extension, const std::string& archFolder,
                           const std::string& suffix);

}  // namespace loader
