#include "app/fonts.hpp"

#include <gtest/gtest.h>
#include <imgui.h>

#include "imgui_harness.hpp"

extern "C" const unsigned char quellan_font_ttf[];

namespace quellan {
namespace {

TEST(Fonts, BodyAndHeadingComeFromTheEmbeddedFontWithTheEllipsis) {
  testing::HeadlessImGui imgui;
  const ImFontAtlas& atlas = *ImGui::GetIO().Fonts;
  ASSERT_TRUE(atlas.IsBuilt());
  ASSERT_EQ(atlas.Fonts.Size, 2);

  ImFont* body = ImGui::GetIO().Fonts->Fonts[0];
  ImFont* heading = heading_font();
  EXPECT_NE(body, heading);
  EXPECT_FLOAT_EQ(body->FontSize, BODY_FONT_SIZE);
  EXPECT_FLOAT_EQ(heading->FontSize, HEADING_FONT_SIZE);
  EXPECT_GT(heading->FontSize, body->FontSize);
  for (ImFont* font : {body, heading}) {
    EXPECT_NE(font->FindGlyphNoFallback(0x2026), nullptr) << "no glyph for U+2026";
    EXPECT_NE(font->FindGlyphNoFallback(u'Q'), nullptr);
    EXPECT_NE(font->FindGlyphNoFallback(0xE9), nullptr);  // é, in messages from the system
  }
  // The font bytes live in the program image: the atlas may copy them (this
  // ImGui version does) but must never take that memory over to free it.
  for (const ImFontConfig& config : atlas.ConfigData) {
    EXPECT_FALSE(config.FontData == static_cast<const void*>(quellan_font_ttf) &&
                 config.FontDataOwnedByAtlas);
  }
}

}  // namespace
}  // namespace quellan
