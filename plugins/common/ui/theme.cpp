/*
 * Bakes the editor's text sizes into an ImGui atlas, looks them up by point size and fills an
 * ImGuiStyle from the palette. The scale goes into the baked glyph sizes and the style's metrics,
 * while lookups stay in unscaled points. A change of scale therefore needs a new atlas as well as
 * a new style.
 */
#include "common/ui/theme.h"

#include <cstdlib>

#include "common/ui/fonts.h"

namespace common::ui {
namespace {

ImFont* add_face(ImFontAtlas& atlas, std::span<const unsigned char> ttf, float pixels) {
  ImFontConfig config;
  // With ImGui's default of true, the atlas would try to free these static bytes when it is
  // cleared.
  config.FontDataOwnedByAtlas = false;  // the bytes live in the module's read-only data
  config.OversampleH = 2;
  config.OversampleV = 1;
  // ImGui takes a mutable pointer but never writes to data it does not own.
  return atlas.AddFontFromMemoryTTF(const_cast<unsigned char*>(ttf.data()), static_cast<int>(ttf.size()), pixels,
                                    &config, editor_glyph_ranges());
}

ImVec4 colour(ImU32 c) { return ImGui::ColorConvertU32ToFloat4(c); }

}  // namespace

void FontSet::add_to(ImFontAtlas& atlas, float scale) {
  // Must run before the medium loop, with 16 first in the size list, because ImGui takes the first
  // font in the atlas as its default. At scale 1.5 that face is baked at 24 pixels.
  for (size_t i = 0; i < kRegularSizes.size(); ++i)
    regular_[i] = add_face(atlas, roboto_condensed_regular(), static_cast<float>(kRegularSizes[i]) * scale);
  for (size_t i = 0; i < kMediumSizes.size(); ++i)
    medium_[i] = add_face(atlas, roboto_condensed_medium(), static_cast<float>(kMediumSizes[i]) * scale);
}

ImFont* FontSet::get(int points, Family family) const noexcept {
  auto nearest = [points](const auto& sizes, const auto& fonts) {
    ImFont* best = nullptr;
    int best_distance = 0;
    for (size_t i = 0; i < sizes.size(); ++i) {
      const int d = std::abs(sizes[i] - points);
      // The strict comparison gives a tie to the size listed first: 15 points is 1 away from both
      // 16 and 14, and gets 16.
      if (!best || d < best_distance) {
        best = fonts[i];
        best_distance = d;
      }
    }
    return best;
  };
  return family == Family::Medium ? nearest(kMediumSizes, medium_) : nearest(kRegularSizes, regular_);
}

void install_style(ImGuiStyle& style, float scale) {
  // Starting from defaults keeps repeated calls from compounding the scale: at 1.5 a padding of 12
  // becomes 18 each time, not 27 on the second call.
  style = ImGuiStyle();
  ImGui::StyleColorsDark(&style);
  style.ItemSpacing = ImVec2(10, 8);
  // `framed_text_size` reads this too, so it also sets the size of the custom buttons and
  // selectable labels.
  style.FramePadding = ImVec2(12, 6);  // button padding
  style.WindowPadding = ImVec2(8, 8);
  style.FrameRounding = 3;
  style.PopupRounding = 3;
  style.WindowRounding = 0;
  style.ChildRounding = 0;
  style.GrabRounding = 3;
  style.FrameBorderSize = 1;
  style.WindowBorderSize = 1;
  style.PopupBorderSize = 1;
  style.ChildBorderSize = 0;
  style.TabRounding = 3;

  ImVec4* c = style.Colors;
  c[ImGuiCol_Text] = colour(kText);
  c[ImGuiCol_TextDisabled] = colour(kFaintText);
  c[ImGuiCol_WindowBg] = colour(kPanelFill);
  // Transparent, so a child window shows its parent's fill.
  c[ImGuiCol_ChildBg] = ImVec4(0, 0, 0, 0);
  c[ImGuiCol_PopupBg] = colour(kWindowFill);
  c[ImGuiCol_Border] = colour(kBorder);
  c[ImGuiCol_BorderShadow] = ImVec4(0, 0, 0, 0);
  c[ImGuiCol_FrameBg] = colour(kInactiveFill);
  c[ImGuiCol_FrameBgHovered] = colour(kHoveredFill);
  c[ImGuiCol_FrameBgActive] = colour(kActiveFill);
  c[ImGuiCol_Button] = colour(kInactiveFill);
  c[ImGuiCol_ButtonHovered] = colour(kHoveredFill);
  c[ImGuiCol_ButtonActive] = colour(kActiveFill);
  c[ImGuiCol_Header] = colour(kSelectionFill);
  c[ImGuiCol_HeaderHovered] = colour(kHoveredFill);
  c[ImGuiCol_HeaderActive] = colour(kActiveFill);
  c[ImGuiCol_CheckMark] = colour(kText);
  c[ImGuiCol_SliderGrab] = colour(kAccent);
  c[ImGuiCol_SliderGrabActive] = colour(kAccent);
  c[ImGuiCol_Separator] = colour(kBorder);
  c[ImGuiCol_SeparatorHovered] = colour(kHoveredBorder);
  c[ImGuiCol_SeparatorActive] = colour(kAccent);
  c[ImGuiCol_TextSelectedBg] = colour(kSelectionFill);
  c[ImGuiCol_NavHighlight] = colour(kAccent);
  c[ImGuiCol_ResizeGrip] = colour(kBorder);
  c[ImGuiCol_ResizeGripHovered] = colour(kHoveredBorder);
  c[ImGuiCol_ResizeGripActive] = colour(kAccent);
  c[ImGuiCol_ModalWindowDimBg] = ImVec4(0, 0, 0, 0);

  // Comes last because it multiplies the metrics already set. Border widths are not among them and
  // stay at 1 pixel.
  style.ScaleAllSizes(scale);
}

}  // namespace common::ui
