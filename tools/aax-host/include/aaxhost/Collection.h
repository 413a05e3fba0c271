#pragma once
// A collection that records everything a module describes into it, as an AAX host reads a module when it
// scans it: effects with their names, categories, procedures and components, each component with its
// render-record fields, aux output stems, properties and render callback.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <aax/AAX_Collection.h>

namespace aaxhost {

struct FieldRecord {
  enum Kind { kAudioIn, kAudioOut, kBlockLength, kClock, kSideChainIn, kPrivateData, kDataInPort, kMeters, kMIDINode };
  AAX_CFieldIndex index = -1;
  Kind kind = kPrivateData;
  int64_t size = 0;          // private data and data-in port bytes
  int32_t type = 0;          // data-in port type, MIDI node type
  std::string name;          // MIDI node name
  uint32_t mask = 0;         // MIDI node channel mask
  uint32_t meterCount = 0;
};

inline FieldRecord MakeField(AAX_CFieldIndex index, FieldRecord::Kind kind) {
  FieldRecord f;
  f.index = index;
  f.kind = kind;
  return f;
}

struct AuxStemRecord {
  AAX_CFieldIndex field;
  int32_t stemFormat;
  std::string name;
};

class PropertyMapRecord : public AAX_IPropertyMap {
 public:
  AAX_Result AddProperty(AAX_EProperty property, AAX_CPropertyValue value) override;
  // In the order added.
  std::vector<std::pair<int32_t, int32_t>> entries;
  int lost = 0;  // calls the host could not record (out of memory)
  std::optional<int32_t> Find(int32_t property) const;
};

class ComponentRecord : public AAX_IComponentDescriptor {
 public:
  AAX_Result AddAudioIn(AAX_CFieldIndex field) override { return Add(MakeField(field, FieldRecord::kAudioIn)); }
  AAX_Result AddAudioOut(AAX_CFieldIndex field) override { return Add(MakeField(field, FieldRecord::kAudioOut)); }
  AAX_Result AddAudioBufferLength(AAX_CFieldIndex field) override { return Add(MakeField(field, FieldRecord::kBlockLength)); }
  AAX_Result AddClock(AAX_CFieldIndex field) override { return Add(MakeField(field, FieldRecord::kClock)); }
  AAX_Result AddSideChainIn(AAX_CFieldIndex field) override { return Add(MakeField(field, FieldRecord::kSideChainIn)); }
  AAX_Result AddPrivateData(AAX_CFieldIndex field, int32_t dataSize, uint32_t options) override;
  AAX_Result AddDataInPort(AAX_CFieldIndex field, uint32_t packetSize, int32_t portType) override;
  AAX_Result AddMeters(AAX_CFieldIndex field, const AAX_CTypeID* meterIds, uint32_t meterCount) override;
  AAX_Result AddMIDINode(AAX_CFieldIndex field, AAX_EMIDINodeType type, const char* nodeName,
                         uint32_t channelMask) override;
  AAX_Result AddAuxOutputStem(AAX_CFieldIndex field, int32_t stemFormat, const char* name) override;
  AAX_IPropertyMap* NewPropertyMap() override;
  AAX_Result AddProcessProc_Native(AAX_CProcessProc proc, AAX_IPropertyMap* properties) override;

  const FieldRecord* Field(AAX_CFieldIndex index) const;
  int32_t Property(int32_t property, int32_t otherwise = 0) const;

  std::vector<FieldRecord> fields;
  std::vector<AuxStemRecord> auxStems;
  AAX_CProcessProc renderProc = nullptr;
  PropertyMapRecord* properties = nullptr;  // the map given with the render callback
  std::vector<std::unique_ptr<PropertyMapRecord>> maps;
  // Calls refused because they repeated a field or gave nonsense.
  int refused = 0;
  int lost = 0;  // calls the host could not record (out of memory)

 private:
  AAX_Result Add(FieldRecord field);
};

class EffectRecord : public AAX_IEffectDescriptor {
 public:
  AAX_Result AddName(const char* name) override;
  AAX_Result AddCategory(uint32_t category) override;
  AAX_IComponentDescriptor* NewComponentDescriptor() override;
  AAX_Result AddComponent(AAX_IComponentDescriptor* component) override;
  AAX_Result AddProcPtr(AAX_CProcPtr proc, AAX_CProcPtrID procId) override;

  std::vector<std::string> names;
  std::vector<uint32_t> categories;
  std::vector<ComponentRecord*> components;  // added ones, in order
  std::map<AAX_CProcPtrID, AAX_CProcPtr> procs;
  std::vector<std::unique_ptr<ComponentRecord>> made;
  int lost = 0;  // calls the host could not record (out of memory)
};

class RecordingCollection : public AAX_ICollection {
 public:
  AAX_IEffectDescriptor* NewDescriptor() override;
  AAX_Result AddEffect(const char* effectId, AAX_IEffectDescriptor* effect) override;
  AAX_Result SetManufacturerName(const char* name) override;
  AAX_Result AddPackageName(const char* name) override;
  AAX_Result SetPackageVersion(uint32_t version) override;

  // Effects added, with their identifiers.
  std::vector<std::pair<std::string, EffectRecord*>> effects;
  std::vector<std::string> packageNames;
  std::string manufacturerName;
  uint32_t packageVersion = 0;
  std::vector<std::unique_ptr<EffectRecord>> made;
  // When set, NewDescriptor fails, as a host out of memory would.
  bool refuseDescriptors = false;
  int lost = 0;  // calls the host could not record (out of memory)
  // Every call of the description, at every level, that the host could not record: when any, what was
  // recorded is not what the module described.
  int LostCalls() const;

  const EffectRecord* Effect(const std::string& id) const;
};

// "ravO" from a code.
std::string FourCCText(uint32_t code);

}  // namespace aaxhost
