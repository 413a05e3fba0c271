// The interface layer against the binary facts hosts rely on: identifier bytes in this platform's order,
// result codes, and the table slot each method lands in when called the way a host calls it.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include <vst3/PluginView.h>
#include <vst3/SingleComponentEffect.h>
#include <vst3/Vst3.h>

using namespace vst3;

namespace {

// Formats the 16 identifier bytes as upper-case two-digit hex joined by single spaces, with no
// leading space. The buffer of 4 holds " XX" plus the terminator. For example, bytes 0x22 then
// 0x88 give "22 88".
std::string Bytes(const Uid& u) {
  std::string s;
  char b[4];
  for (int i = 0; i < 16; ++i) {
    std::snprintf(b, sizeof b, i ? " %02X" : "%02X", u.bytes[i]);
    s += b;
  }
  return s;
}

// One identifier with its expected bytes in each platform order. In every row the two columns
// share the last eight bytes. The com column reverses the first four bytes and swaps the two bytes
// of each following 16-bit group.
struct IidRow {
  const char* name;
  const Uid* iid;
  const char* plain;  // Linux and macOS
  const char* com;    // Windows
};

// Row names only label failures through SCOPED_TRACE. The comparison uses the iid pointer and the
// two strings.
const IidRow kIids[] = {
    {"FUnknown", &FUnknown::iid, "00 00 00 00 00 00 00 00 C0 00 00 00 00 00 00 46", "00 00 00 00 00 00 00 00 C0 00 00 00 00 00 00 46"},
    {"IPluginBase", &IPluginBase::iid, "22 88 8D DB 15 6E 45 AE 83 58 B3 48 08 19 06 25", "DB 8D 88 22 6E 15 AE 45 83 58 B3 48 08 19 06 25"},
    {"IPluginFactory", &IPluginFactory::iid, "7A 4D 81 1C 52 11 4A 1F AE D9 D2 EE 0B 43 BF 9F", "1C 81 4D 7A 11 52 1F 4A AE D9 D2 EE 0B 43 BF 9F"},
    {"IPluginFactory2", &IPluginFactory2::iid, "00 07 B6 50 F2 4B 4C 0B A4 64 ED B9 F0 0B 2A BB", "50 B6 07 00 4B F2 0B 4C A4 64 ED B9 F0 0B 2A BB"},
    {"IPluginFactory3", &IPluginFactory3::iid, "45 55 A2 AB C1 23 4E 57 9B 12 29 10 36 87 89 31", "AB A2 55 45 23 C1 57 4E 9B 12 29 10 36 87 89 31"},
    {"IBStream", &IBStream::iid, "C3 BF 6E A2 30 99 47 52 9B 6B F9 90 1E E3 3E 9B", "A2 6E BF C3 99 30 52 47 9B 6B F9 90 1E E3 3E 9B"},
    {"ISizeableStream", &ISizeableStream::iid, "04 F9 54 9E E0 2F 4E 6E 87 E8 6A 87 47 F4 E1 7F", "9E 54 F9 04 2F E0 6E 4E 87 E8 6A 87 47 F4 E1 7F"},
    {"IPlugView", &IPlugView::iid, "5B C3 25 07 D0 60 49 EA A6 15 1B 52 2B 75 5B 29", "07 25 C3 5B 60 D0 EA 49 A6 15 1B 52 2B 75 5B 29"},
    {"IPlugFrame", &IPlugFrame::iid, "36 7F AF 01 AF A9 46 93 8D 4D A2 A0 ED 08 82 A3", "01 AF 7F 36 A9 AF 93 46 8D 4D A2 A0 ED 08 82 A3"},
    {"IPlugViewContentScaleSupport", &IPlugViewContentScaleSupport::iid, "65 ED 96 90 8A C4 45 25 8A AD EF 7A 72 EA 70 3F", "90 96 ED 65 C4 8A 25 45 8A AD EF 7A 72 EA 70 3F"},
    {"IComponent", &IComponent::iid, "E8 31 FF 31 F2 D5 43 01 92 8E BB EE 25 69 78 02", "31 FF 31 E8 D5 F2 01 43 92 8E BB EE 25 69 78 02"},
    {"IAudioProcessor", &IAudioProcessor::iid, "42 04 3F 99 B7 DA 45 3C A5 69 E7 9D 9A AE C3 3D", "99 3F 04 42 DA B7 3C 45 A5 69 E7 9D 9A AE C3 3D"},
    {"IAudioPresentationLatency", &IAudioPresentationLatency::iid, "30 9E CE 78 EB 7D 4F AE 8B 22 25 D9 09 FD 08 B6", "78 CE 9E 30 7D EB AE 4F 8B 22 25 D9 09 FD 08 B6"},
    {"IProcessContextRequirements", &IProcessContextRequirements::iid, "2A 65 43 03 EF 76 4E 3D 95 B5 FE 83 73 0E F6 D0", "03 43 65 2A 76 EF 3D 4E 95 B5 FE 83 73 0E F6 D0"},
    {"IEditController", &IEditController::iid, "DC D7 BB E3 77 42 44 8D A8 74 AA CC 97 9C 75 9E", "E3 BB D7 DC 42 77 8D 44 A8 74 AA CC 97 9C 75 9E"},
    {"IEditController2", &IEditController2::iid, "7F 4E FE 59 F3 20 49 67 AC 27 A3 AE AF B6 30 38", "59 FE 4E 7F 20 F3 67 49 AC 27 A3 AE AF B6 30 38"},
    {"IComponentHandler", &IComponentHandler::iid, "93 A0 BE A3 0B D0 45 DB 8E 89 0B 0C C1 E4 6A C6", "A3 BE A0 93 D0 0B DB 45 8E 89 0B 0C C1 E4 6A C6"},
    {"IComponentHandler2", &IComponentHandler2::iid, "F0 40 B4 B3 A3 60 45 EC AB CD C0 45 B4 D5 A2 CC", "B3 B4 40 F0 60 A3 EC 45 AB CD C0 45 B4 D5 A2 CC"},
    {"IMidiMapping", &IMidiMapping::iid, "DF 0F F9 F7 49 B7 46 69 B6 3A B7 32 7A DB F5 E5", "F7 F9 0F DF B7 49 69 46 B6 3A B7 32 7A DB F5 E5"},
    {"IConnectionPoint", &IConnectionPoint::iid, "70 A4 15 6F 6E 6E 40 26 98 91 48 BF AA 60 D8 D1", "6F 15 A4 70 6E 6E 26 40 98 91 48 BF AA 60 D8 D1"},
    {"IMessage", &IMessage::iid, "93 6F 03 3B C6 C0 47 DB BB 08 82 F8 13 C1 E6 13", "3B 03 6F 93 C0 C6 DB 47 BB 08 82 F8 13 C1 E6 13"},
    {"IAttributeList", &IAttributeList::iid, "1E 5F 0A EB CC 7F 45 33 A2 54 40 11 38 AD 5E E4", "EB 0A 5F 1E 7F CC 33 45 A2 54 40 11 38 AD 5E E4"},
    {"IUnitInfo", &IUnitInfo::iid, "3D 4B D6 B5 91 3A 4F D2 A8 86 E7 68 A5 EB 92 C1", "B5 D6 4B 3D 3A 91 D2 4F A8 86 E7 68 A5 EB 92 C1"},
    {"IInfoListener", &ChannelContext::IInfoListener::iid, "0F 19 47 81 8D 98 4A DA BB A0 C1 EF C0 11 D8 D0", "81 47 19 0F 98 8D DA 4A BB A0 C1 EF C0 11 D8 D0"},
    {"IHostApplication", &IHostApplication::iid, "58 E5 95 CC DB 2D 49 69 8B 6A AF 8C 36 A6 64 E5", "CC 95 E5 58 2D DB 69 49 8B 6A AF 8C 36 A6 64 E5"},
    {"IParameterChanges", &IParameterChanges::iid, "A4 77 96 63 0B B6 4A 56 B4 43 84 A8 46 6F EB 9D", "63 96 77 A4 B6 0B 56 4A B4 43 84 A8 46 6F EB 9D"},
    {"IParamValueQueue", &IParamValueQueue::iid, "01 26 3A 18 ED 07 4F 6F 98 C9 D3 56 46 86 F9 BA", "18 3A 26 01 07 ED 6F 4F 98 C9 D3 56 46 86 F9 BA"},
    {"IEventList", &IEventList::iid, "3A 2C 42 14 34 63 49 FE B2 C4 F3 97 B9 69 5A 44", "14 42 2C 3A 63 34 FE 49 B2 C4 F3 97 B9 69 5A 44"},
    {"IPlugInterfaceSupport", &IPlugInterfaceSupport::iid, "4F B5 8B 9E 9E AA 4E 0F AB 36 1C 1C CC B5 6F EA", "9E 8B B5 4F AA 9E 0F 4E AB 36 1C 1C CC B5 6F EA"},
};

TEST(Vst3Abi, InterfaceIdentifiersHaveThisPlatformsBytes) {
  for (const IidRow& row : kIids) {
    SCOPED_TRACE(row.name);
    // kComIdentifierOrder picks the column, so one table checks the build on every platform.
    EXPECT_EQ(Bytes(*row.iid), vst3::abi::kComIdentifierOrder ? row.com : row.plain);
  }
}

TEST(Vst3Abi, IdentifierOrderRoundTripsThroughWords) {
  for (bool com : {false, true}) {
    // The four 32-bit words match the IComponent row. With com set, the bytes come out in the
    // reordered layout, and without it in word order.
    Uid u = MakeUid(0xE831FF31, 0xF2D54301, 0x928EBBEE, 0x25697802, com);
    EXPECT_EQ(Bytes(u), com ? "31 FF 31 E8 D5 F2 01 43 92 8E BB EE 25 69 78 02" : "E8 31 FF 31 F2 D5 43 01 92 8E BB EE 25 69 78 02");
    uint32 w[4];
    // UidWords must undo whichever layout MakeUid used, so the same four words come back for both
    // values of com.
    UidWords(u, w, com);
    EXPECT_EQ(w[0], 0xE831FF31u);
    EXPECT_EQ(w[1], 0xF2D54301u);
    EXPECT_EQ(w[2], 0x928EBBEEu);
    EXPECT_EQ(w[3], 0x25697802u);
  }
  // The first character ends up in the most significant byte.
  EXPECT_EQ(FourCC("TrNl"), 0x54724E6Cu);
}

TEST(Vst3Abi, ResultCodesFollowThePlatform) {
  // Success and true share 0, and false is 1 on both sides. Only the failure codes below depend on
  // kComResultCodes.
  EXPECT_EQ(kResultOk, 0);
  EXPECT_EQ(kResultTrue, 0);
  EXPECT_EQ(kResultFalse, 1);
  if (vst3::abi::kComResultCodes) {
    EXPECT_EQ(static_cast<uint32>(kNoInterface), 0x80004002u);
    EXPECT_EQ(static_cast<uint32>(kInvalidArgument), 0x80070057u);
    EXPECT_EQ(static_cast<uint32>(kNotImplemented), 0x80004001u);
    EXPECT_EQ(static_cast<uint32>(kInternalError), 0x80004005u);
    EXPECT_EQ(static_cast<uint32>(kNotInitialized), 0x8000FFFFu);
    EXPECT_EQ(static_cast<uint32>(kOutOfMemory), 0x8007000Eu);
  } else {
    EXPECT_EQ(kNoInterface, -1);
    EXPECT_EQ(kInvalidArgument, 2);
    EXPECT_EQ(kNotImplemented, 3);
    EXPECT_EQ(kInternalError, 4);
    EXPECT_EQ(kNotInitialized, 5);
    EXPECT_EQ(kOutOfMemory, 6);
  }
}

// Calls the method in a given table slot exactly as a host written against the binary interface does.
template <class R, class... A>
R CallSlot(void* iface, int slot, A... args) {
  using Fn = R (*)(void*, A...);
  // The interface pointer points at a word holding the method table's address. The slot index
  // counts from that table's start, with queryInterface, addRef and release in slots 0 to 2.
  void** table = *static_cast<void***>(iface);
  // The interface pointer itself goes first, standing for the object the method runs on. A wrong
  // slot would reach a different override and show up in last.
  return reinterpret_cast<Fn>(table[slot])(iface, args...);
}

// Each override records its name and arguments in last and returns through the comma operator. The
// test can then tell which method a slot reached.
class Recorder : public SingleComponentEffect {
 public:
  std::string last;
  tresult componentSetState(IBStream*) override { return last = "componentSetState", kResultOk; }
  tresult componentGetState(IBStream*) override { return last = "componentGetState", kResultOk; }
  tresult controllerSetState(IBStream*) override { return last = "controllerSetState", kResultOk; }
  tresult controllerGetState(IBStream*) override { return last = "controllerGetState", kResultOk; }
  tresult setActive(TBool s) override { return last = "setActive" + std::to_string(s), kResultOk; }
  tresult process(ProcessData& d) override { return last = "process" + std::to_string(d.numSamples), kResultOk; }
  // 77 is returned so that slot 10's return value, and not only last, can be checked.
  uint32 getTailSamples() override { return last = "getTailSamples", 77; }
  tresult setParamNormalized(ParamID id, ParamValue v) override {
    char b[64];
    // %.2f turns 0.25 into "0.25" and %u prints the ID, giving the exact text the test expects.
    std::snprintf(b, sizeof b, "setParamNormalized %u %.2f", id, v);
    return last = b, kResultOk;
  }
  IPlugView* createView(FIDString name) override { return last = std::string("createView ") + name, nullptr; }
  tresult getProgramName(ProgramListID list, int32 index, TChar*) override {
    return last = "getProgramName " + std::to_string(list) + " " + std::to_string(index), kResultOk;
  }
};

// Does for the view interface what Recorder does for the effect's interfaces.
class ViewRecorder : public PluginView {
 public:
  std::string last;
  tresult onKeyDown(char16 key, int16 code, int16 mods) override {
    return last = "onKeyDown " + std::to_string(key) + " " + std::to_string(code) + " " + std::to_string(mods), kResultOk;
  }
  tresult checkSizeConstraint(ViewRect* r) override { return last = "checkSizeConstraint " + std::to_string(r->right), kResultOk; }
};

TEST(Vst3Abi, MethodsSitInTheirTableSlots) {
  // r is reached only through the casts below and is not touched after its count drops to 0.
  auto* r = new Recorder;
  // Each static_cast yields a distinct base sub-object with its own table. The same slot number
  // therefore reaches different methods through component, processor, controller and units.
  void* component = static_cast<IComponent*>(r);
  void* processor = static_cast<IAudioProcessor*>(r);
  void* controller = static_cast<IEditController*>(r);
  void* units = static_cast<IUnitInfo*>(r);

  // Passing TBool 1 makes the record "setActive1", which proves the argument arrived as well as
  // the slot.
  CallSlot<tresult>(component, 11, TBool{1});
  EXPECT_EQ(r->last, "setActive1");
  CallSlot<tresult>(component, 12, static_cast<IBStream*>(nullptr));
  EXPECT_EQ(r->last, "componentSetState");
  CallSlot<tresult>(component, 13, static_cast<IBStream*>(nullptr));
  EXPECT_EQ(r->last, "componentGetState");
  // The controller's state calls reach their own hooks, not the component's.
  CallSlot<tresult>(controller, 6, static_cast<IBStream*>(nullptr));
  EXPECT_EQ(r->last, "controllerSetState");
  CallSlot<tresult>(controller, 7, static_cast<IBStream*>(nullptr));
  EXPECT_EQ(r->last, "controllerGetState");
  // The ID and the double both have to reach the override intact for the formatted text to match.
  CallSlot<tresult>(controller, 15, ParamID{7}, 0.25);
  EXPECT_EQ(r->last, "setParamNormalized 7 0.25");
  CallSlot<IPlugView*>(controller, 17, "editor");
  EXPECT_EQ(r->last, "createView editor");

  // Value-initialised so that only numSamples is set. The record then shows 33 whatever the rest
  // holds.
  ProcessData data{};
  data.numSamples = 33;
  CallSlot<tresult>(processor, 9, &data);
  EXPECT_EQ(r->last, "process33");
  EXPECT_EQ(CallSlot<uint32>(processor, 10), 77u);

  // Left uninitialised because this getProgramName override never touches the buffer.
  TChar name[128];
  // 65537 needs more than 16 bits, so the record shows the whole int32 list ID arrived.
  CallSlot<tresult>(units, 7, int32{65537}, int32{3}, static_cast<TChar*>(name));
  EXPECT_EQ(r->last, "getProgramName 65537 3");

  // queryInterface and release through slots 0 and 2 of a secondary interface.
  void* unknown = nullptr;
  // queryInterface through the processor's table must hand back the same pointer as the
  // static_cast to IEditController, and it adds one reference.
  EXPECT_EQ(CallSlot<tresult>(processor, 0, IEditController::iid.Data(), &unknown), kResultOk);
  EXPECT_EQ(unknown, controller);
  // The release through the controller returns 1, undoing queryInterface's reference. The release
  // through the component then returns 0, dropping the object's first reference.
  EXPECT_EQ(CallSlot<uint32>(controller, 2), 1u);
  EXPECT_EQ(CallSlot<uint32>(component, 2), 0u);

  auto* v = new ViewRecorder;
  void* view = static_cast<IPlugView*>(v);
  // std::to_string prints the char16 'a' as its number 97.
  CallSlot<tresult>(view, 7, char16{'a'}, int16{24}, int16{5});
  EXPECT_EQ(v->last, "onKeyDown 97 24 5");
  // The third initialiser is the one read as right, so the record shows 640.
  ViewRect rect{0, 0, 640, 480};
  CallSlot<tresult>(view, 14, &rect);
  EXPECT_EQ(v->last, "checkSizeConstraint 640");
  // Drops the view's reference, because the view was reached only through the raw pointers above.
  v->release();
}

}  // namespace
