// Lines of text rendered with FreeType's anti-aliasing from fonts in Debian packages, as on a
// scanned A4 page at 600 dpi (4960 x 7016): the benchmarks' common input.
#pragma once

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace benchpage {

constexpr int32_t kWidth = 4960, kHeight = 7016;

// Calls plot(x, y, coverage, line) for every pixel a glyph covers (clipped to the page),
// line by line (12 to 14 points, four fonts in turn).
template <class Plot>
void RenderTextLines(int32_t width, int32_t height, Plot&& plot) {
  FT_Library lib;
  if (FT_Init_FreeType(&lib) != 0) return;
  std::vector<FT_Face> faces;
  for (const char* path :
       {"/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf", "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
        "/usr/share/fonts/opentype/urw-base35/NimbusRoman-Regular.otf",
        "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf"}) {
    FT_Face f;
    if (std::filesystem::exists(path) && FT_New_Face(lib, path, 0, &f) == 0) faces.push_back(f);
  }
  const std::string text =
      "Sphinx of black quartz, judge my vow. The five boxing wizards jump quickly; "
      "pack my box with five dozen liquor jugs! 0123456789 (&%@#?) ";
  size_t k = 0;
  int32_t line = 0;
  for (int32_t base = 260; base + 60 < height; base += 150, ++line) {
    if (faces.empty()) break;
    FT_Face face = faces[static_cast<size_t>(line) % faces.size()];
    FT_Set_Pixel_Sizes(face, 0, 100 + 20 * (line % 3));
    for (int32_t x = 240; x + 200 < width;) {
      const unsigned char ch = static_cast<unsigned char>(text[k++ % text.size()]);
      if (FT_Load_Char(face, ch, FT_LOAD_RENDER)) continue;
      const FT_GlyphSlot g = face->glyph;
      for (unsigned r = 0; r < g->bitmap.rows; ++r)
        for (unsigned c = 0; c < g->bitmap.width; ++c) {
          const int32_t px = x + g->bitmap_left + static_cast<int32_t>(c);
          const int32_t py = base - g->bitmap_top + static_cast<int32_t>(r);
          if (px < 0 || px >= width || py < 0 || py >= height) continue;
          const uint8_t coverage = g->bitmap.buffer[r * static_cast<unsigned>(g->bitmap.pitch) + c];
          if (coverage != 0) plot(px, py, coverage, line);
        }
      x += static_cast<int32_t>(g->advance.x >> 6);
    }
  }
  for (FT_Face f : faces) FT_Done_Face(f);
  FT_Done_FreeType(lib);
}

}  // namespace benchpage
