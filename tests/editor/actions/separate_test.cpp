// Image > Separate Shapes from the view's command on sheets of letters: the dialogs answered by
// control id, the cells against the library's own run, the preview's timing and zoom, Cancel,
// undo, the tool, the cells through the document file, and Image > Search Baselines after the
// cells of a grid were edited.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "editor/editor_res.h"
#include "editor/actions/separate_shapes.h"
#include "../views/editor_fixture.h"
#include "imagedoc/document/document_file.h"
#include "imagedoc/document/document_storage.h"
#include "imagedoc/document/image_doc.h"
#include "imagedoc/io/raster_converters.h"
#include "imagedoc/separation/shape_separators.h"
#include "outlineview/outline_contour.h"
#include "platform/core/tick_count.h"
#include "platform/ui/ui_testing.h"
#include "platform/ui/wnd.h"
#include "sheet_table.h"
#include "test_support.h"
#include "text_sheets.h"

using namespace plat;

namespace {

// What a separation leaves: every cell's box, baseline, width, em and row, and the rows' bounds.
struct Separation {
  struct Cell {
    Rect bounds;
    double baseline, width, scale;
    int32_t row;
    bool operator==(const Cell&) const = default;
  };
  std::vector<Cell> cells;
  std::vector<int32_t> rows;
  bool operator==(const Separation&) const = default;
};

void PrintTo(const Separation& s, std::ostream* os) {
  *os << s.cells.size() << " cells:";
  for (const Separation::Cell& c : s.cells)
    *os << " [" << c.bounds.left << ',' << c.bounds.top << ',' << c.bounds.right << ',' << c.bounds.bottom << " b"
        << c.baseline << " w" << c.width << " em" << c.scale << " r" << c.row << ']';
  *os << "; row bounds:";
  for (int32_t r : s.rows) *os << ' ' << r;
}

Separation Of(const CShapesList& list) {
  Separation r;
  for (int32_t i = 1; i <= list.GetCount(); ++i) {
    const CShapesInfo& c = *list.GetCell(i);
    r.cells.push_back({c.bounds, c.baseline, c.width, c.scale, c.row});
  }
  r.rows = list.Rows().Items();
  return r;
}

// The library's own run on the image.
Separation LibraryRun(const CPixMap& image, const SAutosplitOptions& o) {
  CShapesList list;
  SeparateImage(image, list, o);
  return Of(list);
}

// The image written as the user's file, by the converter of its extension.
void WriteScan(const CPixMap& image, const std::filesystem::path& path) {
  std::unique_ptr<CImageFileConverter> c;
  const std::string ext = path.extension().string();
  if (ext == ".png") c = std::make_unique<CPNGFileConverter>();
  else if (ext == ".jpg") c = std::make_unique<CJPEGFileConverter>();
  else c = std::make_unique<CTIFFFileConverter>();
  EXPECT_EQ(c->WritePixMap(path.string(), image), 0) << path;
}

// The compression tag of a TIFF's first directory; 0 when not found.
uint32_t TiffCompression(const std::filesystem::path& path) {
  const std::vector<uint8_t> b = lumitest::ReadFileBytes(path);
  if (b.size() < 8 || (b[0] != 'I' && b[0] != 'M')) return 0;
  const bool little = b[0] == 'I';
  auto u = [&](size_t at, int n) -> uint32_t {
    uint32_t v = 0;
    for (int k = 0; k < n; ++k) v |= static_cast<uint32_t>(b[at + static_cast<size_t>(k)]) << 8 * (little ? k : n - 1 - k);
    return v;
  };
  const size_t ifd = u(4, 4);
  if (ifd + 2 > b.size()) return 0;
  const uint32_t entries = u(ifd, 2);
  for (uint32_t e = 0; e < entries && ifd + 2 + 12 * (e + 1) <= b.size(); ++e) {
    const size_t at = ifd + 2 + 12 * e;
    if (u(at, 2) == 259) return u(at + 8, 2);
  }
  return 0;
}

void Select(Wnd& dlg, uint32_t id, int32_t index) {
  auto* combo = dynamic_cast<ComboBox*>(dlg.GetDlgItem(id));
  ASSERT_NE(combo, nullptr) << id;
  combo->SetCurSel(index);
  dlg.SendMessage(WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE), reinterpret_cast<LPARAM>(combo));
}

