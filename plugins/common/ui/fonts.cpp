/*
 * Pairs the embedded font arrays with their sizes as spans that copy nothing, and hands out a
 * static glyph table.
 */
#include "common/ui/fonts.h"

#include <cstddef>

namespace embedded {
// The array is declared without a bound, so sizeof cannot give its length; the span needs the
// matching size symbol, and the two must stay paired.
extern const unsigned char roboto_condensed_regular_ttf[];
extern const std::size_t roboto_condensed_regular_ttf_size;
extern const unsigned char roboto_condensed_medium_ttf[];
extern const std::size_t roboto_condensed_medium_ttf_size;
}  // namespace embedded

namespace common::ui {

std::span<const unsigned char> roboto_condensed_regular() {
  return {embedded::roboto_condensed_regular_ttf, embedded::roboto_condensed_regular_ttf_size};
}

std::span<const unsigned char> roboto_condensed_medium() {
  return {embedded::roboto_condensed_medium_ttf, embedded::roboto_condensed_medium_ttf_size};
}

const ImWchar* editor_glyph_ranges() {
  // Static because ImGui keeps the pointer and reads the ranges later, when it builds the atlas.
  static const ImWchar ranges[] = {
      0x0020, 0x00FF,  // Basic Latin and Latin-1: ° · × ÷ ± ² µ
      0x03B1, 0x03C9,  // Greek small letters (τ, π, φ in help texts)
      0x2013, 0x2014,  // – —
      0x2022, 0x2022,  // •
      0x2026, 0x2026,  // …
      0x2190, 0x2193,  // ← ↑ → ↓
      0x2212, 0x2212,  // −
      0x221A, 0x221A,  // √
      0x221E, 0x221E,  // ∞
      0x2248, 0x2248,  // ≈
      0x2260, 0x2260,  // ≠
      0x2264, 0x2265,  // ≤ ≥
      0,
  };
  return ranges;
}

}  // namespace common::ui
