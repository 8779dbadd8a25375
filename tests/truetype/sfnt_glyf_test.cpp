/*
 * Tests glyph outlines from their encoded bytes up to whole fonts: flags, deltas, components,
 * bounding boxes, lazy loading, and composites with cycles or huge fan-out. A glyph is either
 * built with AddContour and SetComponent, or encoded by the fixtures and read through LoadedFont,
 * and RoundTrip then writes the font and reads it again. Many cases run with and without
 * kLazyOutlines, because a lazily read glyph needs LoadOutline, or an operation that loads it,
 * before its points can be checked. Glyph kinds are 0 for empty, 1 for simple and 2 for composite.
 */
#include "sfnt_fixtures.h"
#include "truetype/sfnt/glyf.h"
#include "truetype/sfnt/metrics_tables.h"
#include "truetype/sfnt/ttf.h"

#include <gtest/gtest.h>

using namespace sfnttest;

namespace {

using Contour = std::vector<std::array<int16_t, 2>>;

const Contour kSquare = {{0, 0}, {100, 0}, {100, 100}, {0, 100}};

// The bytes one glyph writes.
std::vector<uint8_t> GlyphBytes(TTGLYPH& g) {
  // Writes the glyph alone, outside any glyf table, so offsets in the result count from the
  // glyph's own header.
  TTF_FILE_RAM out(256);
  g.Write(&out);
  EXPECT_EQ(g.GetError(), 0);
  return FileBytes(out);
}

std::vector<TTPOINT> Points(std::initializer_list<std::array<int16_t, 2>> xy) {
  std::vector<TTPOINT> p;
  for (const auto& v : xy) p.push_back({kPtOnCurve, v[0], v[1]});
  return p;
}

// The font written to memory and read again, whole.
std::unique_ptr<LoadedFont> RoundTrip(TTF& font, int32_t flags = 0) {
  // The result is read from a copy of the written bytes, so it shows what reached the file and not
  // what the first font still holds in memory. The flags apply to this second read.
  TTF_FILE_RAM out(4096);
  font.Write(&out);
  EXPECT_EQ(font.GetError(), 0);
  return std::make_unique<LoadedFont>(FileBytes(out), flags);
}

}  // namespace

TEST(SfntGlyf, FlagBytesOfWrittenSimpleGlyphs) {
  // Bit 0x01 is on-curve, 0x02 and 0x04 mark one-byte x and y steps, 0x08 a repeat, 0x10 and 0x20
  // an unchanged or positive x and y. Steps start from (0, 0): no move gives 0x31, x +10 gives
  // 0x33, and x +300 needs a word, so 0x21. Twelve steps of +1 share 0x33, written once with the
  // repeat bit as 0x3B and 11 further uses. A step of -5 is short with its sign bit clear, and
  // -300 is a word, giving 0x03.
  struct Row {
    const char* what;
    std::vector<TTPOINT> points;
    std::vector<uint8_t> flags;  // the flag bytes written
  } rows[] = {
      {"same, short positive, word", Points({{0, 0}, {10, 0}, {310, 0}}), {0x31, 0x33, 0x21}},
      {"twelve equal flags", Points({{1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}, {6, 0}, {7, 0}, {8, 0}, {9, 0},
                                     {10, 0}, {11, 0}, {12, 0}}),
       {0x3B, 11}},
      {"short negative", Points({{0, 0}, {-5, -300}}), {0x31, 0x03}},
  };
  for (Row& r : rows) {
    TTGLYPH g(1, 0, 0, 0, 0);
    g.AddContour(r.points.data(), static_cast<int32_t>(r.points.size()));
    const auto bytes = GlyphBytes(g);
    const size_t flagsAt = 10 + 2 + 2;  // header, one contour end, no instructions
    ASSERT_GE(bytes.size(), flagsAt + r.flags.size()) << r.what;
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + flagsAt, bytes.begin() + static_cast<ptrdiff_t>(flagsAt + r.flags.size())), r.flags)
        << r.what;
    EXPECT_EQ(bytes.size() % 4, 0u) << r.what;
  }
}

