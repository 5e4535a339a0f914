// The launcher's fonts: DejaVu Sans, compiled into the program, in a body size
// (the default font) and a larger heading size.
#pragma once

struct ImFont;
struct ImFontAtlas;

namespace quellan {

// Body and heading sizes in logical points.
inline constexpr float BODY_FONT_SIZE = 16.0f;
inline constexpr float HEADING_FONT_SIZE = 28.0f;

// Adds the body font (first, so it becomes the default) and the heading font
// to `atlas`, rasterised for `scale` pixels per point, with the glyphs of
// Latin text and general punctuation (U+2026 "…" included). The font bytes
// stay owned by the program. The glyphs are rasterised when the atlas is
// built; that fails only if the embedded font is unreadable (a broken build).
void load_fonts(ImFontAtlas& atlas, float scale);

// The heading font of the current ImGui context, or its default font when
// load_fonts was not used.
[[nodiscard]] ImFont* heading_font();

}  // namespace quellan
