#pragma once

#include <string>
#include <string_view>

// The page's display preferences, kept for every instance in "preferences.json" of the settings folder.
struct DisplayPreferences {
  int dark = 0;         // colour mode: 0 follows the system, 1 light, 2 dark
  double tilt = 0.0;    // spectrum tilt
  int dbRange = -120;   // displayed dB range
};

namespace Preferences {

// Files larger than this are not preferences written by us and are ignored.
constexpr size_t kMaxFileBytes = 64 * 1024;

// Compact JSON with sorted keys: {"dark":0,"dbRange":-120,"tilt":0.0} for the defaults.
std::string ToText(const DisplayPreferences& prefs);

// Takes every usable key of a JSON object text over base; anything else leaves base as it is.
DisplayPreferences FromText(std::string_view text, DisplayPreferences base = {});

// Reads folder + "/preferences.json"; defaults when missing, too large, unreadable or not an object.
DisplayPreferences Load(const std::string& folder);

// Writes the file through a temporary file renamed over the old one, so a failed write keeps the
// previous file. Returns whether the new file is in place.
bool Save(const std::string& folder, const DisplayPreferences& prefs);

// Integer of a JSON number or boolean, saturated to the 32-bit range (floating point cut toward zero).
// Returns false for other types.
bool ToInt32(const void* jsonValue, int& out);

}  // namespace Preferences
