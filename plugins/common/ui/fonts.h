#pragma once
// The editor's two faces, Roboto Condensed Regular and Medium, embedded in the module at build
// time. The bytes live as long as the module: hand them to the font atlas with
// FontDataOwnedByAtlas = false (ImGui's AddFontFromMemoryTTF takes a non-const pointer but
// does not write through it when it does not own the data).
#include <span>

#include <imgui.h>

namespace common::ui {

std::span<const unsigned char> roboto_condensed_regular();
std::span<const unsigned char> roboto_condensed_medium();

// The glyphs the editor's texts use, as ImGui's zero-terminated list of inclusive ranges:
// Latin-1 (° · × ÷ ± ²), Greek small letters and the signs − – — … ∞ ≤ ≥ ≈ ≠ ← → √.
const ImWchar* editor_glyph_ranges();

}  // namespace common::ui
