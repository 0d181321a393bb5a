// The panels with Feedback records made here: pitch source panel and its popup, note card,
// level bars, scope and Ghost inset, kick lock card with the audition and KEEP.
#include <gtest/gtest.h>

#include <cmath>

#include "common/ui/pitch_panel.h"
#include "imgui_internal.h"
#include "common/ui/theme.h"
#include "sarnet/ui/kick_panel.h"
#include "sarnet/ui/meters.h"
#include "support/ui/headless_editor.h"

namespace sarnet::test {
namespace {

using common::dsp::Pitch;
using common::dsp::Scale;
using common::dsp::Source;

TEST(PitchPanel, DetailTextAndStatusFollowSourceScaleAndBends) {
  struct Case {
    Source source;
    Pitch pitch;
    const char* detail;
    const char* status;
  };
  const Case cases[] = {
      {Source::Note, {false, Scale::Free, 29}, "F1", "fixed on F1"},
      {Source::Audio, {false, Scale::Root, 57}, "A ROOT", "detecting pitch, key A root only"},
      {Source::Audio, {false, Scale::Minor, 33}, "A MIN", "detecting pitch, key A minor"},
      {Source::Audio, {true, Scale::Major, 36}, "C MAJ", "detecting pitch, key C major"},
      {Source::Audio, {true, Scale::Free, 29}, "BENDS", "detecting pitch"},
      {Source::Audio, {false, Scale::Free, 29}, "KEY OFF", "detecting pitch"},
      {Source::Midi, {true, Scale::Minor, 29}, "", "following MIDI"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.status);
    if (c.source != Source::Midi) {
      EXPECT_EQ(common::ui::pitch_detail_text(c.source, c.pitch), c.detail);
    }
    EXPECT_EQ(common::ui::pitch_status(c.source, c.pitch), c.status);
  }
}

TEST(PitchPanel, SourcesReadLeftToRightAndMidiHidesTheDetailButton) {
  HeadlessEditor e;
  e.frame();
  EXPECT_LT(e.centre_of("AUDIO").x, e.centre_of("MIDI").x);
  EXPECT_LT(e.centre_of("MIDI").x, e.centre_of("NOTE").x);
  EXPECT_LT(e.centre_of("NOTE").x, e.centre_of("detail").x);
  EXPECT_LT(e.centre_of("detail").x, e.centre_of("PHONE").x);
  EXPECT_LT(e.centre_of("PHONE").x, e.centre_of("SOLO SUB").x);
  EXPECT_LT(e.centre_of("SOLO SUB").x, e.centre_of("BYPASS").x);
  e.click("MIDI");
  EXPECT_EQ(e.plain(kSource), 1.0f);
  e.frame();
  EXPECT_FALSE(e.has_item("detail"));
}

TEST(PitchPanel, PopupOpensTogglesAndClosesOnEscapeAndOutsideClicks) {
  HeadlessEditor e;
  e.set_plain(kSource, 2);  // NOTE
  e.frame();
  e.click("detail");
  e.frame();
  ASSERT_TRUE(e.has_item("plus"));
  // The popup sits below the button, left edges aligned.
  e.keep_picture("note-popup");
  EXPECT_GT(e.centre_of("C").y, e.centre_of("detail").y);
  EXPECT_NEAR(e.rect_of("C").first.x, e.rect_of("detail").first.x + 8, 1.0);  // its margin
  // 220 points of room inside the popup, its margins besides.
  ImGui::SetCurrentContext(e.context());
  ASSERT_FALSE(GImGui->OpenPopupStack.empty());
  EXPECT_GE(GImGui->OpenPopupStack.back().Window->ContentRegionRect.GetWidth(), 220.0f);
  e.tap(ImGuiKey_Escape);
  e.frame();
  EXPECT_FALSE(e.has_item("plus"));
  EXPECT_EQ(e.plain(kNote), 29.0f);

  e.click("detail");
  e.frame();
  ASSERT_TRUE(e.has_item("plus"));
  e.click("detail");  // a second click on the button closes it
  e.frame();
  EXPECT_FALSE(e.has_item("plus"));

  e.click("detail");
  e.frame();
  ASSERT_TRUE(e.has_item("plus"));
  e.move_to(ImVec2(600, 500));  // the scope, outside
  e.frame();
  e.press();
  e.frame();
  e.release();
  e.frame();
  EXPECT_FALSE(e.has_item("plus"));
  EXPECT_TRUE(e.gestures().empty());
}

TEST(PitchPanel, NotePickerKeepsTheNoteWithin12And72) {
  struct Case {
    float note;
    const char* item;
    float expected;
  };
  const Case cases[] = {
      {72, "plus", 72}, {72, "minus", 60}, {23, "minus", 23}, {60, "plus", 72},
      {70, "B", 71},    {12, "C", 12},     {29, "C", 24},     {71, "C#", 61},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.note) + " " + c.item);
    HeadlessEditor e;
    e.set_plain(kSource, 2);
    e.set_plain(kNote, c.note);
    e.frame();
    e.click("detail");
    e.frame();
    e.click(c.item);
    EXPECT_EQ(e.plain(kNote), c.expected);
    e.frame();
    EXPECT_TRUE(e.has_item("plus"));  // a click inside keeps the popup open
  }
}

