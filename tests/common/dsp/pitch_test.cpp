/*
 * Checks the conversions between MIDI note numbers, names and frequencies, then scale membership,
 * the accepted note range and rounding to int. Expected values are mostly literals; the round trip
 * instead feeds the formatter's output back through the parser, so the two must agree on octave
 * numbering and sharps.
 */
#include "common/dsp/pitch/pitch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>

using namespace common::dsp;

// The octave is note / 12 - 1 and the remainder picks the name: 61 gives 5 - 1 = 4 and remainder
// 1, so C#4. Notes outside 0..127 clamp to the nearest end.
TEST(NoteName, FormatsSharpsAndOctaves) {
  const struct {
    int note;
    const char* text;
  } cases[] = {{29, "F1"},  {12, "C0"},  {72, "C5"},  {69, "A4"}, {0, "C-1"},
               {61, "C#4"}, {127, "G9"}, {-5, "C-1"}, {300, "G9"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.note);
    EXPECT_EQ(note_name(c.note), c.text);
  }
}

// An empty optional means refused. G#9 would be note 128, one past the range, and the very long
// octaves must be refused rather than overflow an int.
TEST(NoteName, ParsesNamesFlatsAndOctaves) {
  const struct {
    const char* text;
    std::optional<int> note;
  } cases[] = {
      {"F1", 29},   {"f1", 29},  {"  F1 \t", 29},      {"\u00a0F1\u3000", 29},
      {"Gb2", 42},  {"F#2", 42}, {"gB2", 42},          {"C-1", 0},
      {"G9", 127},  {"c5", 72},  {"A#1", 34},          {"Bb1", 34},
      {"G#9", {}},  {"H2", {}},  {"C 2", {}},          {"C+2", {}},
      {"C", {}},    {"", {}},    {"E#1", {}},          {"B#1", {}},
      {"Cb1", {}},  {"Fb1", {}}, {"C#b1", {}},         {"C-", {}},
      {"C1x", {}},  {"-1", {}},  {"C-2147483648", {}}, {"C99999999999", {}},
      {"C--1", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(parse_note_name(c.text), c.note);
  }
}

TEST(NoteName, RoundTripsEveryNote) {
  for (int n = 0; n <= 127; ++n) EXPECT_EQ(parse_note_name(note_name(n)), n);
}

TEST(NoteFrequency, MatchesEqualTemperament) {
  EXPECT_NEAR(note_to_hz(29), 43.654f, 0.001f);
  EXPECT_NEAR(note_to_hz(12), 16.352f, 0.001f);
  EXPECT_NEAR(note_to_hz(72), 523.251f, 0.002f);
  EXPECT_FLOAT_EQ(note_to_hz(69), 440.0f);
  // 55 Hz is three octaves below 440 Hz: 69 - 36 = 33.
  EXPECT_NEAR(hz_to_note(55.0f), 33.0f, 1e-4f);
  EXPECT_TRUE(std::isfinite(hz_to_note(0.0f)));  // floored at 0.001 Hz
}

TEST(Scale, PitchClassTables) {
  // relative to the root
  const int major[] = {0, 2, 4, 5, 7, 9, 11};
  const int minor[] = {0, 2, 3, 5, 7, 8, 10};
  for (int pc = 0; pc < 12; ++pc) {
    SCOPED_TRACE(pc);
    EXPECT_TRUE(scale_allows(Scale::Free, pc));
    EXPECT_EQ(scale_allows(Scale::Major, pc), std::find(std::begin(major), std::end(major), pc) != std::end(major));
    EXPECT_EQ(scale_allows(Scale::Minor, pc), std::find(std::begin(minor), std::end(minor), pc) != std::end(minor));
    EXPECT_EQ(scale_allows(Scale::Root, pc), pc == 0);
  }
  EXPECT_EQ(scale_info(Scale::Root).name, "Root only");
  EXPECT_EQ(scale_info(Scale::Free).id, "free");
}

TEST(Pitch, ValidatesNoteRange) {
  // Both ends, 12 and 72, are accepted; a null result means valid.
  for (int n : {12, 29, 72}) EXPECT_EQ(validate(Pitch{false, Scale::Free, static_cast<uint8_t>(n)}), nullptr);
  for (int n : {0, 11, 73, 255})
    EXPECT_STREQ(validate(Pitch{false, Scale::Free, static_cast<uint8_t>(n)}), "Note out of range");
}

// Rounding half to even would turn 40.5 into 40. Values too large for an int saturate, and NaN
// becomes 0.
TEST(Rounding, HalvesAwayFromZero) {
  EXPECT_EQ(round_half_away(40.5f), 41);
  EXPECT_EQ(round_half_away(-40.5f), -41);
  EXPECT_EQ(round_half_away(2.49f), 2);
  EXPECT_EQ(round_half_away(1e20f), 2147483647);
  EXPECT_EQ(round_half_away(std::nanf("")), 0);
}
