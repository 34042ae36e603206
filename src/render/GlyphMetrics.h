// Per-glyph metrics of the two font atlases. Font 0 (the 3D text font) is in
// scene units, font 1 (the icon-title font) in pixels.
#pragma once

#include <array>
#include <cstdint>

struct TGlyphMetric {
  double Advance = 0;
  double Height = 0;
  double U0 = 0;  // left edge in the atlas
  double V0 = 0;  // top edge; atlas rows run from the top
  double U1 = 0;
  double V1 = 0;
};
static_assert(sizeof(TGlyphMetric) == 6 * sizeof(double));

inline constexpr int32_t FontCount = 2;
inline constexpr int32_t GlyphCount = 256;

using TFontGlyphs = std::array<TGlyphMetric, GlyphCount>;

// [font][character code]; filled once when the atlases are rendered.
inline std::array<TFontGlyphs, FontCount> GlyphMetrics{};

// Texts are single-byte ANSI strings and the byte value is the glyph index:
// a plain char is signed on x86, so it must not index the table directly.
inline const TGlyphMetric& GlyphOf(const TFontGlyphs& Font, char Ch) {
  return Font[static_cast<unsigned char>(Ch)];
}

// The GL texture names of the two atlases, made with the GL context.
inline std::array<uint32_t, FontCount> FontTextures{};
