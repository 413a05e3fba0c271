#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>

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

// Takes the usable keys of the root object while the parser reads the text, so no JSON tree is built:
// destroying one allocates, and that allocation failing inside a destructor would end the host's process
// while it makes an instance. Takes what reading a tree would: the root object's own keys only, numbers
// and booleans as integers, numbers as the tilt, and for a key that appears twice its later value.
class KeysReader final : public nlohmann::json_sax<json> {
 public:
  bool null() override { return true; }
  bool boolean(bool v) override {
    if (AtKnownKey() && mKey != kTilt) Slot() = v ? 1 : 0;
    return true;
  }
  bool number_integer(number_integer_t v) override {
    if (!AtKnownKey()) return true;
    if (mKey == kTilt) tilt = static_cast<double>(v);
    else Slot() = v < std::numeric_limits<int>::min()   ? std::numeric_limits<int>::min()
                  : v > std::numeric_limits<int>::max() ? std::numeric_limits<int>::max()
                                                        : static_cast<int>(v);
    return true;
  }
  bool number_unsigned(number_unsigned_t v) override {
    if (!AtKnownKey()) return true;
    if (mKey == kTilt) tilt = static_cast<double>(v);
    else Slot() = v > static_cast<uint64_t>(std::numeric_limits<int>::max()) ? std::numeric_limits<int>::max()
                                                                              : static_cast<int>(v);
    return true;
  }
  bool number_float(number_float_t v, const string_t&) override {
    if (!AtKnownKey()) return true;
    if (mKey == kTilt) tilt = v;
    else Slot() = SaturateToInt32(v);
    return true;
  }
  bool string(string_t&) override { return true; }
  bool binary(binary_t&) override { return true; }

  bool key(string_t& k) override {
    if (mDepth != 1) return true;
    // An earlier value of the key is replaced: a later one of another type leaves the key unused.
    mKey = k == "dark" ? kDark : k == "tilt" ? kTilt : k == "dbRange" ? kDbRange : kOther;
    if (mKey == kTilt) tilt.reset();
    else if (mKey != kOther) Slot().reset();
    return true;
  }

  // Keys at depth 1 are the root object's own: a root that is no object gives none.
  bool start_object(std::size_t) override { return Enter(); }
  bool start_array(std::size_t) override { return Enter(); }
  bool end_object() override { return Leave(); }
  bool end_array() override { return Leave(); }

  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

  std::optional<int> dark;
  std::optional<double> tilt;
  std::optional<int> dbRange;

 private:
  enum Key { kOther, kDark, kTilt, kDbRange };

  // A scalar directly inside the root object: the value of its latest key.
  bool AtKnownKey() const { return mDepth == 1 && mKey != kOther; }
  std::optional<int>& Slot() { return mKey == kDark ? dark : dbRange; }
  bool Enter() {
    ++mDepth;
    return true;
  }
  bool Leave() {
    --mDepth;
    return true;
  }

  int mDepth = 0;
  Key mKey = kOther;
};

}  // namespace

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

// Written as text rather than as a JSON tree, whose destruction allocates (see KeysReader). The tilt goes
// through the library as a single value, for its number form (null when not finite); freeing one never
// allocates. The keys stand in the sorted order of the files written so far.
std::string ToText(const DisplayPreferences& prefs) {
  return R"({"dark":)" + std::to_string(prefs.dark) + R"(,"dbRange":)" + std::to_string(prefs.dbRange) +
         R"(,"tilt":)" + json(prefs.tilt).dump() + "}";
}

DisplayPreferences FromText(std::string_view text, DisplayPreferences base) {
  KeysReader reader;
  if (!json::sax_parse(text.data(), text.data() + text.size(), &reader, json::input_format_t::json, true, false))
    return base;
  if (reader.dark) base.dark = std::clamp(*reader.dark, kMinDark, kMaxDark);
  if (reader.tilt) TakeTilt(base, *reader.tilt);
  if (reader.dbRange) base.dbRange = std::clamp(*reader.dbRange, kMinDbRange, kMaxDbRange);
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
