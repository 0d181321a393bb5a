/*
 * Pins what hosts and saved projects rely on: parameter order and ids, the mapping between
 * normalized 0..1 values and plain units, and the conversion to and from text. The table, range
 * and text tests call free functions by parameter index. The SarnetParams tests drive the object
 * that holds the current values, adds modulation, builds the engine's settings and reports editor
 * gestures to a sink. Expected values are literals, so a changed range, default or unit shows up
 * here.
 */
#include "sarnet/params.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using namespace sarnet;

namespace {
uint32_t idx(std::string_view id) { return *param_index_of(id); }
}  // namespace

// The ids follow h = h * 31 + c in 32 bits with the top bit cleared: "note" gives 3387378, while
// "source" reaches 3398461467 and becomes 1250977819. Hosts store these numbers with projects and
// automation, so renaming a string id breaks the link to saved data. Row i is compared with index
// i, so rows must stay in table order.
TEST(ParamTable, ClapIdsAreTheHashOfTheStringIds) {
  const std::pair<const char*, uint32_t> expected[] = {
      {"source", 1250977819},    {"note", 3387378},         {"scale", 109250890},        {"bends", 93622874},
      {"mode", 3357091},         {"level", 102865796},      {"split", 109648666},        {"dynamics", 1443276820},
      {"drive", 95852938},       {"ghost", 98331279},       {"ghost_from", 516269914},   {"octave", 1125333424},
      {"glide", 98444197},       {"phase", 106629499},      {"gate", 3165387},           {"keep", 3287941},
      {"output", 1141971201},    {"retrigger", 1126397989}, {"snap", 3534794},           {"bypass", 773352680},
      {"kick_lock", 1157808004}, {"kick_duck", 1157575442}, {"kick_release", 127886094}, {"kick_offset", 334638252},
  };
  for (uint32_t i = 0; i < kParamCount; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(param_info(i).id, expected[i].first);  // host order
    EXPECT_EQ(param_clap_id(param_info(i).id), expected[i].second);
    EXPECT_EQ(param_index_of_clap_id(expected[i].second), i);
  }
  EXPECT_FALSE(param_index_of_clap_id(12345).has_value());
  // Lookup is case-sensitive, and an unknown id gives an empty optional.
  EXPECT_FALSE(param_index_of("Split").has_value());
}

// The step count is the number of values minus one, and 0 marks a continuous parameter: octave
// runs from -2 to 1, so it has 3 steps and its default 0 sits at 2/3. Split covers 40 to 200 Hz on
// a square-root scale, which puts its default of 90 Hz at sqrt(50 / 160) = 0.559017.
TEST(ParamTable, NormalizedDefaultsAndStepCounts) {
  const struct {
    const char* id;
    float normalized;
    uint32_t steps;
  } cases[] = {
      {"level", 0.7f, 0},  {"split", 0.559017f, 0}, {"ghost_from", 0.577350f, 0},   {"gate", 0.45f, 0},
      {"output", 0.5f, 0}, {"kick_duck", 0.25f, 0}, {"kick_release", 0.241379f, 0}, {"kick_offset", 0.5f, 0},
      {"drive", 0.0f, 0},  {"source", 0.0f, 2},     {"note", 17.0f / 60, 60},       {"scale", 0.0f, 3},
      {"bends", 0.0f, 1},  {"mode", 0.0f, 1},       {"octave", 2.0f / 3, 3},        {"retrigger", 1.0f, 1},
      {"snap", 1.0f, 1},   {"bypass", 0.0f, 1},     {"kick_lock", 0.0f, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    EXPECT_NEAR(default_normalized(idx(c.id)), c.normalized, 1e-6f);
    EXPECT_EQ(step_count(idx(c.id)), c.steps);
  }
  for (uint32_t i = 0; i < kParamCount; ++i) EXPECT_EQ(param_info(i).is_bypass, i == kBypass);
}

// Skewed parameters use min + (max - min) * n * n: Split at 0.25 is 40 + 160 * 0.0625 = 50. Linear
// ones leave out the square, so level at 0.7 is -30 + 30 * 0.7 = -9.
TEST(ParamRange, SkewedAndLinearMapping) {
  EXPECT_FLOAT_EQ(denormalize(kSplit, 0.25f), 50.0f);
  EXPECT_FLOAT_EQ(denormalize(kSplit, 0.5f), 80.0f);
  EXPECT_FLOAT_EQ(denormalize(kSplit, 0.75f), 130.0f);
  EXPECT_FLOAT_EQ(denormalize(kGhostFrom, 0.5f), 262.5f);
  EXPECT_FLOAT_EQ(denormalize(kLevel, 0.7f), -9.0f);
  EXPECT_FLOAT_EQ(denormalize(kOctave, 2.0f / 3), 0.0f);
  EXPECT_FLOAT_EQ(denormalize(kNote, 0.5f), 42.0f);    // 12 + 30
  EXPECT_FLOAT_EQ(denormalize(kSource, 0.25f), 1.0f);  // 0.5 rounds away from zero
  EXPECT_FLOAT_EQ(denormalize(kLevel, 7.0f), 0.0f);    // clamped
  EXPECT_FLOAT_EQ(denormalize(kLevel, NAN), -30.0f);
  for (uint32_t i = 0; i < kParamCount; ++i) {
    SCOPED_TRACE(i);
    EXPECT_NEAR(normalize(i, denormalize(i, default_normalized(i))), default_normalized(i), 1e-6f);
  }
}

// Bypass reads On above 0.5 but Off at exactly 0.5. Note names start at C0 = 12, so 17/60 is 12 +
// 17 = 29, shown as F1.
TEST(ParamText, ValueToText) {
  const struct {
    const char* id;
    float normalized;
    const char* text;
  } cases[] = {
      {"level", 0.7f, "-9 dBFS"}, {"split", 0.559017f, "90 Hz"},
      {"dynamics", 0, "0 %"},     {"ghost_from", 0.5f, "262.5 Hz"},
      {"phase", 1, "360\u00b0"},  {"phase", 0, "0\u00b0"},
      {"gate", 0.45f, "-42 dB"},  {"kick_release", 70.0f / 290, "80 ms"},
      {"octave", 0, "-2"},        {"octave", 2.0f / 3, "0"},
      {"octave", 1, "1"},         {"note", 17.0f / 60, "F1"},
      {"note", 0, "C0"},          {"note", 1, "C5"},
      {"source", 0.5f, "MIDI"},   {"scale", 1, "Root only"},
      {"mode", 1, "Enhance"},     {"bypass", 0.51f, "On"},
      {"bypass", 0.5f, "Off"},    {"kick_offset", 0.5f, "0 ms"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.id) + " " + c.text);
    EXPECT_EQ(value_to_text(idx(c.id), c.normalized), c.text);
  }
}