TEST(SfntGlyf, FlagBitsOtherReadersUseAreKept) {
  // An overlap bit on the first point; components with the offset and overlap bits.
  auto simple = SimpleGlyph({kSquare});
  // Byte 14 is the first flag, after 10 bytes of header, 2 for the contour end and 2 for the
  // instruction length. 0x41 is the overlap bit 0x40 beside on-curve 0x01.
  simple[14] = 0x41;
  const auto font = GlyphFont({simple, CompositeGlyph({{0x1002, 0, 5, 5}, {0x0C02, 0, 7, 7}})});
  for (int32_t flags : {0, TTF::kLazyOutlines}) {
    LoadedFont in(font, flags);
    ASSERT_EQ(in.font.GetError(), 0);
    auto back = RoundTrip(in.font, 0);
    ASSERT_EQ(back->font.GetError(), 0);
    const glyfTABLE* glyf = back->font.GetGlyf();
    EXPECT_EQ(glyf->GetGlyph(0)->points[0].flags & kPtOverlap, kPtOverlap) << flags;
    EXPECT_EQ(glyf->GetGlyph(0)->points[1].flags & kPtOverlap, 0) << flags;
    const TTGLYPH* composite = glyf->GetGlyph(1);
    ASSERT_EQ(composite->GetComponentCount(), 2) << flags;
    // The mask covers three bits: 0x0400 for overlap, 0x0800 for a scaled offset and 0x1000 for an
    // unscaled one. Bits outside it are left out of the comparison.
    EXPECT_EQ(composite->components[0].flags & 0x1C00, 0x1000) << flags;
    EXPECT_EQ(composite->components[1].flags & 0x1C00, 0x0C00) << flags;
  }
}

TEST(SfntGlyf, ComponentArgumentsAndMatrices) {
  TTF font;
  // The vector from Points dies at the end of this statement, so AddContour has to take over the
  // values and not the pointer.
  font.AddGlyph("square", 1, 0, 0, 0, 0)->AddContour(Points({{0, 0}, {100, 0}, {100, 100}}).data(), 3);
  TTGLYPH* byteArgs = font.AddGlyph("c", 2, 0, 0, 0, 0);
  byteArgs->SetComponent(0, 0, 100, -5, true, false, false, 0x4000, 0x4000, 0, 0);
  TTGLYPH* matrix = font.AddGlyph("m", 2, 0, 0, 0, 0);
  // The last four arguments are xscale, yscale, scale10 and scale01, while the file stores scale01
  // and scale10 between the two scales. As 2.14 fixed point they are 1.0, 0.75, 0.25 and 0.125,
  // all different so that a swap shows.
  matrix->SetComponent(0, 0, 1, 2, true, false, false, 0x4000, 0x3000, 0x1000, 0x0800);
  const auto bytes = GlyphBytes(*byteArgs);
  // The arguments follow 10 bytes of header, 2 of flags and 2 of glyph index. Both fit a signed
  // byte, so they share one word: 100 is 0x64 and -5 is 0xFB.
  EXPECT_EQ(U16At(bytes, 14), 0x64FB);
  // The arguments 1 and 2 are packed into bytes as well, which puts the matrix at offset 16.
  const auto mbytes = GlyphBytes(*matrix);
  // xscale, scale01, scale10, yscale in the file
  EXPECT_EQ(U16At(mbytes, 16), 0x4000);
  EXPECT_EQ(U16At(mbytes, 18), 0x0800);
  EXPECT_EQ(U16At(mbytes, 20), 0x1000);
  EXPECT_EQ(U16At(mbytes, 22), 0x3000);

  auto back = RoundTrip(font);
  ASSERT_EQ(back->font.GetError(), 0);
  const TTCOMPONENT& c = back->font.GetGlyf()->GetGlyph(1)->components.at(0);
  EXPECT_EQ(c.arg1, 100);
  EXPECT_EQ(c.arg2, -5);
  const TTCOMPONENT& m = back->font.GetGlyf()->GetGlyph(2)->components.at(0);
  EXPECT_EQ(m.scale10, 0x1000);
  EXPECT_EQ(m.scale01, 0x0800);
  EXPECT_EQ(m.yscale, 0x3000);
}

