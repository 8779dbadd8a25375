// Image > Place Into Font: the three commands from the view on a sheet of letters (Separate
// Shapes, Trace Bitmap, Place Into Font) and the font handed to the export; the glyph-import
// dialog's modes, template sample, digits, base and the Unicode start taken from the title.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "bitmapfont/model/bmp_font.h"
#include "editor/editor_res.h"
#include "editor/actions/outline_actions.h"
#include "editor/actions/place_into_font.h"
#include "editor/dialogs/tracing_dialog.h"
#include "foundation/name_range.h"
#include "../views/editor_fixture.h"
#include "font_world.h"
#include "platform/ui/ui_testing.h"
#include "platform/ui/wnd.h"
#include "test_support.h"
#include "text_sheets.h"

using namespace plat;
using textsheets::CSheet;

namespace {

// The vectors run in parallel, one entry per glyph in font order. They are appended to on each
// export, so a test that exports twice resets the record in between, or the old entries would stay
// in front.
struct Exported {
  int32_t calls = 0;
  int32_t glyphs = 0;
  std::vector<int32_t> codes;
  std::vector<int32_t> outlined;
  std::vector<int32_t> yOffsets, heights;
};
// Global because the export hook is a plain function and has no object to keep its findings in.
Exported gExported;

// Stands in for the real export and copies plain numbers out of the font, so nothing here depends
// on the font living on after the call.
void CaptureExport(CBmpFont* font, TRACEOPTIONS*, int32_t*, int32_t*, const std::string&) {
  ++gExported.calls;
  gExported.glyphs = font->GlyphCount();
  for (int32_t k = 0; k < font->GlyphCount(); ++k) {
    const CGlyph& g = *font->GetGlyph(k);
    gExported.codes.push_back(g.CodeAt(0));
    gExported.outlined.push_back(g.Outline() && g.Outline()->PointCount() > 0 ? 1 : 0);
    gExported.yOffsets.push_back(g.YOffset());
    gExported.heights.push_back(g.Height());
  }
}

// A KGX file walked as its format states it: the 44-byte header, then records of a
// little-endian u16 key and u16 length, where key bit 15 adds the length's high half; the last
// record must end with the file. Answers the record count, -1 when the walk fails.
int32_t WalkKgx(const std::vector<uint8_t>& data) {
  // The size is tested first, so reading the four signature bytes cannot run past a short file. A
  // file of exactly 44 bytes is valid and has 0 records.
  if (data.size() < 44 || std::string(data.begin(), data.begin() + 4) != "\x1aXKG") return -1;
  size_t at = 44;
  int32_t records = 0;
  // Does no bounds check of its own; each use below comes after a test that the bytes are there.
  auto u16 = [&](size_t i) { return static_cast<uint32_t>(data[i] | data[i + 1] << 8); };
  while (at < data.size()) {
    if (at + 4 > data.size()) return -1;
    uint32_t key = u16(at), length = u16(at + 2);
    at += 4;
    if (key & 0x8000) {
      if (at + 2 > data.size()) return -1;
      // The second u16 supplies the upper 16 bits: a low half of 0x0002 with a high half of 0x0001
      // makes 0x10002, or 65538 bytes.
      length |= u16(at) << 16;
      at += 2;
    }
    // A record may end exactly at the end of the file but not beyond, so the loop can only finish
    // with the last record closing the data.
    if (at + length > data.size()) return -1;
    at += length;
    ++records;
  }
  return records;
}

// What a window shows, kept for looking at after the run (one file per platform).
void Grab(plat::test::Harness& h, Wnd& w, const std::string& name) {
  w.Invalidate();
  const std::unique_ptr<Surface> shot = h.Render(w);
  // A fatal assertion leaves only this helper, not the test that called it; the test still fails
  // but carries on. Select() below behaves the same way.
  ASSERT_NE(shot, nullptr);
  const std::string file = name + "_" + uitest::PlatformName() + ".png";
  EXPECT_TRUE(WritePng(*shot, lumitest::ArtifactsDir() / file)) << file;
}

void Select(Wnd& dlg, uint32_t id, int32_t index) {
  auto* combo = dynamic_cast<ComboBox*>(dlg.GetDlgItem(id));
  ASSERT_NE(combo, nullptr) << id;
  combo->SetCurSel(index);
  // Sends the selection notice itself so that the dialog updates its other controls, as it would
  // after a user's choice.
  dlg.SendMessage(WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE), reinterpret_cast<LPARAM>(combo));
}

}  // namespace

