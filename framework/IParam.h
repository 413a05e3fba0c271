#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <initializer_list>

#include "GrowBuffer.h"
#include "GrowString.h"

namespace fx {

// One plug-in parameter: range, step, flags, texts and a value shape, set up once by the plug-in's
// constructor; afterwards only the value changes, from any thread, as one atomic 64-bit double. Every value
// stored goes through Constrain, and a NaN from outside is ignored, so the value is never NaN.
class IParam {
 public:
  enum Kind : int32_t { kTypeNone = 0, kTypeBool = 1, kTypeInt = 2, kTypeEnum = 3, kTypeDouble = 4 };

  enum Unit : int32_t {
    kUnitPercentage = 0,
    kUnitSeconds = 1,
    kUnitMilliseconds = 2,
    kUnitDB = 4,
    kUnitDegrees = 8,
    kUnitFrequency = 12,
    kUnitCustom = 21,
  };

  enum Flag : int32_t {
    kFlagsNone = 0,
    kFlagCannotAutomate = 1,
    kFlagStepped = 2,
    kFlagNegateDisplay = 4,
    kFlagSignDisplay = 8,
    kFlagBypass = 16,
  };

  // How the page maps normalised values for display.
  enum DisplayType : int32_t {
    kDisplayLinear = 0,
    kDisplayLog = 1,
    kDisplayExp = 2,
    kDisplaySquared = 3,
    kDisplaySquareRoot = 4,
    kDisplayCubed = 5,
    kDisplayCubeRoot = 6,
  };

  static constexpr int kMaxTextLength = 31;  // name, label, group and value texts, before the NUL

  // Formats a value instead of the built-in rules.
  using DisplayFunc = std::function<void(double value, GrowString& out)>;

  struct ValueText {
    double value = 0.0;
    char text[kMaxTextLength + 1] = {};
  };

  // The mapping between a value and its normalised value in [0, 1]. Neither direction clamps.
  class Shape {
   public:
    virtual ~Shape() = default;
    virtual Shape* Duplicate() const = 0;
    // Called once at the end of configuring, after range and step are set.
    virtual void Prepare(IParam& param) {}
    virtual int QueryDisplayType() const = 0;
    virtual double Denormalize(double normalized, const IParam& param) const = 0;
    virtual double Normalize(double value, const IParam& param) const = 0;
  };

  class ShapeLinear : public Shape {
   public:
    Shape* Duplicate() const override;
    int QueryDisplayType() const override { return kDisplayLinear; }
    double Denormalize(double normalized, const IParam& param) const override;
    double Normalize(double value, const IParam& param) const override;
  };

  class ShapePowCurve : public Shape {
   public:
    explicit ShapePowCurve(double exponent) : mExponent(exponent) {}
    Shape* Duplicate() const override;
    int QueryDisplayType() const override;
    double Denormalize(double normalized, const IParam& param) const override;
    double Normalize(double value, const IParam& param) const override;
    double Exponent() const { return mExponent; }

   private:
    double mExponent;
  };

  // Logarithmic: equal normalised steps are equal ratios. A minimum at or below 0 stands as 1e-8.
  class ShapeExp : public Shape {
   public:
    Shape* Duplicate() const override;
    void Prepare(IParam& param) override;
    int QueryDisplayType() const override { return kDisplayLog; }
    double Denormalize(double normalized, const IParam& param) const override;
    double Normalize(double value, const IParam& param) const override;

   private:
    double mMul = 1.0;
    double mAdd = 1.0;
  };

  IParam();
  ~IParam();
  IParam(const IParam&) = delete;
  IParam& operator=(const IParam&) = delete;

