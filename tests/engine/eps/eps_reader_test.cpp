/*
 * Feeds short EPS programs to the reader and compares the outline that comes back, node by node,
 * with expected text. Hand-written programs are put together by Picture, parsed by Read and
 * flattened by Nodes into one string per node. The last two tests instead take font glyphs through
 * the EPS writer first and then compare the outline read back with the source outline or with
 * Ghostscript's raster. The reader's scale is state outside any contour and carries over from one
 * read to the next, so the tests reset or set it wherever their numbers depend on it.
 */
#include "engine/eps/eps_reader.h"

#include "engine/outline/contour.h"
#include "engine/curves/curve_converters.h"
#include "engine/eps/eps_writer.h"
#include "engine/outline/simple_iterator.h"
#include "font_glyphs.h"
#include "../outline/outline_fixtures.h"
#include "outline_raster.h"
#include "../outline/segment_recorder.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using enginetest::NodeAt;
using enginetest::NodeBytes;

// A read can change the scale for the reads after it, so the reset runs on both sides of a test:
// no test inherits a scale and none leaves one behind.
class EpsReader : public ::testing::Test {
protected:
  void SetUp() override { ResetEpsReaderScale(); }
  void TearDown() override { ResetEpsReaderScale(); }

  // The %%EndProlog line has to stay in this frame: RefusedPictures shows that a picture without
  // it is turned down before its paths count.
  static std::string Picture(const std::string& box, const std::string& body) {
    return "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: " + box +
           "\n%%BeginProlog\n/m {moveto} def\n%%EndProlog\n" + body + "\n%%Trailer\n";
  }
  // A target of 0 keeps the reader's current scale, which is 10 after a reset. A positive target
  // is the height the box should get, so a box 50 high with target 1000 gives scale 1000 / 50 =
  // 20.
  static std::unique_ptr<CONTOUR> Read(const std::string& text, double target = 0) {
    std::stringbuf buffer(text);
    return ReadEpsContour(&buffer, 1, target);
  }
  // The nodes as header and points, one text per node.
  static std::vector<std::string> Nodes(const CONTOUR& c) {
    std::vector<std::string> out;
    for (int32_t i = 0; i < c.NodeCount(); ++i) {
      const uint8_t* n = c.GetNode(i);
      char head[16];
      // In the header, a move reads 0011, or 8011 when its path is left open. A line from
      // lower-case l reads 1001 and one from L reads 0001; curves follow the same pattern with
      // 1023 and 0023.
      std::snprintf(head, sizeof head, "%04x", NODE::Header(n));
      std::string s = head;
      // Points come in stored order, which for a curve puts the end point first: "3 4 5 6 7 8 c"
      // at scale 10 prints as 70,80 30,40 50,60.
      for (int32_t j = 0; j < NODE::PointCount(n); ++j) {
        const PACKEDPOINT p = NODE::Point(n, 1, j, 0);
        s += " " + std::to_string(p.x) + "," + std::to_string(p.y);
      }
      out.push_back(s);
    }
    return out;
  }
};

