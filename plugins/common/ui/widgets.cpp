#include "common/ui/widgets.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "imgui_internal.h"

namespace common::ui {
namespace {

const char* end_of(std::string_view s) { return s.data() + s.size(); }

}  // namespace

ImVec2 text_size(const Ui& ui, std::string_view text, int points, Family family) {
  ImFont* f = ui.font(points, family);
  if (!f) f = ImGui::GetFont();
  return f->CalcTextSizeA(f->FontSize, FLT_MAX, 0.0f, text.data(), end_of(text));
}

void label(const Ui& ui, std::string_view text, int points, ImU32 colour, Family family) {
  ImFont* f = ui.font(points, family);
  if (f) ImGui::PushFont(f);
  ImGui::PushStyleColor(ImGuiCol_Text, colour);
  ImGui::TextUnformatted(text.data(), end_of(text));
  ImGui::PopStyleColor();
  if (f) ImGui::PopFont();
}

void label_centred(const Ui& ui, std::string_view text, int points, ImU32 colour, float width, Family family) {
  const float pad = std::max(0.0f, (ui.pt(width) - text_size(ui, text, points, family).x) * 0.5f);
  ImGui::SetCursorPosX(ImGui::GetCursorPosX() + pad);
  label(ui, text, points, colour, family);
}

void paragraph_centred(const Ui& ui, const char* id, std::string_view text, int points, ImU32 colour, float width) {
  ImFont* f = ui.font(points);
  if (!f) f = ImGui::GetFont();
  std::vector<std::string_view> lines;
  const char* line = text.data();
  const char* const end = end_of(text);
  while (line < end) {
    const char* cut = f->CalcWordWrapPositionA(1.0f, line, end, ui.pt(width));
    if (cut == line) cut = line + 1;  // a word wider than the column: at least one byte a line
    std::string_view shown(line, static_cast<size_t>(cut - line));
    while (!shown.empty() && shown.back() == ' ') shown.remove_suffix(1);
    lines.push_back(shown);
    line = cut;
    while (line < end && (*line == ' ' || *line == '\n')) ++line;
  }
  // Lines follow each other as a wrapped text's do; the item spacing comes after the last.
  const float x0 = ImGui::GetCursorPosX();
  const ImVec2 spacing = ImGui::GetStyle().ItemSpacing;
  for (size_t n = 0; n < lines.size(); ++n) {
    const bool last = n + 1 == lines.size();
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(spacing.x, last ? spacing.y : 0.0f));
    ImGui::SetCursorPosX(x0);
    label_centred(ui, lines[n], points, colour, width);
    ImGui::PopStyleVar();
    const std::string name = std::string(id) + " line " + std::to_string(n);
    ui.note_item(name.c_str(), ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
  }
  ImGui::SetCursorPosX(x0);
}

void paragraph(const Ui& ui, std::string_view text, int points, ImU32 colour, float width) {
  ImFont* f = ui.font(points);
  if (f) ImGui::PushFont(f);
  ImGui::PushStyleColor(ImGuiCol_Text, colour);
  ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + ui.pt(width));
  ImGui::TextUnformatted(text.data(), end_of(text));
  ImGui::PopTextWrapPos();
  ImGui::PopStyleColor();
  if (f) ImGui::PopFont();
}

void paint_text(const Ui& ui, ImDrawList& dl, ImVec2 at, Anchor anchor, std::string_view text, int points, ImU32 colour,
                Family family) {
  ImFont* f = ui.font(points, family);
  if (!f) f = ImGui::GetFont();
  const ImVec2 size = f->CalcTextSizeA(f->FontSize, FLT_MAX, 0.0f, text.data(), end_of(text));
  ImVec2 pos = at;
  switch (anchor) {
    case Anchor::TopLeft:
      break;
    case Anchor::TopRight:
      pos.x -= size.x;
      break;
    case Anchor::TopCentre:
      pos.x -= size.x * 0.5f;
      break;
    case Anchor::BottomCentre:
      pos -= ImVec2(size.x * 0.5f, size.y);
      break;
    case Anchor::Centre:
      pos -= size * 0.5f;
      break;
  }
  dl.AddText(f, f->FontSize, pos, colour, text.data(), end_of(text));
}

// The cursor moves without extending the parent's bounds: the next item does that.
void space(const Ui& ui, float points) { ImGui::GetCurrentWindow()->DC.CursorPos.y += ui.pt(points); }

void space_x(const Ui& ui, float points) { ImGui::GetCurrentWindow()->DC.CursorPos.x += ui.pt(points); }