TEST(SfntGlyf, GlyphsAlignedAndEmptyGlyphsWriteNothing) {
  TTF font;
  font.AddGlyph(".notdef", 0, 0, 0, 0, 0);
  font.AddGlyph("a", 1, 0, 0, 0, 0)->AddContour(Points({{0, 0}, {3, 0}, {3, 3}}).data(), 3);
  font.AddGlyph("b", 1, 0, 0, 0, 0)->AddContour(Points({{0, 0}, {300, 0}, {300, 7}, {1, 1}, {9, 9}}).data(), 5);
  font.AddGlyph("space", 0, 0, 0, 0, 0);
  auto back = RoundTrip(font, TTF::kLazyOutlines);
  ASSERT_EQ(back->font.GetError(), 0);
  const glyfTABLE* glyf = back->font.GetGlyf();
  const int32_t expected[] = {0, 3, 5, 0};
  for (int32_t i = 0; i < 4; ++i) {
    TTGLYPH* g = glyf->GetGlyph(i);
    EXPECT_EQ(g->offset % 4, 0) << i;
    // Checked before LoadOutline: a lazy read must already tell empty glyphs from others.
    EXPECT_EQ(g->kind == 0, expected[i] == 0) << i;
    g->LoadOutline();
    EXPECT_EQ(g->GetNumPoints(), expected[i]) << i;
  }
  // A glyph without an outline takes no bytes at all, not even a header.
  EXPECT_EQ(glyf->GetGlyph(0)->length, 0);
  EXPECT_EQ(glyf->GetGlyph(3)->length, 0);
}

TEST(SfntGlyf, HostileSimpleGlyphs) {
  Bytes clamp;  // two points, the first flag repeated 200 times
  // Flag 0x39 is on-curve, repeat, and x and y unchanged, so neither point needs coordinate bytes.
  // The contour end 1 means two points, and only one of the 200 repeats can be used.
  clamp.u16(1).u16(0).u16(0).u16(0).u16(0).u16(1).u16(0).u8(0x39).u8(200);
  Bytes descending;
  // The contours end at points 5 and then 3.
  descending.u16(2).u16(0).u16(0).u16(0).u16(0).u16(5).u16(3).u16(0);
  Bytes tooMany;
  // A last point of 0x8000 means 32,769 points, more than the 16-bit signed count can hold.
  tooMany.u16(1).u16(0).u16(0).u16(0).u16(0).u16(0x8000).u16(0);
  Bytes inverted;
  // The box has xMin 10 and xMax 0.
  inverted.u16(1).u16(10).u16(0).u16(0).u16(0).u16(0).u16(0).u8(0x31);
  Bytes cut = {};
  cut.raw(SimpleGlyph({kSquare}));
  // Takes three bytes off the end, which is where the coordinates are stored.
  cut.b.resize(cut.b.size() - 3);
  struct Row {
    const char* what;
    std::vector<uint8_t> glyph;
    int32_t error;
    int16_t points;
  } rows[] = {
      {"repeat clamped to the points left", clamp.b, 0, 2},
      {"descending contour ends", descending.b, kTTErrValue, 0},
      {"more than 32767 points", tooMany.b, kTTErrValue, 0},
      {"inverted box", inverted.b, kTTErrValue, 0},
      {"cut short", cut.b, kTTErrData, 0},
  };
  for (const Row& r : rows) {
    // A whole read meets the bad glyph while loading, so the error lands on the font. A lazy read
    // returns the same code from LoadOutline, and a failed load leaves no partial points behind.
    LoadedFont whole(GlyphFont({r.glyph}), 0);
    EXPECT_EQ(whole.font.GetError(), r.error) << r.what;
    LoadedFont lazy(GlyphFont({r.glyph}));
    TTGLYPH* g = lazy.font.GetGlyf()->GetGlyph(0);
    EXPECT_EQ(g->LoadOutline(), r.error) << r.what;
    EXPECT_EQ(g->GetNumPoints(), r.points) << r.what;
  }
}