TEST_F(EpsReader, PathsScaledIntoOutlineUnits) {
  struct Case {
    const char* what;
    std::string box, body;
    double target;
    std::vector<std::string> nodes;
    double scaleAfter;
  };
  // Two cases worth tracing: with box 10 20 110 70 and target 1000, the point 110,70 becomes (110
  // - 10) * 20, (70 - 20) * 20 = 2000,1000. For rounding, 0.25 * 10 = 2.5 gives 2 and -2.5 gives
  // -3, so a half goes to the lower number, not towards zero.
  const Case cases[] = {
      {"reader scale 10", "0 0 100 50", "0 0 m 100 0 l 100 50 l f", 0,
       {"0011 0,0", "1001 1000,0", "1001 1000,500"}, 10},
      {"target size", "0 0 100 50", "0 0 m 100 0 l 100 50 l f", 1000,
       {"0011 0,0", "1001 2000,0", "1001 2000,1000"}, 20},
      {"target size shifts by the box", "10 20 110 70", "10 20 m 110 20 L 110 70 L f", 1000,
       {"0011 0,0", "0001 2000,0", "0001 2000,1000"}, 20},
      {"stroked path stays open", "0 0 100 50", "0 0 m 10 0 L S", 0, {"8011 0,0", "0001 100,0"}, 10},
      {"curves", "0 0 100 100", "1 2 m 3 4 5 6 7 8 c 9 10 11 12 13 14 C 15 16 17 18 y 19 20 21 22 V f", 0,
       {"0011 10,20", "1023 70,80 30,40 50,60", "0023 130,140 90,100 110,120", "1023 170,180 150,160 170,180",
        "0023 210,220 170,180 190,200"},
       10},
      {"v right after m starts at the move point", "0 0 100 100", "1 1 m 2 2 3 3 v h", 0,
       {"0011 10,10", "1023 30,30 10,10 20,20"}, 10},
      {"unpainted path is lost", "0 0 100 100", "0 0 m 1 1 l f 5 5 m 6 6 l", 0, {"0011 0,0", "1001 10,10"}, 10},
      {"n, N and clp discard", "0 0 100 100", "0 0 m 1 1 l n 2 2 m N 3 3 m 1 1 l clp 4 4 m 5 5 l F", 0,
       {"8011 40,40", "1001 50,50"}, 10},
      {"scale and translate", "0 0 100 100", "2 3 scale 1 1 translate 1 1 m 2 2 l 5 scale f", 0,
       {"0011 40,60", "1001 60,90"}, 10},
      {"a long name clears the operands", "0 0 100 100", "1 2 3 4 foo 5 6 mo 7 8 li cp 9 9 ef", 0,
       {"0011 50,60", "1001 70,80"}, 10},
      {"s leaves the flag alone in the mo dialect", "0 0 100 100", "1 1 mo 2 2 li s", 0,
       {"8011 10,10", "1001 20,20"}, 10},
      {"s clears the flag otherwise", "0 0 100 100", "1 1 m 2 2 l s", 0, {"0011 10,10", "1001 20,20"}, 10},
      {"operators compare exactly", "0 0 100 100", "1 1 M 1 1 m 2 2 LI 3 3 l f", 0, {"0011 10,10", "1001 30,30"}, 10},
      {"a setup block is skipped", "0 0 100 100", "%%BeginSetup\n0 0 m\n%%EndSetup\n1 1 m 2 2 l f", 0,
       {"0011 10,10", "1001 20,20"}, 10},
      {"coordinates clamp to 16 bits", "0 0 100 100", "0 0 m 5000 -5000 l f", 0,
       {"0011 0,0", "1001 32767,-32767"}, 10},
      {"halves round down", "0 0 100 100", "0.25 -0.25 m 0.25 0.75 l f", 0, {"0011 2,-3", "1001 2,7"}, 10},
  };
  for (const Case& c : cases) {
    // Cases with a target leave the scale at 20, while the ones after them count on 10.
    ResetEpsReaderScale();
    auto out = Read(Picture(c.box, c.body), c.target);
    // Has to stop the test on failure, since the next line dereferences the result.
    ASSERT_TRUE(out) << c.what;
    EXPECT_EQ(Nodes(*out), c.nodes) << c.what;
    EXPECT_EQ(EpsReaderScale(), c.scaleAfter) << c.what;
  }
}

TEST_F(EpsReader, LargePictureLowersTheScaleForLaterReads) {
  // At scale 10 the corner would land on 50000, beyond a 16-bit coordinate. The reader drops to 6,
  // which puts it at 5000 * 6 = 30000.
  auto big = Read(Picture("0 0 5000 5000", "0 0 m 5000 5000 l f"));
  ASSERT_TRUE(big);
  EXPECT_EQ(Nodes(*big), (std::vector<std::string>{"0011 0,0", "1001 30000,30000"}));
  EXPECT_EQ(EpsReaderScale(), 6);
  // No reset in between on purpose: the small picture would fit at scale 10 but is still read at
  // 6, so 10 becomes 60.
  auto small = Read(Picture("0 0 10 10", "0 0 m 10 10 l f"));
  ASSERT_TRUE(small);
  EXPECT_EQ(Nodes(*small), (std::vector<std::string>{"0011 0,0", "1001 60,60"}));
  EXPECT_EQ(EpsReaderScale(), 6);
}

TEST_F(EpsReader, RefusedPictures) {
  const std::string good = Picture("0 0 10 10", "0 0 m 1 1 l f");
  // The base picture has to be readable, or the refusals below built from it would prove nothing
  // about the one thing each of them changes.
  ASSERT_TRUE(Read(good));
  struct Case {
    const char* what;
    std::string text;
  };
  // A fault anywhere refuses the whole picture instead of returning the part read so far. In "1 2
  // m 3 l" the operands already used by m are not borrowed to complete the l.
  const Case cases[] = {
      {"no header", "%!PX-Adobe-3.0\n%%BoundingBox: 0 0 1 1\n%%EndProlog\n"},
      {"header too late", std::string(70, ' ') + good},
      {"header after %%", "%" + good},
      {"box deferred", "%!PS-Adobe-3.0\n%%BoundingBox: (atend)\n%%EndProlog\n0 0 m f\n"},
      {"box short", "%!PS-Adobe-3.0\n%%BoundingBox: 0 0 10\n%%EndProlog\n"},
      {"no prolog end", "%!PS-Adobe-3.0\n%%BoundingBox: 0 0 10 10\n0 0 m f\n%%Trailer\n"},
      {"l with one operand", Picture("0 0 10 10", "1 2 m 3 l f")},
      {"c with five operands", Picture("0 0 10 10", "1 2 m 1 2 3 4 5 c f")},
      {"setup never ends", Picture("0 0 10 10", "%%BeginSetup\n0 0 m 1 1 l f")},
  };
  for (const Case& c : cases) EXPECT_FALSE(Read(c.text)) << c.what;
  // A missing source and a file that cannot be opened are reported the same way as a bad picture,
  // by an empty pointer.
  EXPECT_FALSE(ReadEpsContour(nullptr, 1, 0));
  EXPECT_FALSE(ReadEpsFile("/nonexistent/picture.eps", 1, 0));
}

