#pragma once

#include <string>

// Whether a user preset name from the page may become a file name in the settings folder: valid UTF-8 of 1 to
// 200 bytes, with no path separator, drive or stream colon and no control character. Other names are
// refused, so a name can never reach a file outside the folder. Windows device names (CON, NUL, COM1, LPT1,
// ... with or without an extension) are refused on every platform.
bool IsSafePresetName(const std::string& name);

// The user preset that a file of the settings folder holds: its name without the ".fxp" ending, which must be
// spelt exactly so (lower case, last). False for any other file name ("b.FXP", "c.fxp.bak").
bool PresetNameOfFile(const std::string& fileName, std::string& presetName);
