#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <nlohmann/json.hpp>

#include "DisplayPreferences.h"
#include "UserFiles.h"

namespace Preferences {

using json = nlohmann::json;

namespace {

constexpr const char* kFileName = "preferences.json";

int SaturateToInt32(double v) {
  if (std::isnan(v)) return 0;
  v = std::trunc(v);
  if (v <= static_cast<double>(std::numeric_limits<int>::min())) return std::numeric_limits<int>::min();
  if (v >= static_cast<double>(std::numeric_limits<int>::max())) return std::numeric_limits<int>::max();
  return static_cast<int>(v);
}

}  // namespace

bool ToInt32(const void* jsonValue, int& out) {
  const json& v = *static_cast<const json*>(jsonValue);
  if (v.is_boolean()) {
    out = v.get<bool>() ? 1 : 0;
  } else if (v.is_number_unsigned()) {
    const uint64_t u = v.get<uint64_t>();
    out = u > static_cast<uint64_t>(std::numeric_limits<int>::max()) ? std::numeric_limits<int>::max()
                                                                     : static_cast<int>(u);
  } else if (v.is_number_integer()) {
    const int64_t i = v.get<int64_t>();
    out = i < std::numeric_limits<int>::min()   ? std::numeric_limits<int>::min()
          : i > std::numeric_limits<int>::max() ? std::numeric_limits<int>::max()
                                                : static_cast<int>(i);
  } else if (v.is_number_float()) {
    out = SaturateToInt32(v.get<double>());
  } else {
    return false;
  }
  return true;
}

DisplayPreferences Clamped(DisplayPreferences prefs) {
  prefs.dark = std::clamp(prefs.dark, kMinDark, kMaxDark);
  prefs.dbRange = std::clamp(prefs.dbRange, kMinDbRange, kMaxDbRange);
  if (std::isfinite(prefs.tilt)) prefs.tilt = std::clamp(prefs.tilt, kMinTilt, kMaxTilt);
  else prefs.tilt = DisplayPreferences{}.tilt;
  return prefs;
}

void TakeTilt(DisplayPreferences& prefs, double tilt) {
  if (std::isfinite(tilt)) prefs.tilt = std::clamp(tilt, kMinTilt, kMaxTilt);
}

double ParseDecimal(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
  // from_chars takes a leading "-" but not a "+".
  if (i < text.size() && text[i] == '+') ++i;
  double v = 0.0;
  const std::from_chars_result r = std::from_chars(text.data() + i, text.data() + text.size(), v);
  if (r.ec == std::errc::result_out_of_range) return std::nan("");
  return r.ec == std::errc() ? v : 0.0;
}

std::string ToText(const DisplayPreferences& prefs) {
  json j{{"dark", prefs.dark}, {"tilt", prefs.tilt}, {"dbRange", prefs.dbRange}};
  return j.dump(-1, ' ', false, json::error_handler_t::replace);
}

DisplayPreferences FromText(std::string_view text, DisplayPreferences base) {
  json j = json::parse(text.begin(), text.end(), nullptr, false, false);
  if (j.is_discarded() || !j.is_object()) return base;
  int v = 0;
  if (auto it = j.find("dark"); it != j.end() && ToInt32(&*it, v)) base.dark = std::clamp(v, kMinDark, kMaxDark);
  if (auto it = j.find("tilt"); it != j.end() && it->is_number()) TakeTilt(base, it->get<double>());
  if (auto it = j.find("dbRange"); it != j.end() && ToInt32(&*it, v))
    base.dbRange = std::clamp(v, kMinDbRange, kMaxDbRange);
  return base;
}

DisplayPreferences Load(const std::string& folder) {
  UserFiles::EnsureFolder(folder);
  std::string text;
  if (!UserFiles::ReadFile(folder + "/" + kFileName, kMaxFileBytes, text)) return DisplayPreferences{};
  return FromText(text);
}

bool Save(const std::string& folder, const DisplayPreferences& prefs) {
  const std::string text = ToText(prefs);
  return UserFiles::WriteFileReplacing(folder + "/" + kFileName, text.data(), text.size());
}

}  // namespace Preferences
