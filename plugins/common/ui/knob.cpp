#include "common/ui/knob.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "imgui_internal.h"

namespace common::ui {
namespace {

// Screen y grows downward, so growing angles run clockwise: half the travel gives 1.5π, straight
// up, and the full travel 2.25π, lower right.
constexpr float kStartAngle = 0.75f * IM_PI;  // 3π/4: lower left
constexpr float kSweep = 1.5f * IM_PI;        // 3π/2 of travel
// 65 points make 64 segments, and the division by kArcPoints - 1 puts the last point exactly at
// the end of the sweep.
constexpr int kArcPoints = 65;

float clamp_range(float v, float min, float max) { return std::clamp(v, min, max); }

// The mouse wheel's notches this frame while the pointer is on the item just added, which then
// owns the wheel (the window does not scroll under it). Hosts and systems send Shift+wheel as
// a vertical or a horizontal wheel; both count.
float wheel_notches(bool hovered) {
  if (!hovered) return 0.0f;
  const ImGuiIO& io = ImGui::GetIO();
  ImGui::SetItemKeyOwner(ImGuiKey_MouseWheelY);
  ImGui::SetItemKeyOwner(ImGuiKey_MouseWheelX);
  return io.MouseWheel != 0.0f ? io.MouseWheel : io.MouseWheelH;
}

// An open polyline on a circle from the start angle sweeping `fraction` of the full travel.
void arc(ImDrawList& dl, ImVec2 c, float radius, float fraction, ImU32 colour, float thickness) {
  std::array<ImVec2, kArcPoints> points;
  for (int i = 0; i < kArcPoints; ++i) {
    const float a = kStartAngle + kSweep * fraction * static_cast<float>(i) / (kArcPoints - 1);
    points[static_cast<size_t>(i)] = ImVec2(c.x + radius * std::cos(a), c.y + radius * std::sin(a));
  }
  dl.AddPolyline(points.data(), kArcPoints, colour, ImDrawFlags_None, thickness);
}

}  // namespace

Response knob(const Ui& ui, const char* id, float& value, float min, float max, float def, float size, ImU32 colour) {
  ImGuiWindow* window = ImGui::GetCurrentWindow();
  const ImGuiContext& g = *GImGui;
  const ImGuiID gid = window->GetID(id);
  const ImVec2 box(ui.pt(size), ui.pt(size));
  const ImRect bb(window->DC.CursorPos, window->DC.CursorPos + box);
  ImGui::ItemSize(box);
  if (!ImGui::ItemAdd(bb, gid)) return {};

  const ImGuiIO& io = g.IO;
  // Ctrl+click types a value instead: the knob takes no part in that click.
  Response r;
  r.wants_typing = ImGui::IsItemHovered() && ImGui::IsMouseClicked(ImGuiMouseButton_Left) && io.KeyCtrl;
  bool hovered = false, held = false;
  ImGui::ButtonBehavior(bb, gid, &hovered, &held, r.wants_typing ? ImGuiButtonFlags_NoNavFocus : 0);
  if (r.wants_typing && held) ImGui::ClearActiveID();
  const float fine = io.KeyShift ? kFineFactor : 1.0f;

  // Drag: the pointer's vertical travel in points since the last frame, from the frame after
  // the press on (the press itself moves nothing).
  if (held && g.ActiveIdPreviousFrame == gid && io.MouseDelta.y != 0.0f) {
    const float dy = io.MouseDelta.y / ui.scale;
    value = clamp_range(value + (max - min) * dy / -kKnobDragPoints * fine, min, max);
  }
  if (hovered && ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left)) value = def;
  if (const float notches = wheel_notches(hovered); notches != 0.0f) {
    value = clamp_range(value + notches * fine, min, max);
    r.wheeled = true;
  }

  // While focused the knob owns the arrow keys, so they step it instead of moving the focus.
  const bool focused = has_focus(gid);
  if (focused) {
    for (const ImGuiKey k : {ImGuiKey_UpArrow, ImGuiKey_RightArrow, ImGuiKey_DownArrow, ImGuiKey_LeftArrow})
      ImGui::SetKeyOwner(k, gid);
    const float step = fine;
    if (ImGui::IsKeyPressed(ImGuiKey_UpArrow, gid) || ImGui::IsKeyPressed(ImGuiKey_RightArrow, gid))
      value = clamp_range(value + step, min, max);
    if (ImGui::IsKeyPressed(ImGuiKey_DownArrow, gid) || ImGui::IsKeyPressed(ImGuiKey_LeftArrow, gid))
      value = clamp_range(value - step, min, max);
  }

