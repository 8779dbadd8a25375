// The pixel-primitive export: each primitive's points, the darkness and pixel-count limits, the
// KGX image over command 29 or into a file, and squares that rasterise back to their pixels.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "../fake_font_editor.h"
#include "../link_test_util.h"
#include "bit_glyph.h"
#include "bitmapfont/actions/font_parameters.h"
#include "bitmapfont/model/bmp_font.h"
#include "bitmapfont/model/glyph.h"
#include "engine/glyph/glyph.h"
#include "font_world.h"
#include "fontfiles/dialogs/fontfiles_dialogs_resources.h"
#include "fontfiles/dialogs/kv_export_ff_action.h"
#include "fontfiles/kgx/kgx_reader.h"
#include "fontfiles/link/link_session.h"
#include "foundation/ttf_file.h"
#include "outlinefont/font/font.h"
#include "outlineview/outline_contour.h"
#include "outlineview/rasterizer.h"
#include "pixmap/core/palette.h"
#include "platform/core/app_settings.h"
#include "platform/test/harness.h"
#include "test_support.h"

using namespace plat;
using linktest::FakeFontEditor;
using plat::test::FakeEditor;
using plat::test::FakeEditorProfile;

namespace {

// A 1-bit glyph on the baseline at x 0.
CGlyph* BitGlyph(const char* name, uint16_t code, const std::vector<std::string>& rows, int16_t advance) {
  // The leading :: is needed: this four-argument function hides the global one of the same name,
  // so an unqualified call would find only itself and fail to compile.
  return ::BitGlyph(name, code, rows, 0, 0, advance);
}

// Every node as kind:x,y with all its points.
std::string Nodes(const CONTOUR& g) {
  // One line of text for a whole outline lets a test compare it with a single literal. A move to
  // (0, 0) followed by a line to (8, 0) prints as "11:0,0 1:8,0".
  std::ostringstream out;
  for (int32_t i = 0; i < g.NodeCount(); ++i) {
    const uint8_t* node = g.GetNode(i);
    out << (i ? " " : "") << std::hex << NODE::Header(node) << std::dec << ':';
    for (int32_t j = 0; j < NODE::PointCount(node); ++j) {
      // A curve prints its end point first and its two control points after it, split by slashes:
      // "4,8/0,6/2,8" ends at (4, 8).
      const PACKEDPOINT p = NODE::Point(node, 1, j, 0);
      out << (j ? "/" : "") << p.x << ',' << p.y;
    }
  }
  return out.str();
}

int32_t Contours(const CONTOUR& g) {
  int32_t n = 0;
  // Each contour starts with one move node, so counting the moves counts the contours; the
  // comparison adds 1 or 0.
  for (int32_t i = 0; i < g.NodeCount(); ++i) n += NODE::Kind(g.GetNode(i)) == NODE_MOVE;
  return n;
}

// Gives each test an empty 1-bit font of 8 pixels, six above the baseline and two below, so a
// pixel is 1000 / 8 = 125 units. The font is built on the address of mono, so mono has to stay
// declared before it: members are constructed in that order and destroyed in reverse.
class PixelExport : public ::testing::Test {
protected:
  test::Harness h;
  ScopedAppSettings settings;
  FontWorld world;
  CPixMap mono{plat::Rect{0, 0, 1, 1}, 1};
  CBmpFont font{&mono};
  lumitest::TempDir dir;

  void SetUp() override {
    InstallFontfilesDialogsResources();
    font.dimensions.SetResolution(72, 72);
    font.dimensions.SetPixelSize(8, 0);
    font.dimensions.Set(CFontDimensions::kFontAscent, 6);
    font.dimensions.Set(CFontDimensions::kFontDescent, 2);
    font.generalInfo.familyName = "Pix";
    font.styleInfo.faceName = "Pix Regular";
  }
  void TearDown() override {
    RemoveFontfilesDialogsResources();
    ResetFontDialogValues();
  }