void Check(Wnd& dlg, uint32_t id, bool on) {
  auto* b = dynamic_cast<Button*>(dlg.GetDlgItem(id));
  ASSERT_NE(b, nullptr) << id;
  b->SetCheck(on ? 1 : 0);
  dlg.SendMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(b));
}

// The Separate Shapes dialog's answers: the stored defaults, then each field otherwise.
struct Answers {
  const char* name;
  int32_t method, threshold;
  bool skip;
  int32_t noise;
  bool baselines;

  // The options they make when answered on a page, white on black or not.
  SAutosplitOptions Options(bool inverted) const {
    SAutosplitOptions o;
    o.Method = method;
    o.Threshold = threshold;
    o.AdjustScale = inverted ? 1 : 0;
    o.SkipNoise = skip ? 1 : 0;
    o.NoiseArea = noise;
    o.CreateBaselines = baselines ? 1 : 0;
    return o;
  }
};
const Answers kAnswers[] = {
    {"defaults", 4, 50, true, 16, true},
    {"book simple, 65%, spots below 40, no baselines", 3, 65, true, 40, false},
    {"table without borders, 35%, spots kept", 2, 35, false, 16, true},
};

}  // namespace

// The road from a user's scan: the file opened as File > Open opens it (the converter that
// knows the content makes the document, which asks the application for its window), then
// Image > Separate Shapes from the view.
class SeparateTest : public EditorTest, public CImageDocHost {
protected:
  void SetUp() override {
    EditorTest::SetUp();
    previousHost_ = SetImageDocHost(this);
    registry_.AddStorage(new CPNGFileConverter);
    registry_.AddStorage(new CJPEGFileConverter);
    registry_.AddStorage(new CTIFFFileConverter);
  }
  void TearDown() override {
    EditorTest::TearDown();  // the view takes its document with it
    SetImageDocHost(previousHost_);
  }

  CImageDocViewBase* CreateImageFrame(CImgImportDocument&) override { return &MakeView(400, 300); }
  void FrameCreated(void*) override {}
  void AddToRecentFileList(const std::string&) override {}
  bool AskNewImage(SNewImageChoice&) override { return false; }

  // The view of the opened file; null when it did not open.
  CImageDocView* Open(const std::filesystem::path& path) {
    CDocumentStorage* storage = registry_.FindStorageForFile(path.string());
    if (!storage) return nullptr;
    auto* doc = dynamic_cast<CImgImportDocument*>(storage->Open(&registry_, path.string()));
    return doc ? dynamic_cast<CImageDocView*>(doc->GetView()) : nullptr;
  }
  void CloseView() {
    scroller_->DestroyWindow();
    top_->DestroyWindow();
  }

  // Runs Image > Separate Shapes with its dialog answered by control id: the full one, or the
  // short one of a 1-bit image, which has no threshold and no inverted mode. A run that finds
  // nothing is followed by a message.
  void Separate(CImageDocView& v, const Answers& a, bool inverted = false, bool findsNothing = false) {
    const bool full = v.GetImage()->GetDepth() != 1;
    h().ScriptDialog(
        [&](Wnd& w) {
          EXPECT_EQ(w.GetDlgItem(IDC_SEP_THRESHOLD) != nullptr, full);
          EXPECT_EQ(w.GetDlgItem(IDC_SEP_INVERTED) != nullptr, full);
          Select(w, IDC_SEP_METHOD, a.method - 1);
          if (full) {
            w.SetDlgItemText(IDC_SEP_THRESHOLD, std::to_string(a.threshold));
            Check(w, IDC_SEP_INVERTED, inverted);
          }
          Check(w, IDC_SEP_SKIP, a.skip);
          w.SetDlgItemText(IDC_SEP_NOISE, std::to_string(a.noise));
          Check(w, IDC_SEP_BASELINES, a.baselines);
          h().ClickButton(w, IDOK);
        },
        "Separate Shapes");
    if (findsNothing) h().AnswerDialog(IDOK);
    v.SendMessage(WM_COMMAND, ID_IMAGE_SEPARATE_SHAPES);
    EXPECT_EQ(h().PendingAnswers(), 0u);
  }

