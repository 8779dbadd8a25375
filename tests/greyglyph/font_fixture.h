// A font with the photo kind and both object kinds registered, and reading from text.
#pragma once

#include "greyglyph/font.h"
#include "greyglyph/gg_error.h"
#include "greyglyph/kerning.h"
#include "greyglyph/photo_glyph.h"

#include <memory>
#include <string>

struct FontFixture {
  gg::ggPhotoGlyphManager photo;
  gg::ggFont font;
  FontFixture() { gg::RegisterStandardKinds(font, photo); }
  // 0 when the document reads, else the error code.
  int32_t Read(const std::string& xml, int32_t mode = gg::ggFont::kWhole) {
    try {
      gg::ReadFontFromBytes(font, xml, mode);
      return 0;
    } catch (const gg::error& e) {
      return e.Code();
    }
  }
  std::string Write() { return gg::WriteFontToString(font); }
  // A glyph with one photo image "i" of the picture at 64 ppm; its shape to fill in.
  gg::ggPhotoGlyph& AddPhotoGlyph(const std::string& id, int32_t picture) {
    gg::ggGlyphEntry& glyph = font.glyphs.emplace_back();
    glyph.id = id;
    gg::ggGlyphImage& image = glyph.images.emplace_back();
    image.id = "i";
    image.type = font.FindGlyphManagerIndex("photo");
    auto shape = std::make_unique<gg::ggPhotoGlyph>(photo);
    shape->picture = picture;
    shape->ppm = 64;
    gg::ggPhotoGlyph& placed = *shape;
    image.shape = std::move(shape);
    return placed;
  }
  // 0 when the font writes, else the error code.
  int32_t WriteCode() {
    try {
      Write();
      return 0;
    } catch (const gg::error& e) {
      return e.Code();
    }
  }
};

// A document around the given sections.
inline std::string Doc(const std::string& body) { return "<GgF version=\"1.0\">" + body + "</GgF>"; }
