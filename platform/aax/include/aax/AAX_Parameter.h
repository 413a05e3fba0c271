/*
 * Each AAX_CParameter clones the taper and display delegates it is given and owns the copies, so
 * the caller may pass temporaries. The taper converts between the host's normalized doubles and
 * real T values, clamping both ways, while the display turns the current real value into text. A
 * plug-in edit enters through SetNormalizedValue and, for an automatable parameter with a
 * delegate, returns from the host through UpdateNormalizedValue, which is also where host
 * automation lands. The unit decorator wraps another display by owning a clone of it.
 */
#pragma once
// Host-visible parameters: an identifier text, a name, a typed value (bool, int32 or double) whose
// normalized form a taper delegate defines, a display delegate that writes its text, a step count and a
// type. The value is read on the render thread while the host's main thread writes it, so it is atomic.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <type_traits>

#include "AAX_Controller.h"
#include "AAX_Types.h"

template <typename T>
class AAX_ITaperDelegate {
 public:
  virtual ~AAX_ITaperDelegate() = default;
  // Returns a new heap copy; AAX_CParameter and the unit decorator hold it in a unique_ptr.
  virtual AAX_ITaperDelegate* Clone() const = 0;
  virtual T GetMaximumValue() const = 0;
  virtual T GetMinimumValue() const = 0;
  virtual T ConstrainRealValue(T value) const = 0;
  virtual T NormalizedToReal(double normalizedValue) const = 0;
  virtual double RealToNormalized(T realValue) const = 0;
};

template <typename T>
class AAX_IDisplayDelegate {
 public:
  virtual ~AAX_IDisplayDelegate() = default;
  virtual AAX_IDisplayDelegate* Clone() const = 0;
  virtual bool ValueToString(T value, std::string* text) const = 0;
};

// false below 0.5, true from 0.5.
template <typename T = bool>
class AAX_CBinaryTaperDelegate : public AAX_ITaperDelegate<T> {
 public:
  AAX_CBinaryTaperDelegate* Clone() const override { return new AAX_CBinaryTaperDelegate(*this); }
  T GetMaximumValue() const override { return T(true); }
  T GetMinimumValue() const override { return T(false); }
  T ConstrainRealValue(T value) const override { return value; }
  // 0.5 gives true and 0.49 gives false; a NaN fails the comparison and gives false.
  T NormalizedToReal(double n) const override { return T(n >= 0.5); }
  double RealToNormalized(T v) const override { return v ? 1.0 : 0.0; }
};

// Straight line from minimum to maximum; integer values round to the nearest.
template <typename T>
class AAX_CLinearTaperDelegate : public AAX_ITaperDelegate<T> {
 public:
  AAX_CLinearTaperDelegate(T minValue, T maxValue) : mMin(minValue), mMax(maxValue) {}
  AAX_CLinearTaperDelegate* Clone() const override { return new AAX_CLinearTaperDelegate(*this); }
  T GetMaximumValue() const override { return mMax; }
  T GetMinimumValue() const override { return mMin; }
  T ConstrainRealValue(T value) const override {
    // Ordering the bounds first lets an inverted taper such as (10, 0) still clamp, so 12 becomes
    // 10.
    const T lo = std::min(mMin, mMax), hi = std::max(mMin, mMax);
    return std::clamp(value, lo, hi);
  }
  T NormalizedToReal(double n) const override {
    // NaN is read as 0, so it maps to the minimum rather than spreading into the value.
    if (std::isnan(n)) n = 0.0;
    n = std::clamp(n, 0.0, 1.0);
    const double real = double(mMin) + n * (double(mMax) - double(mMin));
    // Example for an int taper 0..10: n = 0.26 gives 2.6, which rounds to 3; for the inverted (10,
    // 0), n = 0.2 gives 8.
    if constexpr (std::is_integral_v<T>) return ConstrainRealValue(T(std::lround(real)));
    return ConstrainRealValue(T(real));
  }
  double RealToNormalized(T v) const override {
    const double span = double(mMax) - double(mMin);
    // Minimum equal to maximum: every value maps to 0 instead of dividing by zero.
    if (span == 0.0) return 0.0;
    // Example for 0..10: 3 gives 0.3, and 15 is first constrained to 10, giving 1.0; for (10, 0),
    // 8 gives 0.2.
    return std::clamp((double(ConstrainRealValue(v)) - double(mMin)) / span, 0.0, 1.0);
  }

