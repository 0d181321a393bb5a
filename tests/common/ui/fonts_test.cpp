// The embedded faces are whole TrueType files that ImGui's rasteriser accepts, and every sign
// the editor's texts use has a glyph of its own in both faces.
#include "common/ui/fonts.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// TrueType files start with the sfnt version 0x00010000.
bool looks_like_truetype(std::span<const unsigned char> data) {
  static const unsigned char sfnt[] = {0x00, 0x01, 0x00, 0x00};
  return data.size() > 1024 && std::memcmp(data.data(), sfnt, sizeof sfnt) == 0;
}

TEST(Fonts, EmbeddedFacesAreDistinctTrueTypeFiles) {
  const auto regular = common::ui::roboto_condensed_regular();
  const auto medium = common::ui::roboto_condensed_medium();
  EXPECT_TRUE(looks_like_truetype(regular));
  EXPECT_TRUE(looks_like_truetype(medium));
  EXPECT_FALSE(regular.size() == medium.size() && std::memcmp(regular.data(), medium.data(), regular.size()) == 0);
}

TEST(Fonts, AtlasBuildsFromTheEmbeddedBytesWithEverySignTheTextsUse) {
  ImGuiContext* context = ImGui::CreateContext();
  ImFontAtlas& atlas = *ImGui::GetIO().Fonts;
  const struct {
    const char* name;
    std::span<const unsigned char> data;
  } faces[] = {{"regular", common::ui::roboto_condensed_regular()}, {"medium", common::ui::roboto_condensed_medium()}};
  for (const auto& face : faces) {
    SCOPED_TRACE(face.name);
    ImFontConfig config;
    config.FontDataOwnedByAtlas = false;
    ImFont* font =
        atlas.AddFontFromMemoryTTF(const_cast<unsigned char*>(face.data.data()), static_cast<int>(face.data.size()),
                                   16.0f, &config, common::ui::editor_glyph_ranges());
    ASSERT_NE(font, nullptr);
    ASSERT_TRUE(atlas.Build());
    // − – — … · ° ∞ × ÷ and the sharp of note names.
    for (ImWchar c : {0x2212, 0x2013, 0x2014, 0x2026, 0x00B7, 0x00B0, 0x221E, 0x00D7, 0x00F7, int('#'), int('A')}) {
      SCOPED_TRACE(c);
      const ImFontGlyph* glyph = font->FindGlyphNoFallback(c);
      ASSERT_NE(glyph, nullptr);
      EXPECT_GT(glyph->AdvanceX, 0.0f);
    }
  }
  // The atlas did not take ownership: destroying it leaves the embedded bytes intact.
  ImGui::DestroyContext(context);
  EXPECT_TRUE(looks_like_truetype(common::ui::roboto_condensed_regular()));
}

}  // namespace