// Swaps the program's export for CaptureExport, so that placing glyphs ends in a record the tests
// can read. The former export is kept for putting back, and one test also uses it to write a real
// file.
class PlaceTest : public EditorTest {
protected:
  void SetUp() override {
    EditorTest::SetUp();
    RegisterOutlineActions();
    gExported = Exported{};
    previous_ = SetPlaceIntoFontExport(&CaptureExport);
  }
  void TearDown() override {
    // The hook is shared by the whole program, so it is restored here even after a failed
    // assertion; later tests would otherwise export into this record.
    SetPlaceIntoFontExport(previous_);
    EditorTest::TearDown();
  }
  FontWorld world_;
  PlaceIntoFontExport previous_ = nullptr;
  lumitest::TempDir dir_;
};

TEST_F(PlaceTest, TheThreeRoadsFromTheViewOnASheet) {
  if (!CSheet::FontsThere({textsheets::kDejaVuSans})) GTEST_SKIP() << "fonts not installed";
  CSheet sheet(520, 190);
  sheet.Text(textsheets::kDejaVuSans, 48, 20, 70, U"ABCDEFG", 8, 0);
  sheet.Text(textsheets::kDejaVuSans, 48, 20, 150, U"HIJKLMN", 8, 1);
  CImageDocView& v = MakeView(540, 220);
  v.SetImage(sheet.Grey());
  scroller_->SetZoom(1, nullptr);
  v.showGrid = 0;

  h().ScriptDialog([&](Wnd& w) { h().ClickButton(w, IDOK); }, "Separate Shapes");
  v.SendMessage(WM_COMMAND, ID_IMAGE_SEPARATE_SHAPES);
  // Fatal, because the codes checked further down count on one cell for each of the 14 letters.
  ASSERT_EQ(v.cells.GetCount(), static_cast<int32_t>(sheet.glyphs.size()));
  Grab(h(), v, "road_a_cells");
  v.SendMessage(WM_COMMAND, ID_ACTION_TRACE);
  ASSERT_GT(v.GetOutline()->PointCount(), 0);
  // The outline alone over the image.
  v.showCells = v.showMasks = v.showBaselines = 0;
  v.showOutline = 1;
  Grab(h(), v, "road_b_outline");
  // Switched back on after the picture of the outline alone, so the later pictures show the cells
  // again.
  v.showCells = v.showMasks = v.showBaselines = 1;
  // With Ctrl: the tracing dialog, its sample window drawing the traced part of the sheet.
  h().ScriptDialog(
      [&](Wnd& w) {
        auto& dlg = dynamic_cast<CTracingOptionsDialog&>(w);
        ASSERT_NE(dlg.sample, nullptr);
        // The sheet now has cells and an outline, so the sample window must have found something
        // to draw.
        EXPECT_TRUE(dlg.sample->hasGlyph);
        Grab(h(), w, "road_b_trace_options");
        h().ClickButton(w, IDCANCEL);
      },
      "Trace Options");
  SetKeyState(VK_CONTROL, true);
  v.SendMessage(WM_COMMAND, ID_ACTION_TRACE);
  SetKeyState(VK_CONTROL, false);

  h().ScriptDialog(
      [&](Wnd& w) {
        EXPECT_TRUE(w.GetDlgItem(IDC_IMPORT_UNICODE)->IsWindowVisible());
        EXPECT_EQ(w.GetDlgItemText(IDC_IMPORT_UNICODE), "0041");
        EXPECT_FALSE(w.GetDlgItem(IDC_IMPORT_PLACE_ALL)->IsWindowEnabled());  // no cell selected
        Grab(h(), w, "road_c_place_dialog");
        h().ClickButton(w, IDOK);
      },
      "Place into Font");
  v.SendMessage(WM_COMMAND, ID_IMAGE_PLACE_INTO_FONT);
  ASSERT_EQ(gExported.calls, 1);
  ASSERT_EQ(gExported.glyphs, 14);
  for (int32_t k = 0; k < 14; ++k) {
    // The codes run on from 0041 in reading order across both lines: the first ends with G at 0x47
    // and the second starts with H at 0x48.
    EXPECT_EQ(gExported.codes[static_cast<size_t>(k)], 0x41 + k) << k;
    EXPECT_EQ(gExported.outlined[static_cast<size_t>(k)], 1) << k;  // the image's outline came along
  }

  // The program's own export, told to write a file: its question and the file dialog answered.
  SetPlaceIntoFontExport(previous_);
  settings_->KVServer.SaveKGX = 1;
  const std::filesystem::path kgx = dir_ / "placed.kgx";
  // Three answers in the order they are used: the dialog itself, the export's question, and the
  // file name. The check for pending answers afterwards proves that all three were asked for.
  h().AnswerDialog(IDOK, "Place into Font");
  h().AnswerDialog(IDOK);
  h().AnswerFile({kgx.string()});
  v.SendMessage(WM_COMMAND, ID_IMAGE_PLACE_INTO_FONT);
  EXPECT_EQ(h().PendingAnswers(), 0u);
  ASSERT_TRUE(std::filesystem::exists(kgx));
  std::ifstream in(kgx, std::ios::binary);
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The file needs other records besides those of the 14 glyphs, so the count must be higher than
  // 14.
  EXPECT_GT(WalkKgx(bytes), 14);
  // A second, independent reading of the file, made only where Python has the needed module; the
  // walk above is done in any case.
  if (lumitest::PythonHas({"fontTools.misc.psCharStrings"})) {
    std::ifstream script(lumitest::SourceDir() / "tests/fontfiles/kgx_walk.py");
    std::stringstream text;
    text << script.rdbuf();
    const std::optional<std::string> walked = lumitest::RunPython(text.str(), {kgx.string()});
    ASSERT_TRUE(walked.has_value());
    // The line end is part of the search, so a count such as 140 would not pass for 14.
    EXPECT_NE(walked->find("glyphs 14\n"), std::string::npos) << *walked;
    EXPECT_EQ(walked->find("error"), std::string::npos) << *walked;
    EXPECT_NE(walked->find("unicodes 41 42 43 44 45 46 47 48 49 4A 4B 4C 4D 4E\n"), std::string::npos) << *walked;
  }
}

