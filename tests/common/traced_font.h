// Glyphs traced from letters of Debian's fonts: each character rendered 1-bit by FreeType,
// the bitmap traced by the engine's autotracer into cubic outlines in units of 1000 per em,
// as Place Into Font makes them. Header-only: the includer links FreeType and the engine.
#pragma once

#include "engine/outline/contour.h"
#include "engine/glyph/glyph.h"
#include "engine/image/image.h"
#include "engine/tracer/trace_request.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

namespace tracedfont {

inline const char* const kFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

inline bool Available() { return std::filesystem::exists(kFont); }

class TRACER {
public:
  explicit TRACER(int32_t ppem = 64) : ppem_(ppem) {
    if (FT_Init_FreeType(&library_) == 0 && FT_New_Face(library_, kFont, 0, &face_) == 0)
      FT_Set_Pixel_Sizes(face_, 0, static_cast<FT_UInt>(ppem));
  }
  ~TRACER() {
    if (face_) FT_Done_Face(face_);
    if (library_) FT_Done_FreeType(library_);
  }
  TRACER(const TRACER&) = delete;
  TRACER& operator=(const TRACER&) = delete;

  // Whether the font draws the character with some ink.
  bool Has(uint32_t code) const { return face_ && FT_Get_Char_Index(face_, code) != 0; }

  // A one-master glyph named name, holding the traced outline of the character, its advance
  // and its Unicode value; null when the font lacks the character.
  std::unique_ptr<GLYPH> Glyph(uint32_t code, const char* name) const {
    if (!Has(code) || FT_Load_Char(face_, code, FT_LOAD_RENDER | FT_LOAD_TARGET_MONO) != 0) return nullptr;
    const FT_GlyphSlot slot = face_->glyph;
    const FT_Bitmap& bm = slot->bitmap;
    auto g = std::make_unique<GLYPH>(1);
    g->SetName(name, false);
    g->AddUnicode(code);
    const double scale = 1000.0 / ppem_;
    g->metrics[0].x = static_cast<int16_t>(slot->advance.x / 64.0 * scale + 0.5);
    if (bm.width == 0 || bm.rows == 0) return g;
    IMAGE image;
    image.Allocate(static_cast<int32_t>(bm.width), static_cast<int32_t>(bm.rows));
    image.Fill(1);
    for (unsigned r = 0; r < bm.rows; ++r)
      for (unsigned c = 0; c < bm.width; ++c)
        if (bm.buffer[r * static_cast<unsigned>(bm.pitch) + (c >> 3)] & (0x80 >> (c & 7)))
          image.SetPixel(static_cast<int32_t>(c), static_cast<int32_t>(r), 0);
    TRACEREQUEST request;
    request.source = &image;
    request.scale = static_cast<float>(scale);
    if (TraceImage(&request) != 0 || !request.result) return g;
    std::unique_ptr<CONTOUR> traced(request.result);
    const int32_t dx = static_cast<int32_t>(slot->bitmap_left * scale);
    const int32_t dy = static_cast<int32_t>((slot->bitmap_top - static_cast<int32_t>(bm.rows)) * scale);
    traced->OffsetNodes(-1, {static_cast<int16_t>(dx), static_cast<int16_t>(dy)}, 0, -1);
    g->Copy(traced.get());
    return g;
  }

private:
  int32_t ppem_;
  FT_Library library_ = nullptr;
  FT_Face face_ = nullptr;
};

}  // namespace tracedfont