  ImDrawList& dl = *window->DrawList;
  const ImVec2 c = bb.GetCenter();
  const float radius = 0.46f * box.x;
  // NaN gives no arc; out-of-range values draw at the ends.
  const float f = max > min ? std::clamp((value - min) / (max - min), 0.0f, 1.0f) : 0.0f;
  arc(dl, c, radius - ui.pt(1.5f), 1.0f, kFaintText, ui.pt(2.5f));
  if (f >= 0.001f) arc(dl, c, radius - ui.pt(1.5f), f, colour, ui.pt(2.5f));
  const float body = radius - ui.pt(7);
  dl.AddCircleFilled(c + ImVec2(0, ui.pt(2)), body + ui.pt(1), IM_COL32(0, 0, 0, 140), 48);
  gradient_disc(dl, c, body, IM_COL32(78, 82, 90, 255), IM_COL32(28, 30, 34, 255));
  dl.AddCircle(c, body, IM_COL32(10, 11, 12, 255), 48, ui.pt(1));
  const float cap = 0.74f * body;
  gradient_disc(dl, c, cap, IM_COL32(44, 47, 52, 255), IM_COL32(33, 35, 40, 255));
  dl.AddCircle(c, cap, IM_COL32(255, 255, 255, 22), 48, ui.pt(1));
  const float a = kStartAngle + kSweep * (std::isnan(value) ? 0.0f : f);
  const ImVec2 dir(std::cos(a), std::sin(a));
  dl.AddLine(c + dir * (0.35f * cap), c + dir * (cap - ui.pt(2)), kText, ui.pt(2));
  // The ring: the accent while focused, the hover frame's colour while the pointer is on it.
  if (focused) {
    dl.AddCircle(c, radius + ui.pt(2), colour, 64, ui.pt(1));
  } else if (hovered || held) {
    dl.AddCircle(c, radius + ui.pt(2), kHoveredBorder, 64, ui.pt(1));
  }

  r.hovered = hovered;
  r.focused = focused;
  r.active = held;
  return r;
}

std::string number_format(bool whole, std::string_view unit) {
  std::string format = whole ? "%.0f" : "%.1f";
  for (char ch : unit) {
    if (ch == '%') format += '%';
    format += ch;
  }
  return format;
}

Response control_column(const Ui& ui, const KnobEntry& entry, float& value, float knob_size, float width,
                        HelpLine& hint) {
  ImGui::PushID(entry.label);
  const float indent = std::max(0.0f, (width - knob_size) * 0.5f);
  const float x0 = ImGui::GetCursorPosX();
  ImGui::SetCursorPosX(x0 + ui.pt(indent));
  Response r = knob(ui, "knob", value, entry.min, entry.max, entry.def, knob_size);
  ui.note_item(entry.label, ImGui::GetItemRectMin(), ImGui::GetItemRectMax());

  ImGui::SetCursorPosX(x0);
  label_centred(ui, entry.label, knob_size > 100 ? 14 : 12, kMutedText, width);

  // The number field clamps a value that arrives out of range (automation, a loaded state);
  // the change then reaches the host like an edit. An integer parameter's field shows and
  // edits the whole value it stores, not the fraction a knob drag has reached.
  if (value < entry.min) value = entry.min;
  if (value > entry.max) value = entry.max;
  float shown_value = entry.whole ? std::round(value) : value;
  const std::string format = number_format(entry.whole, entry.unit);
  char shown[64];
  ImFormatString(shown, sizeof shown, format.c_str(), static_cast<double>(shown_value));
  const float pad = ImGui::GetStyle().FramePadding.x;
  const float field = std::min(ui.pt(width), std::max(ui.pt(56), ImGui::CalcTextSize(shown).x + 2 * pad));
  ImGui::SetCursorPosX(x0 + std::max(0.0f, (ui.pt(width) - field) * 0.5f));
  ImGui::SetNextItemWidth(field);
  if (r.wants_typing) ImGui::SetKeyboardFocusHere();  // the knob's Ctrl+click types here
  // The toolkit makes Shift ten times coarser; here it is ten times finer, as on the knob.
  const bool fine = ImGui::GetIO().KeyShift;
  const float speed = kFieldDragSpeed / ui.scale * (fine ? kFineFactor * kFineFactor : 1.0f);
  const bool dragged = ImGui::DragFloat("##value", &shown_value, speed, entry.min, entry.max, format.c_str(),
                                        ImGuiSliderFlags_AlwaysClamp);
  const bool field_hovered = ImGui::IsItemHovered();
  const bool field_active = ImGui::IsItemActive();
  if (ui.probe != nullptr) {
    const std::string name = std::string(entry.label) + " field";
    ui.note_item(name.c_str(), ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
    ImFormatString(shown, sizeof shown, format.c_str(), static_cast<double>(shown_value));
    ui.note_shown(name.c_str(), shown);
  }
  if (!field_active) ImGui::SetItemTooltip("%s", kFieldTip);
  if (const float notches = wheel_notches(field_hovered && !field_active); notches != 0.0f) {
    shown_value = clamp_range(shown_value + notches * (fine ? kFineFactor : 1.0f), entry.min, entry.max);
    r.wheeled = true;
  }
  if (dragged || r.wheeled) value = shown_value;

  r.hovered = r.hovered || field_hovered;
  r.focused = r.focused || has_focus(ImGui::GetItemID());
  r.active = r.active || field_active;
  hint.offer(r, entry.help);
  ImGui::PopID();
  return r;
}

Response toggle(const Ui& ui, const char* text, bool& flag, std::string_view help, HelpLine& hint) {
  const Response r = selectable_label(ui, text, text, flag, 13);
  if (r.clicked) flag = !flag;
  hint.offer(r, help);
  return r;
}

}  // namespace common::ui