TEST_F(PlaceTest, WithoutCellsTheWholeImageIsOneGlyphAndSelectedCellsAloneWhenAsked) {
  CImageDocView& v = MakeView(300, 200);
  auto image = std::make_unique<CPixMap>(Rect{0, 0, 60, 40}, 1);
  // Three bars on a line at y 30, the middle one with a descender to 36.
  for (const Rect& r : {Rect{5, 5, 15, 30}, Rect{25, 10, 35, 36}, Rect{45, 5, 55, 30}})
    for (int32_t y = r.top; y < r.bottom; ++y)
      for (int32_t x = r.left; x < r.right; ++x) image->SetPixel(x, y, 1);
  v.SetImage(std::move(image));
  h().AnswerDialog(IDOK, "Place into Font");
  v.SendMessage(WM_COMMAND, ID_IMAGE_PLACE_INTO_FONT);
  ASSERT_EQ(gExported.glyphs, 1);
  // The whole image's glyph stands on the line the ink stands on: the descender hangs below.
  const int32_t baseline = static_cast<int32_t>(v.GetImage()->FindBaseline(0, 0, 60, 40));
  EXPECT_EQ(baseline, 30);
  // The ink reaches down to row 36, 6 below the baseline at 30, so the offset is -6.
  EXPECT_EQ(gExported.yOffsets[0], baseline - 36) << "the descender's depth";
  // The ink runs from row 5 to row 36, a height of 31; 31 - 6 = 25, which is the distance from the
  // baseline at 30 up to row 5.
  EXPECT_EQ(gExported.heights[0] + gExported.yOffsets[0], baseline - 5) << "the ink's top";

  // Added out of order on purpose: cells are numbered from 1 as they were added, so 1 is the bar
  // at x 45 and 2 the one at x 5. The middle bar stays unselected.
  for (int32_t x : {45, 5, 25}) v.cells.AddCell(std::make_unique<CShapesInfo>(Rect{x, 5, x + 10, 30}, 30.0, 0.0, 0.0));
  v.cells.SetCellSelected(1, true, &v);  // the right one
  v.cells.SetCellSelected(2, true, &v);  // the left one
  gExported = Exported{};
  h().ScriptDialog(
      [&](Wnd& w) {
        EXPECT_TRUE(w.GetDlgItem(IDC_IMPORT_PLACE_ALL)->IsWindowEnabled());
        auto* all = dynamic_cast<Button*>(w.GetDlgItem(IDC_IMPORT_PLACE_ALL));
        // Unticked at the start, so plain OK places the two selected cells and leaves the third
        // out.
        EXPECT_EQ(all->GetCheck(), 0);
        h().ClickButton(w, IDOK);
      },
      "Place into Font");
  v.SendMessage(WM_COMMAND, ID_IMAGE_PLACE_INTO_FONT);
  ASSERT_EQ(gExported.glyphs, 2);
  // Two codes from 0x41 onwards, with no gap for the cell that was left out.
  EXPECT_EQ(gExported.codes, (std::vector<int32_t>{0x41, 0x42}));

  // Cancel makes nothing.
  gExported = Exported{};
  h().AnswerDialog(IDCANCEL, "Place into Font");
  v.SendMessage(WM_COMMAND, ID_IMAGE_PLACE_INTO_FONT);
  EXPECT_EQ(gExported.calls, 0);
}

