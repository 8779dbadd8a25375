// The glyph sheet: grid and packed layouts, the sizes that fail, and the export.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>

#include "action_fixture.h"
#include "bitmapfont/actions/converter_hooks.h"
#include "bitmapfont/actions/glyph_sheet.h"
#include "platform/test/support/test_support.h"

namespace {

// Makes fonts of identical glyphs for the sheet tests, which check the layout, the sizes that fail
// and the export. Run lays the glyphs out and draws them, in a grid unless SetGrid(false) came
// first. Afterwards Columns, Sheet and GetGlyphInfo give the result, while a failed layout leaves
// an error code and no sheet. The export asks for a path and type through the dialog and passes
// the picture to the installed converter registry, which a fake one records.
std::unique_ptr<MonoFont> FontOf(int32_t glyphs, std::vector<std::string> rows, int32_t pixelSize = 20) {
  auto f = std::make_unique<MonoFont>();
  f->font->dimensions.SetPointSize(pixelSize, pixelSize * 10);
  for (int32_t i = 0; i < glyphs; ++i) f->font->AddGlyph(MakeGlyph(nullptr, rows, 0, 0, 2));
  return f;
}

TEST(GlyphSheet, GridColumnsAndRows) {
  struct Case {
    int32_t glyphs;
    std::string row;
    int32_t columns;
    int32_t height;  // rows x (gap 11 + cell height 1)
  };
  // The column count follows the square root of the glyph count: 15 glyphs give 4. For 300 the
  // root would lead to 17, but 16 is expected. Rows are rounded up, so 300 / 16 = 18.75 makes 19.
  const Case cases[] = {
      {15, "X", 4, 4 * 12},
      {300, "X", 16, 19 * 12},
      {300, std::string(600, 'X'), 12, 25 * 12},  // 16 x 611 is too wide: 8191 / 600 - 1
  };
  for (const Case& c : cases) {
    auto f = FontOf(c.glyphs, {c.row});
    CMakePixMapAction sheet(1, f->font.get(), -1);
    sheet.Run();
    EXPECT_EQ(sheet.Columns(), c.columns) << c.glyphs;
    ASSERT_NE(sheet.Sheet(), nullptr);
    EXPECT_EQ(sheet.Sheet()->Height(), c.height) << c.glyphs;
  }
}

TEST(GlyphSheet, GlyphsWithoutBitmapsKeepTheirCells) {
  auto f = FontOf(0, {});
  f->font->AddGlyph(MakeGlyph("a", {"X"}, 0, 0, 2));
  f->font->AddGlyph(MakeGlyph("empty", {}, 0, 0, 2));
  f->font->AddGlyph(MakeGlyph("c", {"X"}, 0, 0, 2));
  CMakePixMapAction sheet(1, f->font.get(), -1);
  sheet.Run();
  SRelGlyphInfo a, c;
  ASSERT_TRUE(sheet.GetGlyphInfo(0, a));
  SRelGlyphInfo none;
  // A glyph without a bitmap has no place to report but still uses up cell 1, which pushes glyph 2
  // into the next row.
  EXPECT_FALSE(sheet.GetGlyphInfo(1, none));
  ASSERT_TRUE(sheet.GetGlyphInfo(2, c));
  // Two columns (ceil(sqrt(4) - 0.5) = 2): c sits in the second row, first column.
  EXPECT_EQ(c.rect[0], a.rect[0]);
  EXPECT_EQ(c.rect[1], a.rect[1] + 12);
  // In the grid the rectangle is the ink itself, so its corner pixel is set. In packed rows it
  // includes the gap.
  EXPECT_EQ(sheet.Sheet()->GetPixel(a.rect[0], a.rect[1]), 1u);
  EXPECT_EQ(sheet.Sheet()->GetPixel(c.rect[0], c.rect[1]), 1u);
}

TEST(GlyphSheet, SheetsThatAreTooBigFail) {
  struct Case {
    int32_t glyphs;
    std::string row;
    int32_t rows, pixelSize;
  };
  // The heights come to 19 x 1811 = 34,409 and 125 x 501 = 62,625 pixels. Trading rows for columns
  // does not help the first: 8190 x 12 = 98,280 pixels across.
  const Case cases[] = {
      {300, "X", 1800, 20},    // 19 rows of 1811 pixels, then 8190 columns of 12
      {2000, "", 0, 1000},     // no bitmaps: a box without width, 125 rows of 501 pixels
  };
  for (const Case& c : cases) {
    // Zero rows means an empty list, so the glyph has no bitmap at all.
    auto f = FontOf(c.glyphs, c.rows ? std::vector<std::string>(static_cast<size_t>(c.rows), c.row)
                                     : std::vector<std::string>{},
                    c.pixelSize);
    CMakePixMapAction sheet(1, f->font.get(), -1);
    sheet.Run();
    EXPECT_EQ(sheet.LayoutError(), kSheetTooBig) << c.glyphs;
    EXPECT_EQ(sheet.Sheet(), nullptr);
  }
}

TEST(GlyphSheet, PackedRows) {
  auto f = FontOf(0, {});
  f->font->AddGlyph(MakeGlyph("a", {"XX", "XX"}, 0, 0, 3));
  f->font->AddGlyph(MakeGlyph("b", {"X", "X", "X"}, 1, -1, 3));
  CMakePixMapAction sheet(1, f->font.get(), -1);
  // The layout is made inside Run, so the mode has to be chosen before it.
  sheet.SetGrid(false);
  sheet.Run();
  SRelGlyphInfo a, b;
  ASSERT_TRUE(sheet.GetGlyphInfo(0, a));
  ASSERT_TRUE(sheet.GetGlyphInfo(1, b));
  // Gap 11: 5 on the left and top, 6 on the right and bottom.
  EXPECT_EQ(a.rect[2] - a.rect[0], 2 + 11);
  EXPECT_EQ(b.rect[0], a.rect[2]);
  // Each glyph takes its ink width plus 11: 2 + 11 = 13 and 1 + 11 = 12.
  EXPECT_EQ(sheet.Sheet()->Width(), 13 + 12);
  EXPECT_EQ(sheet.Sheet()->GetPixel(a.rect[0] + 5, a.rect[1] + 5), 1u);
  // Glyph b is three rows high, so its ink covers 5 to 7 and this is the lowest row. Its x offset
  // of 1 does not shift the ink within the rectangle.
  EXPECT_EQ(sheet.Sheet()->GetPixel(b.rect[0] + 5, b.rect[1] + 7), 1u);
}

// Installs itself while it lives and notes each save without writing a file, so a file at the path
// changes only if the action itself touches it.
class FakeRegistry : public CConverterRegistry {
public:
  FakeRegistry() : previous_(SetConverterRegistry(this)) {}
  ~FakeRegistry() override { SetConverterRegistry(previous_); }
  bool SaveImage(const std::string& path, int32_t type, const CPixMap& image) override {
    saved.push_back({path, type, image.Width()});
    return true;
  }
  CFileConverter* FindByType(uint32_t, int32_t) override { return nullptr; }
  CFileConverter* FindForFile(const std::string&) override { return nullptr; }
  struct Save {
    std::string path;
    int32_t type, width;
  };
  std::vector<Save> saved;

private:
  CConverterRegistry* previous_;
};

TEST(GlyphSheet, ExportSavesThroughTheConverters) {
  lumitest::TempDir dir;
  const std::string path = (dir / "sheet.png").string();
  // The temporary stream closes at the end of this statement, so the file holds "old" before the
  // export starts.
  std::ofstream(path) << "old";
  FakeRegistry registry;
  ScriptedParameters params;
  auto f = FontOf(3, {"X"});
  f->font->generalInfo.SetFamilyName("Sample");
  params.answer = [&](FontDialog d) {
    EXPECT_EQ(d, FontDialog::imageSave);
    auto& v = FontDialogValues().imageSave;
    // The suggestion is the family name, which is why it is set before the action runs.
    EXPECT_EQ(v.suggestedName, "Sample");
    v.path = path;
    v.replace = true;
    v.fileType = 5;
    return true;
  };
  CPictureExportAction export_(1, f->font.get());
  export_.Run();
  ASSERT_EQ(registry.saved.size(), 1u);
  EXPECT_EQ(registry.saved[0].path, path);
  EXPECT_EQ(registry.saved[0].type, 5);
  // Nothing is deleted ahead of the save: replacing the file is the converter's, once the new
  // one is whole.
  std::string kept;
  std::getline(std::ifstream(path), kept);
  EXPECT_EQ(kept, "old");

  // A cancelled dialog must end the action before SaveImage, so the count of saves stays at 1.
  params.answer = [](FontDialog) { return false; };
  CPictureExportAction cancelled(1, f->font.get());
  cancelled.Run();
  EXPECT_EQ(registry.saved.size(), 1u);
}

}  // namespace
