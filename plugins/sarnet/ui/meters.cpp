#include "sarnet/ui/meters.h"

#include <algorithm>
#include <cmath>

#include "common/dsp/pitch/pitch.h"
#include "common/ui/pitch_panel.h"
#include "common/ui/widgets.h"
#include "imgui.h"

namespace sarnet::ui {
namespace {

using namespace common::ui;

constexpr float kScopeHeight = 196;
constexpr float kBarWidth = 100;
constexpr float kBarFloorDb = -60;

void level_bar_row(Panel& p, const char* name, float db, ImU32 colour) {
  const Ui& ui = p.ui;
  // Name centred in a 70 × 16 cell.
  const ImVec2 cell = ImGui::GetCursorScreenPos();
  ImDrawList& dl = *ImGui::GetWindowDrawList();
  const float row_h = ui.pt(16);
  paint_text(ui, dl, cell + ui.pt(35, 8), Anchor::Centre, name, 11, kMutedText);
  ImGui::Dummy(ui.pt(70, 16));
  ImGui::SameLine();
  // The bar, centred on the row.
  const ImVec2 bar0(ImGui::GetCursorScreenPos().x, cell.y + (row_h - ui.pt(10)) * 0.5f);
  const ImVec2 bar1 = bar0 + ui.pt(kBarWidth, 10);
  ui.note_item(name, bar0, bar1);
  dl.AddRectFilled(bar0, bar1, kDisplay, ui.pt(1));
  const float fill = level_fill(db);
  if (fill > 0) dl.AddRectFilled(bar0, ImVec2(bar0.x + ui.pt(fill), bar1.y), colour, ui.pt(1));
  dl.AddRect(bar0, bar1, kBorder, ui.pt(1), 0, ui.pt(1));
  ImGui::Dummy(ui.pt(kBarWidth, 16));
  ImGui::SameLine();
  const std::string value = level_text(db);
  const ImVec2 ts = text_size(ui, value, 12);
  const ImVec2 at(ImGui::GetCursorScreenPos().x, cell.y + (row_h - ts.y) * 0.5f);
  dl.AddText(ui.font(12), ui.pt(12), at, kText, value.c_str());
  ImGui::Dummy(ImVec2(ts.x, row_h));
}

}  // namespace

NoteReadout note_readout(const core::Feedback& f) {
  if (f.note_valid && f.note_hz > 0)
    return {common::dsp::note_name(f.note_midi), format_number("%.1f Hz", static_cast<double>(f.note_hz)), true};
  if (f.fallback) return {"?", "unsure: original sub plays", f.note_valid};
  return {"\xE2\x80\x94", "no note", f.note_valid};
}

std::string level_text(float db) {
  if (!(db > kBarFloorDb)) return "\xE2\x88\x92\xE2\x88\x9E";
  return format_number("%.1f dB", static_cast<double>(db));
}

float level_fill(float db) noexcept {
  if (std::isnan(db)) return 0;
  return kBarWidth * std::clamp((db - kBarFloorDb) / -kBarFloorDb, 0.0f, 1.0f);
}

std::string status_line(const core::Feedback& f, const core::Settings& s) {
  const double ms =
      f.sample_rate > 0 ? static_cast<double>(f.latency_samples) / static_cast<double>(f.sample_rate) * 1000.0 : 0.0;
  return format_number("%.0f", ms) + " ms lookahead \xC2\xB7 " + pitch_status(s.source, s.pitch);
}

float scope_gain(const core::Feedback& f, float height) noexcept {
  float peak = 0.05f;
  for (float v : f.scope_low_band)
    if (std::fabs(v) > peak) peak = std::fabs(v);  // NaN compares false and is skipped
  for (float v : f.scope_new)
    if (std::fabs(v) > peak) peak = std::fabs(v);
  return 0.42f * height / peak;
}

float harmonic_fraction(float db) noexcept {
  if (std::isnan(db)) return 0;
  return std::clamp((db + 48.0f) / 48.0f, 0.0f, 1.0f);
}

void note_card(Panel& p) {
  const Ui& ui = p.ui;
  const core::Feedback& f = p.state.feedback;
  label(ui, "NOTE", 11, kMutedText);
  const NoteReadout r = note_readout(f);
  label(ui, r.glyph, 54, f.note_valid ? kText : kFaintText, Family::Medium);
  label(ui, r.sub_line, 14, kMutedText);
  space(ui, 10);
  level_bar_row(p, "ORIGINAL", f.low_band_db, kUnprocessed);
  level_bar_row(p, "NEW SUB", f.new_sub_db, kAccent);
  space(ui, 10);
  label(ui, status_line(f, p.settings), 12, kMutedText);
}

void scope(Panel& p, float width) {
  const Ui& ui = p.ui;
  const core::Feedback& f = p.state.feedback;
  const ImVec2 size = ui.pt(width, kScopeHeight);
  const ImVec2 tl = ImGui::GetCursorScreenPos();
  ImGui::Dummy(size);
  ui.note_item("scope", tl, tl + size);
  const float l = tl.x, t = tl.y, r = tl.x + size.x, b = tl.y + size.y, w = size.x, h = size.y;
  ImDrawList& dl = *ImGui::GetWindowDrawList();
  dl.PushClipRect(tl, ImVec2(r, b), true);
  dl.AddRectFilled(tl, ImVec2(r, b), kDisplay, ui.pt(2));
  for (int k = 1; k <= 5; ++k) {
    const float x = l + static_cast<float>(k) * w / 6;
    dl.AddLine(ImVec2(x, t), ImVec2(x, b), kScopeGrid, ui.pt(1));
  }
  const float yc = (t + b) * 0.5f;
  dl.AddLine(ImVec2(l, yc), ImVec2(r, yc), kBorder, ui.pt(1));

  const float gain = scope_gain(f, h);
  auto trace = [&](const std::array<float, core::kScopePoints>& samples, ImU32 colour, float width_pt) {
    std::array<ImVec2, core::kScopePoints> points;
    for (int i = 0; i < core::kScopePoints; ++i) {
      const float v = samples[static_cast<size_t>(i)];
      points[static_cast<size_t>(i)] =
          ImVec2(l + static_cast<float>(i) * w / (core::kScopePoints - 1), yc - (std::isfinite(v) ? v : 0.0f) * gain);
    }
    dl.AddPolyline(points.data(), core::kScopePoints, colour, ImDrawFlags_None, ui.pt(width_pt));
  };
  trace(f.scope_low_band, kUnprocessed, 1.5f);
  trace(f.scope_new, kAccent, 2.0f);

  paint_text(ui, dl, ImVec2(l + ui.pt(10), t + ui.pt(8)), Anchor::TopLeft, "ORIGINAL LOW BAND", 11, kUnprocessed);
  paint_text(ui, dl, ImVec2(l + ui.pt(130), t + ui.pt(8)), Anchor::TopLeft, "NEW SUB", 11, kAccent);
  paint_text(ui, dl, ImVec2(r - ui.pt(10), t + ui.pt(8)), Anchor::TopRight,
             format_number("%.0f ms", static_cast<double>(f.scope_span_ms)), 11, kMutedText);

  if (p.settings.ghost > 0) {
    const ImVec2 b0(r - ui.pt(208), b - ui.pt(100));
    const ImVec2 b1(r - ui.pt(8), b - ui.pt(8));
    dl.AddRectFilled(b0, b1, IM_COL32(12, 13, 16, 230), ui.pt(2));
    dl.AddRect(b0, b1, kBorder, ui.pt(2), 0, ui.pt(1));
    paint_text(ui, dl, b0 + ui.pt(8, 6), Anchor::TopLeft, "GHOST", 10, kAccent);
    paint_text(ui, dl, ImVec2(b1.x - ui.pt(8), b0.y + ui.pt(6)), Anchor::TopRight,
               "from " + format_number("%.0f", static_cast<double>(f.ghost_start_hz)) + " Hz", 10, kMutedText);
    const float c = (b1.x - b0.x - ui.pt(16)) / 9;
    const float y0 = b - ui.pt(24);
    const float full = y0 - (b0.y + ui.pt(22));
    for (int k = 0; k < core::kGhostHarmonics; ++k) {
      const float xk = b0.x + ui.pt(8) + static_cast<float>(k) * c;
      auto bar = [&](float db, float from, float to, ImU32 colour) {
        const float height = harmonic_fraction(db) * full;
        if (height > ui.pt(0.5f))
          dl.AddRectFilled(ImVec2(xk + from * c, y0 - height), ImVec2(xk + to * c, y0), colour, ui.pt(1));
      };
      bar(f.present_db[static_cast<size_t>(k)], 0.12f, 0.48f, kUnprocessed);
      bar(f.ghost_db[static_cast<size_t>(k)], 0.52f, 0.88f, kAccent);
      paint_text(ui, dl, ImVec2(xk + 0.5f * c, y0 + ui.pt(2)), Anchor::TopCentre, std::to_string(k + 2), 9, kFaintText);
    }
  }
  dl.AddRect(tl, ImVec2(r, b), kBorder, ui.pt(2), 0, ui.pt(1));
  dl.PopClipRect();
}

}  // namespace sarnet::ui