  lumitest::TempDir dir_;
  CStorageManager registry_;
  CImageDocHost* previousHost_ = nullptr;
};

TEST_F(SeparateTest, TheViewsCellsAreTheLibrarysOnGreyInvertedAndTurnedNoisySheets) {
  if (!textsheets::FreePageFontsThere()) GTEST_SKIP() << "fonts not installed";
  const auto sheet = textsheets::FreePage();
  const auto glyphs = static_cast<int32_t>(sheet->glyphs.size());
  struct Scan {
    const char* file;
    bool inverted;
  };
  const Scan scans[] = {{"grey.png", false}, {"inverted.png", true}, {"turned.jpg", false}};
  WriteScan(*sheet->Grey(), dir_ / "grey.png");
  WriteScan(*sheet->Grey(true), dir_ / "inverted.png");
  // Turned by 0.3 degrees about the centre, with paper grain and dust, in colour.
  WriteScan(*textsheets::TurnedNoisy(*sheet, textsheets::STurn(*sheet, 0.3), 5), dir_ / "turned.jpg");

  Separation greyDefaults;
  for (const Scan& scan : scans) {
    for (const Answers& a : kAnswers) {
      SCOPED_TRACE(testing::Message() << scan.file << ", " << a.name);
      CImageDocView* v = Open(dir_ / scan.file);
      ASSERT_NE(v, nullptr);
      ASSERT_NE(v->GetImage(), nullptr);
      const CPixMap opened(*v->GetImage(), true);
      EXPECT_EQ(opened.GetDepth(), std::string(scan.file) == "turned.jpg" ? 32 : 8);
      Separate(*v, a, scan.inverted);
      const SAutosplitOptions o = a.Options(scan.inverted);
      EXPECT_EQ(settings_->Autosplit, o);
      const Separation road = Of(v->cells);
      EXPECT_EQ(road, LibraryRun(opened, o));
      EXPECT_EQ(v->cells.inverted, o.AdjustScale);
      EXPECT_EQ(v->cells.threshold, o.Threshold);
      // The page separates into its letters.
      if (a.method == 4) {
        EXPECT_EQ(v->cells.GetCount(), glyphs);
        EXPECT_EQ(v->cells.Rows().GetRowCount(), textsheets::kFreePageLines);
      } else {
        EXPECT_GT(v->cells.GetCount(), glyphs / 2);
      }
      // White on black in inverted mode: the plain page's cells.
      if (a.method == 4 && std::string(scan.file) == "grey.png") greyDefaults = road;
      if (a.method == 4 && scan.inverted) {
        EXPECT_EQ(road, greyDefaults);
      }
      EXPECT_EQ(Words(*v->GetImage()), Words(opened));
      EXPECT_EQ(CurrentToolId(), static_cast<uint32_t>(ID_TOOL_CELL_SELECT));
      CloseView();
    }
  }
}