// Numbers outside the range are clamped (octave "7" gives 1), but note names outside C0..C5 are
// refused. A unit that follows a space needs that space: "90Hz" fails, while "90" and even "90 Hz
// Hz" pass. Scale and mode names must match in case. Bypass ignores case and outer spaces, and
// text such as "1" or "yes" means off.
TEST(ParamText, TextToValue) {
  const struct {
    const char* id;
    const char* text;
    std::optional<float> plain;  // nullopt: refused
  } cases[] = {
      {"split", "90 Hz", 90},      {"split", "  90  ", 90}, {"split", "90 Hz Hz", 90}, {"split", "90Hz", {}},
      {"split", "abc", {}},        {"split", "", {}},       {"split", "1e2", 100},     {"split", "+95.5", 95.5f},
      {"split", "nan", {}},        {"split", "inf Hz", {}}, {"level", "-9 dBFS", -9},  {"level", "-40 dBFS", -30},
      {"phase", "360\u00b0", 360}, {"octave", "-1", -1},    {"octave", "+1", 1},       {"octave", "7", 1},
      {"octave", "1.5", {}},       {"octave", "x", {}},     {"note", "F1", 29},        {"note", " c5 ", 72},
      {"note", "A#1", 34},         {"note", "Bb1", 34},     {"note", "C6", {}},        {"note", "B-1", {}},
      {"scale", "Major", 2},       {"scale", "major", {}},  {"scale", "Root only", 3}, {"source", "MIDI", 1},
      {"mode", "Enhance", 1},      {"mode", "enhance", {}}, {"bypass", "ON", 1},       {"bypass", "True", 1},
      {"bypass", " on ", 1},       {"bypass", "1", 0},      {"bypass", "yes", 0},      {"kick_offset", "-30 ms", -30},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.id) + " '" + c.text + "'");
    const auto n = text_to_normalized(idx(c.id), c.text);
    // Has to stop the test on a mismatch, because *c.plain is read below after checking n alone.
    ASSERT_EQ(n.has_value(), c.plain.has_value());
    if (n) {
      EXPECT_NEAR(denormalize(idx(c.id), *n), *c.plain, 1e-4f);
    }
  }
  EXPECT_NEAR(*text_to_normalized(kLevel, "-9 dBFS"), 0.7f, 1e-6f);
  EXPECT_EQ(*text_to_normalized(kLevel, "-40 dBFS"), 0.0f);
}

