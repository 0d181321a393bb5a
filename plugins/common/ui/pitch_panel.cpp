#include "common/ui/pitch_panel.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "imgui_internal.h"

namespace common::ui {
namespace {

constexpr const char* kPopupId = "pitch-detail";

struct SourceOption {
  const char* text;
  Source value;
  const char* tooltip;
};
// In the order they are added; the row runs right to left, so they read AUDIO, MIDI, NOTE.
constexpr SourceOption kSources[] = {
    {"NOTE", Source::Note, "You set the note; the audio only starts and stops it. Nothing is detected."},
    {"MIDI", Source::Midi,
     "Notes from MIDI input. In FL, set the channel's MIDI output port and this effect's input "
     "port to the same number."},
    {"AUDIO", Source::Audio,
     "Detect the pitch from the audio. When detection is unsure, tracked processing steps back "
     "instead of guessing."},
};

struct ScaleOption {
  const char* text;
  Scale value;
  const char* tooltip;
};
constexpr ScaleOption kScales[] = {
    {"off", Scale::Free, "Any pitch, also between notes."},
    {"minor", Scale::Minor, "Only notes of the natural minor scale."},
    {"major", Scale::Major, "Only notes of the major scale."},
    {"root only", Scale::Root, "Only the root: detection picks the octave."},
};

using common::dsp::kPitchClassNames;

const char* scale_tag(Scale s) {
  switch (s) {
    case Scale::Minor:
      return "MIN";
    case Scale::Major:
      return "MAJ";
    case Scale::Root:
      return "ROOT";
    case Scale::Free:
      break;
  }
  return "";
}

// The scale as the status line words it: its option's text.
const char* scale_words(Scale s) {
  for (const ScaleOption& o : kScales)
    if (o.value == s) return o.text;
  return "";
}

constexpr const char* kBendsTooltip =
    "Retune on every bend and switch notes within 10 ms. Fast, but it flickers on growls. Off "
    "holds each note until a new one is clear.";

void tooltip(const Response& r, const char* text) {
  if (r.hovered) ImGui::SetTooltip("%s", text);
}

void detail_popup(const Ui& ui, Source source, Pitch& pitch) {
  if (source == Source::Note) {
    note_picker(ui, pitch, true);
    return;
  }
  label(ui, "KEY LOCK", 11, kMutedText);
  for (size_t i = 0; i < std::size(kScales); ++i) {
    const ScaleOption& o = kScales[i];
    if (i > 0) ImGui::SameLine();
    const Response r = selectable_label(ui, o.text, o.text, pitch.scale == o.value, 12);
    if (r.clicked) pitch.scale = o.value;
    tooltip(r, o.tooltip);
  }
  if (pitch.scale != Scale::Free) {
    space(ui, 4);
    label(ui, "ROOT", 11, kMutedText);
    note_picker(ui, pitch, false);
  }
  space(ui, 6);
  ImGui::Checkbox("Follow bends", &pitch.bends);
  if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", kBendsTooltip);
}

}  // namespace

std::string pitch_detail_text(Source source, const Pitch& pitch) {
  if (source == Source::Note) return common::dsp::note_name(pitch.note);
  if (pitch.scale != Scale::Free) return std::string(kPitchClassNames[pitch.note % 12]) + " " + scale_tag(pitch.scale);
  return pitch.bends ? "BENDS" : "KEY OFF";
}

std::string pitch_status(Source source, const Pitch& pitch) {
  switch (source) {
    case Source::Midi:
      return "following MIDI";
    case Source::Note:
      return "fixed on " + common::dsp::note_name(pitch.note);
    case Source::Audio:
      break;
  }
  if (pitch.scale == Scale::Free) return "detecting pitch";
  return std::string("detecting pitch, key ") + kPitchClassNames[pitch.note % 12] + " " + scale_words(pitch.scale);
}

void note_picker(const Ui& ui, Pitch& pitch, bool with_octave_row) {
  ImGui::PushID("note-picker");
  const int pc = pitch.note % 12;
  const int base = pitch.note - pc;
  for (int i = 0; i < 12; ++i) {
    if (i % 6 != 0) ImGui::SameLine();
    const Response r = selectable_label(ui, kPitchClassNames[static_cast<size_t>(i)],
                                        kPitchClassNames[static_cast<size_t>(i)], i == pc, kBodySize, ImVec2(30, 22));
    if (r.clicked) pitch.note = static_cast<uint8_t>(std::clamp(base + i, int{dsp::kMinNote}, int{dsp::kMaxNote}));
  }
  if (with_octave_row) {
    label(ui, "OCTAVE", 11, kMutedText);
    // The number is drawn after "−" and before "+", so within one frame it shows a click on
    // "−" but not yet one on "+"; the name after them shows both.
    if (button(ui, "minus", "\xE2\x88\x92", kBodySize).clicked && pitch.note > 23)
      pitch.note = static_cast<uint8_t>(pitch.note - 12);
    ImGui::SameLine();
    ImGui::AlignTextToFramePadding();
    label(ui, std::to_string(pitch.note / 12 - 1), kBodySize, kText);
    ImGui::SameLine();
    if (button(ui, "plus", "+", kBodySize).clicked && pitch.note + 12 <= dsp::kMaxNote)
      pitch.note = static_cast<uint8_t>(pitch.note + 12);
    ImGui::SameLine();
    ImGui::AlignTextToFramePadding();
    label(ui, common::dsp::note_name(pitch.note), kBodySize, kAccent);
  }
  ImGui::PopID();
}

void pitch_panel(const Ui& ui, RightToLeftRow& row, Source& source, Pitch& pitch) {
  ImGui::PushID("pitch");
  if (source != Source::Midi) {
    const std::string text = pitch_detail_text(source, pitch);
    row.place(framed_text_size(ui, text, 13));
    const ImGuiID popup = ImGui::GetID(kPopupId);
    // A click on the button closes an open popup (the press, outside the popup, already does)
    // and opens a closed one; remember at the press which it was.
    const bool open_before = ImGui::IsPopupOpen(popup, ImGuiPopupFlags_None);
    const Response r = button(ui, "detail", text, 13, kAccent);
    const ImRect button_rect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
    ImGuiStorage& storage = *ImGui::GetStateStorage();
    const ImGuiID pressed_open = ImGui::GetID("detail-pressed-open");
    if (ImGui::IsItemActivated()) storage.SetBool(pressed_open, open_before);
    tooltip(r, source == Source::Note ? "The note this plugin follows. Nothing is detected: set the drop's root."
                                      : "Key lock and Follow bends for detection.");
    if (r.clicked) {
      if (open_before || storage.GetBool(pressed_open, false))
        ImGui::ClosePopupToLevel(0, true);
      else
        ImGui::OpenPopupEx(popup, ImGuiPopupFlags_None);
      storage.SetBool(pressed_open, false);
    }
    ImGui::SetNextWindowPos(ImVec2(button_rect.Min.x, button_rect.Max.y));
    // At least 220 points of content (the window's padding comes on top), and never narrower
    // than the button it hangs from.
    const float content = ui.pt(220) + 2 * ImGui::GetStyle().WindowPadding.x;
    ImGui::SetNextWindowSizeConstraints(ImVec2(std::max(content, button_rect.GetWidth()), 0), ImVec2(FLT_MAX, FLT_MAX));
    if (ImGui::BeginPopupEx(popup, ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoTitleBar |
                                       ImGuiWindowFlags_NoSavedSettings)) {
      if (ImGui::IsKeyPressed(ImGuiKey_Escape, false))
        ImGui::CloseCurrentPopup();
      else
        detail_popup(ui, source, pitch);
      ImGui::EndPopup();
    }
  }
  for (const SourceOption& o : kSources) {
    row.place(framed_text_size(ui, o.text, 13));
    const Response r = selectable_label(ui, o.text, o.text, source == o.value, 13);
    if (r.clicked) source = o.value;
    tooltip(r, o.tooltip);
  }
  const ImVec2 caption = text_size(ui, "PITCH FROM", 11);
  row.place(caption);
  label(ui, "PITCH FROM", 11, kMutedText);
  ImGui::PopID();
}

}  // namespace common::ui
