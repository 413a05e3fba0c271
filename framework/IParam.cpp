/*
 * Implements a parameter's setup, value storage and text conversion. Each Configure form adds its
 * kind's value texts and then calls ConfigureDouble, which copies the texts, fixes range and step,
 * stores the constrained default, works out the display precision and installs a private copy of
 * the shape. After that, Set and SetNormalized pass every value through Constrain, and the shape
 * converts between values and [0, 1]. FormatValue, StringToValue and WriteJson turn values into
 * text and back using the stored value texts, flags and precision.
 */
#include "IParam.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <nlohmann/json.hpp>
#include <string>

namespace fx {

namespace {

// Copies at most 31 bytes of text into a 32-byte field; null is read as "".
void CopyText(char* field, const char* text) {
  size_t n = 0;
  if (text) {
    while (n < size_t(IParam::kMaxTextLength) && text[n] != '\0') ++n;
    std::memcpy(field, text, n);
  }
  field[n] = '\0';
}

// Six decimals like printf's "%f", but with a point whatever the process locale, so the JSON stays valid
// under a decimal-comma locale. Infinite values have no JSON number; they are written as null.
std::string FixedSix(double v) {
  if (!std::isfinite(v)) return "null";
  // The largest finite double has about 309 integer digits, so with a sign, a point and six
  // decimals it fits in 400 bytes.
  char text[400];
  const auto result = std::to_chars(text, text + sizeof(text), v, std::chars_format::fixed, 6);
  return std::string(text, result.ptr);
}

// A JSON string literal of text. Names are cut to 31 bytes and may end inside a UTF-8 sequence, so
// ill-formed bytes become U+FFFD rather than making the document invalid.
std::string JsonString(const char* text) {
  // dump(-1) gives a compact quoted literal with escapes; ensure_ascii false leaves valid
  // non-ASCII bytes as they are.
  return nlohmann::json(std::string(text ? text : ""))
      .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace

// ---- shapes --------------------------------------------------------------------------------------------

IParam::Shape* IParam::ShapeLinear::Duplicate() const { return new ShapeLinear(*this); }

double IParam::ShapeLinear::Denormalize(double normalized, const IParam& param) const {
  return param.mMin + normalized * (param.mMax - param.mMin);
}

double IParam::ShapeLinear::Normalize(double value, const IParam& param) const {
  return (value - param.mMin) / (param.mMax - param.mMin);
}

IParam::Shape* IParam::ShapePowCurve::Duplicate() const { return new ShapePowCurve(*this); }

// Picks the display curve from the exponent: 3 shows as cube root, 2 as square root, 0.3 as cubed,
// 0.5 as squared and 1 as linear.
int IParam::ShapePowCurve::QueryDisplayType() const {
  if (mExponent > 2.5) return kDisplayCubeRoot;
  if (mExponent > 1.5) return kDisplaySquareRoot;
  if (mExponent < 0.4) return kDisplayCubed;
  if (mExponent < 2.0 / 3.0) return kDisplaySquared;
  return kDisplayLinear;
}

double IParam::ShapePowCurve::Denormalize(double normalized, const IParam& param) const {
  return param.mMin + std::pow(normalized, mExponent) * (param.mMax - param.mMin);
}

double IParam::ShapePowCurve::Normalize(double value, const IParam& param) const {
  // Inverse of Denormalize: for 0..100 and exponent 2, value 25 gives 0.25^(1/2) = 0.5, which
  // Denormalize maps back to 25.
  return std::pow((value - param.mMin) / (param.mMax - param.mMin), 1.0 / mExponent);
}

IParam::Shape* IParam::ShapeExp::Duplicate() const { return new ShapeExp(*this); }

void IParam::ShapeExp::Prepare(IParam& param) {
  // A logarithm needs a positive minimum. Prepare runs after ConfigureDouble has set mMin and
  // mMax, so it reads the final range.
  const double m = param.mMin > 0.0 ? param.mMin : 1e-8;
  mAdd = std::log(m);
  // For 20..20000 Hz, mAdd = ln 20 and mMul = ln 1000, so normalized 0.5 gives exp(ln 20 + 0.5 ln
  // 1000), about 632 Hz.
  mMul = std::log(param.mMax / m);
}

double IParam::ShapeExp::Denormalize(double normalized, const IParam& param) const {
  return std::exp(mAdd + normalized * mMul);
}

double IParam::ShapeExp::Normalize(double value, const IParam& param) const {
  return (std::log(value) - mAdd) / mMul;
}

// ---- construction and configuring ----------------------------------------------------------------------

IParam::IParam() : mShape(new ShapeLinear()) {}

IParam::~IParam() { delete mShape; }

void IParam::ConfigureDouble(const char* name, double defaultValue, double min, double max, double step,
                             const char* label, int flags, const char* group, const Shape& shape, int unit,
                             DisplayFunc displayFunc) {
  // The kind is set only while it is still none. A wrapper such as ConfigureBool sets it first, so
  // it keeps its kind when it forwards here.
  if (mKind == kTypeNone) mKind = kTypeDouble;
  CopyText(mName, name);
  CopyText(mLabel, label);
  CopyText(mGroup, group);
  mMin = min;
  // Keeps the range at least one step wide: min 0, max 0 and step 1 give max 1. An enum with count
  // 0 likewise ends with max 1.
  mMax = std::max(max, min + step);
  mStep = step;
  mDefault = defaultValue;
  mUnit = unit;
  mFlags = flags;
  mDisplayFunc = std::move(displayFunc);
  // mFlags, mMin and mMax are already set, so the default is rounded and clamped with this call's
  // settings. Configuring again resets the value to the default.
  mValue.store(Constrain(defaultValue), std::memory_order_relaxed);

  // Digits after the point: the first power of ten that makes the step whole, up to 5; 6 beyond that.
  double s = step;
  int precision = 0;
  // Example: step 0.5 becomes 5 after one pass, giving one decimal; step 1 gives 0. A step that
  // never becomes whole stops at 6.
  while (std::floor(s) != s && precision < 6) {
    ++precision;
    if (precision == 6) break;
    s *= 10.0;
  }
  mDisplayPrecision = precision;

  // The copy is made before the old shape is deleted, so a shape argument that is this parameter's
  // own shape can still be read.
  Shape* newShape = shape.Duplicate();
  delete mShape;
  mShape = newShape;
  // Prepare comes last because ShapeExp reads the final mMin and mMax.
  mShape->Prepare(*this);
}

void IParam::ConfigureBool(const char* name, bool defaultValue, const char* label, int flags, const char* group,
                           const char* offText, const char* onText) {
  if (mKind == kTypeNone) mKind = kTypeBool;
  // Off maps to 0 and on to 1, matching the stepped 0..1 range set below. AddValueText appends, so
  // after configuring twice the earlier entries are found first.
  AddValueText(0.0, offText);
  AddValueText(1.0, onText);
  ConfigureDouble(name, defaultValue ? 1.0 : 0.0, 0.0, 1.0, 1.0, label, flags | kFlagStepped, group,
                  ShapeLinear(), kUnitCustom);
}

void IParam::ConfigureInt(const char* name, int defaultValue, int min, int max, const char* label, int flags,
                          const char* group) {
  if (mKind == kTypeNone) mKind = kTypeInt;
  ConfigureDouble(name, defaultValue, min, max, 1.0, label, flags | kFlagStepped, group, ShapeLinear(),
                  kUnitCustom);
}

void IParam::ConfigureEnum(const char* name, int defaultValue, int count, const char* label, int flags,
                           const char* group, const char* firstText, ...) {
  if (mKind == kTypeNone) mKind = kTypeEnum;
  if (firstText) {
    AddValueText(0.0, firstText);
    va_list args;
    va_start(args, firstText);
    // Reads exactly count - 1 more const char* arguments. For count 3 the texts map to 0, 1 and 2,
    // and the range becomes 0..2.
    for (int i = 1; i < count; ++i) AddValueText(double(i), va_arg(args, const char*));
    va_end(args);
  }
  ConfigureDouble(name, defaultValue, 0.0, double(count) - 1.0, 1.0, label, flags | kFlagStepped, group,
                  ShapeLinear(), kUnitCustom);
}

void IParam::ConfigureEnumList(const char* name, int defaultValue, std::initializer_list<const char*> texts,
                               int flags, const char* group) {
  if (mKind == kTypeNone) mKind = kTypeEnum;
  int i = 0;
  // Texts are numbered from 0 in list order, and the range is 0..size - 1.
  for (const char* text : texts) AddValueText(double(i++), text);
  ConfigureDouble(name, defaultValue, 0.0, double(texts.size()) - 1.0, 1.0, "", flags | kFlagStepped, group,
                  ShapeLinear(), kUnitCustom);
}

void IParam::ConfigureFrequency(const char* name, double defaultValue, double min, double max, double step,
                                int flags, const char* group) {
  ConfigureDouble(name, defaultValue, min, max, step, "Hz", flags, group, ShapeExp(), kUnitFrequency);
}

void IParam::ConfigureSeconds(const char* name, double defaultValue, double min, double max, double step,
                              int flags, const char* group) {
  ConfigureDouble(name, defaultValue, min, max, step, "Seconds", flags, group, ShapeLinear(), kUnitSeconds);
}

void IParam::ConfigureMilliseconds(const char* name, double defaultValue, double min, double max, int flags,
                                   const char* group) {
  ConfigureDouble(name, defaultValue, min, max, 1.0, "ms", flags, group, ShapeLinear(), kUnitMilliseconds);
}

void IParam::ConfigurePitch(const char* name, int defaultValue, int lowNote, int highNote, int flags,
                            const char* group, bool middleCIsC4) {
  static const char* const kNoteNames[12] = {"C ", "C#", "D ", "D#", "E ", "F ",
                                             "F#", "G ", "G#", "A ", "A#", "B "};
  if (mKind == kTypeNone) mKind = kTypeEnum;
  GrowString text;
  for (int n = lowNote; n <= highNote; ++n) {
    // A negative note would index before the table; its name is taken modulo 12 like any other.
    const int pitchClass = ((n % 12) + 12) % 12;
    // Integer division truncates toward zero. Note 60 gives "C 3", or "C 4" with middleCIsC4; note
    // -1 gives "B -2".
    const int octave = n / 12 - (middleCIsC4 ? 1 : 2);
    text.Printf(32, "%s%i", kNoteNames[pitchClass], octave);
    // Entries and the range are offsets from lowNote, so defaultValue is also read as an offset,
    // not as a note number.
    AddValueText(double(n - lowNote), text.Get());
  }
  ConfigureDouble(name, defaultValue, 0.0, double(highNote) - double(lowNote), 1.0, "", flags | kFlagStepped,
                  group, ShapeLinear(), kUnitCustom);
}

void IParam::ConfigureGain(const char* name, double defaultValue, double min, double max, double step, int flags,
                           const char* group) {
  ConfigureDouble(name, defaultValue, min, max, step, "dB", flags, group, ShapeLinear(), kUnitDB);
}

void IParam::ConfigurePercentage(const char* name, double defaultValue, double min, double max, int flags,
                                 const char* group) {
  ConfigureDouble(name, defaultValue, min, max, 1.0, "%", flags, group, ShapeLinear(), kUnitPercentage);
}

void IParam::ConfigureAngle(const char* name, double defaultValue, double min, double max, int flags,
                            const char* group) {
  ConfigureDouble(name, defaultValue, min, max, 1.0, "degrees", flags, group, ShapeLinear(), kUnitDegrees);
}

void IParam::ConfigureFrom(const IParam& other, const char* searchText, const char* replaceText,
                           const char* newGroup) {
  if (mKind == kTypeNone) mKind = other.mKind;
  // Only the first occurrence is replaced: "Osc1 Gain" with search "1" and replace "2" becomes
  // "Osc2 Gain".
  std::string name = other.mName;
  if (searchText && searchText[0] != '\0') {
    const size_t at = name.find(searchText);
    if (at != std::string::npos) name.replace(at, std::strlen(searchText), replaceText ? replaceText : "");
  }
  const char* group = (newGroup && newGroup[0] != '\0') ? newGroup : other.mGroup;
  // The source's value texts are appended with their values before ConfigureDouble runs.
  for (int i = 0; i < other.ValueTextCount(); ++i) {
    double value = 0.0;
    const char* text = other.ValueTextAt(i, &value);
    AddValueText(value, text);
  }
  ConfigureDouble(name.c_str(), other.mDefault, other.mMin, other.mMax, other.mStep, other.mLabel, other.mFlags,
                  group, *other.mShape, other.mUnit, other.mDisplayFunc);
}

// ---- values --------------------------------------------------------------------------------------------

double IParam::Constrain(double v) const {
  // Steps count from zero, not from mMin. With step 1, 2.5 becomes 3 and -2.5 becomes -3, even
  // when the minimum is 0.5.
  if (mFlags & kFlagStepped) v = std::round(v / mStep) * mStep;  // std::round takes halves away from zero
  // Written so that a NaN compares false and ends at the minimum.
  const double atLeastMin = v > mMin ? v : mMin;
  return atLeastMin < mMax ? atLeastMin : mMax;
}

void IParam::Set(double v) {
  if (std::isnan(v)) return;
  // Relaxed ordering: only the double itself is atomic, and no other field is published with it.
  mValue.exchange(Constrain(v), std::memory_order_relaxed);
}

void IParam::SetNormalized(double x) {
  if (std::isnan(x)) return;
  // x is not clamped, but the result is: for a linear 0..10 range, x = 1.5 gives 15, which is
  // stored as 10.
  Set(Constrain(mShape->Denormalize(x, *this)));
}

double IParam::GetNormalized() const {
  // For a linear 0..10 range, value 5 gives 0.5. The clamp below keeps rounding or shape error
  // inside [0, 1].
  const double x = mShape->Normalize(Constrain(Value()), *this);
  if (!(x > 0.0)) return 0.0;  // also a NaN from a degenerate range
  return x < 1.0 ? x : 1.0;
}

// ---- value texts ---------------------------------------------------------------------------------------

void IParam::AddValueText(double value, const char* text) {
  const int count = ValueTextCount();
  // Each entry takes sizeof(ValueText) bytes. The total is computed in 64 bits, and an entry that
  // would pass INT32_MAX is dropped.
  const int64_t bytes = int64_t(count + 1) * int64_t(sizeof(ValueText));
  if (bytes > INT32_MAX) return;
  mValueTexts.Resize(int32_t(bytes));
  // If the buffer did not reach the new size, the text is dropped and the count stays as it was.
  if (mValueTexts.GetSize() != int32_t(bytes)) return;
  auto* entry = reinterpret_cast<ValueText*>(mValueTexts.Data()) + count;
  entry->value = value;
  CopyText(entry->text, text);
}

// The count comes from the buffer's byte size, so it always matches the number of whole stored
// entries.
int IParam::ValueTextCount() const { return mValueTexts.GetSize() / int32_t(sizeof(ValueText)); }

const char* IParam::ValueTextAt(int index, double* outValue) const {
  const auto& entry = reinterpret_cast<const ValueText*>(mValueTexts.Data())[index];
  if (outValue) *outValue = entry.value;
  return entry.text;
}

const char* IParam::ValueTextFor(double value) const {
  const auto* entries = reinterpret_cast<const ValueText*>(mValueTexts.Data());
  for (int i = 0; i < ValueTextCount(); ++i) {
    // Uses exact double equality, which suits the whole-number values of bool, enum and pitch
    // entries; 2.5 matches no entry for 2.
    if (entries[i].value == value) return entries[i].text;
  }
  return "";
}

bool IParam::MatchValueText(const char* text, double* outValue) const {
  if (!text) return false;
  const auto* entries = reinterpret_cast<const ValueText*>(mValueTexts.Data());
  for (int i = 0; i < ValueTextCount(); ++i) {
    // The comparison is case-sensitive, and the first matching entry wins if texts repeat.
    if (std::strcmp(entries[i].text, text) == 0) {
      if (outValue) *outValue = entries[i].value;
      return true;
    }
  }
  return false;
}

// ---- texts and numbers ---------------------------------------------------------------------------------

void IParam::FormatValue(double value, bool valueIsNormalized, GrowString& out, bool useValueTexts) const {
  // A normalized input is mapped through the shape and constrained first, so the text always
  // describes a value the parameter can hold.
  if (valueIsNormalized) value = Constrain(mShape->Denormalize(value, *this));
  // A display function takes over from both the value texts and the numeric rules.
  if (mDisplayFunc) {
    mDisplayFunc(value, out);
    return;
  }
  if (useValueTexts) {
    const char* text = ValueTextFor(value);
    if (text[0] != '\0') {
      out.Set(text, 32);
      return;
    }
  }
  // Zero is forced to +0.0, so neither a -0.0 input nor a negated 0 prints a minus sign.
  // kFlagNegateDisplay shows 3 as -3.
  const double d = value == 0.0 ? 0.0 : (mFlags & kFlagNegateDisplay) ? -value : value;
  const int p = mDisplayPrecision;
  // Precision 0 prints the truncated integer: 2.9 shows as "2" and -2.9 as "-2".
  if (p == 0) {
    // Truncated toward zero; saturated, because a double beyond the int range has no defined conversion.
    int whole = 0;
    if (d >= 2147483647.0) {
      whole = INT32_MAX;
    } else if (d <= -2147483648.0) {
      whole = INT32_MIN;
    } else if (!std::isnan(d)) {
      whole = int(d);
    }
    out.Printf(32, "%d", whole);
  } else if ((mFlags & kFlagSignDisplay) && value != 0.0) {
    // A nonzero value gets an explicit sign, so 1.5 at precision 2 gives "+1.50"; zero never gets
    // one.
    out.Printf(32, "%+.*f", p, d);
  } else {
    out.Printf(32, "%.*f", p, d);
  }
}

double IParam::StringToValue(const char* text) const {
  double matched = 0.0;
  // A matching value text wins over number parsing, so "off" gives 0 for a bool.
  if (MatchValueText(text, &matched)) return matched;
  // Bool and enum text that matches no entry gives 0 instead of being parsed as a number.
  if (mKind == kTypeBool || mKind == kTypeEnum) return 0.0;
  // atof gives 0 for text with no leading number and reads by the C locale. The negation undoes
  // kFlagNegateDisplay, so text that was shown reads back to the same value.
  double v = text ? std::atof(text) : 0.0;
  if (mFlags & kFlagNegateDisplay) v = -v;
  return Constrain(v);
}

const char* IParam::UnitLabel() const {
  // The value is truncated toward zero before the exact lookup, so 2.7 on an enum finds entry 2
  // and hides the label.
  const char* text = ValueTextFor(std::trunc(Value()));
  return text[0] != '\0' ? "" : mLabel;
}

void IParam::WriteJson(GrowString& out, int id) const {
  // Indexed by kind 1..4; kTypeNone writes no type field.
  static const char* const kTypeNames[5] = {"", "bool", "int", "enum", "float"};
  constexpr int32_t kFieldLimit = 8192;
  out.AppendPrintf(kFieldLimit, "{");
  out.AppendPrintf(kFieldLimit, "\"id\":%i, ", id);
  out.AppendPrintf(kFieldLimit, "\"name\":%s, ", JsonString(mName).c_str());
  if (mKind >= kTypeBool && mKind <= kTypeDouble) {
    out.AppendPrintf(kFieldLimit, "\"type\":\"%s\", ", kTypeNames[mKind]);
  }
  // Numbers go through FixedSix, so 0.5 is written as 0.500000 in any locale and an infinite bound
  // as null.
  out.AppendPrintf(kFieldLimit, "\"min\":%s, ", FixedSix(mMin).c_str());
  out.AppendPrintf(kFieldLimit, "\"max\":%s, ", FixedSix(mMax).c_str());
  out.AppendPrintf(kFieldLimit, "\"default\":%s, ", FixedSix(mDefault).c_str());
  out.AppendPrintf(kFieldLimit, "\"step\":%s, ", FixedSix(mStep).c_str());
  out.AppendPrintf(kFieldLimit, "\"rate\":\"control\",");
  out.AppendPrintf(kFieldLimit, "\"displayType\":%i,", mShape->QueryDisplayType());
  out.AppendPrintf(kFieldLimit, "\"label\":%s", JsonString(UnitLabel()).c_str());
  out.AppendPrintf(kFieldLimit, "}");
}

int IParam::ShapeKind() const {
  // The checks run in this order, so a subclass of ShapeLinear also reports 0.
  if (dynamic_cast<const ShapeLinear*>(mShape)) return 0;
  if (dynamic_cast<const ShapePowCurve*>(mShape)) return 1;
  if (dynamic_cast<const ShapeExp*>(mShape)) return 2;
  return 3;
}

double IParam::ShapeExponent() const {
  const auto* pow = dynamic_cast<const ShapePowCurve*>(mShape);
  return pow ? pow->Exponent() : 0.0;
}

}  // namespace fx