TEST_F(PlaceTest, TheDialogsTemplateSampleDigitsBaseAndTitleStart) {
  CImageDocView& v = MakeView(300, 200);
  v.SetImage(Pattern(40, 30, 1));
  // A title of this form supplies the starting code, here 4E00. The second half of the test uses
  // "xu4E00", which does not count, and the stored start 0041 is shown instead.
  v.SetWindowText("0u4E00");
  h().ScriptDialog(
      [&](Wnd& w) {
        EXPECT_EQ(w.GetDlgItemText(IDC_IMPORT_UNICODE), "4E00");
        EXPECT_FALSE(w.GetDlgItem(IDC_IMPORT_PREFIX)->IsWindowVisible());
        Select(w, IDC_IMPORT_MODE, 2);  // names by template
        EXPECT_TRUE(w.GetDlgItem(IDC_IMPORT_PREFIX)->IsWindowVisible());
        EXPECT_FALSE(w.GetDlgItem(IDC_IMPORT_UNICODE)->IsWindowVisible());
        EXPECT_EQ(w.GetDlgItemText(IDC_IMPORT_SAMPLE), "uni0001");
        struct Digits {
          const char* typed;
          const char* shown;
        } digits[] = {{"0", "1"}, {"70", "64"}, {"2", "2"}};
        for (const Digits& d : digits) {
          w.SetDlgItemText(IDC_IMPORT_DIGITS, d.typed);
          EXPECT_EQ(w.GetDlgItemText(IDC_IMPORT_DIGITS), d.shown) << d.typed;
        }
        w.SetDlgItemText(IDC_IMPORT_START, "10");
        // With two digits the start "10" needs no padding; the earlier "uni0001" was 1 padded to
        // four.
        EXPECT_EQ(w.GetDlgItemText(IDC_IMPORT_SAMPLE), "uni10");
        // Changing the base keeps the value and rewrites its text: hexadecimal 10 is 16 in
        // decimal, and the next choice shows the same 16 as 20 in octal.
        Select(w, IDC_IMPORT_BASE, 0);  // hexadecimal to decimal
        EXPECT_EQ(w.GetDlgItemText(IDC_IMPORT_START), "16");
        Select(w, IDC_IMPORT_BASE, 1);
        EXPECT_EQ(w.GetDlgItemText(IDC_IMPORT_START), "20");
        Select(w, IDC_IMPORT_MODE, 3);
        EXPECT_FALSE(w.GetDlgItem(IDC_IMPORT_SAMPLE)->IsWindowVisible());
        EXPECT_FALSE(w.GetDlgItem(IDC_IMPORT_NAME_RANGE)->IsWindowVisible());
        h().ClickButton(w, IDCANCEL);
      },
      "Place into Font");
  v.SendMessage(WM_COMMAND, ID_IMAGE_PLACE_INTO_FONT);
  EXPECT_EQ(settings_->ImageImport.StartUnicodesFrom, 0x41);  // Cancel stores nothing

  v.SetWindowText("xu4E00");
  h().ScriptDialog(
      [&](Wnd& w) {
        EXPECT_EQ(w.GetDlgItemText(IDC_IMPORT_UNICODE), "0041");
        Select(w, IDC_IMPORT_MODE, 2);
        w.SetDlgItemText(IDC_IMPORT_DIGITS, "0");
        h().ClickButton(w, IDOK);
      },
      "Place into Font");
  v.SendMessage(WM_COMMAND, ID_IMAGE_PLACE_INTO_FONT);
  // The stored mode is the list index plus one: index 2 gives 3 here, and index 0 gives 1 in the
  // test below.
  EXPECT_EQ(settings_->ImageImport.AssignMode, 3);
  EXPECT_EQ(settings_->ImageImport.NameIndexDigits, 1);
}

