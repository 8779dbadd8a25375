// Glyph outlines of Debian's fonts loaded with FreeType in font units, as engine outlines:
// the cubic letters of an OpenType (CFF) font and the quadratic ones of a TrueType font, for
// the tests and benchmarks that need real letters. Header-only: the includer links FreeType
// and the engine.
#pragma once

#include "engine/outline/contour.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <cstdint>
#include <filesystem>
#include <string>

namespace fontglyphs {

inline const char* const kCubicFont = "/usr/share/fonts/opentype/urw-base35/NimbusRoman-Regular.otf";
inline const char* const kQuadraticFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
inline const char* const kLetters = "aegosBGKRS&@8%?";

inline bool Available() {
  return std::filesystem::exists(kCubicFont) && std::filesystem::exists(kQuadraticFont);
}

namespace detail {

inline void Append(CONTOUR& c, uint8_t kind, std::initializer_list<const FT_Vector*> pts) {
  NODE n;
  n.Init();
  NODE::SetHeader(n.bytes, kind);
  int32_t j = 0;
  for (const FT_Vector* p : pts) NODE::SetPoint(n.bytes, 1, j++, 0, {int16_t(p->x), int16_t(p->y)});
  c.AppendNode(n.bytes);
}

inline int MoveTo(const FT_Vector* to, void* user) {
  Append(*static_cast<CONTOUR*>(user), NODE_MOVE, {to});
  return 0;
}
inline int LineTo(const FT_Vector* to, void* user) {
  Append(*static_cast<CONTOUR*>(user), NODE_LINE, {to});
  return 0;
}
inline int ConicTo(const FT_Vector* control, const FT_Vector* to, void* user) {
  Append(*static_cast<CONTOUR*>(user), NODE_OFFCURVE, {control});
  Append(*static_cast<CONTOUR*>(user), NODE_LINE, {to});
  return 0;
}
inline int CubicTo(const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* user) {
  Append(*static_cast<CONTOUR*>(user), NODE_CURVE, {to, c1, c2});
  return 0;
}

}  // namespace detail

// Opens fonts and appends the outlines of characters to one-master outlines.
class FONTGLYPHS {
public:
  FONTGLYPHS() { FT_Init_FreeType(&library_); }
  ~FONTGLYPHS() {
    if (face_) FT_Done_Face(face_);
    FT_Done_FreeType(library_);
  }
  FONTGLYPHS(const FONTGLYPHS&) = delete;
  FONTGLYPHS& operator=(const FONTGLYPHS&) = delete;

  bool Open(const char* path) {
    if (face_) FT_Done_Face(face_);
    face_ = nullptr;
    return library_ && FT_New_Face(library_, path, 0, &face_) == 0;
  }
  // The character's outline in font units; false when the font has no outline for it.
  bool Append(uint32_t code, CONTOUR& out) const {
    if (!face_ || FT_Load_Char(face_, code, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING) != 0) return false;
    if (face_->glyph->format != FT_GLYPH_FORMAT_OUTLINE) return false;
    FT_Outline_Funcs funcs{detail::MoveTo, detail::LineTo, detail::ConicTo, detail::CubicTo, 0, 0};
    return FT_Outline_Decompose(&face_->glyph->outline, &funcs, &out) == 0;
  }

private:
  FT_Library library_ = nullptr;
  FT_Face face_ = nullptr;
};

}  // namespace fontglyphs