TEST_F(SeparateTest, TheDialogWritesTheSettingsAsTheUserGoesAndTheSliderAndFieldFollowEachOther) {
  CImageDocView& v = MakeView(300, 200);
  v.SetImage(Pattern(120, 80));
  h().ScriptDialog(
      [&](Wnd& w) {
        auto& dlg = dynamic_cast<CSeparateShapesDialog&>(w);
        EXPECT_FALSE(w.GetDlgItem(IDC_WHOLE_FONT)->IsWindowVisible());
        EXPECT_FALSE(w.GetDlgItem(IDC_THRESHOLD_COLOR)->IsWindowVisible());
        EXPECT_EQ(w.GetDlgItem(IDC_SEP_MASK_LABEL)->GetFont()->Desc().weight, FW_BOLD);
        w.SetDlgItemText(IDC_SEP_THRESHOLD, "30+5");
        EXPECT_EQ(settings_->Autosplit.Threshold, 35);
        EXPECT_EQ(dlg.slider.GetPos(), 35);
        w.SetDlgItemText(IDC_SEP_THRESHOLD, "250");
        EXPECT_EQ(settings_->Autosplit.Threshold, 100);
        dlg.slider.SetPos(20, true);
        w.SendMessage(WM_HSCROLL, TB_THUMBPOSITION, reinterpret_cast<LPARAM>(&dlg.slider));
        EXPECT_EQ(w.GetDlgItemText(IDC_SEP_THRESHOLD), "20");
        EXPECT_EQ(dlg.slider.GetPos(), 20);
        EXPECT_EQ(settings_->Autosplit.Threshold, 20);
        Select(w, IDC_SEP_THRESHOLD_BY, 2);
        EXPECT_TRUE(w.GetDlgItem(IDC_THRESHOLD_COLOR)->IsWindowVisible());
        EXPECT_EQ(settings_->Autosplit.ThrMode, 3);
        for (int32_t m = 1; m <= 4; ++m) {
          Select(w, IDC_SEP_METHOD, m - 1);
          EXPECT_EQ(w.GetDlgItem(IDC_SEP_MORE)->IsWindowEnabled(), m == 4) << m;
          EXPECT_EQ(settings_->Autosplit.Method, m);
        }
        Check(w, IDC_SEP_INVERTED, true);
        EXPECT_EQ(settings_->Autosplit.AdjustScale, 1);
        h().ClickButton(w, IDCANCEL);
      },
      "Separate Shapes");
  v.SendMessage(WM_COMMAND, ID_IMAGE_SEPARATE_SHAPES);
  // Cancel put the block back and separated nothing.
  EXPECT_EQ(settings_->Autosplit, SAutosplitOptions{});
  EXPECT_EQ(v.cells.GetCount(), 0);
  EXPECT_EQ(v.UndoList()->Count(), 0);
}