 private:
  T mMin;
  T mMax;
};

template <typename T = bool>
class AAX_CBinaryDisplayDelegate : public AAX_IDisplayDelegate<T> {
 public:
  AAX_CBinaryDisplayDelegate(const char* falseText, const char* trueText) : mFalse(falseText), mTrue(trueText) {}
  AAX_CBinaryDisplayDelegate* Clone() const override { return new AAX_CBinaryDisplayDelegate(*this); }
  bool ValueToString(T value, std::string* text) const override {
    // A null text reports failure, which GetValueString passes back to its caller.
    if (!text) return false;
    *text = value ? mTrue : mFalse;
    return true;
  }

 private:
  std::string mFalse;
  std::string mTrue;
};

// A number with Precision decimals (integers without).
template <typename T, int Precision = 2>
class AAX_CNumberDisplayDelegate : public AAX_IDisplayDelegate<T> {
 public:
  AAX_CNumberDisplayDelegate* Clone() const override { return new AAX_CNumberDisplayDelegate(*this); }
  bool ValueToString(T value, std::string* text) const override {
    if (!text) return false;
    char buf[64];
    // Integers print plainly (7 gives "7"); floating values use Precision decimals (3.14159 gives
    // "3.14" by default). Text longer than the buffer is cut by snprintf.
    if constexpr (std::is_integral_v<T>)
      std::snprintf(buf, sizeof buf, "%lld", static_cast<long long>(value));
    else
      std::snprintf(buf, sizeof buf, "%.*f", Precision, double(value));
    *text = buf;
    return true;
  }
};

// Another display's text followed by a unit.
template <typename T>
class AAX_CUnitDisplayDelegateDecorator : public AAX_IDisplayDelegate<T> {
 public:
  // The inner display is cloned, so the decorator owns its copy; a null unit becomes empty. A
  // number display of 3.5 with " dB" gives "3.50 dB".
  AAX_CUnitDisplayDelegateDecorator(const AAX_IDisplayDelegate<T>& inner, const char* unit)
      : mInner(inner.Clone()), mUnit(unit ? unit : "") {}
  // unique_ptr cannot be copied, so copying clones the inner display; Clone depends on this.
  AAX_CUnitDisplayDelegateDecorator(const AAX_CUnitDisplayDelegateDecorator& other)
      : mInner(other.mInner->Clone()), mUnit(other.mUnit) {}
  AAX_CUnitDisplayDelegateDecorator* Clone() const override { return new AAX_CUnitDisplayDelegateDecorator(*this); }
  bool ValueToString(T value, std::string* text) const override {
    // When the inner display fails, the unit is not appended.
    if (!mInner->ValueToString(value, text)) return false;
    *text += mUnit;
    return true;
  }

 private:
  std::unique_ptr<AAX_IDisplayDelegate<T>> mInner;
  std::string mUnit;
};

// A fixed text per value; a value without one is written as a number.
template <typename T>
class AAX_CStringDisplayDelegate : public AAX_IDisplayDelegate<T> {
 public:
  explicit AAX_CStringDisplayDelegate(std::map<T, std::string> texts) : mTexts(std::move(texts)) {}
  AAX_CStringDisplayDelegate* Clone() const override { return new AAX_CStringDisplayDelegate(*this); }
  bool ValueToString(T value, std::string* text) const override {
    if (!text) return false;
    auto it = mTexts.find(value);
    if (it != mTexts.end()) {
      *text = it->second;
    } else {
      *text = std::to_string(value);
    }
    return true;
  }

 private:
  std::map<T, std::string> mTexts;
};

