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

// The ranges the page works with. Preferences are shared by every instance, so a value from a page or a
// file outside them is brought to the nearest end rather than stored for all.
constexpr int kMinDark = 0;
constexpr int kMaxDark = 2;
constexpr double kMinTilt = -12.0;  // dB per octave
constexpr double kMaxTilt = 12.0;
constexpr int kMinDbRange = -200;
constexpr int kMaxDbRange = -12;

// Each field brought into its range.
DisplayPreferences Clamped(DisplayPreferences prefs);

// A tilt value taken into prefs: clamped when finite, dropped (prefs unchanged) when not.
void TakeTilt(DisplayPreferences& prefs, double tilt);

// The decimal number at the start of a text, whatever the process's locale: leading white space, optional
// sign, digits with "." as the decimal point and an optional exponent. 0.0 when the text starts otherwise,
// NaN when the number is beyond a double's range.
double ParseDecimal(std::string_view text);

// Files larger than this are not preferences written by us and are ignored.
constexpr size_t kMaxFileBytes = 64 * 1024;

// Compact JSON with sorted keys: {"dark":0,"dbRange":-120,"tilt":0.0} for the defaults.
std::string ToText(const DisplayPreferences& prefs);

// Takes every usable key of a JSON object text over base, clamped to its range; anything else (and a
// non-finite tilt) leaves base as it is.
DisplayPreferences FromText(std::string_view text, DisplayPreferences base = {});

// Reads folder + "/preferences.json"; defaults when missing, too large, unreadable or not an object.
DisplayPreferences Load(const std::string& folder);

// Writes the file through a temporary file renamed over the old one, so a failed write keeps the
// previous file. Returns whether the new file is in place.
bool Save(const std::string& folder, const DisplayPreferences& prefs);

}  // namespace Preferences
