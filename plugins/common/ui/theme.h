#pragma once
// The product family's look: palette, text sizes with their fonts, and the style installed at
// every opening of an editor window. Everything is laid out in logical points; `Ui::pt` turns
// points into the window's pixels at the host's scale.
#include <array>
#include <string_view>

#include "imgui.h"

namespace common::ui {

// Palette (8-bit RGBA).
inline constexpr ImU32 kAccent = IM_COL32(255, 1, 96, 255);
inline constexpr ImU32 kText = IM_COL32(232, 233, 236, 255);
inline constexpr ImU32 kMutedText = IM_COL32(140, 146, 156, 255);
inline constexpr ImU32 kFaintText = IM_COL32(70, 74, 82, 255);
inline constexpr ImU32 kUnprocessed = IM_COL32(184, 192, 204, 255);
inline constexpr ImU32 kWindowTop = IM_COL32(20, 21, 24, 255);
inline constexpr ImU32 kWindowBottom = IM_COL32(14, 15, 17, 255);
inline constexpr ImU32 kCardTop = IM_COL32(34, 36, 41, 255);
inline constexpr ImU32 kCardBottom = IM_COL32(25, 27, 31, 255);
inline constexpr ImU32 kBorder = IM_COL32(44, 47, 53, 255);
inline constexpr ImU32 kDisplay = IM_COL32(9, 10, 11, 255);
inline constexpr ImU32 kScopeGrid = IM_COL32(24, 26, 30, 255);
// Widget states.
inline constexpr ImU32 kPanelFill = IM_COL32(14, 15, 17, 255);
inline constexpr ImU32 kWindowFill = IM_COL32(25, 27, 31, 255);
inline constexpr ImU32 kInactiveFill = IM_COL32(35, 38, 43, 255);
inline constexpr ImU32 kHoveredFill = IM_COL32(45, 48, 54, 255);
inline constexpr ImU32 kHoveredBorder = IM_COL32(78, 82, 90, 255);
inline constexpr ImU32 kActiveFill = IM_COL32(58, 18, 34, 255);
inline constexpr ImU32 kSelectionFill = IM_COL32(110, 6, 46, 255);

// Body and plain button text.
inline constexpr int kBodySize = 16;

enum class Family { Regular, Medium };

// One baked font per text size the editor uses: the regular face at 8 to 16 points, the
// medium face at 26 (title) and 54 (note glyph).
class FontSet {
 public:
  static constexpr std::array<int, 8> kRegularSizes{16, 14, 13, 12, 11, 10, 9, 8};
  static constexpr std::array<int, 2> kMediumSizes{26, 54};

  // Adds the faces to `atlas` at `scale` (the atlas does not own the font data); the first
  // one added, body size, becomes the atlas's default font. Call before the atlas is built.
  void add_to(ImFontAtlas& atlas, float scale);
  // The font for a text size; the nearest baked size when the exact one is missing, and null
  // before add_to.
  ImFont* get(int points, Family family = Family::Regular) const noexcept;

 private:
  std::array<ImFont*, kRegularSizes.size()> regular_{};
  std::array<ImFont*, kMediumSizes.size()> medium_{};
};

// Told where each interactive item landed (by its name: a control's label, a button's text),
// for tests and diagnostics that need to point at an item. Rectangles in pixels.
class ItemProbe {
 public:
  virtual void item(const char* name, ImVec2 min, ImVec2 max) = 0;
  // The text an item shows (a number field's readout).
  virtual void shown(const char* /*name*/, std::string_view /*text*/) {}

 protected:
  ~ItemProbe() = default;
};

// What every drawing function needs: the scale and the fonts.
struct Ui {
  float scale = 1.0f;
  const FontSet* fonts = nullptr;
  ItemProbe* probe = nullptr;  // null in the plug-in

  void note_item(const char* name, ImVec2 min, ImVec2 max) const {
    if (probe) probe->item(name, min, max);
  }
  void note_shown(const char* name, std::string_view text) const {
    if (probe) probe->shown(name, text);
  }

  float pt(float points) const noexcept { return points * scale; }
  ImVec2 pt(float x, float y) const noexcept { return {x * scale, y * scale}; }
  ImFont* font(int points, Family family = Family::Regular) const noexcept {
    return fonts ? fonts->get(points, family) : nullptr;
  }
};

// The style of the current context: spacing, padding, corner radii and the colours of every
// widget state, at `scale`.
void install_style(ImGuiStyle& style, float scale);

}  // namespace common::ui
