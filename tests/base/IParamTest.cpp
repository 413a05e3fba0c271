/*
 * Checks IParam, a parameter description holding a kind, range, step, shape, unit, texts and a
 * current value. The Configure calls set it up. Constrain, Set and SetNormalized move the value
 * between its plain and 0-to-1 forms through the shape. FormatValue, StringToValue and the value
 * texts turn the value into text and back, and WriteJson appends one JSON object per parameter.
 * The JSON is parsed with nlohmann::json so escaping and number formatting are checked, including
 * under a comma locale. One test reads the value on one thread while another thread writes it.
 */
#include "IParam.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>

#include "CommaLocale.h"

namespace fx {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// normalized says the value is given in its 0-to-1 form; useTexts false asks for the number even
// where a value text exists.
std::string Format(const IParam& p, double value, bool normalized = false, bool useTexts = true) {
  GrowString out;
  p.FormatValue(value, normalized, out, useTexts);
  return out.Get();
}

std::string Json(const IParam& p, int id) {
  GrowString out;
  p.WriteJson(out, id);
  return out.Get();
}

TEST(IParam, NewParameterDefaults) {
  IParam p;
  EXPECT_EQ(p.GetKind(), IParam::kTypeNone);
  EXPECT_EQ(p.GetUnit(), IParam::kUnitCustom);
  EXPECT_EQ(p.Min(), 0.0);
  EXPECT_EQ(p.Max(), 1.0);
  EXPECT_EQ(p.Step(), 1.0);
  EXPECT_EQ(p.Value(), 0.0);
  EXPECT_EQ(p.DisplayPrecision(), 0);
  EXPECT_EQ(p.ShapeKind(), 0);
  EXPECT_STREQ(p.Name(), "");
}

TEST(IParam, ConfigureDoubleRangeAndPrecision) {
  IParam p;
  p.ConfigureDouble("x", 0.0, 0.0, 0.5, 1.0);
  EXPECT_EQ(p.Max(), 1.0);  // at least one step wide
  EXPECT_EQ(p.GetKind(), IParam::kTypeDouble);

  // The precision is the count of digits after the point that the step needs, held at 6: 0.125
  // needs 3, 0.3 needs 1, and 1e-7 stays at 6.
  const std::pair<double, int> precisions[] = {{1, 0},     {0.5, 1},   {0.01, 2}, {0.125, 3}, {0.3, 1},
                                               {1e-7, 6},  {0.1, 1},   {0.25, 2}, {0.001, 3}, {0.00001, 5},
                                               {2.0, 0}};
  for (const auto& [step, precision] : precisions) {
    IParam q;
    q.ConfigureDouble("x", 0.0, -10.0, 10.0, step);
    EXPECT_EQ(q.DisplayPrecision(), precision) << "step " << step;
  }
}

TEST(IParam, ConstrainRoundsHalvesAwayFromZeroThenClamps) {
  IParam p;
  p.ConfigureDouble("x", 0.0, -1.0, 1.0, 0.5, "", IParam::kFlagStepped);
  // Rounding is in steps from zero: 0.75 is 1.5 steps and rounds to 2, giving 1.0, while -0.25 is
  // -0.5 steps and rounds to -1, giving -0.5. NaN ends on the minimum and each infinity on its
  // nearer bound.
  const std::pair<double, double> cases[] = {
      {0.74, 0.5}, {0.75, 1.0}, {-0.25, -0.5}, {0.25, 0.5}, {1.3, 1.0}, {-7.0, -1.0},
      {std::numeric_limits<double>::infinity(), 1.0}, {-std::numeric_limits<double>::infinity(), -1.0},
      {kNaN, -1.0},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(p.Constrain(in), out) << in;

  IParam smooth;
  smooth.ConfigureGain("g", 0.0, -60.0, 12.0, 0.1);
  EXPECT_EQ(smooth.Constrain(0.74), 0.74);  // not stepped: only clamped
  EXPECT_EQ(smooth.Constrain(99.0), 12.0);
}

TEST(IParam, NaNFromOutsideIsIgnored) {
  IParam p;
  p.ConfigureGain("g", -3.0, -60.0, 12.0, 0.1);
  // A NaN from Set or SetNormalized leaves the previous value in place.
  p.Set(kNaN);
  EXPECT_EQ(p.Value(), -3.0);
  p.SetNormalized(kNaN);
  EXPECT_EQ(p.Value(), -3.0);
  p.SetNormalized(std::numeric_limits<double>::infinity());
  EXPECT_EQ(p.Value(), 12.0);

  // A shape that answers NaN (the log of a negative minimum stand-in is fine, a negative maximum is not).
  IParam f;
  // A range lying wholly below zero, where a log has no real result, must still yield numbers in
  // both directions.
  f.ConfigureFrequency("f", -5.0, -10.0, -1.0, 0.0);
  EXPECT_FALSE(std::isnan(f.Value()));
  f.SetNormalized(0.5);
  EXPECT_FALSE(std::isnan(f.Value()));
  EXPECT_FALSE(std::isnan(f.GetNormalized()));

  IParam d;
  // A NaN default ends on the minimum.
  d.ConfigureDouble("d", kNaN, 2.0, 4.0, 0.5);
  EXPECT_EQ(d.Value(), 2.0);
}

TEST(IParam, NormalizedValues) {
  IParam p;
  p.ConfigureGain("g", 0.0, -60.0, 12.0, 0.1);
  // Linear across 72 dB: -60 + 0.5 * 72 = -24.
  p.SetNormalized(0.5);
  EXPECT_DOUBLE_EQ(p.Value(), -24.0);
  EXPECT_DOUBLE_EQ(p.GetNormalized(), 0.5);
  p.SetNormalized(1.7);  // not clamped first, so it lands on the maximum through Constrain
  EXPECT_EQ(p.Value(), 12.0);
  EXPECT_EQ(p.GetNormalized(), 1.0);

  IParam e;
  e.ConfigureFrequency("f", 1000.0, 0.0, 20000.0, 0.0);
  EXPECT_EQ(e.ShapeKind(), 2);
  EXPECT_NEAR(e.GetShape().Denormalize(0.0, e), 1e-8, 1e-20);  // a minimum of 0 stands as 1e-8
  EXPECT_NEAR(e.GetShape().Denormalize(1.0, e), 20000.0, 1e-9);
  EXPECT_EQ(e.GetShape().QueryDisplayType(), IParam::kDisplayLog);

  IParam w;
  w.ConfigureDouble("w", 0.0, 0.0, 100.0, 0.0, "", 0, "", IParam::ShapePowCurve(2.0));
  EXPECT_EQ(w.ShapeKind(), 1);
  EXPECT_EQ(w.ShapeExponent(), 2.0);
  // Exponent 2: 0.5 squared is 0.25, and 0.25 of 100 is 25; GetNormalized maps it back to 0.5.
  w.SetNormalized(0.5);
  EXPECT_DOUBLE_EQ(w.Value(), 25.0);
  EXPECT_DOUBLE_EQ(w.GetNormalized(), 0.5);
}

TEST(IParam, PowCurveDisplayTypes) {
  const std::pair<double, int> cases[] = {{3.0, 6}, {2.5, 4}, {2.0, 4}, {1.5, 0}, {1.0, 0},
                                          {0.5, 3}, {0.3, 5}, {2.0 / 3.0, 0}, {0.4, 3}};
  for (const auto& [exponent, type] : cases) {
    EXPECT_EQ(IParam::ShapePowCurve(exponent).QueryDisplayType(), type) << exponent;
  }
}

TEST(IParam, FormatValueTable) {
  struct Case {
    double step;
    int flags;
    double value;
    const char* text;
  };
  // At step 1 values are cut toward zero, so 2.7 and -2.7 give "2" and "-2"; negative zero prints
  // without its sign, and the sign flag leaves zero unsigned.
  const Case cases[] = {
      {0.01, 0, -0.0, "0.00"},
      {0.1, IParam::kFlagNegateDisplay, 3.5, "-3.5"},
      {0.1, IParam::kFlagSignDisplay, 3.5, "+3.5"},
      {0.1, IParam::kFlagSignDisplay, -3.5, "-3.5"},
      {0.1, IParam::kFlagSignDisplay | IParam::kFlagNegateDisplay, -3.5, "+3.5"},
      {0.1, IParam::kFlagSignDisplay, 0.0, "0.0"},
      {1.0, 0, 2.7, "2"},
      {1.0, 0, -2.7, "-2"},
      {1.0, IParam::kFlagSignDisplay, 2.0, "2"},  // the sign flag plays no part in whole numbers
      {0.001, 0, 1.0 / 3.0, "0.333"},
      {1.0, 0, 1e300, "2147483647"},  // beyond the int range: saturated, not undefined
  };
  for (const auto& c : cases) {
    IParam p;
    p.ConfigureDouble("x", 0.0, -1e308, 1e308, c.step, "", c.flags);
    EXPECT_EQ(Format(p, c.value), c.text) << c.value << " flags " << c.flags;
  }

  IParam gain;
  gain.ConfigureGain("g", 0.0, -60.0, 12.0, 0.1);
  // With normalized true, 0.5 is first taken as -24 dB, then formatted.
  EXPECT_EQ(Format(gain, 0.5, true), "-24.0");

  IParam custom;
  custom.ConfigureDouble("c", 0.0, 0.0, 1.0, 0.0, "", 0, "", IParam::ShapeLinear(), IParam::kUnitCustom,
                         [](double v, GrowString& out) { out.Printf(32, "custom %.1f", v); });
  EXPECT_EQ(Format(custom, 0.75), "custom 0.8");
}

TEST(IParam, BooleanTextsAndLabels) {
  IParam b;
  b.ConfigureBool("Bypass", false, "", IParam::kFlagBypass, "", "off", "on");
  EXPECT_EQ(b.GetKind(), IParam::kTypeBool);
  EXPECT_TRUE(b.IsStepped());
  EXPECT_EQ(Format(b, 1.0), "on");
  // With useTexts false the number is written even though "on" exists.
  EXPECT_EQ(Format(b, 1.0, false, false), "1");
  EXPECT_EQ(b.StringToValue("on"), 1.0);
  // A number typed for a boolean reads as 0, not as the nearest state.
  EXPECT_EQ(b.StringToValue("0.7"), 0.0);  // booleans take no numbers
  for (double v : {0.0, 1.0, 0.6}) {
    b.Set(v);
    EXPECT_STREQ(b.UnitLabel(), "") << v;
  }
  double value = -1.0;
  // The match is exact and case-sensitive: "off" finds 0, while "On" finds nothing.
  EXPECT_TRUE(b.MatchValueText("off", &value));
  EXPECT_EQ(value, 0.0);
  EXPECT_FALSE(b.MatchValueText("On", &value));
  // No text was added for 0.5, so none comes back.
  EXPECT_STREQ(b.ValueTextFor(0.5), "");

  IParam gain;
  gain.ConfigureGain("g", 0.0, -60.0, 12.0, 0.1);
  EXPECT_EQ(gain.StringToValue(" 12.34dB"), 12.0);  // read as 12.34, then clamped
  // Text without a number reads as 0, which lies inside this range.
  EXPECT_EQ(gain.StringToValue("abc"), 0.0);
  EXPECT_STREQ(gain.UnitLabel(), "dB");

  IParam range;
  range.ConfigureDouble("r", 15.0, 10.0, 20.0, 0.0, "", IParam::kFlagNegateDisplay);
  // Here that 0 lies below the range and is raised to the minimum, 10.
  EXPECT_EQ(range.StringToValue("nothing"), 10.0);
  // With the negated display, a typed -12.5 stands for 12.5.
  EXPECT_EQ(range.StringToValue("-12.5"), 12.5);
}

TEST(IParam, EnumsPitchesAndCopies) {
  IParam e;
  e.ConfigureEnum("Type", 1, 3, "", 0, "", "FAT", "GLUE", "THIRD");
  EXPECT_EQ(e.GetKind(), IParam::kTypeEnum);
  // Max is the text count less one, so three texts give 2.
  EXPECT_EQ(e.Max(), 2.0);
  EXPECT_EQ(e.ValueTextCount(), 3);
  EXPECT_STREQ(e.ValueTextAt(1), "GLUE");
  EXPECT_EQ(e.Value(), 1.0);

  IParam none;
  // A null first text gives no texts at all.
  none.ConfigureEnum("n", 0, 3, "", 0, "", nullptr);
  EXPECT_EQ(none.ValueTextCount(), 0);
  IParam single;
  single.ConfigureEnum("s", 0, 1, "", 0, "", "only");
  EXPECT_EQ(single.ValueTextCount(), 1);
  // A single text still gives Max 1.0, matching the one-step minimum width seen with
  // ConfigureDouble.
  EXPECT_EQ(single.Max(), 1.0);

  IParam list;
  list.ConfigureEnumList("l", 0, {"a", "b"});
  EXPECT_EQ(list.ValueTextCount(), 2);
  EXPECT_EQ(list.Max(), 1.0);

  IParam pitch;
  // Notes 59 to 61 give one text each, and natural notes fill the sharp position with a space.
  pitch.ConfigurePitch("p", 0, 59, 61);
  EXPECT_STREQ(pitch.ValueTextAt(0), "B 2");
  EXPECT_STREQ(pitch.ValueTextAt(1), "C 3");
  EXPECT_STREQ(pitch.ValueTextAt(2), "C#3");
  IParam c4;
  // The extra true shifts the octave numbering by one, so note 60 reads "C 4" instead of "C 3".
  c4.ConfigurePitch("p", 0, 60, 60, 0, "", true);
  EXPECT_STREQ(c4.ValueTextAt(0), "C 4");
  IParam low;
  low.ConfigurePitch("p", 0, -1, 0);
  // Below note 0 the octave number drops to -2.
  EXPECT_STREQ(low.ValueTextAt(0), "B -2");

  IParam copy;
  // "Ty" in the name "Type" is replaced by "Hy", giving "Hype", and the group comes from the last
  // argument.
  copy.ConfigureFrom(e, "Ty", "Hy", "G2");
  EXPECT_STREQ(copy.Name(), "Hype");
  EXPECT_STREQ(copy.Group(), "G2");
  EXPECT_EQ(copy.GetKind(), IParam::kTypeEnum);
  EXPECT_EQ(copy.ValueTextCount(), 3);
  IParam removed;
  // A null replacement removes the match, cutting "pe" from "Type".
  removed.ConfigureFrom(e, "pe", nullptr, "");
  EXPECT_STREQ(removed.Name(), "Ty");
}

TEST(IParam, LongTextsAreCut) {
  const std::string forty(40, 'n');
  IParam p;
  // Name, group and value text each keep 31 of their 40 characters, and the JSON carries the cut
  // name.
  p.ConfigureGain(forty.c_str(), 0.0, -1.0, 1.0, 0.1, 0, forty.c_str());
  p.AddValueText(0.5, forty.c_str());
  EXPECT_EQ(std::string(p.Name()), forty.substr(0, 31));
  EXPECT_EQ(std::string(p.Group()), forty.substr(0, 31));
  EXPECT_EQ(std::string(p.ValueTextAt(0)), forty.substr(0, 31));
  const auto json = nlohmann::json::parse(Json(p, 0));
  EXPECT_EQ(json["name"], forty.substr(0, 31));
}

TEST(IParam, WriteJsonText) {
  IParam gain;
  gain.ConfigureGain("Output Gain", 0.0, -60.0, 12.0, 0.1);
  // Numbers are written with six decimals, and the gain's unit goes out as label.
  const std::string expected =
      "{\"id\":4, \"name\":\"Output Gain\", \"type\":\"float\", \"min\":-60.000000, \"max\":12.000000, "
      "\"default\":0.000000, \"step\":0.100000, \"rate\":\"control\",\"displayType\":0,\"label\":\"dB\"}";
  EXPECT_EQ(Json(gain, 4), expected);

  IParam bypass;
  bypass.ConfigureBool("Bypass", false, "", 0, "", "off", "on");
  EXPECT_EQ(Json(bypass, 3),
            "{\"id\":3, \"name\":\"Bypass\", \"type\":\"bool\", \"min\":0.000000, \"max\":1.000000, "
            "\"default\":0.000000, \"step\":1.000000, \"rate\":\"control\",\"displayType\":0,\"label\":\"\"}");

  IParam untyped;  // kind 0 writes no type
  // An IParam never configured has kind kTypeNone and writes no type key.
  EXPECT_EQ(nlohmann::json::parse(Json(untyped, 0)).count("type"), 0u);

  // Appends: several parameters make one list.
  GrowString list("[");
  // WriteJson appends to whatever the string already holds, so objects can be joined into one
  // array.
  gain.WriteJson(list, 4);
  list.Append(",");
  bypass.WriteJson(list, 3);
  list.Append("]");
  EXPECT_EQ(nlohmann::json::parse(list.Get()).size(), 2u);
}

TEST(IParam, WriteJsonStaysValidUnderACommaLocale) {
  CommaLocale locale;
  // The test is skipped rather than failed, since without a comma locale the check would prove
  // nothing.
  if (!locale.Active()) GTEST_SKIP() << "no decimal-comma locale on this system";
  IParam gain;
  gain.ConfigureGain("Output Gain", 0.0, -60.0, 12.0, 0.1);
  EXPECT_EQ(Json(gain, 4),
            "{\"id\":4, \"name\":\"Output Gain\", \"type\":\"float\", \"min\":-60.000000, \"max\":12.000000, "
            "\"default\":0.000000, \"step\":0.100000, \"rate\":\"control\",\"displayType\":0,\"label\":\"dB\"}");
  IParam tiny;
  // 0.000002 must still come out with a point and parse back to the same double.
  tiny.ConfigureDouble("t", 0.25, 0.0, 1.5, 0.000002);
  const auto json = nlohmann::json::parse(Json(tiny, 0));
  EXPECT_EQ(json["max"], 1.5);
  EXPECT_EQ(json["step"], 0.000002);
  EXPECT_EQ(json["default"], 0.25);
}

TEST(IParam, WriteJsonEscapesWhateverTheNamesHold) {
  // Quotes, backslashes, control characters, an HTML closer, valid UTF-8, a cut multi-byte
  // sequence and lone high bytes.
  const char* names[] = {
      "Quote \" here",  "Back\\slash",  "Tab\there\nline", "\x01\x1f control",
      "</script>",      "caf\xC3\xA9",  "cut \xE2\x82",     "\xFF\xFE raw bytes",
  };
  for (const char* name : names) {
    SCOPED_TRACE(name);
    IParam p;
    p.ConfigureDouble(name, 0.0, 0.0, 1.0, 0.1, name);
    const std::string text = Json(p, 7);
    const auto json = nlohmann::json::parse(text, nullptr, false);
    ASSERT_FALSE(json.is_discarded()) << text;
    EXPECT_EQ(json["id"], 7);
    const std::string parsedName = json["name"];
    // The names holding 0xE2 or 0xFF are the ones with ill-formed UTF-8.
    if (std::string(name).find('\xE2') == std::string::npos && std::string(name).find('\xFF') == std::string::npos) {
      EXPECT_EQ(parsedName, name);  // well-formed texts arrive unchanged
      EXPECT_EQ(json["label"], name);
    } else {
      EXPECT_NE(parsedName.find("\xEF\xBF\xBD"), std::string::npos);  // ill-formed bytes become U+FFFD
    }
  }
  IParam infinite;
  // An infinite minimum must still produce JSON that parses.
  infinite.ConfigureDouble("i", 0.0, -std::numeric_limits<double>::infinity(), 1.0, 0.0);
  EXPECT_FALSE(nlohmann::json::parse(Json(infinite, 0), nullptr, false).is_discarded());
}

}  // namespace
}  // namespace fx

namespace fx {
namespace {

TEST(IParam, ValueCrossesThreadsWhole) {
  IParam p;
  p.ConfigureGain("g", 0.0, -60.0, 12.0, 0.1);
  std::atomic<bool> done{false};
  // The writer cycles through every value a reader may meet: -60 and 12 from Set, -24 from
  // SetNormalized(0.5), with each NaN ignored.
  std::thread writer([&] {
    for (int i = 0; i < 20000; ++i) {
      p.Set((i & 1) ? -60.0 : 12.0);
      p.SetNormalized((i & 2) ? kNaN : 0.5);
    }
    done = true;
  });
  int torn = 0;
  while (!done.load()) {
    const double v = p.Value();
    // 0 is the starting value, so any other reading is a blend of two stored doubles.
    torn += !(v == 0.0 || v == -60.0 || v == 12.0 || v == -24.0);
    const double x = p.GetNormalized();
    // Every normalized reading must lie within 0 to 1.
    torn += !(x >= 0.0 && x <= 1.0);
  }
  writer.join();
  EXPECT_EQ(torn, 0);
}

}  // namespace
}  // namespace fx
