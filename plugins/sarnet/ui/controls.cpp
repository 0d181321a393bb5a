#include "sarnet/ui/controls.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "common/dsp/pitch/pitch.h"
#include "common/ui/widgets.h"
#include "imgui.h"

namespace sarnet::ui {
namespace {

using common::ui::kFaintText;
using common::ui::kMutedText;
using common::ui::KnobEntry;
using common::ui::Response;

struct ControlRow {
  Control control;
  float core::Settings::*field;    // null for Octave, an integer
  KnobEntry entry;                 // help text of the MAIN view
  std::string_view advanced_help;  // empty: the same in both views
};

// Labels, ranges, reset values (the parameters' defaults), units and help texts.
const ControlRow kControls[] = {
    {Control::Split,
     &core::Settings::split,
     {"Split", 40, 200, 90, " Hz", "Set it just above the sub. Below it the sub is replaced (or enhanced)."},
     "Below this frequency the original sub is replaced."},
    {Control::Level,
     &core::Settings::level,
     {"Sub level", -30, 0, -9, " dBFS", "Peak level of the new sub. Every note gets exactly this level."},
     {}},
    {Control::Dynamics,
     &core::Settings::dynamics,
     {"Dynamics", 0, 100, 0, " %", "0 %: constant level per note. Higher: follow the original's wobble shape."},
     {}},
    {Control::Drive,
     &core::Settings::drive,
     {"Drive", 0, 100, 0, " %", "Saturates the sine: odd harmonics, thicker sub. Changes the sub itself."},
     {}},
    {Control::Ghost,
     &core::Settings::ghost,
     {"Ghost", 0, 100, 0, " %", "Lets phones and laptops hear the sub note: adds its harmonics the patch lacks."},
     "Adds the sub's harmonics 2\xE2\x80\x93"
     "10 above Ghost from, so phones hear the note. Only "
     "harmonics the patch lacks are added. The sub itself stays the same."},
    {Control::GhostFrom,
     &core::Settings::ghost_from,
     {"Ghost from", 150, 600, 300, " Hz",
      "Lowest frequency Ghost adds. Phones cut off around 300\xE2\x80\x93"
      "500 Hz. Never below "
      "Split."},
     {}},
    {Control::Octave,
     nullptr,
     {"Octave", -2, 1, 0, "", "Move the new sub up or down an octave against the played note.", true},
     "Shift the sub against the detected note. \xE2\x88\x92"
     "1 for basses played high."},
    {Control::Glide,
     &core::Settings::glide,
     {"Glide", 0, 200, 0, " ms", "Slide time when notes overlap. 0 jumps."},
     {}},
    {Control::Phase,
     &core::Settings::phase,
     {"Phase", 0, 360, 0, "\xC2\xB0", "Start phase of every note. Line it up with your kick."},
     {}},
    {Control::Gate,
     &core::Settings::gate,
     {"Gate", -60, -20, -42, " dB", "Input level that counts as a note. Raise it if tails retrigger."},
     {}},
    {Control::Keep,
     &core::Settings::keep,
     {"Keep", 0, 100, 0, " %", "Blend some of the original sub back under the new one (Replace mode)."},
     "Blend some original low band back under the new sub."},
    {Control::Output, &core::Settings::output, {"Output", -12, 12, 0, " dB", "Output trim."}, {}},
    {Control::Duck, &core::Settings::kick_duck, {"Duck", 0, 24, 6, " dB", "How far the sub dips on each kick."}, {}},
    {Control::Release,
     &core::Settings::kick_release,
     {"Release", 10, 300, 80, " ms", "Time for the sub to come back after a kick."},
     {}},
    {Control::Offset,
     &core::Settings::kick_offset,
     {"Offset", -30, 30, 0, " ms",
      "When the sub restarts against the kick. Negative: before it. Use Audition to find it by "
      "ear."},
     {}},
};

const ControlRow& row_of(Control c) noexcept { return kControls[static_cast<int>(c)]; }

// Wheel notches come one frame apart with no button held; a burst of them is one gesture for
// the host, held open until the wheel has rested for kWheelBurstSeconds.
void hold_wheel_gesture(Panel& p, const Response& r) {
  if (!r.wheeled) return;
  p.state.wheel_hold_until = ImGui::GetTime() + kWheelBurstSeconds;
  p.state.pointer_down = true;
}

// Simple mode selector texts.
constexpr const char* kReplaceTip = "Swap the sub below Split for a clean sine: one level and phase on every note.";
constexpr const char* kEnhanceTip = "Keep the original sub and add the clean sine under it for weight.";

void mode_selector_simple(Panel& p, float width) {
  const common::ui::Ui& ui = p.ui;
  common::ui::label_centred(ui, "MODE", 11, kMutedText, width);
  common::ui::space(ui, 6);
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(ui.pt(8), ImGui::GetStyle().ItemSpacing.y));
  // Centred pair, the left padding rounded to a multiple of 1/32 point.
  const float pad = std::round(std::max(0.0f, (width - (96 + 8 + 96)) * 0.5f) * 32.0f) / 32.0f;
  common::ui::space_x(ui, pad);
  const Response replace = common::ui::selectable_label(ui, "REPLACE", "REPLACE",
                                                        p.settings.mode == core::Mode::Replace, 14, ImVec2(96, 30));
  if (replace.clicked) p.settings.mode = core::Mode::Replace;
  if (replace.hovered) ImGui::SetTooltip("%s", kReplaceTip);
  ImGui::SameLine();
  const Response enhance = common::ui::selectable_label(ui, "ENHANCE", "ENHANCE",
                                                        p.settings.mode == core::Mode::Enhance, 14, ImVec2(96, 30));
  if (enhance.clicked) p.settings.mode = core::Mode::Enhance;
  if (enhance.hovered) ImGui::SetTooltip("%s", kEnhanceTip);
  ImGui::PopStyleVar();
  if (replace.hovered || enhance.hovered)
    p.state.hint.hovered("Replace swaps the sub; Enhance keeps it and adds weight.");