TEST_F(SeparateTest, CancelAfterMoreOptionsRestoresThemButTheShortDialogKeepsThem) {
  CImageDocView& v = MakeView(300, 200);
  v.SetImage(Pattern(120, 80));
  auto options = [&](Wnd& w) {
    EXPECT_TRUE(w.GetDlgItem(IDC_SEP_MERGE_AREA)->IsWindowEnabled());
    Check(w, IDC_SEP_MERGE, false);
    EXPECT_FALSE(w.GetDlgItem(IDC_SEP_MERGE_AREA)->IsWindowEnabled());
    EXPECT_TRUE(w.GetDlgItem(IDC_SEP_STACK_AREA)->IsWindowEnabled());
    Check(w, IDC_SEP_SMART, false);
    EXPECT_FALSE(w.GetDlgItem(IDC_SEP_STACK)->IsWindowEnabled());
    EXPECT_FALSE(w.GetDlgItem(IDC_SEP_STACK_AREA)->IsWindowEnabled());
    Check(w, IDC_SEP_SMART, true);
    Check(w, IDC_SEP_MERGE, true);
    w.SetDlgItemText(IDC_SEP_MERGE_AREA, "80");
    h().ClickButton(w, IDOK);
  };
  h().ScriptDialog(
      [&](Wnd& w) {
        h().ClickButton(w, IDC_SEP_MORE);
        EXPECT_EQ(settings_->Autosplit.IntersectionArea, 80);
        h().ClickButton(w, IDCANCEL);
      },
      "Separate Shapes");
  h().ScriptDialog(options, "Separate Shapes Options");
  v.SendMessage(WM_COMMAND, ID_IMAGE_SEPARATE_SHAPES);
  EXPECT_EQ(settings_->Autosplit.IntersectionArea, 50);

  // The short dialog of a 1-bit image: no threshold; its Cancel keeps an accepted options
  // dialog.
  v.SetImage(Pattern(120, 80, 1));
  h().ScriptDialog(
      [&](Wnd& w) {
        EXPECT_EQ(w.GetDlgItem(IDC_SEP_THRESHOLD), nullptr);
        EXPECT_EQ(w.GetDlgItem(IDC_PREVIEW), nullptr);
        Select(w, IDC_SEP_METHOD, 2);
        EXPECT_FALSE(w.GetDlgItem(IDC_SEP_MORE)->IsWindowEnabled());
        Select(w, IDC_SEP_METHOD, 3);
        h().ClickButton(w, IDC_SEP_MORE);
        h().ClickButton(w, IDCANCEL);
      },
      "Separate Shapes");
  h().ScriptDialog(options, "Separate Shapes Options");
  v.SendMessage(WM_COMMAND, ID_IMAGE_SEPARATE_SHAPES);
  EXPECT_EQ(settings_->Autosplit.IntersectionArea, 80);
  EXPECT_EQ(v.cells.GetCount(), 0);
}

TEST_F(SeparateTest, OneBitSheetUndoToolAndTheDocumentFile) {
  if (!textsheets::FreePageFontsThere()) GTEST_SKIP() << "fonts not installed";
  const auto sheet = textsheets::FreePage();
  CPixMap mono({0, 0, sheet->Width(), sheet->Height()}, 1);
  sheet->Grey()->ConvertInto(mono, SColorThreshold{});
  // Spots of 15 pixels under the last line go with the default minimum of 16, from the cells
  // as from the image. (Added to the sheet: setting a rectangle would make it the whole mask.)
  for (int32_t k = 0; k < 5; ++k) mono.AddFilledRect({40 + 60 * k, 860, 45 + 60 * k, 863});
  // A G4 TIFF, as scanners write them.
  const std::filesystem::path tif = dir_ / "sheet.tif";
  WriteScan(mono, tif);
  EXPECT_EQ(TiffCompression(tif), 4u);
  CImageDocView* v = Open(tif);
  ASSERT_NE(v, nullptr);
  ASSERT_EQ(v->GetImage()->GetDepth(), 1);
  ASSERT_EQ(Words(*v->GetImage()), Words(mono));
  v->cells.AddCell(std::make_unique<CShapesInfo>(Rect{5, 5, 25, 25}, 20.0, 0.0, 0.0));
  std::vector<Separation> before = {Of(v->cells)};
  for (const Answers& a : kAnswers) {
    SCOPED_TRACE(a.name);
    Separate(*v, a);
    // No threshold and no inverted mode here: those stay as they were stored.
    SAutosplitOptions o = a.Options(false);
    o.Threshold = SAutosplitOptions{}.Threshold;
    EXPECT_EQ(settings_->Autosplit, o);
    EXPECT_EQ(Of(v->cells), LibraryRun(mono, o));
    EXPECT_GT(v->cells.GetCount(), static_cast<int32_t>(sheet->glyphs.size()) / 2);
    int32_t spots = 0;
    for (int32_t i = 1; i <= v->cells.GetCount(); ++i) spots += v->cells.GetCell(i)->bounds.top >= 850;
    EXPECT_EQ(spots, a.skip ? 0 : 5);
    EXPECT_EQ(CurrentToolId(), static_cast<uint32_t>(ID_TOOL_CELL_SELECT));
    // The image itself is untouched.
    EXPECT_EQ(Words(*v->GetImage()), Words(mono));
    before.push_back(Of(v->cells));
  }

  const std::filesystem::path file = dir_ / "sheet.lt";
  ASSERT_EQ(WriteDocumentFile(file.string(), v->GetImage(), &v->cells, v->GetOutline(), v->GetOutlineScale()), 0);
  CPixMap image;
  CShapesList read;
  COutlineContour outline;
  int32_t scale = 0;
  ASSERT_EQ(ReadDocumentFile(file.string(), &image, &read, &outline, scale,
                             DocumentPart::image | DocumentPart::cells | DocumentPart::outline),
            0);
  EXPECT_EQ(Of(read), Of(v->cells));

  // One Undo a separation.
  before.pop_back();
  while (!before.empty()) {
    ASSERT_TRUE(v->UndoList()->Undo());
    EXPECT_EQ(Of(v->cells), before.back());
    before.pop_back();
  }
}