TEST_F(EpsReader, EndsEarlyWithWhatWasPainted) {
  // The text stops inside an operand list and has no trailer. The first path was painted by f and
  // is kept; the second never reached a painting operator and is dropped.
  auto out = Read("%!PS-Adobe-3.0\n%%BoundingBox: 0 0 10 10\n%%EndProlog\n0 0 m 1 1 l f 2 2 m 3 ");
  ASSERT_TRUE(out);
  EXPECT_EQ(Nodes(*out), (std::vector<std::string>{"0011 0,0", "1001 10,10"}));
}

// Glyphs of a cubic and a quadratic font written by our EPS writer.
std::vector<std::pair<std::string, std::unique_ptr<CONTOUR>>> WrittenGlyphs() {
  std::vector<std::pair<std::string, std::unique_ptr<CONTOUR>>> out;
  fontglyphs::FONTGLYPHS fonts;
  for (const char* path : {fontglyphs::kCubicFont, fontglyphs::kQuadraticFont}) {
    // A font that does not open is passed over, so the list can be shorter than two fonts' worth
    // of glyphs.
    if (!fonts.Open(path)) continue;
    for (const char* c = "aBgS&%@"; *c; ++c) {
      auto outline = std::make_unique<CONTOUR>(1);
      // Outlines without nodes are left out because the writer refuses an empty contour, which the
      // callers would take for a failure.
      if (fonts.Append(static_cast<uint8_t>(*c), *outline) && outline->NodeCount())
        out.emplace_back(std::string(path) + " '" + *c + "'", std::move(outline));
    }
  }
  return out;
}

TEST_F(EpsReader, WriterOutputReadsBackToTheSameOutline) {
  if (!fontglyphs::Available()) GTEST_SKIP() << "fonts-urw-base35 and fonts-dejavu-core not installed";
  for (const auto& [what, glyph] : WrittenGlyphs()) {
    std::stringbuf text;
    ASSERT_TRUE(WriteEpsContour(&text, nullptr, glyph.get(), 0)) << what;
    // With neither font nor scale preference the writer prints outline units one to one, so the
    // reader must not multiply by its default 10. Set again for each glyph, as an earlier read may
    // have changed it.
    SetEpsReaderScale(1);
    std::stringbuf in(text.str());
    auto back = ReadEpsContour(&in, 1, 0);
    ASSERT_TRUE(back) << what;
    // The writer's copy (quadratics raised to cubics) is what the reader must give back,
    // its closing lines drawn out.
    CONTOUR wrote(1), read(1);
    {
      SIMPLE_ITERATOR sink(&wrote);
      TO_CURVES_ITERATOR curves(&sink, nullptr);
      glyph->Iterate(&curves, 0, 0, 0);
    }
    {
      SIMPLE_ITERATOR sink(&read);
      back->Iterate(&sink, 0, 0, 0);
    }
    // Comparing recorded segments, not node bytes, lets both outlines be judged by what they draw.
    enginetest::SegmentRecorder a, b;
    wrote.Iterate(&a, 0, 0, 0);
    read.Iterate(&b, 0, 0, 0);
    EXPECT_EQ(b.events, a.events) << what;
  }
}

TEST_F(EpsReader, GhostscriptPaintsWhatWeRead) {
  if (!fontglyphs::Available()) GTEST_SKIP() << "fonts-urw-base35 and fonts-dejavu-core not installed";
  if (!outlinetest::HaveGhostscript()) GTEST_SKIP() << "oracle not installed: ghostscript";
  lumitest::TempDir dir;
  for (const auto& [what, glyph] : WrittenGlyphs()) {
    // Every glyph overwrites the same file, so at any moment it holds the glyph under test only.
    const std::string path = (dir / "glyph.eps").string();
    ASSERT_TRUE(WriteEpsFile(path, nullptr, glyph.get(), 0));
    SetEpsReaderScale(1);
    auto back = ReadEpsFile(path, 1, 0);
    ASSERT_TRUE(back) << what;
    BOUNDS box;
    back->GetBounds(&box, 0);
    // A margin keeps every boundary off the page's edges.
    const double scale = 0.25;
    const int32_t margin = 16;
    // PostScript has 72 units to the inch, so 72 dpi would be one pixel per unit and 0.25 * 72 =
    // 18 dpi gives a quarter pixel. The margin of 16 units is then 4 pixels on each side.
    auto gs = outlinetest::RenderEpsWithGhostscript(path, scale * 72, box.xMin - margin, box.yMin - margin,
                                                    box.xMax - box.xMin + 2 * margin,
                                                    box.yMax - box.yMin + 2 * margin, dir.path());
    ASSERT_TRUE(gs) << what;
    // Offsets of margin - xMin and margin - yMin put the box where the Ghostscript page has it,
    // and taking that bitmap's width and height makes the two comparable pixel by pixel.
    auto ours = outlinetest::RenderWithFreeType(*back, scale, margin - box.xMin, margin - box.yMin, gs->width,
                                                gs->height, false);
    EXPECT_EQ(outlinetest::InnerDifferences(*gs, ours), 0) << what;
  }
}

}  // namespace
