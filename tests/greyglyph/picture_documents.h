// Greyglyph documents of photo glyphs whose pictures cost what a reader must pay for: pictures of
// one colour made at any size without ever holding their pixels, and a font of letters rendered
// by FreeType. Header-only: the includer links zlib and FreeType.
#pragma once

#include "greyglyph/png_picture.h"
#include "greyglyph/photo_glyph.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include <zlib.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace ggtest {

// A greyscale PNG of one colour (0) and the given bit depth, its rows deflated as they are
// made: a few kilobytes for 67 million pixels of one bit.
inline std::string BlankPng(uint32_t width, uint32_t height, int bitDepth = 1) {
  std::string png("\x89PNG\r\n\x1a\n", 8);
  auto chunk = [&png](const char* type, const std::string& data) {
    std::string body = std::string(type, 4) + data;
    const uint32_t n = static_cast<uint32_t>(data.size());
    const uint32_t crc = static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size())));
    for (int s = 24; s >= 0; s -= 8) png += static_cast<char>(n >> s);
    png += body;
    for (int s = 24; s >= 0; s -= 8) png += static_cast<char>(crc >> s);
  };
  std::string header;
  for (uint32_t v : {width, height})
    for (int s = 24; s >= 0; s -= 8) header += static_cast<char>(v >> s);
  header += {static_cast<char>(bitDepth), 0, 0, 0, 0};
  chunk("IHDR", header);
  const std::vector<uint8_t> row(1 + (size_t{width} * static_cast<size_t>(bitDepth) + 7) / 8, 0);
  z_stream z{};
  deflateInit(&z, 9);
  std::string idat;
  std::vector<uint8_t> out(1 << 16);
  for (uint32_t y = 0; y <= height; ++y) {
    z.next_in = const_cast<Bytef*>(row.data());
    z.avail_in = y < height ? static_cast<uInt>(row.size()) : 0;
    const int flush = y < height ? Z_NO_FLUSH : Z_FINISH;
    do {
      z.next_out = out.data();
      z.avail_out = static_cast<uInt>(out.size());
      deflate(&z, flush);
      idat.append(reinterpret_cast<const char*>(out.data()), out.size() - z.avail_out);
    } while (z.avail_out == 0);
  }
  deflateEnd(&z);
  chunk("IDAT", idat);
  chunk("IEND", "");
  return png;
}

// The MIME part a picture's "image" element holds.
inline std::string MimeText(const std::string& png, const std::string& name) {
  gg::ggMimeWriter mime(reinterpret_cast<const uint8_t*>(png.data()), png.size(), name);
  std::string text;
  for (const char* line = mime.NextLine(); line != nullptr; line = mime.NextLine()) (text += line) += '\n';
  return text;
}

inline std::string PhotoGlyphOf(const std::string& picture) {
  return "<glyph id=\"" + picture + "\"><image id=\"i\" type=\"photo\"><shape embedded=\"" + picture +
         "\"><ppm int=\"64\"/><bbox x=\"0\" y=\"0\" width=\"1\" height=\"1\"/><base/><delta/></shape></image></glyph>";
}

// A font of one glyph per named picture and, in its data, the given "image" elements.
inline std::string PhotoDocument(const std::vector<std::string>& pictures, const std::string& images,
                                 const std::string& doctype = {}) {
  std::string glyphs;
  for (const std::string& p : pictures) glyphs += PhotoGlyphOf(p);
  return doctype + "<GgF version=\"1.0\"><header/><glyphs>" + glyphs + "</glyphs><data><photo>" + images +
         "</photo></data></GgF>";
}

inline std::string ImageElement(const std::string& id, const std::string& text) {
  return "<image id=\"" + id + "\">\n" + text + "</image>\n";
}

// Pictures of a font's glyphs as FreeType renders them at ppm, black ink whose alpha is the
// coverage, one per glyph with ink until count; fewer when the font has fewer.
inline std::vector<gg::ggPixelBuffer> RenderedPictures(const char* fontPath, int32_t count, int32_t ppm) {
  std::vector<gg::ggPixelBuffer> out;
  FT_Library library = nullptr;
  FT_Face face = nullptr;
  if (FT_Init_FreeType(&library) != 0) return out;
  if (FT_New_Face(library, fontPath, 0, &face) == 0) {
    FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(ppm));
    for (FT_Long index = 0; index < face->num_glyphs && static_cast<int32_t>(out.size()) < count; ++index) {
      if (FT_Load_Glyph(face, static_cast<FT_UInt>(index), FT_LOAD_RENDER) != 0) continue;
      const FT_Bitmap& bm = face->glyph->bitmap;
      if (bm.width == 0 || bm.rows == 0 || bm.pixel_mode != FT_PIXEL_MODE_GRAY) continue;
      std::vector<uint32_t> pixels(size_t{bm.width} * bm.rows);
      for (unsigned r = 0; r < bm.rows; ++r)
        for (unsigned c = 0; c < bm.width; ++c)
          pixels[size_t{r} * bm.width + c] = uint32_t{bm.buffer[r * static_cast<unsigned>(bm.pitch) + c]} << 24;
      out.emplace_back().Assign(static_cast<int32_t>(bm.width), static_cast<int32_t>(bm.rows), pixels.data());
    }
    FT_Done_Face(face);
  }
  FT_Done_FreeType(library);
  return out;
}

}  // namespace ggtest
