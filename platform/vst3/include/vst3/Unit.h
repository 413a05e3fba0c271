#pragma once
// A unit: a named group of parameters, below a parent unit.
#include <vst3/FObject.h>
#include <vst3/UnitInfo.h>

namespace vst3 {

class Unit : public FObject {
 public:
  Unit(const char16* name, UnitID id, UnitID parentId = kNoParentUnitId, ProgramListID programListId = kNoProgramListId);
  explicit Unit(const UnitInfo& info) : mInfo(info) {}

  const UnitInfo& getInfo() const { return mInfo; }
  UnitID getID() const { return mInfo.id; }

  const char* isA() const override { return "Unit"; }
  bool isTypeOf(const char* name, bool askBaseClass = true) const override {
    return Is(name, "Unit") || (askBaseClass && FObject::isTypeOf(name, true));
  }

 private:
  UnitInfo mInfo{};
};

}  // namespace vst3
