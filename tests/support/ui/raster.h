#pragma once
// A small software renderer for ImGui draw data: textured, vertex-coloured triangles with
// scissor rectangles, blended like the OpenGL backend (source alpha over). Lets tests check
// colours on screen without a display.
#include <cstdint>
#include <string>
#include <vector>

#include "imgui.h"

namespace sarnet::test {

struct Rgba {
  uint8_t r = 0, g = 0, b = 0, a = 255;
  friend bool operator==(const Rgba&, const Rgba&) = default;
};

struct Image {
  int width = 0;
  int height = 0;
  std::vector<Rgba> pixels;
  Rgba at(int x, int y) const {
    return pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)];
  }
  Rgba at(ImVec2 p) const { return at(static_cast<int>(p.x), static_cast<int>(p.y)); }
};

// A palette entry as an opaque pixel.
inline Rgba rgba(ImU32 c) {
  return {static_cast<uint8_t>(c >> IM_COL32_R_SHIFT), static_cast<uint8_t>(c >> IM_COL32_G_SHIFT),
          static_cast<uint8_t>(c >> IM_COL32_B_SHIFT), 255};
}

// Renders the current context's draw data (after ImGui::Render) with its font atlas.
Image rasterize(const ImDrawData& data, const ImFontAtlas& atlas);
// Writes an 8-bit RGBA PNG (uncompressed deflate blocks); false on an I/O failure.
bool write_png(const Image& image, const std::string& path);
// Largest channel difference.
int distance(Rgba a, Rgba b);

}  // namespace sarnet::test