TEST_F(PlaceTest, NamesWithoutAChosenRangeAreRefusedWithAMessage) {
  CImageDocView& v = MakeView(300, 200);
  v.SetImage(Pattern(40, 30, 1));
  // A local guard, so the shared list of ranges is emptied even when a fatal assertion ends the
  // test early.
  struct Ranges {
    ~Ranges() { FreeNameRanges(); }
  } ranges;
  auto* letters = new NAMERANGE;
  letters->SetName("Letters");
  letters->names = {"A"};
  NameRangeList().emplace_back(letters);
  settings_->ImageImport.NameRange.clear();
  // Begins in another mode, so the script has to switch to names from a range itself. With the
  // stored range name cleared, the list then opens with nothing chosen.
  settings_->ImageImport.AssignMode = 2;
  std::vector<std::string> told;
  h().ScriptDialog(
      [&](Wnd& w) {
        Select(w, IDC_IMPORT_MODE, 0);
        auto* list = dynamic_cast<ComboBox*>(w.GetDlgItem(IDC_IMPORT_NAME_RANGE));
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(list->GetCount(), 1);
        EXPECT_EQ(list->GetCurSel(), -1);
        // Queued just before the click, because the refusal opens a message box inside the
        // button's own handler.
        h().AnswerDialog(IDOK);
        h().ClickButton(w, IDOK);  // refused: the dialog stays
        // The texts are copied out so that they can be checked after the dialog has closed.
        for (const auto& a : h().AskedSoFar()) told.push_back(a.text);
        Select(w, IDC_IMPORT_NAME_RANGE, 0);
        h().ClickButton(w, IDOK);
      },
      "Place into Font");
  v.SendMessage(WM_COMMAND, ID_IMAGE_PLACE_INTO_FONT);
  EXPECT_EQ(h().PendingAnswers(), 0u);
  EXPECT_NE(std::find(told.begin(), told.end(), "Choose a name range for the glyph names."), told.end());
  // OK was pressed twice but only the second press, with a range chosen, reached the export.
  EXPECT_EQ(gExported.calls, 1);
  EXPECT_EQ(settings_->ImageImport.AssignMode, 1);
  EXPECT_EQ(settings_->ImageImport.NameRange, "Letters");
}