// A delta is 16 bits: a longer step would come back elsewhere for other readers.
TEST(SfntGlyf, StepsBeyondSixteenBitsAreRefused) {
  // All coordinates fit 16 bits; it is the difference between neighbours that may not. The first
  // row uses x steps of -32768, 32767 and 32767 and y steps of 32767, -32768 and 32767, which
  // touch both limits. From -20000 to 20000 is 40000, and from 32767 to -2 is -32769, one too far.
  struct Row {
    const char* what;
    std::vector<TTPOINT> points;
    int32_t error;
  } rows[] = {
      {"widest steps", Points({{-32768, 32767}, {-1, -1}, {32766, 32766}}), 0},
      {"x step of 40000", Points({{-20000, 0}, {20000, 0}, {20000, 5}}), kTTErrValue},
      {"y step of -32769", Points({{0, 32767}, {5, -2}, {9, 0}}), kTTErrValue},
  };
  for (Row& r : rows) {
    TTF font;
    font.AddGlyph(".notdef", 0, 0, 0, 0, 0);
    font.AddGlyph("g", 1, 0, 0, 0, 0)->AddContour(r.points.data(), static_cast<int32_t>(r.points.size()));
    TTF_FILE_RAM out(4096);
    font.Write(&out);
    EXPECT_EQ(font.GetError(), r.error) << r.what;
    // Nothing is read back from a write that was refused.
    if (r.error) continue;
    LoadedFont back(FileBytes(out), 0);
    ASSERT_EQ(back.font.GetError(), 0) << r.what;
    const std::vector<TTPOINT>& got = back.font.GetGlyf()->GetGlyph(1)->points;
    ASSERT_EQ(got.size(), r.points.size()) << r.what;
    for (size_t i = 0; i < got.size(); ++i)
      EXPECT_EQ(std::pair(got[i].x, got[i].y), std::pair(r.points[i].x, r.points[i].y)) << r.what << " " << i;
  }
}

TEST(SfntGlyf, DeletingGlyphsDecomposesTheCompositesThatStay) {
  std::vector<std::vector<uint8_t>> glyphs;
  // The second point has x = 10 * i + 10, which identifies each glyph after renumbering: 60 is
  // glyph 5 and 90 is glyph 8.
  for (int i = 0; i < 9; ++i) glyphs.push_back(SimpleGlyph({{{0, 0}, {static_cast<int16_t>(10 * i + 10), 0}, {0, 10}}}));
  glyphs.push_back(CompositeGlyph({{0x2, 8, 50, 0}}));   // 9 uses 8
  glyphs.push_back(CompositeGlyph({{0x2, 5, 0, 0}}));    // 10 uses a removed glyph
  LoadedFont in(GlyphFont(glyphs));
  ASSERT_EQ(in.font.GetError(), 0);
  // Removes 5 and 6, so 11 glyphs become 9 and the old 8, 9 and 10 move to 6, 7 and 8.
  in.font.DeleteGlyphs(5, 7);
  ASSERT_EQ(in.font.GetError(), 0);
  const glyfTABLE* glyf = in.font.GetGlyf();
  ASSERT_EQ(glyf->GetGlyphCount(), 9);
  TTGLYPH* was9 = glyf->GetGlyph(7);
  // This composite turns simple although its component stays: glyph 8 moves to index 6, and
  // flattened points carry no index that could go stale.
  EXPECT_EQ(was9->kind, 1);
  ASSERT_EQ(was9->GetNumPoints(), 3);
  EXPECT_EQ(was9->points[1].x, 90 + 50);
  TTGLYPH* was8 = glyf->GetGlyph(6);
  // The font was read lazily and this simple glyph was not decomposed, so its points are loaded
  // here.
  was8->LoadOutline();
  EXPECT_EQ(was8->points[1].x, 90);
  EXPECT_EQ(glyf->GetGlyph(8)->kind, 1);
  // The points of glyph 5, with x 60, had to be copied into the composite before that glyph was
  // removed.
  EXPECT_EQ(glyf->GetGlyph(8)->points[1].x, 60);

  auto back = RoundTrip(in.font);
  ASSERT_EQ(back->font.GetError(), 0);
  EXPECT_EQ(back->font.GetNumGlyphs(), 9);
  EXPECT_EQ(back->font.GetGlyf()->GetGlyph(7)->points[1].x, 140);
}

