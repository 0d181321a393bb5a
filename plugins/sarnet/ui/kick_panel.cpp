#include "sarnet/ui/kick_panel.h"

#include <algorithm>
#include <cmath>

#include "common/ui/knob.h"
#include "common/ui/widgets.h"
#include "imgui.h"
#include "sarnet/ui/controls.h"

namespace sarnet::ui {
namespace {

using namespace common::ui;

constexpr float kChartHeight = 58;

std::string audition_help() {
  return "Steps the offset from \xE2\x88\x92"
         "30 to +30 ms, " +
         std::to_string(kKicksPerAuditionStep) +
         " kicks each. Press KEEP when kick and sub sound like one hit. Not saved.";
}

void chart(Panel& p, float width) {
  const Ui& ui = p.ui;
  const core::Feedback& f = p.state.feedback;
  const ImVec2 tl = ImGui::GetCursorScreenPos();
  const ImVec2 size = ui.pt(width, kChartHeight);
  ImGui::Dummy(size);
  ui.note_item("chart", tl, tl + size);
  const float l = tl.x, r = tl.x + size.x, b = tl.y + size.y, w = size.x, h = size.y;
  ImDrawList& dl = *ImGui::GetWindowDrawList();
  dl.PushClipRect(tl, ImVec2(r, b), true);
  dl.AddRectFilled(tl, ImVec2(r, b), kDisplay, ui.pt(2));
  const float col = w / core::kAuditionOffsets;
  for (int i = 0; i < core::kAuditionOffsets; ++i) {
    const float o = audition_offset_ms(i);
    const float x = l + static_cast<float>(i) * col;
    const ImU32 colour = p.state.audition && std::fabs(o - f.last_offset_ms) < 0.01f ? kAccent : kUnprocessed;
    const float sum = f.audition_sum_db[static_cast<size_t>(i)];
    if (std::isfinite(sum)) {
      const float v = audition_bar_fraction(sum);
      dl.AddRectFilled(ImVec2(x + 0.2f * col, b - ui.pt(12) - v * (h - ui.pt(14))),
                       ImVec2(x + 0.8f * col, b - ui.pt(12)), colour, ui.pt(1));
    }
    const float c = x + 0.5f * col;
    if (std::fabs(o - p.settings.kick_offset) < 0.01f) {
      dl.AddTriangleFilled(ImVec2(c, b - ui.pt(9)), ImVec2(c + ui.pt(4), b - ui.pt(2)),
                           ImVec2(c - ui.pt(4), b - ui.pt(2)), kAccent);
    } else if (i % 2 == 0) {
      paint_text(ui, dl, ImVec2(c, b - ui.pt(1)), Anchor::BottomCentre, format_number("%+.0f", static_cast<double>(o)),
                 8, kFaintText);
    }
  }
  dl.PopClipRect();
}

void audition_column(Panel& p, float width) {
  const Ui& ui = p.ui;
  const Response audition = selectable_label(ui, "AUDITION", "AUDITION", p.state.audition, 12);
  if (audition.clicked) p.state.audition = !p.state.audition;
  p.state.hint.offer(audition, audition_help());
  ImGui::SameLine();
  const Response keep = button(ui, "KEEP", "KEEP", 12, kText, keep_enabled(p.state.audition, p.state.feedback));
  if (keep.clicked) {
    p.settings.kick_offset = p.state.feedback.last_offset_ms;
    p.state.audition = false;
  }
  p.state.hint.offer(keep, "Set Offset to the one playing now and stop the audition.");
  chart(p, width);
  label(ui,
        p.state.audition
            ? "playing " + format_number("%+.0f", static_cast<double>(p.state.feedback.last_offset_ms)) + " ms"
            : std::string("sum per offset, low band"),
        11, kMutedText);
}

}  // namespace

float audition_offset_ms(int column) noexcept { return -30.0f + 5.0f * static_cast<float>(column); }

std::string kick_status(bool kick_lock, const core::Feedback& f) {
  if (!kick_lock) return "off";
  if (f.kick_count == 0) return "no kick in the sidechain";
  const std::string count = std::to_string(f.kick_count);
  if (std::isfinite(f.last_sum_db))
    return count + " kicks \xC2\xB7 sum " + format_number("%+.1f", static_cast<double>(f.last_sum_db)) + " dB";
  return count + " kicks";
}

float audition_bar_fraction(float sum_db) noexcept { return std::clamp((sum_db + 9.0f) / 12.0f, 0.02f, 1.0f); }

int audition_column_of(float offset_ms) noexcept {
  for (int i = 0; i < core::kAuditionOffsets; ++i)
    if (std::fabs(audition_offset_ms(i) - offset_ms) < 0.01f) return i;
  return -1;
}

bool keep_enabled(bool audition, const core::Feedback& f) noexcept { return audition && f.kick_count > 0; }

void kick_card(Panel& p, float width) {
  const Ui& ui = p.ui;
  const ImVec2 start = ImGui::GetCursorScreenPos();
  // Kick lock column, 150 points.
  ImGui::BeginGroup();
  label(ui, "KICK LOCK", 11, kMutedText);
  toggle(ui, "KICK LOCK", p.settings.kick_lock,
         "Route the kick into Sarnet's sidechain. On each kick the sub dips and restarts at Phase, "
         "so kick and sub hit together.",
         p.state.hint);
  space(ui, 6);
  paragraph(ui, kick_status(p.settings.kick_lock, p.state.feedback), 12, kMutedText, 150);
  ImGui::EndGroup();
  const float column_bottom = ImGui::GetItemRectMax().y;

  const float spacing = ImGui::GetStyle().ItemSpacing.x / ui.scale;
  ImGui::SetCursorScreenPos(ImVec2(start.x + ui.pt(150 + spacing), start.y));
  const Control kKnobs[] = {Control::Duck, Control::Release, Control::Offset};
  columns(ui, 4, std::max(0.0f, width - 150 - spacing), [&](int i, float w) {
    if (i < 3)
      control(p, kKnobs[i], View::Advanced, 54, w);
    else
      audition_column(p, w);
  });
  const float bottom = std::max(column_bottom, ImGui::GetItemRectMax().y);
  ImGui::SetCursorScreenPos(start);
  ImGui::Dummy(ImVec2(ui.pt(width), bottom - start.y));
}

}  // namespace sarnet::ui
