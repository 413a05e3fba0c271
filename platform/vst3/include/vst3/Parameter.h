#pragma once
// Controller-side parameter objects: a plain parameter, a parameter whose values are a list of texts, and
// the container that owns them and finds them by identifier.
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include <vst3/EditController.h>
#include <vst3/FObject.h>

namespace vst3 {

class Parameter : public FObject {
 public:
  Parameter();
  explicit Parameter(const ParameterInfo& info);
  Parameter(const char16* title, ParamID id, const char16* units = nullptr, ParamValue defaultNormalized = 0.0,
            int32 stepCount = 0, int32 flags = ParameterInfo::kCanAutomate, UnitID unitId = kRootUnitIdValue,
            const char16* shortTitle = nullptr);

  static constexpr UnitID kRootUnitIdValue = 0;

  const ParameterInfo& getInfo() const { return mInfo; }
  ParameterInfo& getInfo() { return mInfo; }
  void setUnitID(UnitID id) { mInfo.unitId = id; }
  int32 getPrecision() const { return mPrecision; }
  void setPrecision(int32 p) { mPrecision = p; }

  // Stores a normalized value clamped to [0, 1]; true when it changed.
  virtual bool setNormalized(ParamValue v);
  virtual ParamValue getNormalized() const { return mValueNormalized; }

  // Text for a normalized value, at most 128 units with the terminator.
  virtual void toString(ParamValue valueNormalized, String128 string) const;
  // Normalized value for a text; false when the text means no value.
  virtual bool fromString(const TChar* string, ParamValue& valueNormalized) const;
  virtual ParamValue toPlain(ParamValue valueNormalized) const;
  virtual ParamValue toNormalized(ParamValue plainValue) const;

  const char* isA() const override { return "Parameter"; }
  bool isTypeOf(const char* name, bool askBaseClass = true) const override {
    return Is(name, "Parameter") || (askBaseClass && FObject::isTypeOf(name, true));
  }

 protected:
  ParameterInfo mInfo{};
  ParamValue mValueNormalized = 0.0;
  int32 mPrecision = 4;
};

class StringListParameter : public Parameter {
 public:
  StringListParameter(const char16* title, ParamID id, const char16* units = nullptr,
                      int32 flags = ParameterInfo::kCanAutomate | ParameterInfo::kIsList, UnitID unitId = 0,
                      const char16* shortTitle = nullptr);

  // Adds an entry; the step count becomes the number of entries minus one.
  virtual void appendString(const char16* text);
  virtual bool replaceString(int32 index, const char16* text);
  int32 StringCount() const { return static_cast<int32>(mStrings.size()); }

  void toString(ParamValue valueNormalized, String128 string) const override;
  bool fromString(const TChar* string, ParamValue& valueNormalized) const override;
  ParamValue toPlain(ParamValue valueNormalized) const override;
  ParamValue toNormalized(ParamValue plainValue) const override;

  const char* isA() const override { return "StringListParameter"; }
  bool isTypeOf(const char* name, bool askBaseClass = true) const override {
    return Is(name, "StringListParameter") || (askBaseClass && Parameter::isTypeOf(name, true));
  }

 private:
  std::vector<std::u16string> mStrings;
};

class ParameterContainer {
 public:
  // Takes ownership; null when p is null or its identifier is taken (p is then deleted).
  Parameter* addParameter(Parameter* p);
  Parameter* addParameter(const char16* title, const char16* units, int32 stepCount, ParamValue defaultNormalized,
                          int32 flags, ParamID id, UnitID unitId = 0, const char16* shortTitle = nullptr);
  Parameter* getParameter(ParamID id) const;
  Parameter* getParameterByIndex(int32 index) const;
  int32 getParameterCount() const { return static_cast<int32>(mParams.size()); }
  void removeAll();

 private:
  std::vector<std::unique_ptr<Parameter>> mParams;
  std::unordered_map<ParamID, size_t> mById;
};

}  // namespace vst3