  // Configuring. Texts are copied (cut to 31 bytes, null read as ""); every form ends in ConfigureDouble.
  void ConfigureDouble(const char* name, double defaultValue, double min, double max, double step,
                       const char* label = "", int flags = 0, const char* group = "",
                       const Shape& shape = ShapeLinear(), int unit = kUnitCustom, DisplayFunc displayFunc = {});
  void ConfigureBool(const char* name, bool defaultValue, const char* label = "", int flags = 0,
                     const char* group = "", const char* offText = "off", const char* onText = "on");
  void ConfigureInt(const char* name, int defaultValue, int min, int max, const char* label = "", int flags = 0,
                    const char* group = "");
  // firstText and then count - 1 further const char* texts; a null firstText adds no texts.
  void ConfigureEnum(const char* name, int defaultValue, int count, const char* label, int flags,
                     const char* group, const char* firstText, ...);
  void ConfigureEnumList(const char* name, int defaultValue, std::initializer_list<const char*> texts,
                         int flags = 0, const char* group = "");
  void ConfigureFrequency(const char* name, double defaultValue, double min, double max, double step,
                          int flags = 0, const char* group = "");
  void ConfigureSeconds(const char* name, double defaultValue, double min, double max, double step,
                        int flags = 0, const char* group = "");
  void ConfigureMilliseconds(const char* name, double defaultValue, double min, double max, int flags = 0,
                             const char* group = "");
  void ConfigurePitch(const char* name, int defaultValue, int lowNote, int highNote, int flags = 0,
                      const char* group = "", bool middleCIsC4 = false);
  void ConfigureGain(const char* name, double defaultValue, double min, double max, double step,
                     int flags = 0, const char* group = "");
  void ConfigurePercentage(const char* name, double defaultValue, double min, double max, int flags = 0,
                           const char* group = "");
  void ConfigureAngle(const char* name, double defaultValue, double min, double max, int flags = 0,
                      const char* group = "");
  // Everything from other; the name with the first searchText replaced by replaceText (removed when that is
  // null or empty), and newGroup when it is not empty.
  void ConfigureFrom(const IParam& other, const char* searchText = "", const char* replaceText = "",
                     const char* newGroup = "");

  // Values. Constrain rounds a stepped value to whole steps (halves away from zero), then clamps it to the
  // range; it maps NaN to the minimum.
  double Constrain(double v) const;
  // Stores Constrain(v) atomically; a NaN is ignored.
  void Set(double v);
  // Set(Constrain(Denormalize(x))); x is not clamped to [0, 1] first. A NaN is ignored.
  void SetNormalized(double x);
  // Normalize(Constrain(value)), clamped to [0, 1].
  double GetNormalized() const;
  double Value() const { return mValue.load(std::memory_order_relaxed); }

  // Value texts.
  void AddValueText(double value, const char* text);
  int ValueTextCount() const;
  // index must be below ValueTextCount().
  const char* ValueTextAt(int index, double* outValue = nullptr) const;
  // The text of the first entry whose value equals value exactly, else "".
  const char* ValueTextFor(double value) const;
  bool MatchValueText(const char* text, double* outValue) const;

  // Texts and numbers.
  void FormatValue(double value, bool valueIsNormalized, GrowString& out, bool useValueTexts = true) const;
  double StringToValue(const char* text) const;
  const char* Name() const { return mName; }
  const char* Label() const { return mLabel; }
  const char* Group() const { return mGroup; }
  // "" when the current value (truncated toward zero) has a non-empty value text, else the label.
  const char* UnitLabel() const;
  // Appends {"id":..., "name":..., ...}: valid JSON whatever the name and label hold and whatever the
  // process locale.
  void WriteJson(GrowString& out, int id) const;

  // Fields, fixed after configuring.
  int GetKind() const { return mKind; }
  int GetUnit() const { return mUnit; }
  int GetFlags() const { return mFlags; }
  bool HasFlag(int flag) const { return (mFlags & flag) != 0; }
  bool IsStepped() const { return HasFlag(kFlagStepped); }
  bool CanAutomate() const { return !HasFlag(kFlagCannotAutomate); }
  double Min() const { return mMin; }
  double Max() const { return mMax; }
  double Step() const { return mStep; }
  double Default() const { return mDefault; }
  int DisplayPrecision() const { return mDisplayPrecision; }
  void SetDisplayPrecision(int precision) { mDisplayPrecision = precision; }
  void Bounds(double& min, double& max) const {
    min = mMin;
    max = mMax;
  }
  const Shape& GetShape() const { return *mShape; }
  // 0 linear, 1 power curve, 2 exponential, 3 any other shape.
  int ShapeKind() const;
  // The power-curve exponent, or 0 for other shapes.
  double ShapeExponent() const;
  bool HasDisplayFunc() const { return static_cast<bool>(mDisplayFunc); }

 private:
  int32_t mKind = kTypeNone;
  int32_t mUnit = kUnitCustom;
  std::atomic<double> mValue{0.0};
  double mMin = 0.0;
  double mMax = 1.0;
  double mStep = 1.0;
  double mDefault = 0.0;
  int32_t mDisplayPrecision = 0;
  int32_t mFlags = 0;
  char mName[kMaxTextLength + 1] = {};
  char mLabel[kMaxTextLength + 1] = {};
  char mGroup[kMaxTextLength + 1] = {};
  Shape* mShape = nullptr;
  DisplayFunc mDisplayFunc;
  GrowBuffer mValueTexts{GrowBuffer::kPageGranularity};
};

}  // namespace fx
