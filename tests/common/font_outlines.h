// Outlines of DejaVu Sans as FreeType loads them, as one-master engine glyphs in the font's
// own 2048 units per em. Header-only: the includer links FreeType and the engine.
#pragma once

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <cstdint>
#include <initializer_list>
#include <memory>

#include "engine/glyph/glyph.h"
#include "traced_font.h"

// DejaVu Sans's own outlines in its 2048 units, quadratic pieces raised to cubics.
class FontOutlines {
public:
  // Another font's outlines, in its own units, for a path given.
  explicit FontOutlines(const char* path = tracedfont::kFont) {
    if (FT_Init_FreeType(&library_) != 0 || FT_New_Face(library_, path, 0, &face_) != 0) face_ = nullptr;
  }
  ~FontOutlines() {
    if (face_) FT_Done_Face(face_);
    if (library_) FT_Done_FreeType(library_);
  }
  // The glyph of a character; null when the font cannot load it.
  std::unique_ptr<GLYPH> Glyph(uint32_t code) {
    if (!face_) return nullptr;
    std::unique_ptr<GLYPH> g = AtIndex(FT_Get_Char_Index(face_, code));
    if (g) g->AddUnicode(code);
    return g;
  }
  // The glyph at an index of the font.
  std::unique_ptr<GLYPH> AtIndex(uint32_t index) {
    if (!face_ || FT_Load_Glyph(face_, index, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING) != 0) return nullptr;
    auto g = std::make_unique<GLYPH>(1);
    g->metrics[0].x = static_cast<int16_t>(face_->glyph->advance.x);
    FT_Outline_Funcs funcs{};
    funcs.move_to = [](const FT_Vector* to, void* u) { return static_cast<FontOutlines*>(u)->Add(NODE_MOVE, {*to}); };
    funcs.line_to = [](const FT_Vector* to, void* u) { return static_cast<FontOutlines*>(u)->Add(NODE_LINE, {*to}); };
    funcs.conic_to = [](const FT_Vector* c, const FT_Vector* to, void* u) {
      auto* self = static_cast<FontOutlines*>(u);
      const FT_Vector p = self->last_;
      const FT_Vector c1{p.x + 2 * (c->x - p.x) / 3, p.y + 2 * (c->y - p.y) / 3};
      const FT_Vector c2{to->x + 2 * (c->x - to->x) / 3, to->y + 2 * (c->y - to->y) / 3};
      return self->Add(NODE_CURVE, {*to, c1, c2});
    };
    funcs.cubic_to = [](const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* u) {
      return static_cast<FontOutlines*>(u)->Add(NODE_CURVE, {*to, *c1, *c2});
    };
    glyph_ = g.get();
    FT_Outline_Decompose(&face_->glyph->outline, &funcs, this);
    return g;
  }
  bool Ok() const { return face_ != nullptr; }
  int32_t GlyphCount() const { return face_ ? static_cast<int32_t>(face_->num_glyphs) : 0; }

private:
  int Add(uint8_t kind, std::initializer_list<FT_Vector> points) {
    PACKEDPOINT p[3];
    int i = 0;
    for (const FT_Vector& v : points) p[i++] = {static_cast<int16_t>(v.x), static_cast<int16_t>(v.y)};
    last_ = *points.begin();
    NODE node;
    node.Set(1, kind, p);
    glyph_->AppendNode(node.Data());
    return 0;
  }
  FT_Library library_ = nullptr;
  FT_Face face_ = nullptr;
  GLYPH* glyph_ = nullptr;
  FT_Vector last_{0, 0};
};