TEST(PitchPanel, AudioPopupSetsKeyLockRootAndBends) {
  HeadlessEditor e;
  e.frame();
  e.click("detail");
  e.frame();
  EXPECT_FALSE(e.has_item("C"));  // no root picker with the key lock off
  e.click("minor");
  EXPECT_EQ(e.plain(kScale), 1.0f);
  e.frame();
  e.click("A");
  EXPECT_EQ(e.plain(kNote), 33.0f);  // F1's octave, pitch class A
  e.frame();
  e.keep_picture("audio-popup");
  EXPECT_FALSE(e.has_item("plus"));  // the root picker has no octave row
  EXPECT_EQ(common::ui::pitch_detail_text(Source::Audio, {false, Scale::Minor, 33}), "A MIN");
}

TEST(NoteCard, ReadoutBranchesAndLevelTexts) {
  core::Feedback f = ui::initial_feedback();
  auto r = ui::note_readout(f);
  EXPECT_EQ(r.glyph, "\xE2\x80\x94");
  EXPECT_EQ(r.sub_line, "no note");
  f.fallback = true;
  EXPECT_EQ(ui::note_readout(f).glyph, "?");
  EXPECT_EQ(ui::note_readout(f).sub_line, "unsure: original sub plays");
  f.note_valid = true;  // valid but no frequency: still the fallback branch
  EXPECT_EQ(ui::note_readout(f).glyph, "?");
  EXPECT_TRUE(ui::note_readout(f).active);
  f.note_hz = 55;
  f.note_midi = 33;
  r = ui::note_readout(f);
  EXPECT_EQ(r.glyph, "A1");
  EXPECT_EQ(r.sub_line, "55.0 Hz");

  EXPECT_EQ(ui::level_text(-60.0f), "\xE2\x88\x92\xE2\x88\x9E");
  EXPECT_EQ(ui::level_text(-120.0f), "\xE2\x88\x92\xE2\x88\x9E");
  EXPECT_EQ(ui::level_text(-59.9f), "-59.9 dB");
  EXPECT_EQ(ui::level_text(-3.04f), "-3.0 dB");
  EXPECT_EQ(ui::level_fill(-60.0f), 0.0f);
  EXPECT_NEAR(ui::level_fill(-59.9f), 0.1667f, 1e-3);
  EXPECT_EQ(ui::level_fill(6.0f), 100.0f);

  f.latency_samples = 3888;
  f.sample_rate = 48000;
  core::Settings s;
  EXPECT_EQ(ui::status_line(f, s), "81 ms lookahead \xC2\xB7 detecting pitch");
  EXPECT_EQ(ui::status_line(ui::initial_feedback(), s).substr(0, 17), "0 ms lookahead \xC2\xB7");
}