// 120 Hz normalizes to sqrt(80 / 160) = 0.7071068, and squaring that float need not give exactly
// 0.5 again. The text must still read "120 Hz", with no stray digits from rounding.
TEST(ParamText, TypedValuesReadBackAsTyped) {
  const struct {
    uint32_t index;
    const char* text;
  } cases[] = {{kLevel, "-12 dBFS"},    {kLevel, "-6 dBFS"}, {kLevel, "-15 dBFS"}, {kSplit, "120 Hz"},
               {kSplit, "90 Hz"},       {kGate, "-42 dB"},   {kOutput, "-3 dB"},   {kGhostFrom, "250 Hz"},
               {kKickOffset, "-10 ms"}, {kPhase, "90\u00b0"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const auto n = text_to_normalized(c.index, c.text);
    ASSERT_TRUE(n.has_value());
    EXPECT_EQ(value_to_text(c.index, *n), c.text);
  }
}

TEST(ParamText, TextRoundTripIsStableForEveryValueAHostMaySend) {
  // value -> text -> value -> text must give the same text twice, as host validators check;
  // 1,000 values across each range, plus one that once broke on the square-root scale.
  for (uint32_t i = 0; i < kParamCount; ++i) {
    std::vector<float> values{0.8080808f};
    // Dividing by 999 makes the last of the 1,000 values exactly 1, so both ends of the range are
    // covered.
    for (int k = 0; k < 1000; ++k) values.push_back(static_cast<float>(k) / 999.0f);
    for (float n : values) {
      SCOPED_TRACE(std::string(param_info(i).id) + " " + std::to_string(n));
      const std::string t1 = value_to_text(i, n);
      const auto n2 = text_to_normalized(i, t1);
      ASSERT_TRUE(n2.has_value()) << t1;
      ASSERT_EQ(value_to_text(i, *n2), t1);
      // Compared without tolerance: the text of a continuous value must carry enough digits to
      // rebuild the same plain float.
      if (!is_stepped(i)) {
        ASSERT_EQ(denormalize(i, *n2), denormalize(i, n));  // the text reads back exactly
      }
    }
  }
}

TEST(SarnetParams, SettingsFromParameters) {
  SarnetParams p;
  // The engine's Settings{} is the one home of the defaults; a fresh parameter set builds it.
  EXPECT_EQ(p.settings(), core::Settings{});

  p.set_normalized(kSource, 1.0f);
  p.set_normalized(kScale, 1.0f);
  p.set_normalized(kMode, 1.0f);
  p.set_normalized(kOctave, 0.0f);
  p.set_normalized(kBypass, 1.0f);
  auto s = p.settings();
  EXPECT_EQ(s.source, core::Source::Note);
  EXPECT_EQ(s.pitch.scale, core::Scale::Root);
  EXPECT_EQ(s.mode, core::Mode::Enhance);
  EXPECT_EQ(s.octave, -2);
  EXPECT_TRUE(s.bypass);

  // Values stored by a loaded state arrive unchanged or are mapped safely.
  p.set_plain(kSource, 7);   // an index no variant has: Audio
  p.set_plain(kScale, 9);    // outside 0..3: free
  p.set_plain(kNote, 100);   // clamped to 12..72
  p.set_plain(kMode, 5);     // anything but 1: Replace
  p.set_plain(kSplit, 500);  // unchanged: the engine refuses it
  s = p.settings();
  EXPECT_EQ(s.source, core::Source::Audio);
  EXPECT_EQ(s.pitch.scale, core::Scale::Free);
  EXPECT_EQ(s.pitch.note, 72);
  EXPECT_EQ(s.mode, core::Mode::Replace);
  EXPECT_EQ(s.split, 500.0f);
  // The normalized view is clamped although the plain value stays 500: (500 - 40) / 160 = 2.875,
  // whose root lies above 1.
  EXPECT_FLOAT_EQ(p.normalized(kSplit), 1.0f);
}

// Modulation is an offset in normalized units kept apart from the base value: plain() and
// settings() include it, base_plain() does not.
TEST(SarnetParams, ModulationAddsToTheNormalizedValue) {
  SarnetParams p;
  p.set_modulation(kLevel, 0.1f);  // 0.7 + 0.1 -> -6 dBFS
  EXPECT_NEAR(p.plain(kLevel), -6.0f, 1e-4f);
  EXPECT_EQ(p.base_plain(kLevel), -9.0f);
  p.set_modulation(kLevel, 5.0f);  // clamped to the top
  EXPECT_EQ(p.plain(kLevel), 0.0f);
  p.set_modulation(kOctave, 1.0f / 3);  // one step
  EXPECT_EQ(p.settings().octave, 1);
  // NaN counts as no modulation and also clears the 5.0 set above, so the value returns to its
  // base.
  p.set_modulation(kLevel, NAN);
  EXPECT_EQ(p.plain(kLevel), -9.0f);
}

namespace {
struct RecordingSink final : ParamGestureSink {
  std::vector<std::string> log;
  void gesture_begin(uint32_t i) noexcept override { log.push_back("begin " + std::to_string(i)); }
  void gesture_value(uint32_t i, float n) noexcept override {
    log.push_back("set " + std::to_string(i) + " " + std::to_string(n));
  }
  void gesture_end(uint32_t i) noexcept override { log.push_back("end " + std::to_string(i)); }
};
}  // namespace

TEST(SarnetParams, EditorGesturesReachTheSink) {
  SarnetParams p;
  p.set_from_editor(kKeep, 0.5f);  // no sink: only the value changes
  EXPECT_EQ(p.base_plain(kKeep), 50.0f);
  RecordingSink sink;
  p.set_gesture_sink(&sink);
  p.begin_gesture(kKeep);
  p.set_from_editor(kKeep, 0.25f);
  p.end_gesture(kKeep);
  EXPECT_EQ(p.base_plain(kKeep), 25.0f);
  // 15 is the index of kKeep, and std::to_string prints a float with six decimals. The edit made
  // before the sink was set is not replayed.
  EXPECT_EQ(sink.log, (std::vector<std::string>{"begin 15", "set 15 0.250000", "end 15"}));
}
