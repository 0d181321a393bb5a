/*
 * Counts near-matching pixels and writes a PPM; neither looks at alpha.
 */
#include <cstdlib>
#include <fstream>

#include "support/gui_window.h"

namespace test {

int Image::count(Rgb colour, int tolerance, uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1) const {
  int n = 0;
  // The rectangle is clipped to the image: with width 10, x0 = 8 and x1 = 20, only columns 8 and 9
  // are counted.
  for (uint32_t y = y0; y < y1 && y < height; ++y) {
    for (uint32_t x = x0; x < x1 && x < width; ++x) {
      const Rgb p = at(x, y);
      if (std::abs(p.r - colour.r) <= tolerance && std::abs(p.g - colour.g) <= tolerance &&
          std::abs(p.b - colour.b) <= tolerance) {
        ++n;
      }
    }
  }
  return n;
}

bool Image::write_ppm(const std::filesystem::path& path) const {
  std::ofstream out(path, std::ios::binary);
  out << "P6\n" << width << " " << height << "\n255\n";
  // P6 holds three bytes per pixel, so every fourth byte is skipped.
  for (size_t i = 0; i < size_t{width} * height; ++i) out.write(reinterpret_cast<const char*>(&rgba[i * 4]), 3);
  return bool(out);
}

}  // namespace test