TEST(Scope, PeakFloorAndHarmonicBarThresholds) {
  core::Feedback f = ui::initial_feedback();
  EXPECT_FLOAT_EQ(ui::scope_gain(f, 196), 0.42f * 196 / 0.05f);
  f.scope_low_band[10] = NAN;
  f.scope_new[20] = -0.5f;
  EXPECT_FLOAT_EQ(ui::scope_gain(f, 196), 0.42f * 196 / 0.5f);
  EXPECT_GT(ui::harmonic_fraction(-47.5f) * 54, 0.5f);
  EXPECT_LE(ui::harmonic_fraction(-47.6f) * 54, 0.5f);
  EXPECT_EQ(ui::harmonic_fraction(3.0f), 1.0f);
}

TEST(Scope, GhostInsetShowsOnlyWhileGhostIsUp) {
  HeadlessEditor e;
  core::Feedback f = ui::initial_feedback();
  f.ghost_db.fill(0.0f);  // full ghost bars, left over from earlier
  e.link().feedback_queue.force_push(f);
  e.frame();
  // The scope card's right edge is the window's; the inset's fourth ghost bar is near its
  // bottom right: inset from (r - 208, b - 100) to (r - 8, b - 8), bars end 24 above b.
  const float r = 980 - 14, b = 46 + 14 + 196;
  const float c = (200 - 16) / 9.0f;
  const ImVec2 ghost_bar(r - 208 + 8 + 3 * c + 0.7f * c, b - 30);
  EXPECT_LE(distance(e.render().at(ghost_bar), rgba(common::ui::kDisplay)), 2);
  e.set_plain(kGhost, 20);
  e.frame();
  EXPECT_LE(distance(e.render().at(ghost_bar), rgba(common::ui::kAccent)), 2);
}

TEST(KickCard, StatusTextsAndChartRules) {
  core::Feedback f = ui::initial_feedback();
  EXPECT_EQ(ui::kick_status(false, f), "off");
  EXPECT_EQ(ui::kick_status(true, f), "no kick in the sidechain");
  f.kick_count = 1;
  EXPECT_EQ(ui::kick_status(true, f), "1 kicks");
  f.kick_count = 12;
  f.last_sum_db = 3.5f;
  EXPECT_EQ(ui::kick_status(true, f), "12 kicks \xC2\xB7 sum +3.5 dB");
  f.last_sum_db = -2.0f;
  EXPECT_EQ(ui::kick_status(true, f), "12 kicks \xC2\xB7 sum -2.0 dB");

  EXPECT_EQ(ui::audition_column_of(-12.5f), -1);
  EXPECT_EQ(ui::audition_column_of(-30.0f), 0);
  EXPECT_EQ(ui::audition_column_of(30.0f), 12);
  EXPECT_NEAR(ui::audition_bar_fraction(-20.0f) * (58 - 14), 0.88f, 1e-4);
  EXPECT_EQ(ui::audition_bar_fraction(5.0f), 1.0f);

  EXPECT_FALSE(ui::keep_enabled(false, f));
  EXPECT_TRUE(ui::keep_enabled(true, f));
  f.kick_count = 0;
  EXPECT_FALSE(ui::keep_enabled(true, f));
}

TEST(KickCard, KeepIsDisabledWithoutKicksAndStoresThePlayingOffset) {
  HeadlessEditor e;
  e.frame();
  e.click("ADVANCED");
  e.click("AUDITION");
  EXPECT_TRUE(e.editor().state().audition);
  e.click("KEEP");  // no kick counted yet
  EXPECT_TRUE(e.editor().state().audition);
  EXPECT_TRUE(e.gestures_of(kKickOffset).empty());

  core::Feedback f = ui::initial_feedback();
  f.kick_count = 8;
  f.last_offset_ms = -15;
  f.audition_sum_db[3] = 1.5f;
  e.link().feedback_queue.force_push(f);
  e.frame();
  e.click("KEEP");
  EXPECT_FALSE(e.editor().state().audition);
  EXPECT_FALSE(e.link().audition.load());
  EXPECT_EQ(e.plain(kKickOffset), -15.0f);
  const auto g = e.gestures_of(kKickOffset);
  ASSERT_EQ(g.size(), 3u);
  EXPECT_EQ(g[0].kind, Gesture::Kind::Begin);
  EXPECT_NEAR(g[1].normalized, normalize(kKickOffset, -15), 1e-6);
  EXPECT_EQ(g[2].kind, Gesture::Kind::End);
}

}  // namespace
}  // namespace sarnet::test