class AAX_IParameter {
 public:
  virtual ~AAX_IParameter() = default;
  virtual const char* Identifier() const = 0;
  virtual const char* Name() const = 0;
  virtual bool Automatable() const = 0;
  virtual int32_t GetNumberOfSteps() const = 0;
  virtual void SetNumberOfSteps(int32_t steps) = 0;
  virtual AAX_EParameterType GetType() const = 0;
  virtual void SetType(AAX_EParameterType type) = 0;
  virtual double GetNormalizedValue() const = 0;
  virtual double GetNormalizedDefaultValue() const = 0;
  // An edit: goes to the host through the automation delegate, which answers with a value update; without
  // a delegate (or for a parameter that is not automatable) the value is set at once.
  virtual void SetNormalizedValue(double normalizedValue) = 0;
  // The parameter's own value, as the host's value update sets it; no round trip.
  virtual void UpdateNormalizedValue(double normalizedValue) = 0;
  virtual bool GetValueString(std::string* text) const = 0;
  virtual void Touch() = 0;
  virtual void Release() = 0;
  virtual void SetAutomationDelegate(AAX_IAutomationDelegate* delegate) = 0;
};

template <typename T>
class AAX_CParameter : public AAX_IParameter {
 public:
  // The default passes through the taper's constraint, so an out-of-range default is clamped.
  // mValue copies mDefault, which works only because mDefault is declared before mValue. A null
  // identifier or name becomes empty.
  AAX_CParameter(const char* identifier, const char* name, T defaultValue, const AAX_ITaperDelegate<T>& taper,
                 const AAX_IDisplayDelegate<T>& display, bool automatable)
      : mId(identifier ? identifier : ""),
        mName(name ? name : ""),
        mTaper(taper.Clone()),
        mDisplay(display.Clone()),
        mDefault(taper.ConstrainRealValue(defaultValue)),
        mValue(mDefault),
        mAutomatable(automatable) {}

  const char* Identifier() const override { return mId.c_str(); }
  const char* Name() const override { return mName.c_str(); }
  bool Automatable() const override { return mAutomatable; }
  int32_t GetNumberOfSteps() const override { return mSteps; }
  void SetNumberOfSteps(int32_t steps) override { mSteps = steps; }
  AAX_EParameterType GetType() const override { return mType; }
  void SetType(AAX_EParameterType type) override { mType = type; }
  // Derived from the real value on each call, so a bool parameter holding true reads 1.0.
  double GetNormalizedValue() const override { return mTaper->RealToNormalized(GetValue()); }
  double GetNormalizedDefaultValue() const override { return mTaper->RealToNormalized(mDefault); }
  // The value does not change here when the request is posted; it changes only when the host
  // answers through UpdateNormalizedValue. The request's result is discarded.
  void SetNormalizedValue(double n) override {
    if (mAutomatable && mDelegate) {
      mDelegate->PostSetValueRequest(mId.c_str(), n);
    } else {
      UpdateNormalizedValue(n);
    }
  }
  void UpdateNormalizedValue(double n) override {
    // A NaN leaves the value unchanged. Other values are clamped by the taper before the store.
    if (std::isnan(n)) return;
    mValue.store(mTaper->NormalizedToReal(n), std::memory_order_relaxed);
  }
  bool GetValueString(std::string* text) const override { return mDisplay->ValueToString(GetValue(), text); }
  void Touch() override {
    // Without a delegate, or when not automatable, touching and releasing do nothing.
    if (mAutomatable && mDelegate) mDelegate->TouchParameter(mId.c_str());
  }
  void Release() override {
    if (mAutomatable && mDelegate) mDelegate->ReleaseParameter(mId.c_str());
  }
  // Not owned; the parameter manager hands it over when it is initialized.
  void SetAutomationDelegate(AAX_IAutomationDelegate* delegate) override { mDelegate = delegate; }

  // Relaxed ordering publishes only this value and gives no ordering with other data.
  T GetValue() const { return mValue.load(std::memory_order_relaxed); }
  const AAX_ITaperDelegate<T>& Taper() const { return *mTaper; }

 private:
  std::string mId;
  std::string mName;
  std::unique_ptr<AAX_ITaperDelegate<T>> mTaper;
  std::unique_ptr<AAX_IDisplayDelegate<T>> mDisplay;
  T mDefault;
  std::atomic<T> mValue;
  bool mAutomatable;
  // Starts at 128 steps and continuous until SetNumberOfSteps or SetType changes them.
  int32_t mSteps = 128;
  AAX_EParameterType mType = AAX_eParameterType_Continuous;
  AAX_IAutomationDelegate* mDelegate = nullptr;
};