  // One glyph converted with the options (the work image in the font's format).
  std::unique_ptr<GLYPH> Convert(CGlyph& glyph, const SPixelPrimitiveOptions& o, const CBmpFont& of) {
    // The work image starts empty and takes its format from the font passed in, so a grey glyph
    // must come with its grey font and not with the fixture's 1-bit one.
    CPixMap work;
    of.InitPixMap(&work);
    return CKVExportFFAction::ConvertGlyph(work, glyph, o);
  }
  std::unique_ptr<GLYPH> Convert(CGlyph& glyph, const SPixelPrimitiveOptions& o) { return Convert(glyph, o, font); }
  std::string Path(const char* name) { return (dir.path() / name).string(); }
};

TEST_F(PixelExport, TheGridStepIsTheEmOverTheTargetSizeRounded) {
  // The em is 1000 units and the quotient goes to the nearest integer: 1000 / 12 = 83.3 gives 83,
  // 1000 / 6 = 166.7 gives 167. At 2048 the quotient is 0.49, so the step becomes 0.
  const std::pair<int32_t, int32_t> cases[] = {{8, 125}, {12, 83}, {1, 1000}, {2048, 0}, {3, 333}, {6, 167}};
  for (const auto& [size, step] : cases) EXPECT_EQ(CKVExportFFAction::StepForSize(size), step) << size;
}

TEST_F(PixelExport, EachPrimitiveHasItsPointsAroundTheCellCentre) {
  // One black pixel in row 0, column 0: the cell 0..8 with its centre at (4, 4).
  std::unique_ptr<CGlyph> pixel(BitGlyph("p", 'p', {"X"}, 1));
  SPixelPrimitiveOptions o;
  o.step = 8;
  // Half of the 8-unit cell is 4, so the bars of kinds 3 and 4 run from 2 to 6. The square and the
  // circle ignore this width and fill the cell. In the diagonals of kinds 5 and 6 the half width
  // of 2 becomes 2 × 0.707 = 1.4 on each axis, rounded to 1, which is why their corners reach -1
  // and 9, outside the cell.
  o.primitiveWidth = 50;
  const std::pair<int32_t, const char*> cases[] = {
      {1, "11:0,0 1:8,0 1:8,8 1:0,8"},
      {2, "11:0,4 3023:4,8/0,6/2,8 3023:8,4/6,8/8,6 3023:4,0/8,2/6,0 3023:0,4/2,0/0,2"},
      {3, "11:0,2 1:8,2 1:8,6 1:0,6"},
      {4, "11:2,0 1:2,8 1:6,8 1:6,0"},
      {5, "11:-1,1 1:1,-1 1:9,7 1:7,9"},
      {6, "11:9,1 1:7,-1 1:-1,7 1:1,9"},
      {7, "11:0,2 1:2,2 1:2,0 1:6,0 1:6,2 1:8,2 1:8,6 1:6,6 1:6,8 1:2,8 1:2,6 1:0,6"},
      {8, "11:-1,1 1:1,-1 1:4,1 1:7,-1 1:9,1 1:7,4 1:9,7 1:7,9 1:4,7 1:1,9 1:-1,7 1:1,4"},
  };
  for (const auto& [kind, nodes] : cases) {
    o.kind = kind;
    EXPECT_EQ(Nodes(*Convert(*pixel, o)), nodes) << "kind " << kind;
  }
  // Scales shrink the points about the centre; rounding happens before the move.
  o.kind = 1;
  // Only x moves: the sides lie 4 from the centre, half of that is 2, so 0 and 8 become 2 and 6
  // while y still runs from 0 to 8.
  o.horizontalScale = 50;
  EXPECT_EQ(Nodes(*Convert(*pixel, o)), "11:2,0 1:6,0 1:6,8 1:2,8");
}

TEST_F(PixelExport, TheSeparatorKindKeepsOnlyAdvanceNamesValuesAndTheOwnOutline) {
  std::unique_ptr<CGlyph> g(BitGlyph("A", 'A', {"XX", "XX"}, 3));
  auto* outline = new COutlineContour(1000);
  {
    GLYPH square(1);
    const PACKEDPOINT p[4] = {{0, 0}, {250, 0}, {250, 250}, {0, 250}};
    for (int i = 0; i < 4; ++i) {
      NODE n;
      // The first point has to open the contour with a move; the other three are lines, and no
      // closing node is added.
      n.Set(1, i ? NODE_LINE : NODE_MOVE, &p[i]);
      square.AppendNode(n.Data());
    }
    outline->AppendContour(square, 1000);
  }
  g->SetOutline(outline);
  SPixelPrimitiveOptions o;
  o.kind = 9;
  o.step = 125;
  o.outlineScale = 2.0;  // a 16-pixel source on an 8-pixel grid
  std::unique_ptr<GLYPH> r = Convert(*g, o);
  // The glyph has four black pixels, yet this kind draws none of them. The advance is still
  // converted: 3 pixels × 125 = 375.
  EXPECT_EQ(r->NodeCount(), 0);
  EXPECT_EQ(r->metrics[0].x, 375);
  EXPECT_STREQ(r->Name(), "A");
  ASSERT_EQ(r->UnicodeCount(), 1);
  EXPECT_EQ(r->GetUnicode(0), 'A');
  ASSERT_NE(r->layer, nullptr);
  // The outline goes to the layer and not to the glyph's own nodes, with each coordinate
  // multiplied by outlineScale: 250 × 2.0 = 500.
  EXPECT_EQ(Nodes(*r->layer), "11:0,0 1:500,0 1:500,500 1:0,500");
}

TEST_F(PixelExport, OverlapGrowsEveryEdgeAndMergesNeighbours) {
  SPixelPrimitiveOptions o;
  o.step = 8;
  o.overlap = 1;
  // The cell 0..8 grows by 3 on each side to -3..11. With two pixels in a row the second covers
  // 5..19, so the squares overlap between 5 and 11 and can be merged into one contour.
  o.extension = 3;
  std::unique_ptr<CGlyph> one(BitGlyph("p", 'p', {"X"}, 1));
  std::unique_ptr<GLYPH> r = Convert(*one, o);
  EXPECT_EQ(Contours(*r), 1);
  EXPECT_NE(Nodes(*r).find("-3,-3"), std::string::npos) << Nodes(*r);
  EXPECT_NE(Nodes(*r).find("11,11"), std::string::npos) << Nodes(*r);
  std::unique_ptr<CGlyph> two(BitGlyph("q", 'q', {"XX"}, 2));
  EXPECT_EQ(Contours(*Convert(*two, o)), 1);
  o.overlap = 0;
  o.extension = 0;
  // Without the overlap the two squares share just the edge at x = 8, and touching is not enough
  // to merge them.
  EXPECT_EQ(Contours(*Convert(*two, o)), 2);
}

// An 8-bit grey font whose pixels are given as darkness values.
struct GreyFont {
  CPixMap grey{plat::Rect{0, 0, 1, 1}, 8, GetStandardPalette(8, true)};
  CBmpFont font{&grey};
  // The palette index that reads as the darkness.
  uint8_t IndexOf(int32_t darkness) {
    CPixMap probe(plat::Rect{0, 0, 1, 1}, 8, GetStandardPalette(8, true));
    // The search goes through the same Darkness function as the export, so the tests need no
    // knowledge of the palette's order. The first matching index wins.
    for (int32_t i = 0; i < 256; ++i) {
      probe.SetPixel(0, 0, static_cast<uint32_t>(i));
      if (CKVExportFFAction::Darkness(probe, 0, 0) == darkness) return static_cast<uint8_t>(i);
    }
    // ADD_FAILURE rather than FAIL, because FAIL returns without a value and can't be used in a
    // function that returns one. The test goes on with index 0 but is marked as failed.
    ADD_FAILURE() << "no grey of darkness " << darkness;
    return 0;
  }
  std::unique_ptr<CGlyph> Glyph(const std::vector<std::vector<int32_t>>& rows) {
    // The width comes from the first row, so rows must not be empty and no later row may be
    // longer, or its values would be written past the row's end.
    const int16_t box[4] = {static_cast<int16_t>(rows[0].size()), static_cast<int16_t>(rows.size()), 0, 0};
    auto g = std::make_unique<CGlyph>(box, 8, 0, nullptr, 0, kLayoutRows);
    // At 8 bits a pixel is one byte, but rows are stepped by RowBytes and not by the width, since
    // a row may be padded.
    for (size_t r = 0; r < rows.size(); ++r)
      for (size_t c = 0; c < rows[r].size(); ++c) g->Bits()[r * g->RowBytes() + c] = IndexOf(rows[r][c]);
    return g;
  }
};

TEST_F(PixelExport, OnlyPixelsDarkerThan25MakePrimitives) {
  GreyFont grey;
  SPixelPrimitiveOptions o;
  o.step = 8;
  // The limit is exclusive: darkness 25 leaves the glyph empty, while 26 gives one square of four
  // nodes.
  for (const auto& [darkness, nodes] : {std::pair{25, 0}, std::pair{26, 4}}) {
    std::unique_ptr<CGlyph> g = grey.Glyph({{darkness}});
    EXPECT_EQ(Convert(*g, o, grey.font)->NodeCount(), nodes) << darkness;
  }
}

// The shape of a grey pixel depends on its neighbours as well as its own darkness. Alone, 128 of
// 255 fills about half the cell, the bar from x 4 to 8. With a black pixel diagonally above to the
// right, the grey one is drawn against the corner (8, 8), nearest to that neighbour.
TEST_F(PixelExport, LuminanceShapesFollowDarknessAndDirection) {
  GreyFont grey;
  SPixelPrimitiveOptions o;
  o.step = 8;
  o.kind = 10;
  struct Case {
    const char* what;
    std::vector<std::vector<int32_t>> rows;
    const char* lastContour;
  } cases[] = {
      {"black: the whole cell", {{255}}, "11:0,0 1:8,0 1:8,8 1:0,8"},
      {"alone (even direction): a bar", {{128}}, "11:8,0 1:8,8 1:4,8 1:4,0"},
      {"odd direction, light above half: a cut corner", {{0, 255}, {128, 0}}, "11:8,8 1:0,8 1:0,5 1:5,0 1:8,0"},
      {"odd direction, light below half: a triangle", {{0, 255}, {60, 0}}, "11:8,8 1:2,8 1:8,2"},
  };
  for (const Case& c : cases) {
    std::unique_ptr<CGlyph> g = grey.Glyph(c.rows);
    const std::string nodes = Nodes(*Convert(*g, o, grey.font));
    // In the two-row cases the black neighbour in the upper row is drawn first, so the grey pixel
    // under test is the last contour. "11:" can mark its start because a colon follows only a
    // header, never a coordinate.
    const size_t last = nodes.rfind("11:");
    EXPECT_EQ(nodes.substr(last), c.lastContour) << c.what;
  }
}

TEST_F(PixelExport, AGlyphOfMoreThan750SetPixelsStopsTheExport) {
  settings->KVServer.SaveKGX = 1;
  for (const auto& [pixels, runs] : {std::pair{750, true}, std::pair{751, false}}) {
    SCOPED_TRACE(pixels);
    // A new font in each round keeps the 750-pixel glyph out of the 751-pixel case.
    CBmpFont f{&mono};
    f.dimensions.SetPixelSize(8, 0);
    f.AddGlyph(BitGlyph("wide", 'w', {std::string(static_cast<size_t>(pixels), 'X')}, 1));
    CKVExportFFAction action(1, &f, 1);
    const size_t before = h.AskedSoFar().size();
    // An answer is queued only when a message is expected. Options gives 1 at 750 pixels without
    // asking anything, and 0 at 751 after one message.
    if (!runs) h.AnswerDialog(IDOK);
    EXPECT_EQ(action.Options(), runs ? 1 : 0);
    EXPECT_EQ(h.AskedSoFar().size(), before + (runs ? 0 : 1));
    if (!runs) {
      EXPECT_NE(h.AskedSoFar().back().text.find("too many source pixels"), std::string::npos);
    }
  }
}

// Two glyphs of the 8-pixel font.
void AddLetters(CBmpFont& f) {
  // H has 2 + 2 + 5 + 2 + 2 + 2 = 15 black pixels in six rows; a later test relies on both
  // numbers, for the contour count and for the heights.
  f.AddGlyph(BitGlyph("H", 'H', {"X...X", "X...X", "XXXXX", "X...X", "X...X", "X...X"}, 6));
  f.AddGlyph(BitGlyph("o", 'o', {".XX.", "X..X", "X..X", ".XX."}, 5));
}

TEST_F(PixelExport, CommandTwentyNineCarriesAKgxImageOfTheSameGlyphs) {
  LUMI_REQUIRE_PYTHON("fontTools.misc.psCharStrings");
  AddLetters(font);
  // The order of these three matters: the socket holds a pointer to the editor and the profile
  // refers to the socket, so they must be destroyed in reverse.
  FakeFontEditor editor;
  FakeEditor socket(FakeEditor::Options{false, &editor});
  FakeEditorProfile profile(socket, 5000);
  CKVExportFFAction action(1, &font, 1);
  action.Run();
  // The font count (none: no target dialog), then the image and the bring-to-front.
  EXPECT_EQ(editor.Commands(), (std::vector<int32_t>{8, 29}));
  ASSERT_EQ(editor.images.size(), 1u);
  EXPECT_EQ(editor.imageArguments[0], -1);
  EXPECT_EQ(editor.imageArguments[2], 1);
  ASSERT_EQ(editor.fonts.size(), 1u);
  ASSERT_EQ(editor.fonts[0].glyphs.size(), 2u);
  // The comparison is with the font the action itself built, so it shows whether nodes and
  // advances survive being written to the image and read back.
  FONT* sent = action.OutlineFont();
  for (int32_t i = 0; i < 2; ++i) {
    const GLYPH& got = *editor.fonts[0].glyphs[static_cast<size_t>(i)];
    EXPECT_EQ(Nodes(got), Nodes(*sent->GetGlyph(i))) << i;
    EXPECT_EQ(got.metrics[0].x, sent->GetGlyph(i)->metrics[0].x);
  }
  EXPECT_EQ(Contours(*editor.fonts[0].glyphs[0]), 15);  // one square a pixel

  // The image an outside walker reads as the format says.
  const std::filesystem::path file = dir.path() / "sent.kgx";
  lumitest::WriteFileBytes(file, editor.images[0]);
  std::ifstream script(lumitest::SourceDir() / "tests/fontfiles/kgx_walk.py");
  std::stringstream text;
  text << script.rdbuf();
  const std::optional<std::string> walked = lumitest::RunPython(text.str(), {file.string()});
  ASSERT_TRUE(walked.has_value());
  EXPECT_EQ(walked->find("error"), std::string::npos) << *walked;

  // The file the reader gets carries the grid: note, metrics and stems.
  TTF_FILE_RAM memory(editor.images[0].data(), static_cast<int32_t>(editor.images[0].size()));
  KGX_READER reader(&memory);
  std::unique_ptr<FONT> read;
  ASSERT_TRUE(reader.ReadFont(read, nullptr, 0));
  EXPECT_STREQ(read->info.infoText, "<grid_step=\"125\"/>");
  // Six pixel rows × 125 = 750. The stem values further down are one pixel wide, hence 125 again.
  EXPECT_EQ(read->masterInfo[0].ascender, 750);
  EXPECT_EQ(read->masterInfo[0].capHeight, 750);
  EXPECT_EQ(read->masterInfo[0].descender, -125);
  EXPECT_EQ(read->masterInfo[0].stemSnapH[0], 125);
  ASSERT_EQ(read->ttInfo.vStems.Count(), 1);
  EXPECT_STREQ(read->ttInfo.vStems.Data()[0].name, "X: 125");
}

TEST_F(PixelExport, EachFormSendsOneImageWithOneSizeRangeAndTheSecondBringsItToTheFront) {
  AddLetters(font);
  using plat::LinkOp;
  const struct {
    const char* what;
    bool secondForm;
    std::vector<LinkOp> session;  // after the font count's own connection
  } cases[] = {
      {"bring to front off", false, {LinkOp::checkVersion, LinkOp::exchange, LinkOp::disconnect}},
      {"a session of its own", true,
       {LinkOp::checkVersion, LinkOp::exchange, LinkOp::sessionStart, LinkOp::disconnect}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    FakeFontEditor editor;
    FakeEditor socket(FakeEditor::Options{false, &editor});
    FakeEditorProfile profile(socket, 5000);
    std::unique_ptr<CKVExportFFAction> action = c.secondForm ? std::make_unique<CKVExportFFAction>(&font, nullptr)
                                                             : std::make_unique<CKVExportFFAction>(1, &font, 0);
    action->Run();
    // Three calls belong to the earlier font count. Waiting for the full number keeps the list
    // from being compared before the last disconnect has arrived, and makes it long enough for the
    // erase below.
    ASSERT_TRUE(socket.WaitForCalls(3 + c.session.size()));
    std::vector<LinkOp> ops = socket.Ops();
    ops.erase(ops.begin(), ops.begin() + 3);
    EXPECT_EQ(ops, c.session);
    ASSERT_EQ(editor.images.size(), 1u);
    TTF_FILE_RAM memory(editor.images[0].data(), static_cast<int32_t>(editor.images[0].size()));
    KGX_READER reader(&memory);
    std::unique_ptr<FONT> read;
    ASSERT_TRUE(reader.ReadFont(read, nullptr, 0));
    EXPECT_TRUE(read->ttInfo.hasInt32List);
    EXPECT_EQ(read->ttInfo.int32List, std::vector<int32_t>{0xFFFF});
  }
}

TEST_F(PixelExport, AFailedSessionIsReportedOnceAndTheFileIsOffered) {
  AddLetters(font);
  // Nothing in this test serves that socket path, so the connection fails. The answers are queued
  // in the order they are used: first the message, then the file dialog that offers the save.
  FakeEditorProfile profile(Path("nobody.sock"), 500);
  h.AnswerDialog(IDOK);
  h.AnswerFile({Path("offered.kgx")});
  CKVExportFFAction action(1, &font, 1);
  action.Run();
  ASSERT_FALSE(h.AskedSoFar().empty());
  int32_t messages = 0;
  // The export contacts the editor for the font count and again for the image, so the messages are
  // counted to catch a second report of the same failure.
  for (const auto& a : h.AskedSoFar()) messages += a.text == "Unable to find the Korvane server application.";
  EXPECT_EQ(messages, 1);
  EXPECT_EQ(lumitest::ReadFileBytes(Path("offered.kgx")).size(), action.Image().size());
  // Nothing left in the queue proves that both the message and the file dialog really appeared.
  EXPECT_EQ(h.PendingAnswers(), 0u);
}

TEST_F(PixelExport, TheFileProposesFaceAndSizeAndAFailedWriteKeepsTheOldFile) {
  AddLetters(font);
  // With this setting the export asks for a file straight away, so the test needs no fake editor.
  // The proposed name joins the face name and the pixel size.
  settings->KVServer.SaveKGX = 1;
  h.AnswerFile({Path("pix.kgx")});
  CKVExportFFAction(1, &font, 1).Run();
  ASSERT_FALSE(h.AskedSoFar().empty());
  EXPECT_EQ(h.AskedSoFar().back().text, "Pix Regular 8.kgx");
  EXPECT_FALSE(lumitest::ReadFileBytes(Path("pix.kgx")).empty());

  // A folder in the way: the message, nothing half written.
  std::filesystem::create_directory(Path("taken.kgx"));
  h.AnswerFile({Path("taken.kgx")});
  h.AnswerDialog(IDOK);
  CKVExportFFAction(1, &font, 1).Run();
  EXPECT_EQ(h.AskedSoFar().back().text, "Unable to write the KGX font file.");
  EXPECT_TRUE(std::filesystem::is_directory(Path("taken.kgx")));
}

TEST_F(PixelExport, EightPixelSquaresRasteriseBackToTheirOwnPixels) {
  AddLetters(font);
  font.AddGlyph(BitGlyph("g", 'g', {"XXXXXXXX", "X......X", "X.XX.X.X", "XXXXXXXX"}, 9));
  SPixelPrimitiveOptions o;
  // The step of 125 puts each square's edges exactly on pixel borders when 1000 units are
  // rasterised at 8 pixels, so no pixel is partly covered and the comparison can be exact.
  o.step = CKVExportFFAction::StepForSize(8);
  // The pools are set up before the first Rasterize call and released after the loop, when the
  // contours and rasters of each round are already gone.
  InitRasterPools();
  // This local rasteriser hides the fixture's pixel map of the same name until the test ends.
  CBlackWhiteRasterizer mono;
  for (int32_t i = 0; i < font.GlyphCount(); ++i) {
    CGlyph& g = *font.GetGlyph(i);
    SCOPED_TRACE(g.GetName());
    std::unique_ptr<GLYPH> outline = Convert(g, o);
    COutlineContour contour(1000);
    contour.AppendContour(*outline, 1000);
    std::unique_ptr<CPixMap> raster(contour.Rasterize(8, 8, 0, mono, 1, 0));
    ASSERT_NE(raster, nullptr);
    CPixMap source;
    font.InitPixMap(&source);
    g.ToPixMap(&source, false);
    // The union of both bounds is walked, so a stray pixel outside the source fails the test just
    // as a missing one inside it does.
    const plat::Rect all = plat::Union(raster->GetBounds(), source.GetBounds());
    for (int32_t y = all.top; y < all.bottom; ++y)
      for (int32_t x = all.left; x < all.right; ++x)
        EXPECT_EQ(CKVExportFFAction::Darkness(*raster, x, y) > 25, CKVExportFFAction::Darkness(source, x, y) > 25)
            << x << "," << y;
    // The pixel map is emptied only after the last comparison has read it, and before it goes out
    // of scope at the end of the round.
    source.Attach(nullptr, 0, 0, 0, 0, 0, false);
  }
  DoneRasterPools();
}

}  // namespace