TEST_F(SeparateTest, ThePreviewFollowsThePauseAfterTheLastEditNotTheHeldButton) {
  if (!textsheets::FreePageFontsThere()) GTEST_SKIP() << "fonts not installed";
  const auto sheet = textsheets::FreePage();
  CImageDocView& v = MakeView(400, 300);
  v.SetImage(sheet->Grey());
  h().ScriptDialog(
      [&](Wnd& w) {
        auto& dlg = dynamic_cast<CSeparateShapesDialog&>(w);
        CActionPreview& p = dlg.sampled;
        ASSERT_NE(p.preview, nullptr);
        // Opening counts as a change: previewed once after the pause.
        const int32_t start = p.updates;
        h().Advance(31);
        dlg.ContinueModal();
        EXPECT_EQ(p.updates, start + 1);
        ASSERT_NE(p.result, nullptr);
        EXPECT_EQ(p.result->GetDepth(), 1);
        // The preview is the thresholded picture of what the window shows (and around it).
        CPixMap mask(p.result->GetBounds(), 1);
        CPixMap part(*sheet->Grey(), &p.result->GetBounds(), true);
        MakeSeparationMask(part, mask, settings_->Autosplit);
        EXPECT_EQ(Words(*p.result), Words(mask));

        w.SetDlgItemText(IDC_SEP_THRESHOLD, "70");
        h().Advance(30);
        dlg.ContinueModal();
        EXPECT_EQ(p.updates, start + 1);  // 30 ms is not yet a pause
        SetKeyState(VK_LBUTTON, true);
        h().Advance(5);
        dlg.ContinueModal();
        EXPECT_EQ(p.updates, start + 1);  // never while the button is held
        SetKeyState(VK_LBUTTON, false);
        dlg.ContinueModal();
        EXPECT_EQ(p.updates, start + 2);
        h().Advance(100);
        dlg.ContinueModal();
        EXPECT_EQ(p.updates, start + 2);  // once per burst

        {
          w.Invalidate();
          const std::unique_ptr<Surface> shot = h().Render(w);
          ASSERT_NE(shot, nullptr);
          EXPECT_TRUE(WritePng(*shot, lumitest::ArtifactsDir() /
                                          (std::string("road_a_separate_dialog_") + uitest::PlatformName() + ".png")));
        }
        // The zoom buttons show magnifiers and say what they do.
        for (auto [id, tip] : {std::pair{IDC_ZOOM_IN, "Zoom In"}, std::pair{IDC_ZOOM_OUT, "Zoom Out"}}) {
          auto* button = dynamic_cast<Button*>(w.GetDlgItem(id));
          ASSERT_NE(button, nullptr);
          EXPECT_EQ(button->GetWindowText(), "");
          EXPECT_EQ(uitest::HoverTip(*button, {4, 4}), tip);
        }
        h().ClickButton(w, IDC_ZOOM_CAPTION);
        EXPECT_EQ(w.GetDlgItemText(IDC_ZOOM_CAPTION), "100%");
        h().ClickButton(w, IDC_ZOOM_IN);
        EXPECT_EQ(w.GetDlgItemText(IDC_ZOOM_CAPTION), "2x");
        h().ClickButton(w, IDC_ZOOM_CAPTION);
        h().ClickButton(w, IDC_ZOOM_OUT);
        EXPECT_EQ(w.GetDlgItemText(IDC_ZOOM_CAPTION), "50%");
        h().ClickButton(w, IDCANCEL);
      },
      "Separate Shapes");
  v.SendMessage(WM_COMMAND, ID_IMAGE_SEPARATE_SHAPES);
}