std::string format_number(const char* format, double value) {
  char text[64];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

bool has_focus(ImGuiID id) {
  const ImGuiContext& g = *GImGui;
  return id != 0 && g.NavId == id && g.NavWindow == g.CurrentWindow;
}

namespace {

struct Clickable {
  ImRect bb;
  ImGuiID id = 0;
  bool visible = false;
  bool hovered = false;
  bool held = false;
  bool pressed = false;
  bool focused = false;
};

// Allocates `size` pixels at the cursor and reads the pointer and keyboard on it. Toggles and
// buttons take keyboard focus only by Tab, so a click does not leave a help text behind.
Clickable clickable(const char* id, ImVec2 size, bool enabled) {
  ImGuiWindow* window = ImGui::GetCurrentWindow();
  Clickable c;
  c.id = window->GetID(id);
  c.bb = ImRect(window->DC.CursorPos, window->DC.CursorPos + size);
  ImGui::ItemSize(size);
  c.visible = ImGui::ItemAdd(c.bb, c.id);
  if (!c.visible || !enabled) {
    c.hovered = c.visible && ImGui::ItemHoverable(c.bb, c.id, ImGuiItemFlags_None);
    return c;
  }
  c.pressed = ImGui::ButtonBehavior(c.bb, c.id, &c.hovered, &c.held, ImGuiButtonFlags_NoNavFocus);
  // Keyboard focus counts only while the user moves it with the keyboard (Tab).
  c.focused = has_focus(c.id) && !GImGui->NavDisableHighlight;
  if (c.focused && (ImGui::IsKeyPressed(ImGuiKey_Space, false) || ImGui::IsKeyPressed(ImGuiKey_Enter, false)))
    c.pressed = true;
  return c;
}

}  // namespace

Response selectable_label(const Ui& ui, const char* id, std::string_view text, bool selected, int points, ImVec2 cell) {
  const ImVec2 size = cell.x > 0 && cell.y > 0 ? ui.pt(cell.x, cell.y) : framed_text_size(ui, text, points);
  const Clickable c = clickable(id, size, true);
  ui.note_item(id, c.bb.Min, c.bb.Max);
  if (!c.visible) return {};
  ImDrawList& dl = *ImGui::GetWindowDrawList();
  const float rounding = ui.pt(3);
  // A selected label keeps the selection look in every state; others show a frame only while
  // the pointer is on them.
  ImU32 fill = 0, border = 0;
  if (selected) {
    fill = kSelectionFill;
    border = kAccent;
  } else if (c.held) {
    fill = kActiveFill;
    border = kAccent;
  } else if (c.hovered || c.focused) {
    fill = kHoveredFill;
    border = kHoveredBorder;
  }
  if (fill) {
    dl.AddRectFilled(c.bb.Min, c.bb.Max, fill, rounding);
    dl.AddRect(c.bb.Min, c.bb.Max, border, rounding, 0, ui.pt(1));
  }
  paint_text(ui, dl, c.bb.GetCenter(), Anchor::Centre, text, points, kText);
  return {c.pressed, c.hovered, c.focused};
}

ImVec2 framed_text_size(const Ui& ui, std::string_view text, int points) {
  return text_size(ui, text, points) + ImGui::GetStyle().FramePadding * 2;
}

void RightToLeftRow::place(ImVec2 size) {
  x_ -= size.x;
  ImGui::SetCursorScreenPos(ImVec2(x_, std::round(centre_y_ - size.y * 0.5f)));
  x_ -= ImGui::GetStyle().ItemSpacing.x;
}

Response button(const Ui& ui, const char* id, std::string_view text, int points, ImU32 text_colour, bool enabled) {
  const Clickable c = clickable(id, framed_text_size(ui, text, points), enabled);
  ui.note_item(id, c.bb.Min, c.bb.Max);
  if (!c.visible) return {};
  ImDrawList& dl = *ImGui::GetWindowDrawList();
  const float rounding = ui.pt(3);
  ImU32 fill = kInactiveFill, border = kBorder, colour = text_colour;
  if (!enabled) {
    fill = kWindowFill;
    colour = kFaintText;
  } else if (c.held) {
    fill = kActiveFill;
    border = kAccent;
  } else if (c.hovered || c.focused) {
    fill = kHoveredFill;
    border = kHoveredBorder;
  }
  dl.AddRectFilled(c.bb.Min, c.bb.Max, fill, rounding);
  dl.AddRect(c.bb.Min, c.bb.Max, border, rounding, 0, ui.pt(1));
  paint_text(ui, dl, c.bb.GetCenter(), Anchor::Centre, text, points, colour);
  return {c.pressed, c.hovered, c.focused};
}

void card(const Ui& ui, const char* id, float content_width, float min_content_height,
          const std::function<void()>& contents) {
  ImGui::PushID(id);
  ImDrawList& dl = *ImGui::GetWindowDrawList();
  // The fill goes behind the contents, whose height is known only after they are drawn.
  dl.ChannelsSplit(2);
  dl.ChannelsSetCurrent(1);
  const ImVec2 start = ImGui::GetCursorScreenPos();
  const float margin = ui.pt(14);
  ImGui::SetCursorScreenPos(start + ImVec2(margin, margin));
  ImGui::BeginGroup();
  contents();
  ImGui::EndGroup();
  const float content_bottom = ImGui::GetItemRectMax().y;
  const float height = std::max(content_bottom - (start.y + margin), ui.pt(min_content_height)) + 2 * margin;
  const ImVec2 end = start + ImVec2(ui.pt(content_width) + 2 * margin, height);

  dl.ChannelsSetCurrent(0);
  gradient_rect(dl, start, end, kCardTop, kCardBottom);
  dl.AddRect(start, end, kBorder, 0.0f, 0, ui.pt(1));
  dl.AddLine(start + ui.pt(1, 1), ImVec2(end.x - ui.pt(1), start.y + ui.pt(1)), IM_COL32(255, 255, 255, 16), ui.pt(1));
  dl.ChannelsMerge();

  ImGui::SetCursorScreenPos(start);
  ImGui::Dummy(end - start);
  ImGui::PopID();
}

void columns(const Ui& ui, int count, float width, const std::function<void(int, float)>& column) {
  if (count <= 0) return;
  const ImVec2 start = ImGui::GetCursorScreenPos();
  const float spacing = ImGui::GetStyle().ItemSpacing.x;
  const float column_px =
      std::max(0.0f, (ui.pt(width) - spacing * static_cast<float>(count - 1)) / static_cast<float>(count));
  float bottom = start.y;
  for (int i = 0; i < count; ++i) {
    ImGui::SetCursorScreenPos(ImVec2(start.x + static_cast<float>(i) * (column_px + spacing), start.y));
    ImGui::PushID(i);
    ImGui::BeginGroup();
    column(i, column_px / ui.scale);
    ImGui::EndGroup();
    ImGui::PopID();
    bottom = std::max(bottom, ImGui::GetItemRectMax().y);
  }
  ImGui::SetCursorScreenPos(start);
  ImGui::Dummy(ImVec2(ui.pt(width), bottom - start.y));
}

namespace {

// A line one point thick, whole pixels wide (at least one), starting on a pixel boundary: a
// filled rectangle, so it covers whole pixel rows at full contrast at any scale.
float line_pixels(const Ui& ui) { return std::max(1.0f, std::round(ui.pt(1))); }

}  // namespace

void separator_h(const Ui& ui, float width, float spacing) {
  const ImVec2 p = ImGui::GetCursorScreenPos();
  const float t = line_pixels(ui);
  const float y = std::round(p.y + (ui.pt(spacing) - t) * 0.5f);
  const float x0 = std::round(p.x);
  ImGui::GetWindowDrawList()->AddRectFilled(ImVec2(x0, y), ImVec2(std::round(p.x + ui.pt(width)), y + t), kBorder);
  ui.note_item("separator", ImVec2(x0, y), ImVec2(std::round(p.x + ui.pt(width)), y + t));
  ImGui::Dummy(ImVec2(ui.pt(width), ui.pt(spacing)));
}

void separator_v(const Ui& ui, float height, float spacing) {
  const ImVec2 p = ImGui::GetCursorScreenPos();
  const float t = line_pixels(ui);
  const float x = std::round(p.x + (ui.pt(spacing) - t) * 0.5f);
  const float y0 = std::round(p.y);
  ImGui::GetWindowDrawList()->AddRectFilled(ImVec2(x, y0), ImVec2(x + t, std::round(p.y + ui.pt(height))), kBorder);
  ImGui::Dummy(ImVec2(ui.pt(spacing), ui.pt(height)));
}

void gradient_disc(ImDrawList& dl, ImVec2 centre, float radius, ImU32 top, ImU32 bottom) {
  constexpr int kSegments = 48;
  const ImVec4 a = ImGui::ColorConvertU32ToFloat4(top);
  const ImVec4 b = ImGui::ColorConvertU32ToFloat4(bottom);
  auto colour_at = [&](float y) {
    const float t = radius > 0 ? std::clamp((y - (centre.y - radius)) / (2 * radius), 0.0f, 1.0f) : 0.5f;
    auto channel = [t](float from, float to) {
      return static_cast<int>(std::clamp(std::round((from + (to - from) * t) * 255.0f), 0.0f, 255.0f));
    };
    return IM_COL32(channel(a.x, b.x), channel(a.y, b.y), channel(a.z, b.z), channel(a.w, b.w));
  };
  const ImVec2 uv = dl._Data->TexUvWhitePixel;
  const auto base = static_cast<ImDrawIdx>(dl._VtxCurrentIdx);
  dl.PrimReserve(kSegments * 3, kSegments + 1);
  dl.PrimWriteVtx(centre, uv, colour_at(centre.y));
  for (int i = 0; i < kSegments; ++i) {
    const float angle = 2.0f * IM_PI * static_cast<float>(i) / kSegments;
    const ImVec2 p(centre.x + radius * std::cos(angle), centre.y + radius * std::sin(angle));
    dl.PrimWriteVtx(p, uv, colour_at(p.y));
  }
  for (int i = 0; i < kSegments; ++i) {
    dl.PrimWriteIdx(base);
    dl.PrimWriteIdx(static_cast<ImDrawIdx>(base + 1 + i));
    dl.PrimWriteIdx(static_cast<ImDrawIdx>(base + 1 + (i + 1) % kSegments));
  }
}

void gradient_rect(ImDrawList& dl, ImVec2 min, ImVec2 max, ImU32 top, ImU32 bottom) {
  dl.AddRectFilledMultiColor(min, max, top, top, bottom, bottom);
}

}  // namespace common::ui
