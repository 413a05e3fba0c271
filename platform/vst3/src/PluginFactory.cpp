/*
 * Serves as the module's class factory. Registered classes are kept in order, each with its
 * creation callback and context. Their descriptions are answered in the old, the extended and the
 * wide-string forms, and createInstance builds a class by id and hands it back as the requested
 * interface. Exceptions thrown during creation are turned into result codes.
 */
#include <vst3/PluginFactory.h>

#include <new>

#include <vst3/StringConvert.h>

namespace vst3 {

PluginFactory::PluginFactory(const PFactoryInfo& info) : mInfo(info) {}

PluginFactory::~PluginFactory() {
  // Clears the slot only if it still holds this factory, so the slot never points at a destroyed
  // factory.
  if (mSlot && *mSlot == this) *mSlot = nullptr;
}

tresult PluginFactory::queryInterface(const char* iid, void** obj) {
  if (!obj) return kInvalidArgument;
  // The interfaces are tried from the newest factory version down, so the first one that matches
  // iid fills obj.
  if (AnswerInterface<IPluginFactory3>(iid, this, obj) || AnswerInterface<IPluginFactory2>(iid, this, obj) ||
      AnswerInterface<IPluginFactory>(iid, this, obj) || AnswerInterface<FUnknown>(iid, this, obj))
    return kResultOk;
  *obj = nullptr;
  return kNoInterface;
}

tresult PluginFactory::getFactoryInfo(PFactoryInfo* info) {
  if (!info) return kInvalidArgument;
  *info = mInfo;
  return kResultOk;
}

tresult PluginFactory::getClassInfo(int32 index, PClassInfo* info) {
  if (!info) return kInvalidArgument;
  if (index < 0 || index >= countClasses()) return kInvalidArgument;
  const PClassInfo2& c = mClasses[static_cast<size_t>(index)].info;
  // PClassInfo is the narrower description, so only the id, cardinality, category and name are
  // copied out of the stored PClassInfo2.
  std::memcpy(info->cid, c.cid, 16);
  info->cardinality = c.cardinality;
  std::memcpy(info->category, c.category, sizeof info->category);
  std::memcpy(info->name, c.name, sizeof info->name);
  return kResultOk;
}

tresult PluginFactory::getClassInfo2(int32 index, PClassInfo2* info) {
  if (!info) return kInvalidArgument;
  if (index < 0 || index >= countClasses()) return kInvalidArgument;
  *info = mClasses[static_cast<size_t>(index)].info;
  return kResultOk;
}

tresult PluginFactory::getClassInfoUnicode(int32 index, PClassInfoW* info) {
  if (!info) return kInvalidArgument;
  if (index < 0 || index >= countClasses()) return kInvalidArgument;
  const PClassInfo2& c = mClasses[static_cast<size_t>(index)].info;
  std::memcpy(info->cid, c.cid, 16);
  info->cardinality = c.cardinality;
  std::memcpy(info->category, c.category, sizeof info->category);
  // strnlen limits each UTF-8 field to its array size, so a field with no terminator is read only
  // up to that size before it is widened.
  Utf8ToUtf16(std::string_view(c.name, strnlen(c.name, sizeof c.name)), info->name, PClassInfo::kNameSize);
  info->classFlags = c.classFlags;
  std::memcpy(info->subCategories, c.subCategories, sizeof info->subCategories);
  Utf8ToUtf16(std::string_view(c.vendor, strnlen(c.vendor, sizeof c.vendor)), info->vendor, PClassInfo2::kVendorSize);
  Utf8ToUtf16(std::string_view(c.version, strnlen(c.version, sizeof c.version)), info->version, PClassInfo2::kVersionSize);
  Utf8ToUtf16(std::string_view(c.sdkVersion, strnlen(c.sdkVersion, sizeof c.sdkVersion)), info->sdkVersion,
              PClassInfo2::kVersionSize);
  return kResultOk;
}

tresult PluginFactory::setHostContext(FUnknown* context) {
  mHostContext = Ptr<FUnknown>::Share(context);
  return kResultOk;
}

bool PluginFactory::registerClass(const PClassInfo2& info, CreateFunction create, void* context) {
  // A class without a creation callback is refused. Running out of memory while storing the class
  // reports false instead of throwing.
  if (!create) return false;
  try {
    mClasses.push_back(Entry{info, create, context});
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

tresult PluginFactory::createInstance(FIDString cid, FIDString iid, void** obj) {
  if (!obj) return kInvalidArgument;
  *obj = nullptr;
  if (!cid || !iid) return kInvalidArgument;
  for (const Entry& e : mClasses) {
    // Class ids are compared as 16 raw bytes. The first match wins, so a later class with the same
    // id is never built.
    if (std::memcmp(e.info.cid, cid, 16) != 0) continue;
    // Nothing a plug-in's constructor throws may cross into the host.
    FUnknown* instance = nullptr;
    try {
      instance = e.create(e.context);
    } catch (const std::bad_alloc&) {
      return kOutOfMemory;
    } catch (...) {
      return kInternalError;
    }
    // A callback that returns null is reported as out of memory.
    if (!instance) return kOutOfMemory;
    tresult r = instance->queryInterface(iid, obj);
    // Drops the reference the callback handed back. On success the caller keeps the reference
    // queryInterface added; on failure *obj is cleared.
    instance->release();
    if (r != kResultOk) *obj = nullptr;
    return r;
  }
  // No registered class has this id.
  return kNoInterface;
}

}  // namespace vst3
