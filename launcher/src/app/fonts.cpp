#include "app/fonts.hpp"

#include <imgui.h>

#include <cstddef>

// DejaVuSans.ttf, linked in at build time.
extern "C" const unsigned char quellan_font_ttf[];
extern "C" const unsigned char quellan_font_ttf_end[];

namespace quellan {
namespace {

// Index of the heading font in the atlas: added right after the body font.
constexpr int HEADING_INDEX = 1;

// Read by the atlas whenever it is (re)built, so it must outlive it.
constexpr ImWchar GLYPH_RANGES[] = {
    0x0020, 0x00FF,  // Basic Latin, Latin-1 Supplement
    0x0100, 0x017F,  // Latin Extended-A
    0x2000, 0x206F,  // General Punctuation: dashes, quotes, "…"
    0xFFFD, 0xFFFD,  // replacement character, for text that is not valid UTF-8
    0,
};

void add_font(ImFontAtlas& atlas, float size_pixels) {
  ImFontConfig config;
  // The bytes live in the program image: the atlas must neither free nor copy them.
  config.FontDataOwnedByAtlas = false;
  const auto length = static_cast<int>(quellan_font_ttf_end - quellan_font_ttf);
  // ImGui takes a non-const pointer but only reads font data it does not own.
  void* data = const_cast<unsigned char*>(quellan_font_ttf);
  atlas.AddFontFromMemoryTTF(data, length, size_pixels, &config, GLYPH_RANGES);
}

}  // namespace

void load_fonts(ImFontAtlas& atlas, float scale) {
  atlas.Clear();
  add_font(atlas, BODY_FONT_SIZE * scale);
  add_font(atlas, HEADING_FONT_SIZE * scale);
}

ImFont* heading_font() {
  const ImFontAtlas& atlas = *ImGui::GetIO().Fonts;
  if (atlas.Fonts.Size > HEADING_INDEX) return atlas.Fonts[HEADING_INDEX];
  return ImGui::GetFont();
}

}  // namespace quellan