  common::ui::space(ui, 14);
  common::ui::paragraph_centred(ui, "mode text",
                                p.settings.mode == core::Mode::Replace
                                    ? "The band below Split is replaced by a clean sine on the played note. Every note "
                                      "gets the same level and starts at the same phase."
                                    : "Your sub stays as it is. A clean sine on the played note is added under it. Try "
                                      "Octave \xE2\x88\x92"
                                      "1 for a sub-octave.",
                                13, kMutedText, width);
  common::ui::space(ui, 10);
  common::ui::paragraph_centred(ui, "fallback text",
                                "When the note is unclear, Sarnet plays your original sub instead of guessing.", 12,
                                kFaintText, width);
}

void mode_selector_compact(Panel& p) {
  const common::ui::Ui& ui = p.ui;
  ImGui::AlignTextToFramePadding();
  common::ui::label(ui, "MODE", 11, kMutedText);
  ImGui::SameLine();
  const Response replace =
      common::ui::selectable_label(ui, "REPLACE", "REPLACE", p.settings.mode == core::Mode::Replace, 13);
  if (replace.clicked) p.settings.mode = core::Mode::Replace;
  p.state.hint.offer(replace, "Swap the sub below Split for the clean sine.");
  ImGui::SameLine();
  const Response enhance =
      common::ui::selectable_label(ui, "ENHANCE", "ENHANCE", p.settings.mode == core::Mode::Enhance, 13);
  if (enhance.clicked) p.settings.mode = core::Mode::Enhance;
  p.state.hint.offer(enhance, "Keep the original sub and add the sine under it.");
}

void knob_row(Panel& p, const Control (&row)[6], float knob_size, float width) {
  common::ui::columns(p.ui, 6, width, [&](int i, float w) { control(p, row[i], View::Advanced, knob_size, w); });
}

}  // namespace

KnobEntry knob_entry(Control c, View view) noexcept {
  const ControlRow& r = row_of(c);
  KnobEntry entry = r.entry;
  if (view == View::Advanced && !r.advanced_help.empty()) entry.help = r.advanced_help;
  return entry;
}

Response control(Panel& p, Control c, View view, float knob_size, float width) {
  const ControlRow& r = row_of(c);
  const KnobEntry entry = knob_entry(c, view);
  if (r.field) {
    const Response response =
        common::ui::control_column(p.ui, entry, p.settings.*r.field, knob_size, width, p.state.hint);
    hold_wheel_gesture(p, response);
    return response;
  }

  // Octave: a float copy; a drag in progress keeps its fraction unless the parameter moved
  // meanwhile (automation).
  float copy = static_cast<float>(p.settings.octave);
  if (std::isfinite(p.state.octave_drag) && common::dsp::round_half_away(p.state.octave_drag) == p.settings.octave)
    copy = p.state.octave_drag;
  const Response response = common::ui::control_column(p.ui, entry, copy, knob_size, width, p.state.hint);
  p.settings.octave = common::dsp::round_half_away(copy);  // NaN gives 0, saturating
  p.state.octave_drag = response.active ? copy : std::numeric_limits<float>::quiet_NaN();
  hold_wheel_gesture(p, response);
  return response;
}

void main_card(Panel& p, float width) {
  const common::ui::Ui& ui = p.ui;
  common::ui::space(ui, 24);
  common::ui::columns(ui, 3, width, [&](int i, float w) {
    if (i == 0) mode_selector_simple(p, w);
    if (i == 1) control(p, Control::Split, View::Main, 120, w);
    if (i == 2) control(p, Control::Level, View::Main, 120, w);
  });
  common::ui::space(ui, 28);
  common::ui::separator_h(ui, width);
  common::ui::space(ui, 12);
  constexpr Control kSecond[] = {Control::Octave, Control::Ghost, Control::Keep, Control::Output};
  common::ui::columns(ui, 4, width, [&](int i, float w) { control(p, kSecond[i], View::Main, 64, w); });
}

void sound_card(Panel& p, float width) {
  const common::ui::Ui& ui = p.ui;
  constexpr Control kFirst[6] = {Control::Level, Control::Split, Control::Dynamics,
                                 Control::Drive, Control::Ghost, Control::GhostFrom};
  constexpr Control kSecond[6] = {Control::Octave, Control::Glide, Control::Phase,
                                  Control::Gate,   Control::Keep,  Control::Output};
  knob_row(p, kFirst, 88, width);
  common::ui::space(ui, 6);
  common::ui::separator_h(ui, width);
  knob_row(p, kSecond, 54, width);
  common::ui::space(ui, 4);
  common::ui::toggle(ui, "RETRIGGER", p.settings.retrigger,
                     "Restart the sine at Phase on every note, so each note and kick hit lines up.", p.state.hint);
  ImGui::SameLine();
  common::ui::toggle(ui, "SNAP TO SEMITONE", p.settings.snap,
                     "Round the detected pitch. Turn off for slides and pitch bends.", p.state.hint);
  ImGui::SameLine();
  common::ui::separator_v(ui, ImGui::GetFrameHeight() / ui.scale);
  ImGui::SameLine();
  mode_selector_compact(p);
}

}  // namespace sarnet::ui
