// A font with the photo kind and both object kinds registered, and reading from text.
#pragma once

#include "greyglyph/font.h"
#include "greyglyph/gg_error.h"
#include "greyglyph/kerning.h"
#include "greyglyph/photo_glyph.h"

#include <cstdint>
#include <memory>
#include <vector>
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

// Items of every type, scalars and arrays: 64-bit extremes, 1e-7, null elements, objects.
inline void FillEveryType(gg::ggItemList& items) {
  using namespace gg;
  items.emplace_back().SetVoid("v", true);
  items.emplace_back().SetChar("c", -5);
  items.emplace_back().SetByte("b", 255);
  items.emplace_back().SetShort("s", -32768);
  items.emplace_back().SetWord("w", 65535);
  items.emplace_back().SetInt("i", INT32_MIN);
  items.emplace_back().SetDword("dw", UINT32_MAX);
  items.emplace_back().SetHuge("h", 0, 0x80000000u);
  items.emplace_back().SetQword("q", UINT32_MAX, UINT32_MAX);
  items.emplace_back().SetFloat("f", 1e-7f);
  items.emplace_back().SetDouble("d", 1e-7);
  items.emplace_back().SetString("str", "a<b>&\"c\"");
  const uint16_t wide[] = {0x41, 0x20AC, 0xD83D, 0xDE00, 0};
  items.emplace_back().SetWString("ws", wide);
  const int32_t codes[] = {0x1F600, 0x41, 0};
  items.emplace_back().SetUString("us", codes);
  const uint8_t raw[] = {0, 1, 0xFE, 0xFF, 0x10, 0x20, 0x30, 0x40, 0x50, 0x60, 0x70, 0x80, 0x90, 0xA0, 0xB0, 0xC0, 0xD0};
  items.emplace_back().SetRawData("raw", raw, sizeof raw);
  auto pair = std::make_unique<ggKerningPair>();
  pair->left = "A";
  pair->right = "V";
  pair->x = -80;
  items.emplace_back().SetObject("kern", std::move(pair));
  std::vector<ggValue> huge(2);
  huge[0].integer = uint64_t{1} << 63;
  huge[1].integer = static_cast<uint64_t>(INT64_MAX);
  items.emplace_back().SetArray("ha", ggHuge, std::move(huge));
  std::vector<ggValue> reals(2);
  reals[0].real = 1e-7;
  reals[1].real = -0.0;
  items.emplace_back().SetArray("da", ggDouble, std::move(reals));
  std::vector<ggValue> texts(3);
  texts[0].text = "one";
  texts[2].text = "three";  // the middle one is null
  items.emplace_back().SetArray("sa", ggStringType, std::move(texts));
  std::vector<ggValue> utexts(1);
  utexts[0].utext = U"\u00e9\U0001F600";
  items.emplace_back().SetArray("ua", ggUString, std::move(utexts));
  std::vector<ggValue> raws(2);
  raws[0].raw = std::vector<uint8_t>{1, 2, 3};
  items.emplace_back().SetArray("ra", ggRawData, std::move(raws));
  std::vector<ggValue> objects(3);
  auto map = std::make_unique<ggUnicodeMap>();
  map->id = "A";
  map->unicode = 65;
  objects[1].object = std::move(map);  // a null first element is left out
  objects[2].object = std::make_unique<ggUnicodeMap>();
  items.emplace_back().SetArray("oa", ggObject, std::move(objects));
}

// A document around the given sections.
inline std::string Doc(const std::string& body) { return "<GgF version=\"1.0\">" + body + "</GgF>"; }
