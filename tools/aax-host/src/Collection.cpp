/*
 * Records what a module describes into objects that own one another: the collection makes effect
 * records, each effect makes component records, and each component makes property maps, every
 * level keeping what it made in unique_ptr vectors. An add call accepts only a descriptor the same
 * level made and otherwise returns an invalid-argument error. Calls that allocate run inside
 * Guarded or GuardedNew, so an exception becomes an error or null and is counted in that object's
 * lost. LostCalls adds up these counts over every made object, whether it was added or not.
 */
#include <aaxhost/Collection.h>

#include <new>

namespace aaxhost {

namespace {

// The module calls what follows while it describes itself: a host that runs out of memory answers with an
// error (or no descriptor) rather than throw into the module's code, and counts the call in lost: the
// description it recorded is not the one the module gave.
template <class F>
AAX_Result Guarded(int& lost, F&& f) {
  // catch (...) takes any exception f throws, not only bad_alloc, and every one counts as a lost
  // call.
  try {
    return f();
  } catch (...) {
    ++lost;
    return AAX_ERROR_UNKNOWN_EXCEPTION;
  }
}

// T is the interface the caller hands back; the record pointer f returns converts to it, and null
// stands for the failure.
template <class T, class F>
T* GuardedNew(int& lost, F&& f) {
  try {
    return f();
  } catch (...) {
    ++lost;
    return nullptr;
  }
}

}  // namespace

// Most significant byte first, so 0x41424344 gives "ABCD"; the result always has four characters,
// zero bytes included.
std::string FourCCText(uint32_t code) {
  std::string s(4, ' ');
  for (int i = 0; i < 4; ++i) s[size_t(i)] = char((code >> (24 - 8 * i)) & 0xFF);
  return s;
}

// A repeated property is appended, not replaced; Find returns the first match, so the earliest
// value wins.
AAX_Result PropertyMapRecord::AddProperty(AAX_EProperty property, AAX_CPropertyValue value) {
  return Guarded(lost, [&] {
    entries.emplace_back(int32_t(property), value);
    return AAX_SUCCESS;
  });
}

std::optional<int32_t> PropertyMapRecord::Find(int32_t property) const {
  for (auto& [p, v] : entries)
    if (p == property) return v;
  return std::nullopt;
}

// Refuses a negative index or one this component already holds with any kind; the duplicate check
// is a linear scan of fields.
AAX_Result ComponentRecord::Add(FieldRecord field) {
  if (field.index < 0 || Field(field.index)) {
    ++refused;
    return AAX_ERROR_INVALID_ARGUMENT;
  }
  return Guarded(lost, [&] {
    fields.push_back(std::move(field));
    return AAX_SUCCESS;
  });
}

// The options are ignored; a negative size is refused before Add and counted, while zero is
// accepted.
AAX_Result ComponentRecord::AddPrivateData(AAX_CFieldIndex field, int32_t dataSize, uint32_t) {
  FieldRecord f = MakeField(field, FieldRecord::kPrivateData);
  f.size = dataSize;
  if (dataSize < 0) {
    ++refused;
    return AAX_ERROR_INVALID_ARGUMENT;
  }
  return Add(f);
}

AAX_Result ComponentRecord::AddDataInPort(AAX_CFieldIndex field, uint32_t packetSize, int32_t portType) {
  FieldRecord f = MakeField(field, FieldRecord::kDataInPort);
  f.size = packetSize;
  f.type = portType;
  return Add(f);
}

// Only the meter count is kept, not the identifiers; Instance sizes the meter block from that
// count.
AAX_Result ComponentRecord::AddMeters(AAX_CFieldIndex field, const AAX_CTypeID*, uint32_t meterCount) {
  FieldRecord f = MakeField(field, FieldRecord::kMeters);
  f.meterCount = meterCount;
  return Add(f);
}

AAX_Result ComponentRecord::AddMIDINode(AAX_CFieldIndex field, AAX_EMIDINodeType type, const char* nodeName,
                                        uint32_t channelMask) {
  // The whole call is guarded because copying the name may allocate; Add has its own guard for the
  // push, and a null name is recorded as empty.
  return Guarded(lost, [&] {
    FieldRecord f = MakeField(field, FieldRecord::kMIDINode);
    f.type = type;
    f.name = nodeName ? nodeName : "";
    f.mask = channelMask;
    return Add(f);
  });
}

// Aux stems are not checked for duplicate or negative fields.
AAX_Result ComponentRecord::AddAuxOutputStem(AAX_CFieldIndex field, int32_t stemFormat, const char* name) {
  return Guarded(lost, [&] {
    auxStems.push_back({field, stemFormat, name ? name : ""});
    return AAX_SUCCESS;
  });
}

AAX_IPropertyMap* ComponentRecord::NewPropertyMap() {
  return GuardedNew<AAX_IPropertyMap>(lost, [&] {
    maps.push_back(std::make_unique<PropertyMapRecord>());
    return maps.back().get();
  });
}

// The map counts only when this component made it; any other pointer leaves properties null, so
// Property returns its defaults. A later call replaces the earlier callback and map, and a null
// callback changes nothing.
AAX_Result ComponentRecord::AddProcessProc_Native(AAX_CProcessProc proc, AAX_IPropertyMap* props) {
  if (!proc) return AAX_ERROR_NULL_ARGUMENT;
  renderProc = proc;
  properties = nullptr;
  for (auto& m : maps)
    if (m.get() == props) properties = m.get();
  return AAX_SUCCESS;
}

const FieldRecord* ComponentRecord::Field(AAX_CFieldIndex index) const {
  for (auto& f : fields)
    if (f.index == index) return &f;
  return nullptr;
}

int32_t ComponentRecord::Property(int32_t property, int32_t otherwise) const {
  if (!properties) return otherwise;
  return properties->Find(property).value_or(otherwise);
}

AAX_Result EffectRecord::AddName(const char* name) {
  if (!name) return AAX_ERROR_NULL_ARGUMENT;
  return Guarded(lost, [&] {
    names.emplace_back(name);
    return AAX_SUCCESS;
  });
}

AAX_Result EffectRecord::AddCategory(uint32_t category) {
  return Guarded(lost, [&] {
    categories.push_back(category);
    return AAX_SUCCESS;
  });
}

// The component stays out of components until AddComponent is called with it.
AAX_IComponentDescriptor* EffectRecord::NewComponentDescriptor() {
  return GuardedNew<AAX_IComponentDescriptor>(lost, [&] {
    made.push_back(std::make_unique<ComponentRecord>());
    return made.back().get();
  });
}

// Adding the same component twice lists it twice.
AAX_Result EffectRecord::AddComponent(AAX_IComponentDescriptor* component) {
  for (auto& c : made) {
    if (c.get() == component) {
      return Guarded(lost, [&] {
        components.push_back(c.get());
        return AAX_SUCCESS;
      });
    }
  }
  return AAX_ERROR_INVALID_ARGUMENT;
}

// A second procedure with the same identifier replaces the first.
AAX_Result EffectRecord::AddProcPtr(AAX_CProcPtr proc, AAX_CProcPtrID procId) {
  if (!proc) return AAX_ERROR_NULL_ARGUMENT;
  return Guarded(lost, [&] {
    procs[procId] = proc;
    return AAX_SUCCESS;
  });
}

AAX_IEffectDescriptor* RecordingCollection::NewDescriptor() {
  // A refusal here is deliberate, so it is not counted in lost.
  if (refuseDescriptors) return nullptr;
  return GuardedNew<AAX_IEffectDescriptor>(lost, [&] {
    made.push_back(std::make_unique<EffectRecord>());
    return made.back().get();
  });
}

// One effect may be added under several identifiers; Effect returns the first that matches.
AAX_Result RecordingCollection::AddEffect(const char* effectId, AAX_IEffectDescriptor* effect) {
  if (!effectId) return AAX_ERROR_NULL_ARGUMENT;
  for (auto& e : made) {
    if (e.get() == effect) {
      return Guarded(lost, [&] {
        effects.emplace_back(effectId, e.get());
        return AAX_SUCCESS;
      });
    }
  }
  return AAX_ERROR_INVALID_ARGUMENT;
}

AAX_Result RecordingCollection::SetManufacturerName(const char* name) {
  return Guarded(lost, [&] {
    manufacturerName = name ? name : "";
    return AAX_SUCCESS;
  });
}

AAX_Result RecordingCollection::AddPackageName(const char* name) {
  if (!name) return AAX_ERROR_NULL_ARGUMENT;
  return Guarded(lost, [&] {
    packageNames.emplace_back(name);
    return AAX_SUCCESS;
  });
}

// Nothing is allocated here, so the call needs no guard.
AAX_Result RecordingCollection::SetPackageVersion(uint32_t version) {
  packageVersion = version;
  return AAX_SUCCESS;
}

int RecordingCollection::LostCalls() const {
  int n = lost;
  for (const auto& e : made) {
    n += e->lost;
    for (const auto& c : e->made) {
      n += c->lost;
      for (const auto& m : c->maps) n += m->lost;
    }
  }
  return n;
}

const EffectRecord* RecordingCollection::Effect(const std::string& id) const {
  for (auto& [name, e] : effects)
    if (name == id) return e;
  return nullptr;
}

}  // namespace aaxhost
