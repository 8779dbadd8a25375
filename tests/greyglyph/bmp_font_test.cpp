// A grey bitmap font carried through a Greyglyph file glyph for glyph: each glyph a photo glyph
// whose embedded picture holds the glyph's levels as the alpha of black ink, its box and advance
// in the shape, its Unicode values and the font's kerning as typed objects in the globals.

#include <gtest/gtest.h>

#include "bitmapfont/model/bmp_font.h"
#include "bitmapfont/model/kerning.h"
#include "font_fixture.h"
#include "font_world.h"
#include "greyglyph/kerning.h"
#include "greyglyph/photo_glyph.h"
#include "pixmap/core/pix_map.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <filesystem>
#include <map>
#include <memory>
#include <string>

namespace {

const char* const kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
// Pixel size of the rendering. FromGreyglyph expects the same number as the ppm of each shape it
// reads.
constexpr int32_t kPpem = 24;

// 200 letters of the font rendered in 256 levels, named as the font names them.
void AddDejaVuLetters(CBmpFont& font) {
  // The ASSERT macros need a void function and leave only this one, so a failure here doesn't stop
  // the calling test by itself. The test checks the glyph count afterwards.
  FT_Library library = nullptr;
  FT_Face face = nullptr;
  ASSERT_EQ(FT_Init_FreeType(&library), 0);
  ASSERT_EQ(FT_New_Face(library, kDejaVu, 0, &face), 0);
  // A width of 0 tells FreeType to use the height for both directions.
  FT_Set_Pixel_Sizes(face, 0, kPpem);
  // Starts at 'A' and stops at 200 glyphs or at U+0250, whichever comes first. Codes the face
  // lacks have index 0 and are skipped, so a glyph's place in the font can't be computed from its
  // code.
  for (uint32_t code = 0x41; font.GlyphCount() < 200 && code < 0x250; ++code) {
    const FT_UInt index = FT_Get_Char_Index(face, code);
    if (index == 0 || FT_Load_Glyph(face, index, FT_LOAD_RENDER) != 0) continue;
    const FT_GlyphSlot slot = face->glyph;
    const FT_Bitmap& bm = slot->bitmap;
    // The box holds width, height, left edge and bottom edge. FreeType gives the top edge above
    // the baseline, so the height is taken off: a top of 13 with 18 rows puts the bottom at -5.
    const int16_t box[4] = {static_cast<int16_t>(bm.width), static_cast<int16_t>(bm.rows),
                            static_cast<int16_t>(slot->bitmap_left),
                            static_cast<int16_t>(slot->bitmap_top - static_cast<int32_t>(bm.rows))};
    auto* glyph = new CGlyph(box, 8, 0, nullptr, 0, kLayoutRows);
    // Copied byte by byte because the two row strides, FreeType's pitch and the glyph's RowBytes,
    // need not be equal.
    for (unsigned r = 0; r < bm.rows; ++r)
      for (unsigned c = 0; c < bm.width; ++c)
        glyph->Bits()[r * glyph->RowBytes() + c] = bm.buffer[r * static_cast<unsigned>(bm.pitch) + c];
    char name[64];
    // The name is the key by which codes and kerning find their glyph again after the file is
    // read, so it must be present and distinct.
    ASSERT_EQ(FT_Get_Glyph_Name(face, index, name, sizeof name), 0);
    glyph->SetName(name);
    glyph->AddCode(static_cast<int16_t>(code));
    if (code == 0x41) glyph->AddCode(static_cast<int16_t>(0x391));  // a second value
    // FreeType's advance is in 1/64 pixel, so 832 becomes 13 whole pixels.
    glyph->SetWidths(0, static_cast<int16_t>(slot->advance.x >> 6));
    font.AddGlyph(glyph);
  }
  FT_Done_Face(face);
  FT_Done_FreeType(library);
  const int32_t n = font.GlyphCount();
  // Every third glyph gets one pair: left 0 with right 1 at -1, left 3 with right 22 at -4. Values
  // run from -1 to -13 and are never 0, which would look the same as no pair. With 200 glyphs this
  // makes 67 pairs, above the 60 the test asks for.
  for (int32_t left = 0; left < n; left += 3) font.SetKerning(left, (left * 7 + 1) % n, -(left % 13) - 1);
}

// Fills the font and its photo manager from the bitmap font. Glyph entries are written in font
// order, while codes and kerning are gathered in separate lists and go into the globals at the
// end, tied to their glyphs by name only.
void ToGreyglyph(const CBmpFont& font, gg::ggFont& out, gg::ggPhotoGlyphManager& photo) {
  const int32_t photoType = out.FindGlyphManagerIndex("photo");
  std::vector<gg::ggValue> maps;
  for (int32_t i = 0; i < font.GlyphCount(); ++i) {
    const CGlyph& glyph = *font.GetGlyph(i);
    gg::ggGlyphEntry& entry = out.glyphs.emplace_back();
    entry.id = glyph.GetName();
    gg::ggGlyphImage& image = entry.images.emplace_back();
    image.id = "bitmap";
    image.type = photoType;
    auto shape = std::make_unique<gg::ggPhotoGlyph>(photo);
    shape->ppm = font.PixelSize(true);
    shape->bboxX = glyph.XOffset();
    shape->bboxY = glyph.YOffset();
    shape->bboxWidth = glyph.Width();
    shape->bboxHeight = glyph.Height();
    shape->deltaX = glyph.Advance();
    // A glyph without an image leaves the picture index as the shape was built. FromGreyglyph
    // reads a negative index as no picture.
    if (glyph.HasImage()) {
      shape->picture = photo.AddPicture(entry.id, true);
      // The reference is taken after AddPicture and used only in this pass, since adding another
      // picture may move the elements of the list.
      gg::ggPixelBuffer& pixels = photo.pictures[static_cast<size_t>(shape->picture)].pixels;
      // Packed without row padding. A level of 200 becomes 0xC8000000: alpha 200 over black.
      std::vector<uint32_t> argb(size_t{glyph.Width()} * glyph.Height());
      for (int32_t r = 0; r < glyph.Height(); ++r)
        for (int32_t c = 0; c < glyph.Width(); ++c)
          argb[size_t(r) * glyph.Width() + c] = uint32_t{glyph.Bits()[r * glyph.RowBytes() + c]} << 24;
      pixels.Assign(glyph.Width(), glyph.Height(), argb.data());
      photo.pictures[static_cast<size_t>(shape->picture)].status = gg::ggPhotoImage::kPresent;
    }
    image.shape = std::move(shape);
    // One object per code, so 'A' with its two values gives two maps that carry the same glyph
    // name.
    for (int32_t k = 0; k < glyph.CodeCount(); ++k) {
      auto map = std::make_unique<gg::ggUnicodeMap>();
      map->id = entry.id;
      map->unicode = glyph.CodeAt(k);
      maps.emplace_back().object = std::move(map);
    }
  }
  std::vector<gg::ggValue> pairs;
  const CKerningList& kerning = font.glyphs.Kerning();
  for (int32_t l = 0; l < kerning.ListCount(); ++l) {
    const CKerningPairs& list = *kerning.ListAt(l);
    for (int32_t k = 0; k < list.Count(); ++k) {
      auto pair = std::make_unique<gg::ggKerningPair>();
      pair->left = font.GetGlyph(list.Left())->GetName();
      pair->right = font.GetGlyph(list.GetRightAt(k))->GetName();
      pair->x = list.GetValueAt(k);
      pairs.emplace_back().object = std::move(pair);
    }
  }
  out.globals.emplace_back().SetArray("unicode", gg::ggObject, std::move(maps));
  out.globals.emplace_back().SetArray("kerning", gg::ggObject, std::move(pairs));
}

// Rebuilds a bitmap font in two passes: glyphs first, which fills the table from name to index,
// then the globals, whose maps and pairs need that table. A name with no glyph makes at() throw.
// Since the function returns a value it can't use ASSERT, so it reports with EXPECT and skips the
// entry.
std::unique_ptr<CBmpFont> FromGreyglyph(const gg::ggFont& in, const gg::ggPhotoGlyphManager& photo,
                                        const CPixMap& format) {
  auto font = std::make_unique<CBmpFont>(&format);
  std::map<std::string, int32_t> indexes;
  for (const gg::ggGlyphEntry& entry : in.glyphs) {
    EXPECT_EQ(entry.images.size(), 1u) << entry.id;
    if (entry.images.empty()) continue;
    const auto* shape = dynamic_cast<const gg::ggPhotoGlyph*>(entry.images[0].shape.get());
    EXPECT_NE(shape, nullptr) << entry.id;
    if (!shape) continue;
    EXPECT_EQ(shape->ppm, kPpem) << entry.id;
    const int16_t box[4] = {static_cast<int16_t>(shape->bboxWidth), static_cast<int16_t>(shape->bboxHeight),
                            static_cast<int16_t>(shape->bboxX), static_cast<int16_t>(shape->bboxY)};
    auto* glyph = new CGlyph(box, 8, 0, nullptr, 0, kLayoutRows);
    if (shape->picture >= 0) {
      const gg::ggPixelBuffer& pixels = photo.pictures[static_cast<size_t>(shape->picture)].pixels;
      EXPECT_EQ(pixels.width, shape->bboxWidth) << entry.id;
      EXPECT_EQ(pixels.height, shape->bboxHeight) << entry.id;
      // Bounded by both the picture and the glyph, so a size mismatch reported just above doesn't
      // lead to access outside either one. The shift takes the level back out of the alpha byte.
      for (int32_t r = 0; r < pixels.height && r < glyph->Height(); ++r)
        for (int32_t c = 0; c < pixels.width && c < glyph->Width(); ++c)
          glyph->Bits()[r * glyph->RowBytes() + c] =
              static_cast<uint8_t>(pixels.pixels[size_t(r) * pixels.width + c] >> 24);
    }
    glyph->SetName(entry.id.c_str());
    glyph->SetWidths(0, static_cast<int16_t>(shape->deltaX));
    indexes[entry.id] = font->GlyphCount();
    font->AddGlyph(glyph);
  }
  for (const gg::ggDataItem& item : in.globals) {
    for (int32_t i = 0; i < item.Count(); ++i) {
      // A missing value becomes a null object, which both casts pass over.
      const gg::ggDataObject* object = item.Value(i) ? item.Value(i)->object.get() : nullptr;
      if (const auto* map = dynamic_cast<const gg::ggUnicodeMap*>(object))
        font->GetGlyph(indexes.at(map->id))->AddCode(static_cast<int16_t>(map->unicode));
      else if (const auto* pair = dynamic_cast<const gg::ggKerningPair*>(object))
        font->SetKerning(indexes.at(pair->left), indexes.at(pair->right), pair->x);
    }
  }
  return font;
}

// Compares glyph by glyph in order, so a reordering counts as a difference too. The count is
// asserted first because the loop uses the indexes of a on b.
void ExpectSameFonts(const CBmpFont& a, const CBmpFont& b) {
  ASSERT_EQ(a.GlyphCount(), b.GlyphCount());
  for (int32_t i = 0; i < a.GlyphCount(); ++i) {
    const CGlyph& x = *a.GetGlyph(i);
    const CGlyph& y = *b.GetGlyph(i);
    SCOPED_TRACE(x.GetName());
    EXPECT_STREQ(x.GetName(), y.GetName());
    EXPECT_EQ(x.GetCodesText(), y.GetCodesText());
    EXPECT_EQ(x.Width(), y.Width());
    EXPECT_EQ(x.Height(), y.Height());
    EXPECT_EQ(x.XOffset(), y.XOffset());
    EXPECT_EQ(x.YOffset(), y.YOffset());
    EXPECT_EQ(x.Advance(), y.Advance());
    ASSERT_EQ(x.HasImage(), y.HasImage());
    // Only Width() bytes of a row are compared, one per pixel at 8 bits. Any padding up to
    // RowBytes() is left out.
    for (int32_t r = 0; x.HasImage() && r < x.Height(); ++r)
      ASSERT_EQ(0, std::memcmp(x.Bits() + r * x.RowBytes(), y.Bits() + r * y.RowBytes(), x.Width())) << "row " << r;
    // Goes through every pair of glyphs, so a pair that appeared from nowhere is caught as well as
    // a lost one.
    for (int32_t j = 0; j < a.GlyphCount(); ++j) ASSERT_EQ(a.GetKerning(i, j), b.GetKerning(i, j)) << j;
  }
}

TEST(GreyBitmapFont, TwoHundredLettersSurviveAGreyglyphFile) {
  if (!std::filesystem::exists(kDejaVu)) GTEST_SKIP() << "DejaVu Sans is not installed";
  FontWorld world;
  CPixMap format(plat::Rect{0, 0, 2, 2}, 8, world.tables.FindStandard(8, 1)->Palette());
  CBmpFont first(&format);
  first.dimensions.SetPixelSize(kPpem, 0);
  AddDejaVuLetters(first);
  // Also catches a failed ASSERT inside AddDejaVuLetters, which would leave the font short.
  ASSERT_EQ(first.GlyphCount(), 200);
  ASSERT_GT(first.glyphs.Kerning().CountPairs(true), 60);

  FontFixture out;
  ToGreyglyph(first, out.font, out.photo);
  const std::string written = out.Write();

  // A second fixture does the reading, so the result comes from the written text and not from
  // objects left in the first.
  FontFixture in;
  ASSERT_EQ(in.Read(written), 0);
  std::unique_ptr<CBmpFont> second = FromGreyglyph(in.font, in.photo, format);
  ExpectSameFonts(first, *second);
  // Nothing is lost or reordered on the way: the read font writes the same bytes.
  EXPECT_EQ(in.Write(), written);
}

}  // namespace