TEST(SfntGlyf, CompositeStatisticsFollowComponentsOnce) {
  // 1: square; 2 uses 1 and 3; 3 uses 2 (a cycle) and glyph 99 (past the count); 4 uses itself.
  LoadedFont in(GlyphFont({SimpleGlyph({{{0, 0}, {5, 0}, {0, 5}}}), SimpleGlyph({kSquare}),
                           CompositeGlyph({{0x2, 1, 0, 0}, {0x2, 3, 0, 0}}),
                           CompositeGlyph({{0x2, 2, 0, 0}, {0x2, 99, 0, 0}}), CompositeGlyph({{0x2, 4, 0, 0}})}));
  ASSERT_EQ(in.font.GetError(), 0);
  glyfTABLE* glyf = in.font.GetGlyf();
  std::vector<TTGLYPHFIGURES> figures;
  glyf->GetGlyphFigures(figures);
  ASSERT_EQ(figures.size(), 5u);
  // Glyph 3 is summed inside glyph 2, where its component 2 closes the cycle.
  struct Row {
    // Depth counts levels below the glyph: glyph 2 reaches 3, which itself has depth 1, making 2.
    // Its 4 points come from glyph 1 alone. Glyph 3 adds none, since glyph 2 is still being summed
    // and glyph 99 does not exist. Components are the glyph's own records, so glyph 2 has 2 and
    // not 4.
    int32_t glyph, depth, points, contours, components;
  } rows[] = {{1, 0, 4, 1, 0}, {2, 2, 4, 1, 2}, {3, 1, 0, 0, 2}, {4, 1, 0, 0, 1}};
  for (const Row& r : rows) {
    const TTGLYPHFIGURES& f = figures[static_cast<size_t>(r.glyph)];
    EXPECT_EQ(f.depth, r.depth) << r.glyph;
    EXPECT_EQ(f.points, r.points) << r.glyph;
    EXPECT_EQ(f.contours, r.contours) << r.glyph;
    EXPECT_EQ(f.components, r.components) << r.glyph;
  }
  // Each glyph and each of the 5 component records once.
  EXPECT_EQ(glyf->LastFigureSteps(), 5 + 5);
  std::vector<TTPOINT> pts;
  std::vector<uint16_t> ends;
  glyf->GetGlyph(2)->GetOutline(pts, ends);
  EXPECT_EQ(pts.size(), 4u);
  // Placements only of simple glyphs: a cycle, a missing glyph or the glyph itself gives none.
  std::vector<TTPLACEMENT> placements;
  // Glyph 2 does place the simple glyph 1, but its other component is a composite, so it gets no
  // placements at all: the result is all or nothing.
  for (int32_t glyph : {2, 3, 4}) EXPECT_EQ(glyf->GetGlyph(glyph)->GetComponentPlacements(placements), 0) << glyph;
  in.font.GetMaxp()->ComputeFromGlyphs();
  // Glyph 2 supplies the depth and the composite points; the square, glyph 1, supplies maxPoints.
  EXPECT_EQ(in.font.GetMaxp()->maxComponentDepth, 2);
  EXPECT_EQ(in.font.GetMaxp()->maxPoints, 4);
  EXPECT_EQ(in.font.GetMaxp()->maxCompositePoints, 4);
  // Here the walk starts at glyph 3, enters 2 and then 1, and stops on meeting 3 again. It
  // collects the square's 4 points, unlike the figures above, which were summed from glyph 2.
  glyf->GetGlyph(3)->Decompose();
  EXPECT_EQ(glyf->GetGlyph(3)->GetNumPoints(), 4);
}