TEST_F(SeparateTest, TableWithBordersOnAnEmptyTemplateAndARunThatFindsNoCell) {
  if (!textsheets::CSheet::FontsThere({textsheets::kDejaVuSans})) GTEST_SKIP() << "fonts not installed";
  using T = textsheets::STemplate;
  const auto sheet = textsheets::EmptyTemplate();
  WriteScan(*sheet->Grey(), dir_ / "template.png");
  CImageDocView* v = Open(dir_ / "template.png");
  ASSERT_NE(v, nullptr);
  const Answers boxes{"table with borders, spots kept", 1, 50, false, 16, true};
  Separate(*v, boxes);
  ASSERT_EQ(v->cells.GetCount(), T::kColumns * T::kRows);
  for (int32_t i = 1; i <= v->cells.GetCount(); ++i) {
    const Rect box = T::Box((i - 1) % T::kColumns, (i - 1) / T::kColumns);
    EXPECT_EQ(Intersect(v->cells.GetCell(i)->bounds, box), v->cells.GetCell(i)->bounds) << "cell " << i;
  }
  const Separation found = Of(v->cells);
  const int32_t records = v->UndoList()->Count();
  v->CommitChanges();
  v->GetDocument()->SetModified(false);

  // Empty boxes fall to the noise test: nothing is found, the user is told, and the cells, the
  // undo list and the document stay as they were.
  Separate(*v, {"table with borders, spots skipped", 1, 50, true, 16, true}, false, true);
  ASSERT_FALSE(h().AskedSoFar().empty());
  EXPECT_NE(h().AskedSoFar().back().text.find("no cells"), std::string::npos);
  EXPECT_EQ(Of(v->cells), found);
  EXPECT_EQ(v->UndoList()->Count(), records);
  v->CommitChanges();
  EXPECT_FALSE(v->GetDocument()->IsModified());
}

TEST_F(SeparateTest, OneUndoRemovesTheSeparationAndRedoRestoresExactlyIt) {
  if (!textsheets::FreePageFontsThere()) GTEST_SKIP() << "fonts not installed";
  const auto sheet = textsheets::FreePage();
  WriteScan(*sheet->Grey(), dir_ / "grey.png");
  CImageDocView* v = Open(dir_ / "grey.png");
  ASSERT_NE(v, nullptr);
  for (const Answers& a : {kAnswers[0], kAnswers[1]}) Separate(*v, a);
  const Separation first = [&] {
    CShapesList l;
    SeparateImage(*v->GetImage(), l, kAnswers[0].Options(false));
    return Of(l);
  }();
  const Separation second = Of(v->cells);
  ASSERT_NE(second, first);
  ASSERT_GT(second.rows.size(), 0u);
  const int32_t records = v->UndoList()->Count();
  // Edit > Undo and Redo as the menu sends them.
  v->SendMessage(WM_COMMAND, ID_EDIT_UNDO);
  EXPECT_EQ(Of(v->cells), first);
  EXPECT_FALSE(v->HasSelection());
  v->SendMessage(WM_COMMAND, ID_EDIT_UNDO);
  EXPECT_EQ(v->cells.GetCount(), 0);
  EXPECT_TRUE(v->cells.Rows().Items().empty());
  v->SendMessage(WM_COMMAND, ID_EDIT_REDO);
  EXPECT_EQ(Of(v->cells), first);
  v->SendMessage(WM_COMMAND, ID_EDIT_REDO);
  EXPECT_EQ(Of(v->cells), second);
  EXPECT_FALSE(v->HasSelection());
  EXPECT_EQ(v->UndoList()->Count(), records);
  EXPECT_EQ(v->UndoList()->Cursor(), records);
}

