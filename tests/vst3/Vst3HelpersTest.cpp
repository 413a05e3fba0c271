// The plug-in-side helper classes: memory stream, text conversion, parameters and their container, the
// factory, buses and units of the single-component effect, and the view base.
#include <gtest/gtest.h>

#include <stdexcept>

#include <vst3/MemoryStream.h>
#include <vst3/PluginFactory.h>
#include <vst3/PluginView.h>
#include <vst3/SingleComponentEffect.h>
#include <vst3/StringConvert.h>

using namespace vst3;

namespace {

// One stream carries each check forward, so every call depends on the position the last one left.
// After five bytes are written and the position is set to 1, an 8-byte read returns only the four
// bytes left. The next read starts at the end and gets 0.
TEST(Vst3MemoryStream, WritesReadsSeeksAndRefusesBadArguments) {
  auto s = Ptr<MemoryStream>::Adopt(new MemoryStream);
  uint8 data[5] = {1, 2, 3, 4, 5};
  int32 n = -1;
  EXPECT_EQ(s->write(data, 5, &n), kResultOk);
  EXPECT_EQ(n, 5);
  int64 pos = -1;
  EXPECT_EQ(s->seek(1, kIBSeekSet, &pos), kResultOk);
  EXPECT_EQ(pos, 1);
  uint8 out[8] = {};
  EXPECT_EQ(s->read(out, 8, &n), kResultOk);
  EXPECT_EQ(n, 4);  // short read at the end, not an error
  EXPECT_EQ(out[0], 2);
  EXPECT_EQ(s->read(out, 8, &n), kResultOk);
  EXPECT_EQ(n, 0);
  // Each call breaks one precondition and must be refused with kInvalidArgument: a negative
  // absolute position, an origin outside the seek modes, a null buffer, a negative byte count, and
  // a null result pointer.
  EXPECT_EQ(s->seek(-1, kIBSeekSet, nullptr), kInvalidArgument);
  EXPECT_EQ(s->seek(0, 7, nullptr), kInvalidArgument);
  EXPECT_EQ(s->read(nullptr, 4, &n), kInvalidArgument);
  EXPECT_EQ(s->write(data, -1, &n), kInvalidArgument);
  EXPECT_EQ(s->tell(nullptr), kInvalidArgument);
  // Writing past the end fills the gap with zeros.
  s->seek(8, kIBSeekSet, nullptr);
  // The stream held 5 bytes and the position was set to 8, so this 1-byte write makes the size 9
  // and leaves bytes 5 to 7 as the zero gap; index 6 is one of them.
  s->write(data, 1, nullptr);
  ASSERT_EQ(s->Bytes().size(), 9u);
  EXPECT_EQ(s->Bytes()[6], 0);
  // The size is asked for through ISizeableStream, queried from the IBStream view. It must report
  // the same 9 bytes as Bytes().
  auto sizeable = QueryInterface<ISizeableStream>(static_cast<IBStream*>(s.Get()));
  ASSERT_TRUE(sizeable);
  int64 size = 0;
  sizeable->getStreamSize(size);
  EXPECT_EQ(size, 9);
}

// The 4-unit buffer holds three units plus the terminator. After "ab" only one unit is free, too
// few for a two-unit surrogate pair, so the text stops before it instead of ending with half a
// pair. After "a", two units are free and the pair fits.
TEST(Vst3StringConvert, ConvertsAndCutsAtWholeCharacters) {
  char16 buf[4];
  Utf8ToUtf16("ab\xF0\x9F\x8E\xB5", buf, 4);  // the surrogate pair does not fit after "ab"
  EXPECT_EQ(std::u16string(buf), u"ab");
  Utf8ToUtf16("a\xF0\x9F\x8E\xB5", buf, 4);
  EXPECT_EQ(std::u16string(buf), u"a\xD83C\xDFB5");
  EXPECT_EQ(ToUtf8(buf), "a\xF0\x9F\x8E\xB5");
  char out[4];
  Utf16ToUtf8(u"x\u00E9\u20AC", 128, out, 4);  // "x" + 2 bytes fit, the 3-byte euro sign does not
  EXPECT_STREQ(out, "x\xC3\xA9");
  // An unpaired high surrogate becomes the replacement character U+FFFD, and the 'a' after it is
  // still converted. An invalid byte in UTF-8 input is replaced the same way.
  const char16 lone[] = {0xD800, 'a', 0};
  EXPECT_EQ(ToUtf8(lone), "\xEF\xBF\xBD" "a");
  EXPECT_EQ(ToUtf16("bad\xFFtext"), u"bad\uFFFDtext");
}

TEST(Vst3Parameter, ConvertsValuesAndRefusesTextThatIsNoNumber) {
  Parameter p(u"Level", 3, u"dB", 0.25, 0, ParameterInfo::kCanAutomate, 0);
  EXPECT_EQ(p.getNormalized(), 0.25);
  // setNormalized clamps 2.0 to 1.0 and reports a change; setting 1.0 again returns false because
  // the value did not move.
  EXPECT_TRUE(p.setNormalized(2.0));
  EXPECT_EQ(p.getNormalized(), 1.0);
  EXPECT_FALSE(p.setNormalized(1.0));
  ParamValue v = -1;
  EXPECT_TRUE(p.fromString(u"0.5", v));
  EXPECT_EQ(v, 0.5);
  v = 0.7;
  // On text that is no number the output is left as it was (0.7 stays), so callers must check the
  // result before using v.
  EXPECT_FALSE(p.fromString(u"loud", v));
  EXPECT_EQ(v, 0.7);
  EXPECT_FALSE(p.fromString(nullptr, v));
  // With false, isTypeOf matches only the object's own class; the default also walks the base
  // classes, which is why "FObject" is found only then.
  EXPECT_TRUE(p.isTypeOf("Parameter", false));
  EXPECT_TRUE(p.isTypeOf("FObject"));
  EXPECT_FALSE(p.isTypeOf("FObject", false));

  // Two entries give stepCount 1 (entries minus one) and the list flag. With one step, 0.2 falls
  // on the first entry and 1.0 on the second. Reading "on" back gives index 1 divided by 1 step,
  // which is 1.0.
  StringListParameter list(u"Mode", 9);
  list.appendString(u"off");
  list.appendString(u"on");
  EXPECT_EQ(list.getInfo().stepCount, 1);
  EXPECT_EQ(list.getInfo().flags & ParameterInfo::kIsList, ParameterInfo::kIsList);
  String128 text;
  list.toString(1.0, text);
  EXPECT_EQ(std::u16string(text), u"on");
  list.toString(0.2, text);
  EXPECT_EQ(std::u16string(text), u"off");
  EXPECT_TRUE(list.fromString(u"on", v));
  EXPECT_EQ(v, 1.0);
  EXPECT_FALSE(list.fromString(u"maybe", v));
  EXPECT_STREQ(list.isA(), "StringListParameter");
  EXPECT_TRUE(list.isTypeOf("Parameter"));
  EXPECT_FALSE(list.isTypeOf("Parameter", false));
}

// Ids need not be dense: 10 and 0x10000 are both found by id. A second id 10 and a null parameter
// are both refused, leaving the count at 2. Lookup by index is bounded by that count, so 2 and -1
// give null.
TEST(Vst3ParameterContainer, FindsByIdAndRefusesDuplicates) {
  ParameterContainer c;
  ASSERT_NE(c.addParameter(u"A", nullptr, 0, 0.0, 1, 10), nullptr);
  ASSERT_NE(c.addParameter(u"B", nullptr, 0, 0.0, 1, 0x10000), nullptr);
  EXPECT_EQ(c.addParameter(u"A again", nullptr, 0, 0.0, 1, 10), nullptr);
  EXPECT_EQ(c.addParameter(nullptr), nullptr);
  EXPECT_EQ(c.getParameterCount(), 2);
  EXPECT_EQ(std::u16string(c.getParameter(0x10000)->getInfo().title), u"B");
  EXPECT_EQ(c.getParameter(11), nullptr);
  EXPECT_EQ(c.getParameterByIndex(2), nullptr);
  EXPECT_EQ(c.getParameterByIndex(-1), nullptr);
}

// Counts live instances through a static, so the factory test can tell whether created objects
// were destroyed on every path.
class Counted : public SingleComponentEffect {
 public:
  static int alive;
  Counted() { ++alive; }
  ~Counted() override { --alive; }
};
int Counted::alive = 0;

// Builds the class record used for registration, filling the fixed-size char fields with CopyText
// bounded by each field's size.
PClassInfo2 Info(const Uid& cid, const char* name) {
  PClassInfo2 c{};
  std::memcpy(c.cid, cid.bytes, 16);
  c.cardinality = PClassInfo::kManyInstances;
  CopyText(c.category, sizeof c.category, kVstAudioEffectClass);
  CopyText(c.name, sizeof c.name, name);
  CopyText(c.version, sizeof c.version, "1.2.3");
  return c;
}

TEST(Vst3PluginFactory, DescribesCreatesAndContainsFailures) {
  PFactoryInfo fi{};
  CopyText(fi.vendor, sizeof fi.vendor, "Maker");
  fi.flags = PFactoryInfo::kUnicode;
  // ClearOnDestroy gives the factory the address of slot, so its final release can null that
  // variable; the last check of this test relies on it.
  PluginFactory* slot = new PluginFactory(fi);
  slot->ClearOnDestroy(&slot);
  const Uid good = MakeUid(1, 2, 3, 4), bad = MakeUid(1, 2, 3, 5), none = MakeUid(9, 9, 9, 9);
  // The good class returns its object as the IComponent base; the bad one throws from its creation
  // function. A null creation function is refused, so only two classes count.
  ASSERT_TRUE(slot->registerClass(Info(good, "Good"), [](void*) -> FUnknown* { return static_cast<IComponent*>(new Counted); }));
  ASSERT_TRUE(slot->registerClass(Info(bad, "Bad"), [](void*) -> FUnknown* { throw std::runtime_error("no"); }));
  EXPECT_FALSE(slot->registerClass(Info(none, "Null"), nullptr));
  EXPECT_EQ(slot->countClasses(), 2);

  // The Unicode record carries the name and version converted to UTF-16. vendor stays empty
  // because Info sets none. Index 2 lies past the two classes.
  PClassInfoW w{};
  ASSERT_EQ(slot->getClassInfoUnicode(0, &w), kResultOk);
  EXPECT_EQ(std::u16string(w.name), u"Good");
  EXPECT_EQ(std::u16string(w.version), u"1.2.3");
  EXPECT_EQ(w.vendor[0], 0);
  EXPECT_EQ(slot->getClassInfoUnicode(2, &w), kInvalidArgument);
  EXPECT_EQ(slot->getClassInfo(0, nullptr), kInvalidArgument);

  // obj starts nonzero so the checks show that createInstance writes the result pointer itself and
  // does not leave an old value behind.
  void* obj = reinterpret_cast<void*>(1);
  EXPECT_EQ(slot->createInstance(good.Data(), IAudioProcessor::iid.Data(), &obj), kResultOk);
  ASSERT_NE(obj, nullptr);
  EXPECT_EQ(Counted::alive, 1);
  // This release drops the only reference, so the destructor runs and alive falls back to 0.
  static_cast<IAudioProcessor*>(obj)->release();
  EXPECT_EQ(Counted::alive, 0);
  // An interface the class lacks: nothing leaks, nothing is handed out.
  EXPECT_EQ(slot->createInstance(good.Data(), IPlugView::iid.Data(), &obj), kNoInterface);
  EXPECT_EQ(obj, nullptr);
  EXPECT_EQ(Counted::alive, 0);
  // A constructor that throws is reported as failure instead of unwinding into the host.
  obj = reinterpret_cast<void*>(1);
  EXPECT_NE(slot->createInstance(bad.Data(), IComponent::iid.Data(), &obj), kResultOk);
  EXPECT_EQ(obj, nullptr);
  // An unregistered class id yields kNoInterface; a null class id or a null result pointer yields
  // kInvalidArgument.
  EXPECT_EQ(slot->createInstance(none.Data(), IComponent::iid.Data(), &obj), kNoInterface);
  EXPECT_EQ(slot->createInstance(nullptr, IComponent::iid.Data(), &obj), kInvalidArgument);
  EXPECT_EQ(slot->createInstance(good.Data(), IComponent::iid.Data(), nullptr), kInvalidArgument);

  // The last release clears the module's pointer to the factory.
  slot->release();
  EXPECT_EQ(slot, nullptr);
}

// Exposes the protected parameter container so the test can add a parameter directly.
class Effect : public SingleComponentEffect {
 public:
  using SingleComponentEffect::parameters;
};

TEST(Vst3SingleComponentEffect, BusesUnitsAndParametersAsHostsSeeThem) {
  auto e = Ptr<Effect>::Adopt(new Effect);
  ASSERT_EQ(e->initialize(nullptr), kResultOk);
  // The stereo input gets 2 channels and the default-active flag. The output is added with flags 0
  // and stays inactive until activateBus. Unknown media type 5 and the event output side both
  // count 0 buses.
  e->addAudioInput(u"Input", SpeakerArr::kStereo);
  e->addAudioOutput(u"Output", SpeakerArr::kMono, kMain, 0);
  e->addEventInput(u"MIDI", 1);
  EXPECT_EQ(e->getBusCount(kAudio, kInput), 1);
  EXPECT_EQ(e->getBusCount(kEvent, kInput), 1);
  EXPECT_EQ(e->getBusCount(kEvent, kOutput), 0);
  EXPECT_EQ(e->getBusCount(5, kInput), 0);
  BusInfo b{};
  ASSERT_EQ(e->getBusInfo(kAudio, kInput, 0, b), kResultOk);
  EXPECT_EQ(b.channelCount, 2);
  EXPECT_EQ(std::u16string(b.name), u"Input");
  EXPECT_EQ(b.flags, BusInfo::kDefaultActive);
  EXPECT_TRUE(e->getAudioInput(0)->isActive());
  EXPECT_FALSE(e->getAudioOutput(0)->isActive());
  EXPECT_EQ(e->getBusInfo(kAudio, kOutput, 0, b), kResultOk);
  EXPECT_EQ(b.channelCount, 1);
  EXPECT_EQ(e->getBusInfo(kAudio, kOutput, 1, b), kInvalidArgument);
  {
    // A null record from the host, passed the way a host passes it (the reference is a pointer).
    using Fn = tresult (*)(void*, MediaType, BusDirection, int32, BusInfo*);
    void* component = static_cast<IComponent*>(e.Get());
    // Calls through the interface's function table as a host does, so a null BusInfo can reach the
    // method even though the C++ signature takes a reference.
    auto getBusInfo = reinterpret_cast<Fn>((*static_cast<void***>(component))[8]);
    EXPECT_EQ(getBusInfo(component, kAudio, kOutput, 0, nullptr), kInvalidArgument);
  }
  EXPECT_EQ(e->activateBus(kAudio, kOutput, 0, 1), kResultOk);
  EXPECT_TRUE(e->getAudioOutput(0)->isActive());
  EXPECT_EQ(e->activateBus(kAudio, kOutput, 3, 1), kInvalidArgument);
  SpeakerArrangement arr = 0;
  EXPECT_EQ(e->getBusArrangement(kOutput, 0, arr), kResultOk);
  EXPECT_EQ(arr, SpeakerArr::kMono);
  // The output bus was added mono, so asking for stereo out is refused with kResultFalse, and the
  // matching request is accepted.
  SpeakerArrangement in = SpeakerArr::kStereo, out = SpeakerArr::kStereo;
  EXPECT_EQ(e->setBusArrangements(&in, 1, &out, 1), kResultFalse);
  out = SpeakerArr::kMono;
  EXPECT_EQ(e->setBusArrangements(&in, 1, &out, 1), kResultOk);
  EXPECT_EQ(e->setBusArrangements(nullptr, 1, &out, 1), kInvalidArgument);

  // A sample size of 2 is neither kSample32 nor kSample64 and is refused.
  ProcessSetup bad{kRealtime, 2, 512, 48000};
  EXPECT_EQ(e->setupProcessing(bad), kResultFalse);
  ProcessSetup wide{kRealtime, kSample64, 512, 48000};
  EXPECT_EQ(e->setupProcessing(wide), kResultFalse);  // only 32-bit unless a plug-in says otherwise

  // getUnitInfo takes an index, not a unit id, so index 2 past the two units gives kResultFalse.
  // The child reports the root as parent and has no program list.
  e->addUnit(new Unit(u"Root", kRootUnitId));
  e->addUnit(new Unit(u"Filter", 1, kRootUnitId));
  UnitInfo u{};
  EXPECT_EQ(e->getUnitCount(), 2);
  ASSERT_EQ(e->getUnitInfo(1, u), kResultOk);
  EXPECT_EQ(u.parentUnitId, 0);
  EXPECT_EQ(u.programListId, kNoProgramListId);
  EXPECT_EQ(e->getUnitInfo(2, u), kResultFalse);

  // The gain has id 4 at index 0. getParameterInfo takes an index, so 1 fails. Unknown id 5 is
  // refused on set and reads 0.0.
  e->parameters.addParameter(u"Gain", u"dB", 0, 0.5, 1, 4);
  EXPECT_EQ(e->getParameterCount(), 1);
  ParameterInfo pi{};
  EXPECT_EQ(e->getParameterInfo(1, pi), kResultFalse);
  EXPECT_EQ(e->setParamNormalized(4, 0.75), kResultOk);
  EXPECT_EQ(e->getParamNormalized(4), 0.75);
  EXPECT_EQ(e->setParamNormalized(5, 0.75), kResultFalse);
  EXPECT_EQ(e->getParamNormalized(5), 0.0);
  EXPECT_EQ(e->getParamStringByValue(4, 0.5, nullptr), kInvalidArgument);
  ParamValue v = 0;
  EXPECT_EQ(e->getParamValueByString(4, const_cast<TChar*>(u"abc"), v), kResultFalse);

  // No component handler: edits are refused instead of crashing.
  EXPECT_EQ(e->performEdit(4, 0.1), kResultFalse);
  EXPECT_TRUE(e->isTypeOf("EditController"));
  EXPECT_FALSE(e->isTypeOf("EditController", false));
  // terminate drops the buses and parameters added since initialize, so both counts are 0
  // afterwards.
  EXPECT_EQ(e->terminate(), kResultOk);
  EXPECT_EQ(e->getBusCount(kAudio, kInput), 0);
  EXPECT_EQ(e->getParameterCount(), 0);
}

// The view keeps the rectangle it was given and takes new ones from onSize; a null onSize is
// accepted and changes nothing. It supports no platform type and refuses wheel input and resizing.
// It answers to IPlugView but not to IPlugFrame.
TEST(Vst3PluginView, KeepsRectangleAndFrameAndRefusesWhatItCannotDo) {
  ViewRect start{0, 0, 300, 200};
  auto v = Ptr<PluginView>::Adopt(new PluginView(&start));
  ViewRect r{};
  EXPECT_EQ(v->getSize(&r), kResultOk);
  EXPECT_EQ(r.right, 300);
  EXPECT_EQ(v->getSize(nullptr), kInvalidArgument);
  EXPECT_EQ(v->onSize(nullptr), kResultOk);
  ViewRect big{0, 0, 640, 480};
  v->onSize(&big);
  EXPECT_EQ(v->getRect().Height(), 480);
  EXPECT_EQ(v->isPlatformTypeSupported("HWND"), kResultFalse);
  EXPECT_EQ(v->onWheel(1.0f), kResultFalse);
  EXPECT_EQ(v->canResize(), kResultFalse);
  auto asView = QueryInterface<IPlugView>(static_cast<IPlugView*>(v.Get()));
  EXPECT_TRUE(asView);
  EXPECT_FALSE(QueryInterface<IPlugFrame>(static_cast<IPlugView*>(v.Get())));
}

}  // namespace
