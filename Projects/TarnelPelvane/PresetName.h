#pragma once

#include <string>

// Whether a user preset name from the page may become a file name in the settings folder: valid UTF-8 of at
// most 200 bytes, with no path separator, drive or stream colon and no control character. Other names are
// refused, so a name can never reach a file outside the folder.
bool IsSafePresetName(const std::string& name);