// Image > Search Baselines on a grid scanned 0.5 degrees turned, whose rows drift further along
// the page than the gap between them, after a cell of the top row was moved down into the box
// under it and two of the lower row were merged: the separation's rows kept (each cell in the
// row its box is in), the cells read row by row, each baseline the separation's in that box.
// The command's one Undo brings back the order the edits left, Redo the command's.
TEST_F(SeparateTest, SearchBaselinesKeepsATurnedGridsRowsAndItsUndoTheOrderBefore) {
  if (!writtensheets::FontsThere()) GTEST_SKIP() << "fonts not installed";
  using namespace sheettable;
  const SDrawn d = Draw({.name = "TwoRowsOfEightTurned", .layout = Layout::kGrid, .degrees = 0.5,
                         .finish = Finish::kScanned, .letters = Letters::kSmall, .lines = Lines::kSolid,
                         .columns = 8, .rows = 2, .box = 200});
  WriteScan(*writtensheets::Picture(*d.sheet, d.projection, d.look), dir_ / "grid.jpg");
  CImageDocView* v = Open(dir_ / "grid.jpg");
  ASSERT_NE(v, nullptr);
  Separate(*v, {"table with borders", 1, 50, true, 16, true});
  const Separation found = Of(v->cells);
  ASSERT_EQ(found.cells.size(), 16u);
  v->SendMessage(WM_COMMAND, ID_IMAGE_BASELINE_SEARCH);
  EXPECT_EQ(Of(v->cells), found);

  const Rect from = found.cells[3].bounds, under = found.cells[11].bounds;
  v->cells.SetCellSelected(4, true, v);
  v->MoveSelectedCells(0, under.left - from.left, under.top - from.top, false, true);
  v->cells.DeselectAll();
  v->cells.SetCellSelected(14, true, v);
  v->cells.SetCellSelected(15, true, v);
  v->MergeSelectedCells(true);
  v->cells.DeselectAll();
  const Separation edited = Of(v->cells);
  v->SendMessage(WM_COMMAND, ID_IMAGE_BASELINE_SEARCH);
  const Separation searched = Of(v->cells);
  ASSERT_EQ(searched.cells.size(), 15u);
  EXPECT_EQ(searched.rows, found.rows);
  int32_t row = 0, across = INT32_MIN;
  for (const Separation::Cell& c : searched.cells) {
    // The separation's cell of the box the cell's left part lies in.
    const Point at{(3 * c.bounds.left + c.bounds.right) / 4, (c.bounds.top + c.bounds.bottom) / 2};
    const auto box = std::find_if(found.cells.begin(), found.cells.end(),
                                  [&](const Separation::Cell& f) { return f.bounds.Contains(at); });
    ASSERT_NE(box, found.cells.end());
    EXPECT_EQ(c.row, box->row);
    EXPECT_NEAR(c.baseline, box->baseline, 1.0);
    const int32_t middle = (c.bounds.left + c.bounds.right) / 2;
    EXPECT_TRUE(c.row > row || (c.row == row && middle >= across)) << "out of reading order";
    row = c.row, across = middle;
  }
  v->SendMessage(WM_COMMAND, ID_EDIT_UNDO);
  EXPECT_EQ(Of(v->cells), edited);
  v->SendMessage(WM_COMMAND, ID_EDIT_REDO);
  EXPECT_EQ(Of(v->cells), searched);
  for (int k = 0; k < 3; ++k) v->SendMessage(WM_COMMAND, ID_EDIT_UNDO);
  EXPECT_EQ(Of(v->cells), found);
}