TEST(SfntGlyf, LazyGlyphsStillLoadAfterTheFontWasWritten) {
  // Glyphs packed without padding: written, they move.
  const auto triangle = SimpleGlyph({{{0, 0}, {50, 0}, {0, 50}}});
  const auto square = SimpleGlyph({kSquare});
  Bytes glyf, loca, hmtx;
  glyf.raw(triangle).raw(square);
  // Two glyphs need three offsets: the last one is the end of the data and gives the second glyph
  // its length.
  loca.u32(0).u32(static_cast<uint32_t>(triangle.size())).u32(static_cast<uint32_t>(glyf.b.size()));
  hmtx.u16(500).u16(0).u16(500).u16(0);
  LoadedFont in(MakeFont({{"head", Head(1)}, {"hhea", Hhea(2)}, {"maxp", Maxp(2)}, {"hmtx", hmtx.b},
                          {"loca", loca.b}, {"glyf", glyf.b}}));
  ASSERT_EQ(in.font.GetError(), 0);
  TTF_FILE_RAM first(1024), second(1024);
  in.font.Write(&first);
  ASSERT_EQ(in.font.GetError(), 0);
  // The second write follows one that has already placed the glyphs at new offsets. Outlines not
  // yet loaded must still be found in the source file.
  in.font.Write(&second);
  ASSERT_EQ(in.font.GetError(), 0);
  LoadedFont back(FileBytes(second));
  ASSERT_EQ(back.font.GetError(), 0);
  TTGLYPH* g = back.font.GetGlyf()->GetGlyph(1);
  ASSERT_EQ(g->LoadOutline(), 0);
  ASSERT_EQ(g->GetNumPoints(), 4);
  EXPECT_EQ(g->points[2].x, 100);
  EXPECT_EQ(g->points[2].y, 100);
  // The source font's own glyph is also loaded after both writes, to show that they did not
  // disturb where it reads from.
  TTGLYPH* own = in.font.GetGlyf()->GetGlyph(1);
  ASSERT_EQ(own->LoadOutline(), 0);
  EXPECT_EQ(own->GetNumPoints(), 4);
}

TEST(SfntGlyf, CompositeFanOutIsBounded) {
  // Each glyph uses the one before it twice: followed naively, 2^39 squares.
  std::vector<std::vector<uint8_t>> glyphs = {SimpleGlyph({kSquare})};
  // The second use is shifted by (1, 1). Glyph k holds 2^k squares when fully expanded.
  for (int32_t k = 1; k < 40; ++k) glyphs.push_back(CompositeGlyph({{0x2, k - 1, 0, 0}, {0x2, k - 1, 1, 1}}));
  for (int32_t flags : {0, TTF::kLazyOutlines}) {
    LoadedFont in(GlyphFont(glyphs), flags);
    ASSERT_EQ(in.font.GetError(), 0);
    glyfTABLE* glyf = in.font.GetGlyf();
    std::vector<TTPOINT> pts;
    std::vector<uint16_t> ends;
    glyf->GetGlyph(39)->GetOutline(pts, ends);
    // Each glyph flattened once and copied where named again: whole up to the 32,767 points an
    // outline holds, 4,096 squares of the 8,192 under glyph 13.
    EXPECT_EQ(pts.size(), 16384u) << flags;
    // At four points a square, 4,096 contours give 16,384 points. Doubling once more would give
    // 32,768, one above the limit.
    EXPECT_EQ(ends.size(), 4096u) << flags;
    maxpTABLE* maxp = in.font.GetMaxp();
    maxp->ComputeFromGlyphs();
    // Each glyph's figures once from the figures of the one before: 40 glyphs, 78 records.
    EXPECT_EQ(glyf->LastFigureSteps(), 40 + 78) << flags;
    // Each glyph is one level deeper than the one before it, so glyph 39 has depth 39.
    EXPECT_EQ(maxp->maxComponentDepth, 39);
    // 2^41 points and 2^39 contours do not fit the fields.
    EXPECT_EQ(maxp->maxCompositePoints, 0xFFFF);
    EXPECT_EQ(maxp->maxCompositeContours, 0xFFFF);
    glyf->GetGlyph(39)->Decompose();
    // Decompose stops at the same bound as GetOutline, so the count fits the 16-bit cast.
    EXPECT_EQ(glyf->GetGlyph(39)->GetNumPoints(), static_cast<int16_t>(pts.size()));
  }
}

