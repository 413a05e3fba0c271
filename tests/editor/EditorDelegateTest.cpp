/*
 * Exercises the default method bodies of the editor delegate base class through two subclasses.
 * PlainDelegate records each hook those bodies call as one line in log, and ValueSink also records
 * every value sent to the editor. The tests cover size clamping against minimum and maximum
 * limits, the parameters the constructor creates, and the normalised values sent when the editor
 * opens or state is restored. They also cover how values from the editor are constrained and
 * reflected, and which hook each default body reaches, in which order.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "IEditorDelegate.h"

namespace fx {
namespace {

// The editor delegate with its default bodies, logging the hooks that those bodies call.
class PlainDelegate : public IEditorDelegate {
 public:
  explicit PlainDelegate(int n) : IEditorDelegate(n) {}
  std::vector<std::string> log;
  void BeginParamGestureFromUI(int) override {}
  void EndParamGestureFromUI(int) override {}
  void OnParamIndexChanged(int idx) override { log.push_back("index " + std::to_string(idx)); }
  // The origin is logged as its integer: 3 for values from the editor, 2 after kOriginPresetRecall
  // and 4 after kOriginHost in the logs below.
  void ReflectParamChange(int idx, ParamChangeOrigin src) override {
    log.push_back("reflect " + std::to_string(idx) + " " + std::to_string(int(src)));
  }
  bool OnEditorMessage(int msgTag, int ctrlTag, int size, const void*) override {
    log.push_back("msg " + std::to_string(msgTag) + " " + std::to_string(ctrlTag) + " " + std::to_string(size));
    return true;
  }
  void OnMidiForEditor(const MidiMessage& m) override { log.push_back("midi " + std::to_string(m.status)); }
  void OnSysExForEditor(const SysExMessage& m) override { log.push_back("sysex " + std::to_string(m.size)); }
  void OnEditorClosed() override { log.push_back("closed"); }
};

// Records what the all-values loop sends.
class ValueSink : public PlainDelegate {
 public:
  using PlainDelegate::PlainDelegate;
  std::vector<std::pair<int, double>> sent;
  void PostParamValueToUI(int idx, double value, bool normalized) override {
    EXPECT_TRUE(normalized);
    sent.emplace_back(idx, value);
  }
};

struct ClampCase {
  int width, height;
  int expectWidth, expectHeight;
  bool inside;
};

// Returns true only when no clamping was needed; 5 x 500 becomes 10 x 500 and returns false, and
// 200000 x 5 clamps both sides to 100000 x 10.
TEST(EditorDelegate, ClampEditorSizeTable) {
  PlainDelegate d(0);
  const ClampCase defaults[] = {
      {5, 500, 10, 500, false},       {800, 600, 800, 600, true},        {10, 10, 10, 10, true},
      {100000, 100000, 100000, 100000, true}, {200000, 5, 100000, 10, false}, {-3, -3, 10, 10, false},
  };
  for (const auto& c : defaults) {
    int w = c.width, h = c.height;
    EXPECT_EQ(d.ClampEditorSize(w, h), c.inside) << c.width << "x" << c.height;
    EXPECT_EQ(w, c.expectWidth);
    EXPECT_EQ(h, c.expectHeight);
  }
  // The plug-in's own limits: a size outside in one direction still clamps both.
  d.mMinWidth = 266, d.mMaxWidth = 2400, d.mMinHeight = 200, d.mMaxHeight = 1800;
  const ClampCase plugin[] = {
      {100, 900, 266, 900, false}, {2401, 1800, 2400, 1800, false}, {2400, 1800, 2400, 1800, true},
      {800, 199, 800, 200, false},
  };
  for (const auto& c : plugin) {
    int w = c.width, h = c.height;
    EXPECT_EQ(d.ClampEditorSize(w, h), c.inside) << c.width << "x" << c.height;
    EXPECT_EQ(w, c.expectWidth);
    EXPECT_EQ(h, c.expectHeight);
  }
}

TEST(EditorDelegate, ConstructionOwnsDefaultParameters) {
  PlainDelegate d(3);
  // Indices 0 to n-1 give a parameter and any other index gives null.
  EXPECT_EQ(d.NParams(), 3);
  ASSERT_NE(d.GetParam(2), nullptr);
  EXPECT_EQ(d.GetParam(3), nullptr);
  EXPECT_EQ(d.GetParam(-1), nullptr);
  EXPECT_EQ(d.GetParam(0)->GetKind(), 0);
  EXPECT_EQ(d.mEditorWidth, 0);
  EXPECT_EQ(d.mMinWidth, 10);
  EXPECT_EQ(d.mMaxHeight, 100000);
  EXPECT_EQ(PlainDelegate(0).NParams(), 0);
}

TEST(EditorDelegate, AllValuesGoToTheEditorNormalisedAndRoundedToTheStep) {
  ValueSink d(3);
  d.GetParam(0)->ConfigureInt("Steps", 0, 0, 4);
  d.GetParam(0)->Set(2.0);
  d.GetParam(1)->ConfigureGain("Gain", 0.0, -60.0, 12.0, 0.1);
  d.GetParam(1)->Set(-24.0);
  d.GetParam(2)->ConfigureDouble("Free", 0.5, 0.0, 1.0, 0.001);
  d.OnEditorOpened();
  ASSERT_EQ(d.sent.size(), 3u);
  EXPECT_EQ(d.sent[0].first, 0);
  // Each value is (v - min) / (max - min): 2 in 0..4, -24 in -60..12 (36 / 72) and the default 0.5
  // in 0..1 all give 0.5.
  EXPECT_DOUBLE_EQ(d.sent[0].second, 0.5);
  EXPECT_DOUBLE_EQ(d.sent[1].second, 0.5);
  EXPECT_DOUBLE_EQ(d.sent[2].second, 0.5);

  // A value between steps (2.4 with step 1) is shown as the step it rounds to.
  EXPECT_DOUBLE_EQ(IEditorDelegate::NormalizedForEditor(*d.GetParam(0), 2.4), 0.5);
  EXPECT_DOUBLE_EQ(IEditorDelegate::NormalizedForEditor(*d.GetParam(0), 2.5), 0.75);  // halves away from zero
  EXPECT_DOUBLE_EQ(IEditorDelegate::NormalizedForEditor(*d.GetParam(1), 99.0), 1.0);

  d.sent.clear();
  d.OnStateRestored();
  EXPECT_EQ(d.sent.size(), 3u);

  ValueSink none(0);
  none.OnEditorOpened();
  EXPECT_TRUE(none.sent.empty());
}

TEST(EditorDelegate, ValueFromTheEditorIsConstrainedAndReflected) {
  PlainDelegate d(2);
  d.GetParam(0)->ConfigureGain("Gain", 0.0, -60.0, 12.0, 0.1);
  d.GetParam(1)->ConfigureEnum("Type", 0, 2, "", 0, "", "FAT", "GLUE");

  // Editor values are normalised, so 1.7 and -0.5 clamp to the ends 12 and -60, and each accepted
  // value is reflected with origin 3.
  d.SetParamValueFromUI(0, 1.7);
  EXPECT_DOUBLE_EQ(d.GetParam(0)->Value(), 12.0);
  d.SetParamValueFromUI(0, -0.5);
  EXPECT_DOUBLE_EQ(d.GetParam(0)->Value(), -60.0);
  d.SetParamValueFromUI(1, 0.6);
  EXPECT_DOUBLE_EQ(d.GetParam(1)->Value(), 1.0);
  EXPECT_EQ(d.log, (std::vector<std::string>{"reflect 0 3", "reflect 0 3", "reflect 1 3"}));

  d.log.clear();
  // A NaN value and an index past the parameters are both dropped: the value stays -60 and nothing
  // is logged.
  d.SetParamValueFromUI(0, std::nan(""));
  d.SetParamValueFromUI(7, 0.5);
  EXPECT_DOUBLE_EQ(d.GetParam(0)->Value(), -60.0);
  EXPECT_TRUE(d.log.empty());
}

TEST(EditorDelegate, DefaultBodiesRouteToTheirHooks) {
  PlainDelegate d(2);
  // With no window OpenEditor returns null yet reflects both parameters; the control message below
  // logs its second argument as the message tag and its first as the control tag.
  EXPECT_EQ(d.OpenEditor(nullptr), nullptr);
  d.CloseEditor();
  d.PostArbitraryMessageToUI(-900, 14, "x");
  d.PostControlMessageToUI(5, 7, 3, "abc");
  d.PostMidiToUI(MidiMessage{0, 0x90, 60, 100});
  SysExMessage sysex;
  sysex.size = 6;
  d.PostSysExToUI(sysex);
  d.PostParamValueToUI(1, 0.3, true);
  // A single change reflects before reporting the index, while OnAllParamsChanged reports the
  // index first for each parameter.
  d.OnParamValueChanged(1, kOriginHost, 12);
  EXPECT_EQ(d.log, (std::vector<std::string>{"reflect 0 4", "reflect 1 4", "closed", "msg -900 -1 14",
                                              "msg 7 5 3", "midi 144", "sysex 6", "reflect 1 4", "index 1"}));

  d.log.clear();
  d.OnAllParamsChanged(kOriginPresetRecall);
  EXPECT_EQ(d.log, (std::vector<std::string>{"index 0", "reflect 0 2", "index 1", "reflect 1 2"}));

  StateChunk chunk;
  // Writing editor data succeeds without adding bytes, and reading returns the start position it
  // was given, 17.
  EXPECT_TRUE(d.WriteEditorData(chunk));
  EXPECT_EQ(chunk.Size(), 0);
  EXPECT_EQ(d.ReadEditorData(chunk, 17), 17);
  EXPECT_FALSE(d.OnKeyPressed(KeyStroke{}));
  EXPECT_FALSE(d.SetEditorSizeFromUI(100, 100, true));
}

}  // namespace
}  // namespace fx
