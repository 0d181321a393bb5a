#include "sarnet/ui/frame.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "common/ui/pitch_panel.h"
#include "common/ui/widgets.h"
#include "imgui_internal.h"
#include "sarnet/ui/controls.h"
#include "sarnet/ui/kick_panel.h"
#include "sarnet/ui/meters.h"

namespace sarnet::ui {
namespace {

using namespace common::ui;

constexpr float kHeaderHeight = 30;
constexpr float kCardMargin = 14;
constexpr float kNoteCardWidth = 260;
constexpr float kTopRowHeight = 196;
// The PHONE filter's high-pass corner, named in its tooltip.
constexpr double kPhoneCornerHz = 400.0;

std::string phone_tooltip() {
  return "Listen as on a phone: mono, nothing below " + format_number("%.0f", kPhoneCornerHz) + " Hz. Not saved.";
}

// BYPASS (rightmost), SOLO SUB and PHONE: tooltips, not footer hints.
void monitor_buttons(Panel& p, RightToLeftRow& row) {
  const Ui& ui = p.ui;
  struct Monitor {
    const char* text;
    bool* state;
    std::string tooltip;
  };
  const Monitor monitors[] = {
      {"BYPASS", &p.settings.bypass, "Crossfade to the delayed dry signal."},
      {"SOLO SUB", &p.state.solo_sub, "Hear only the generated sub and Ghost harmonics."},
      {"PHONE", &p.state.phone, phone_tooltip()},
  };
  for (const Monitor& m : monitors) {
    row.place(framed_text_size(ui, m.text, 13));
    const Response r = selectable_label(ui, m.text, m.text, *m.state, 13);
    if (r.clicked) *m.state = !*m.state;
    if (r.hovered) ImGui::SetTooltip("%s", m.tooltip.c_str());
  }
}

void header(Panel& p, float window_width) {
  const Ui& ui = p.ui;
  ImDrawList& dl = *ImGui::GetWindowDrawList();
  const ImVec2 start = ImGui::GetCursorScreenPos();
  const float centre_y = start.y + ui.pt(kHeaderHeight) * 0.5f;
  const float spacing = ImGui::GetStyle().ItemSpacing.x;
  float x = start.x;

  // Accent bar, title, subtitle.
  dl.AddRectFilled(ImVec2(x, centre_y - ui.pt(13)), ImVec2(x + ui.pt(4), centre_y + ui.pt(13)), kAccent, ui.pt(1));
  x += ui.pt(4) + spacing;
  paint_text(ui, dl, ImVec2(x, centre_y - text_size(ui, "SARNET", 26, Family::Medium).y * 0.5f), Anchor::TopLeft,
             "SARNET", 26, kText, Family::Medium);
  x += text_size(ui, "SARNET", 26, Family::Medium).x + spacing;
  paint_text(ui, dl, ImVec2(x, centre_y - text_size(ui, "SUB ANCHOR", 12).y * 0.5f), Anchor::TopLeft, "SUB ANCHOR", 12,
             kMutedText);
  x += text_size(ui, "SUB ANCHOR", 12).x + spacing + ui.pt(14);

  // View switch.
  struct ViewOption {
    const char* text;
    bool advanced;
    const char* tooltip;
  };
  constexpr ViewOption kViews[] = {
      {"MAIN", false, "The controls that matter for a first result."},
      {"ADVANCED", true, "Every control, for fine tuning."},
  };
  for (const ViewOption& v : kViews) {
    const ImVec2 size = framed_text_size(ui, v.text, 12);
    ImGui::SetCursorScreenPos(ImVec2(x, std::round(centre_y - size.y * 0.5f)));
    const Response r = selectable_label(ui, v.text, v.text, p.state.advanced == v.advanced, 12);
    if (r.clicked) p.state.advanced = v.advanced;
    if (r.hovered) ImGui::SetTooltip("%s", v.tooltip);
    x += size.x + spacing;
  }

  // The right side, right to left: monitor buttons, a separator, the pitch source panel.
  RightToLeftRow row(start.x + ui.pt(window_width), centre_y);
  monitor_buttons(p, row);
  row.place(ImVec2(ui.pt(6), ui.pt(kHeaderHeight) - ui.pt(8)));
  separator_v(ui, kHeaderHeight - 8);
  pitch_panel(ui, row, p.settings.source, p.settings.pitch);

  ImGui::SetCursorScreenPos(start);
  ImGui::Dummy(ImVec2(ui.pt(window_width), ui.pt(kHeaderHeight)));
}

void top_row(Panel& p, float window_width) {
  const Ui& ui = p.ui;
  card(ui, "note", kNoteCardWidth, kTopRowHeight, [&] { note_card(p); });
  ImGui::SameLine();
  space_x(ui, 4);
  const float used = kNoteCardWidth + 2 * kCardMargin + ImGui::GetStyle().ItemSpacing.x / ui.scale + 4;
  const float scope_width = std::max(0.0f, window_width - used - 2 * kCardMargin);
  card(ui, "scope", scope_width, kTopRowHeight, [&] { scope(p, scope_width); });
}

void body(Panel& p, float window_width) {
  const Ui& ui = p.ui;
  const float content_width = std::max(0.0f, window_width - 2 * kCardMargin);
  if (p.state.advanced) {
    card(ui, "sound", content_width, 0, [&] { sound_card(p, content_width); });
    space(ui, 6);
    card(ui, "kick", content_width, 0, [&] { kick_card(p, content_width); });
  } else {
    const float available =
        (ImGui::GetWindowPos().y + ImGui::GetWindowHeight() - ImGui::GetCursorScreenPos().y) / ui.scale -
        2 * kCardMargin;
    card(ui, "main", content_width, std::max(0.0f, available - 64), [&] { main_card(p, content_width); });
  }
}

void grip(Panel& p, EditorState& editor) {
  const Ui& ui = p.ui;
  ImGuiWindow* window = ImGui::GetCurrentWindow();
  const ImVec2 corner = window->Pos + window->Size;
  const ImRect bb(corner - ui.pt(kGripSize, kGripSize), corner);
  const ImGuiID id = window->GetID("corner");
  ui.note_item("corner", bb.Min, bb.Max);
  if (!ImGui::ItemAdd(bb, id, nullptr, ImGuiItemFlags_NoNav)) return;
  bool hovered = false, held = false;
  ImGui::ButtonBehavior(bb, id, &hovered, &held, ImGuiButtonFlags_NoNavFocus);
  if (held) {
    const ImVec2 pointer = (ImGui::GetIO().MousePos - window->Pos) / ui.scale;
    editor.set_size(grip_size_for(pointer, editor.largest_drawable()));
  }
  // Three diagonal marks, as window corners usually show.
  const ImU32 colour = held ? kAccent : hovered ? kText : kMutedText;
  ImDrawList& dl = *window->DrawList;
  for (int i = 1; i <= 3; ++i) {
    const float d = ui.pt(kGripSize) * static_cast<float>(i) / 4;
    dl.AddLine(ImVec2(corner.x - d, corner.y - ui.pt(1)), ImVec2(corner.x - ui.pt(1), corner.y - d), colour, ui.pt(1));
  }
}

}  // namespace

EditorSize grip_size_for(ImVec2 pointer, EditorSize largest) noexcept {
  auto side = [](float p, uint32_t minimum, uint32_t maximum) {
    const double v = std::round(
        std::max(static_cast<double>(minimum), static_cast<double>(p) + static_cast<double>(kGripSize) / 2.0));
    if (!(v > 0.0)) return minimum;  // NaN pointer: the minimum
    return static_cast<uint32_t>(std::min(v, static_cast<double>(std::max(minimum, maximum))));
  };
  return {side(pointer.x, kMinimumSize.width, largest.width), side(pointer.y, kMinimumSize.height, largest.height)};
}

void draw_frame(Panel& p, EditorState& editor) {
  const Ui& ui = p.ui;
  const ImGuiIO& io = ImGui::GetIO();
  ImGui::SetNextWindowPos(ImVec2(0, 0));
  ImGui::SetNextWindowSize(io.DisplaySize);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
  ImGui::Begin("sarnet", nullptr,
               ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings |
                   ImGuiWindowFlags_NoBringToFrontOnFocus | ImGuiWindowFlags_NoScrollWithMouse);
  ImGui::PopStyleVar(2);
  const float window_width = io.DisplaySize.x / ui.scale;
  ImDrawList& dl = *ImGui::GetWindowDrawList();
  gradient_rect(dl, ImVec2(0, 0), io.DisplaySize, kWindowTop, kWindowBottom);

  p.state.hint.begin_frame(kFirstUseHint);
  p.state.pointer_down = ImGui::IsAnyMouseDown() || ImGui::GetTime() < p.state.wheel_hold_until;

  space(ui, 2);
  header(p, window_width);
  space(ui, 6);
  top_row(p, window_width);
  space(ui, 6);
  body(p, window_width);
  separator_h(ui, window_width);
  label(ui, p.state.hint.text(), kBodySize, kMutedText);
  grip(p, editor);

  // A click on nothing takes the keyboard focus away from the last control.
  if (ImGui::IsMouseClicked(ImGuiMouseButton_Left) && !ImGui::IsAnyItemHovered() && ImGui::IsWindowHovered())
    GImGui->NavId = 0;
  ImGui::End();
}

}  // namespace sarnet::ui
