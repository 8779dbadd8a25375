// Real letters: DejaVu Sans hinted the way the TrueType import prepares a font, then hinted
// automatically into commands.
#include "font_glyphs.h"
#include "hint_fixtures.h"

#include "engine/glyph/glyph_hints.h"

#include <gtest/gtest.h>

using namespace hinttest;

namespace {

// A 2048-unit font of the letters with stem hints, zones and stems as the import's option
// 0x0020 makes them.
std::unique_ptr<FONT> DejaVuFont(const char* letters) {
  fontglyphs::FONTGLYPHS source;
  if (!source.Open(fontglyphs::kQuadraticFont)) return nullptr;
  auto font = std::make_unique<FONT>(0);
  font->info.unitsPerEm = 2048;
  font->ttInfo.unitsPerEm = 2048;
  for (const char* c = letters; *c; ++c) {
    auto* g = new GLYPH(1);
    if (!source.Append(static_cast<uint8_t>(*c), *g)) {
      delete g;
      continue;
    }
    BOUNDS box;
    box.SetEmpty();
    g->GetBounds(&box, 0);
    if (g->MetricsCount() > 0) g->metrics[0].x = static_cast<int16_t>(box.xMax + 150);
    g->AutoHint(0, nullptr, 0, nullptr, 2048, nullptr);
    g->UpdateHintFlags();
    font->AddGlyph(g, 0);
  }
  font->BuildAlignmentZones();
  font->MakeZonesFromBlues();
  font->BuildStemSnaps(0, 6, 6);
  return font;
}

}  // namespace

TEST(HintDejaVu, AutoHintedLettersStoreAndLandZonesOnPixels) {
  if (!fontglyphs::Available()) GTEST_SKIP() << "Debian's fonts-dejavu-core and fonts-urw-base35 are not installed";
  auto font = DejaVuFont("HOnmaegosxbdpqiltvwkEFTZ0148");
  ASSERT_TRUE(font);
  ASSERT_GT(font->ttInfo.bottomZones.Count() + font->ttInfo.topZones.Count(), 0);
  int32_t zoned = 0;
  for (uint32_t options : {0x000Au, 0x3F0Au}) {
    for (int32_t k = 0; k < font->glyphs->Count(); ++k) {
      GLYPH* g = font->glyphs->Data()[k];
      TTH_INTERPRETER in;
      in.SetFontAndGlyph(g, font.get());
      in.AutoHint(g, options);
      for (int32_t c = 0; c < in.Count(); ++c) ASSERT_TRUE(in.PointsInRange(*in.Command(c))) << k << " " << c;
      in.StoreCommands(g);
      TTH_INTERPRETER back;
      back.SetFontAndGlyph(g, font.get());
      back.LoadGlyphCommands(g);
      EXPECT_EQ(Listing(back), Listing(in)) << "glyph " << k;
      for (int32_t size = 9; size <= 48; ++size) {
        back.Run(size, 0);
        for (int32_t c = 0; c < back.Count(); ++c) {
          const TTH_COMMAND* cmd = back.Command(c);
          if (cmd->type != TTH_ALIGNTOP && cmd->type != TTH_ALIGNBOTTOM) continue;
          ++zoned;
          EXPECT_EQ(back.points[cmd->params[0]].y % 64, 0) << "glyph " << k << " at " << size << " ppem";
        }
      }
    }
  }
  EXPECT_GT(zoned, 0);
}

// One interpreter hinting a font glyph by glyph must answer for each glyph exactly what a
// fresh one does, though the last glyph left commands, a size and its nodes behind; a glyph
// without stem hints gets no commands, not the last glyph's.
TEST(HintDejaVu, ReusedInterpreterHintsEachGlyphAsAFreshOne) {
  if (!fontglyphs::Available()) GTEST_SKIP() << "Debian's fonts-dejavu-core and fonts-urw-base35 are not installed";
  auto font = DejaVuFont("mHo0iB");
  ASSERT_TRUE(font);
  std::vector<GLYPH*> glyphs(font->glyphs->Data(), font->glyphs->Data() + font->glyphs->Count());
  GLYPH bare(glyphs[1], 0, nullptr);
  bare.hints.reset();
  glyphs.insert(glyphs.begin() + 2, &bare);
  struct Answer {
    std::vector<std::vector<int32_t>> listing;
    std::vector<std::vector<TTH_POINT>> points;
  };
  auto hint = [&](TTH_INTERPRETER& in, GLYPH* g) {
    in.AutoHint(g, 0x3F0A);
    in.StoreCommands(g);
    Answer a{Listing(in), {}};
    for (int32_t size : {9, 16, 23}) {
      in.Run(size, 0);
      a.points.push_back(in.points);
    }
    return a;
  };
  TTH_INTERPRETER reused;
  for (int32_t round = 0; round < 2; ++round)
    for (size_t k = 0; k < glyphs.size(); ++k) {
      TTH_INTERPRETER fresh;
      fresh.SetFontAndGlyph(glyphs[k], font.get());
      const Answer expected = hint(fresh, glyphs[k]);
      reused.BeginGlyph(glyphs[k], font.get());
      const Answer got = hint(reused, glyphs[k]);
      EXPECT_EQ(got.listing, expected.listing) << "glyph " << k;
      EXPECT_EQ(got.points, expected.points) << "glyph " << k;
      if (glyphs[k] == &bare) {
        EXPECT_EQ(reused.Count(), 0);
      }
    }
}
