// Fuzz target for the preferences file: whatever the text, the values read are inside the page's ranges and
// are exactly those a JSON tree of the text gives (the way the file was read before, kept here as the
// reference); the text written for them, and for raw values made of the input's bytes, is the tree's to the
// byte, and reads back as the values written.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "DisplayPreferences.h"

namespace {

using json = nlohmann::json;

bool TreeInt(const json& v, int& out) {
  constexpr int kMin = std::numeric_limits<int>::min(), kMax = std::numeric_limits<int>::max();
  if (v.is_boolean()) {
    out = v.get<bool>() ? 1 : 0;
  } else if (v.is_number_unsigned()) {
    const uint64_t u = v.get<uint64_t>();
    out = u > uint64_t(kMax) ? kMax : int(u);
  } else if (v.is_number_integer()) {
    const int64_t i = v.get<int64_t>();
    out = i < kMin ? kMin : i > kMax ? kMax : int(i);
  } else if (v.is_number_float()) {
    const double d = std::trunc(v.get<double>());
    out = std::isnan(d) ? 0 : d <= double(kMin) ? kMin : d >= double(kMax) ? kMax : int(d);
  } else {
    return false;
  }
  return true;
}

DisplayPreferences TreeFromText(std::string_view text, DisplayPreferences base) {
  const json j = json::parse(text.begin(), text.end(), nullptr, false, false);
  if (j.is_discarded() || !j.is_object()) return base;
  int v = 0;
  if (auto it = j.find("dark"); it != j.end() && TreeInt(*it, v))
    base.dark = std::clamp(v, Preferences::kMinDark, Preferences::kMaxDark);
  if (auto it = j.find("tilt"); it != j.end() && it->is_number()) Preferences::TakeTilt(base, it->get<double>());
  if (auto it = j.find("dbRange"); it != j.end() && TreeInt(*it, v))
    base.dbRange = std::clamp(v, Preferences::kMinDbRange, Preferences::kMaxDbRange);
  return base;
}

std::string TreeToText(const DisplayPreferences& prefs) {
  const json j{{"dark", prefs.dark}, {"tilt", prefs.tilt}, {"dbRange", prefs.dbRange}};
  return j.dump(-1, ' ', false, json::error_handler_t::replace);
}

// Bit for bit, so a -0.0 tilt read as 0.0 differs.
bool Same(const DisplayPreferences& a, const DisplayPreferences& b) {
  return a.dark == b.dark && a.dbRange == b.dbRange && std::memcmp(&a.tilt, &b.tilt, sizeof a.tilt) == 0;
}

bool InRange(const DisplayPreferences& p) {
  return p.dark >= Preferences::kMinDark && p.dark <= Preferences::kMaxDark && p.tilt >= Preferences::kMinTilt &&
         p.tilt <= Preferences::kMaxTilt && p.dbRange >= Preferences::kMinDbRange &&
         p.dbRange <= Preferences::kMaxDbRange;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  for (const DisplayPreferences& base : {DisplayPreferences{}, DisplayPreferences{2, -4.5, -90}}) {
    const DisplayPreferences read = Preferences::FromText(text, base);
    if (!Same(read, TreeFromText(text, base)) || !InRange(read)) std::abort();
    const std::string written = Preferences::ToText(read);
    if (written != TreeToText(read)) std::abort();
    if (!Same(Preferences::FromText(written, DisplayPreferences{1, 7.0, -50}), read)) std::abort();
  }
  // Any values at all, NaN and infinities among them, are written as a tree writes them.
  if (size >= 16) {
    DisplayPreferences raw;
    std::memcpy(&raw.dark, data, 4);
    std::memcpy(&raw.dbRange, data + 4, 4);
    std::memcpy(&raw.tilt, data + 8, 8);
    if (Preferences::ToText(raw) != TreeToText(raw)) std::abort();
  }
  return 0;
}