TEST(SfntGlyf, StoredBoxesStayUntilTheOutlineIsEdited) {
  // A square whose stored box reaches one unit past its points on the left and at the top
  // (as some fonts ship), and a composite of it whose stored box is zero. Renderers place a
  // glyph by xMin - lsb: a box recomputed on writing would move an unchanged glyph.
  auto square = SimpleGlyph({kSquare});
  square[2] = square[3] = 0xFF;                                 // xMin -1
  square[8] = 0;
  square[9] = 101;                                              // yMax 101
  const auto font = GlyphFont({square, CompositeGlyph({{0x2, 0, 5, 5}})});
  using Box = std::array<int16_t, 4>;
  // The inserted point (50, 0) lies on the bottom edge and widens nothing, so a box of 0, 0, 100,
  // 100 shows that it was recomputed. The composite keeps its zero box even when the square under
  // it is edited. Decomposing gives it points of its own, shifted by (5, 5), hence 5 to 105.
  struct Row {
    const char* what;
    int32_t flags;
    void (*edit)(glyfTABLE&);
    Box square, composite;
  } rows[] = {
      {"whole read", 0, [](glyfTABLE&) {}, {-1, 0, 100, 101}, {0, 0, 0, 0}},
      {"lazy read", TTF::kLazyOutlines, [](glyfTABLE&) {}, {-1, 0, 100, 101}, {0, 0, 0, 0}},
      {"whole read, glyph copied", 0,
       [](glyfTABLE& g) { g.SetGlyph(static_cast<TTGLYPH*>(g.GetGlyph(0)->Clone()), 0); }, {-1, 0, 100, 101},
       {0, 0, 0, 0}},
      {"point inserted", 0, [](glyfTABLE& g) { g.GetGlyph(0)->InsertPoint(1, {kPtOnCurve, 50, 0}); },
       {0, 0, 100, 100}, {0, 0, 0, 0}},
      {"lazy, point inserted", TTF::kLazyOutlines,
       [](glyfTABLE& g) { g.GetGlyph(0)->InsertPoint(1, {kPtOnCurve, 50, 0}); }, {0, 0, 100, 100}, {0, 0, 0, 0}},
      {"composite decomposed", 0, [](glyfTABLE& g) { g.GetGlyph(1)->Decompose(); }, {-1, 0, 100, 101},
       {5, 5, 105, 105}},
  };
  for (const Row& r : rows) {
    LoadedFont in(font, r.flags);
    ASSERT_EQ(in.font.GetError(), 0) << r.what;
    // The lazy row that inserts a point does so without calling LoadOutline first, so the edit
    // itself has to bring in the outline.
    r.edit(*in.font.GetGlyf());
    auto back = RoundTrip(in.font, TTF::kLazyOutlines);
    ASSERT_EQ(back->font.GetError(), 0) << r.what;
    for (int32_t i : {0, 1}) {
      const TTGLYPH* g = back->font.GetGlyf()->GetGlyph(i);
      // The extra parentheses keep the commas inside the braces from splitting the macro's
      // arguments.
      EXPECT_EQ((Box{g->xMin, g->yMin, g->xMax, g->yMax}), i ? r.composite : r.square) << r.what << ", glyph " << i;
    }
  }
}

TEST(SfntGlyf, FreeingAKeptOutlineKeepsIt) {
  // A whole read keeps every outline; an edit keeps a lazily read one. Either exists only in
  // memory, so freeing it would write a glyph without points.
  const auto font = GlyphFont({SimpleGlyph({kSquare})});
  for (const int32_t flags : {0, TTF::kLazyOutlines}) {
    LoadedFont in(font, flags);
    ASSERT_EQ(in.font.GetError(), 0) << flags;
    TTGLYPH* g = in.font.GetGlyf()->GetGlyph(0);
    // Goes between (100, 100) and (0, 100), making five points. The whole read skips this and
    // keeps four.
    if (flags) g->InsertPoint(3, {kPtOnCurve, 50, 150});
    const int16_t points = g->GetNumPoints();
    // Loading again must succeed on an outline that is already held, and must not replace the
    // edited points.
    ASSERT_EQ(g->LoadOutline(), 0) << flags;
    g->FreeOutline();
    EXPECT_EQ(g->GetNumPoints(), points) << flags;
    auto back = RoundTrip(in.font, 0);
    ASSERT_EQ(back->font.GetError(), 0) << flags;
    const TTGLYPH* read = back->font.GetGlyf()->GetGlyph(0);
    EXPECT_EQ(read->GetNumPoints(), points) << flags;
    // The single contour ends at the last point: index 3 for the square, 4 once the inserted point
    // has shifted it.
    EXPECT_EQ(read->endPtsOfContours, std::vector<uint16_t>{static_cast<uint16_t>(points - 1)}) << flags;
  }
}
