/*
 * Drives image documents through their whole life with no windows: creation, titles, saving,
 * reverting, closing and the new-image dialog. Every test but the title one sets up a FakeHost,
 * which hands out recording views and answers dialogs from queues, so answers must be queued
 * before the call that asks for them. The tests then read the results from the last view, the
 * recorded requests and the files in a temporary folder. Documents sit in the global LDocument
 * list, and those a test leaves open are destroyed by the host at the end of the test.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "bitmapfont/tables/color_tables.h"
#include "foundation/errors.h"
#include "imagedoc/io/bmp_io.h"
#include "imagedoc/document/image_doc.h"
#include "../imagedoc_fakes.h"
#include "pixmap/core/color_rgba.h"
#include "platform/core/clipboard_hook.h"
#include "platform/core/file.h"
#include "platform/core/messages.h"
#include "platform/core/user_prompt.h"
#include "test_support.h"

using namespace imagedoc_test;
using lumitest::TempDir;

namespace {

// Goes the way an open by path goes: the registry picks a storage for the path, and that storage
// makes the document. Null means that no storage was found or that the result is not an image
// document. The caller must not delete the result, since the host destroys what is still listed.
CImgImportDocument* OpenFile(FakeHost& host, const std::string& path) {
  CDocumentStorage* s = host.registry.FindStorageForFile(path);
  return s ? dynamic_cast<CImgImportDocument*>(s->Open(&host.registry, path)) : nullptr;
}

// The bytes are PNG whatever extension the path carries. A failed write is reported as a test
// failure, but the path is still returned.
std::string WritePng(const std::filesystem::path& p, int32_t w = 6, int32_t h = 5) {
  CPNGFileConverter png;
  EXPECT_EQ(png.WritePixMap(p.string(), *PatternImage(w, h, 32)), 0);
  return p.string();
}

}  // namespace

TEST(ImageDocument, NewDocumentTitleAndWindow) {
  FakeHost host;
  // A plain new with no delete: the document lives in the global list until Close or the host's
  // destructor ends it.
  auto* doc = new CImgImportDocument(PatternImage(4, 3, 8), nullptr, 0, nullptr, kTypePNG);
  FakeView& view = host.LastView();
  EXPECT_EQ(view.document, doc);
  EXPECT_EQ(view.caption, "Image: Untitled");
  EXPECT_EQ(doc->GetTypeCode(), kTypeNewLMD);  // untitled documents are saved as the program's own
  EXPECT_FALSE(doc->HasFile());
  // FakeView starts at scale 0 and SetOutline raises anything below 1 to 1, so a 1 here shows that
  // SetOutline was called even though there is no outline.
  EXPECT_EQ(view.scale, 1);
  EXPECT_TRUE(view.focused && view.fitted);
  EXPECT_EQ(host.frames.size(), 1u);
  EXPECT_EQ(doc->GetFrame(), &view);
  // Counts begun minus ended wait cursors, so 0 means that the constructor left them balanced.
  EXPECT_EQ(host.wait, 0);
  doc->SetModified(true);
  EXPECT_EQ(view.caption, "Image: Untitled*");
  doc->InvalidateView();
  EXPECT_EQ(view.invalidated, 1);
  doc->Close();
  // The view reference is still valid after Close because the host, not the document, owns the
  // view; the document has merely detached itself.
  EXPECT_EQ(view.document, nullptr);
  EXPECT_EQ(LDocument::DocumentList().GetCount(), 0u);
}

TEST(ImageDocument, OutlineGoesToTheView) {
  FakeHost host;
  // The 500 units per em serve as a mark by which the outline is recognised once it has reached
  // the view.
  COutlineContour outline(500.0);
  new CImgImportDocument(PatternImage(4, 3, 8), &outline, 3, nullptr, kTypePNG);
  ASSERT_NE(host.LastView().outline, nullptr);
  EXPECT_EQ(host.LastView().outline->GetUnitsPerEm(), 500.0);
  EXPECT_EQ(host.LastView().scale, 3);
}

// A null frame from the host makes the constructor throw. The empty document list afterwards shows
// that no half-built document stays registered.
TEST(ImageDocument, WithoutAViewNoDocument) {
  FakeHost host;
  host.giveViews = false;
  try {
    new CImgImportDocument(PatternImage(4, 3, 8), nullptr, 0, nullptr, kTypePNG);
    FAIL() << "a document without a view was made";
  } catch (const CodedError& e) {
    EXPECT_EQ(e.Code(), 0x6E696C50);
  }
  EXPECT_EQ(LDocument::DocumentList().GetCount(), 0u);
  std::unique_ptr<CPixMap> scan = PatternImage(4, 3, 8);
  // Here the same failure comes back as 0 instead of an exception. A fresh scan is made for the
  // second call, so the test does not depend on what the failed call did with the first one.
  EXPECT_EQ(NewImageFromScan(scan), 0);
  host.giveViews = true;
  scan = PatternImage(4, 3, 8);
  EXPECT_EQ(NewImageFromScan(scan), 1);
  EXPECT_EQ(host.LastView().image->Width(), 4);
}

// A folder part of up to 40 characters, slashes included, is kept. From 41 on, just the last
// folder stays, after "/.../". That folder is itself never cut: with 39 letters the folder part
// grows from 41 characters to 45.
TEST(ImageDocument, TitleShortensLongFolders) {
  struct Case {
    std::string path;
    std::string title;
  } const cases[] = {
      {"/short/page1.png", "Image: /short/page1.png"},
      {"/" + std::string(38, 'a') + "/p.png", "Image: /" + std::string(38, 'a') + "/p.png"},  // folder part 40
      {"/" + std::string(39, 'a') + "/p.png", "Image: /.../" + std::string(39, 'a') + "/p.png"},
      {"/work/some/deeper/folders/of/a/designer/scans/page1.png", "Image: /.../scans/page1.png"},
  };
  for (const Case& c : cases) EXPECT_EQ(ImageTitleForPath(c.path), c.title) << c.path;
  EXPECT_EQ(ImageTitleForPath(""), "Image: Untitled");
}

TEST(ImageDocument, OpenSaveAsAndSave) {
  TempDir dir;
  FakeHost host;
  const std::string png = WritePng(dir / "page.png");
  CImgImportDocument* doc = OpenFile(host, png);
  ASSERT_NE(doc, nullptr);
  EXPECT_TRUE(doc->HasFile());
  EXPECT_EQ(doc->GetTypeCode(), kTypePNG);
  EXPECT_EQ(host.LastView().caption, "Image: " + png);
  EXPECT_EQ(doc->CanSaveWithoutLoss(), 1);

  doc->SetModified(true);
  EXPECT_TRUE(doc->Save());
  EXPECT_FALSE(doc->IsModified());
  // One entry after both an open and a save, so the two together add the path just once.
  EXPECT_EQ(host.recent, std::vector<std::string>{png});

  // Save As in another format: new path and type.
  const std::string tif = (dir / "page.tif").string();
  // In these tests index 3 goes with a .tif name and index 1 with a .png name; keep the name and
  // the index in step when adding answers.
  host.AnswerSaveAs(tif, 3);
  std::string chosen;
  // The save above cleared the flag. Without setting it again, the check after SaveAs would pass
  // even if SaveAs never cleared it.
  doc->SetModified(true);
  EXPECT_TRUE(doc->SaveAs(chosen, 0));
  EXPECT_EQ(chosen, tif);
  EXPECT_EQ(doc->GetTypeCode(), kTypeTIFF);
  EXPECT_FALSE(doc->IsModified());
  EXPECT_EQ(host.LastView().caption, "Image: " + tif);
  // The dialog was offered the old name without folder or extension, and the extension of the type
  // the document had before the choice.
  EXPECT_EQ(host.saveRequests.back().fileName, "page");
  EXPECT_EQ(host.saveRequests.back().defaultExt, "png");
  EXPECT_EQ(host.registry.FindStorageForFile(tif)->GetType(), kTypeTIFF);
}

// Three failures in a row on one document: Save, Save As and save on closing. The file's bytes are
// read first so that they can be compared after the failures.
TEST(ImageDocument, FailedSaveKeepsPathTypeChangesAndTheOldFile) {
  TempDir dir;
  FakeHost host;
  plat::ScriptedPrompter prompter;
  const std::string png = WritePng(dir / "page.png");
  const std::vector<uint8_t> before = lumitest::ReadFileBytes(png);
  CImgImportDocument* doc = OpenFile(host, png);
  ASSERT_NE(doc, nullptr);
  doc->SetModified(true);
  // The write stops after the new bytes are on disk but before they replace the file.
  plat::SetAtomicStageHookForTest([](plat::AtomicStage) { throw plat::FileError(plat::FileCause::diskFull, 28, "x"); });
  // The failed save shows a message, so its answer has to be queued before Save runs.
  prompter.Answer(1);
  EXPECT_FALSE(doc->Save());
  // The hook is global and would stop later writes too, so it is taken out right after the call it
  // is meant for.
  plat::SetAtomicStageHookForTest({});
  EXPECT_EQ(prompter.Asked().back().text, "Cannot write the picture file '" + png + "'.");
  EXPECT_TRUE(doc->IsModified());
  EXPECT_EQ(lumitest::ReadFileBytes(png), before);
  // Just page.png counts here; a hidden temporary file left by the stopped write is skipped by
  // VisibleFiles.
  EXPECT_EQ(VisibleFiles(dir.path()), 1);

  // Save As to another path and type that fails: the document keeps its file and type.
  plat::SetAtomicStageHookForTest([](plat::AtomicStage) { throw plat::FileError(plat::FileCause::diskFull, 28, "x"); });
  host.AnswerSaveAs((dir / "copy.tif").string(), 3);
  prompter.Answer(1);
  std::string chosen;
  EXPECT_FALSE(doc->SaveAs(chosen, 0));
  plat::SetAtomicStageHookForTest({});
  EXPECT_FALSE(std::filesystem::exists(dir / "copy.tif"));
  // Path, type, modified flag and caption are checked apart, because a Save As that switched any
  // of them before the write succeeded would leave the document pointing at a file that does not
  // exist.
  std::string path;
  doc->GetFilePath(path);
  EXPECT_EQ(path, png);
  EXPECT_EQ(doc->GetTypeCode(), kTypePNG);
  EXPECT_TRUE(doc->IsModified());
  EXPECT_EQ(host.LastView().caption, "Image: " + png + "*");

  // Closing with "save" and a save that fails keeps the document.
  plat::SetAtomicStageHookForTest([](plat::AtomicStage) { throw plat::FileError(plat::FileCause::diskFull, 28, "x"); });
  // The order matters: the first answer goes to the question whether to save, the second to the
  // message that the write failed.
  prompter.Answer(plat::IDYES);
  prompter.Answer(1);
  EXPECT_EQ(doc->CloseWithPrompt(0, 2), 0);
  plat::SetAtomicStageHookForTest({});
  EXPECT_EQ(LDocument::DocumentList().GetCount(), 1u);
  EXPECT_EQ(lumitest::ReadFileBytes(png), before);
}

TEST(ImageDocument, FormatsThatCannotSaveGoToSaveAs) {
  TempDir dir;
  FakeHost host;
  plat::ScriptedPrompter prompter;
  const std::string png = WritePng(dir / "scan.gif");
  // The document is built straight from a pattern image, so nothing decodes the file; what counts
  // is that it has a path and the GIF type.
  auto* doc = new CImgImportDocument(PatternImage(4, 3, 32), nullptr, 0, &png, kTypeGIF);
  prompter.Answer(1);  // the warning
  host.AnswerSaveAs((dir / "scan.png").string(), 1);
  EXPECT_TRUE(doc->Save());
  EXPECT_EQ(prompter.Asked()[0].style, plat::MB_ICONEXCLAMATION);
  EXPECT_EQ(doc->GetTypeCode(), kTypePNG);
  EXPECT_TRUE(std::filesystem::exists(dir / "scan.png"));
}

TEST(ImageDocument, DocumentsWithCellsAreNotRasterFiles) {
  TempDir dir;
  FakeHost host;
  plat::ScriptedPrompter prompter;
  const std::string png = WritePng(dir / "sheet.png");
  CImgImportDocument* doc = OpenFile(host, png);
  // The fake view reports these as its cell count. The file is still a PNG, but a raster format
  // can no longer hold the whole document.
  host.LastView().cells = 3;
  EXPECT_EQ(doc->CanSaveWithoutLoss(), 0);
  prompter.Answer(1);
  EXPECT_FALSE(doc->Save());
  EXPECT_EQ(prompter.Asked()[0].text, "This document cannot be saved as a PNG Image.");
  // The filter of Save As offers no raster format then.
  SSaveAsResult result;
  uint32_t type = kTypePNG;
  // No Save As answer is queued, so the dialog counts as cancelled and the result is 0. The
  // request is recorded all the same, which lets the filter be checked.
  EXPECT_EQ(host.registry.SaveAsForDocument("t", doc, result, type, StorageFlag::save, ""), 0);
  EXPECT_EQ(host.saveRequests.back().filter, "|");

  struct Case {
    bool hasFile;
    int32_t cells;
    uint32_t type;
    int32_t lossless;
  } const cases[] = {{false, 0, kTypePNG, 0}, {true, 0, kTypePNG, 1}, {true, 2, kTypeNewLMD, 1}, {true, 2, kTypeTIFF, 0}};
  // Without a file the answer is 0 even with no cells. With a file, a raster type is lossless as
  // long as there are no cells, while kTypeNewLMD keeps two cells and TIFF does not.
  for (const Case& c : cases) {
    auto* d = new CImgImportDocument(PatternImage(2, 2, 8), nullptr, 0, c.hasFile ? &png : nullptr, c.type);
    host.LastView().cells = c.cells;
    EXPECT_EQ(d->CanSaveWithoutLoss(), c.lossless) << c.hasFile << " " << c.cells << " " << c.type;
  }
}

TEST(ImageDocument, RevertReadsTheFileAgain) {
  TempDir dir;
  FakeHost host;
  const std::string png = WritePng(dir / "page.png", 6, 5);
  CImgImportDocument* doc = OpenFile(host, png);
  // Swapping in a 2 x 2 image makes the width tell the source apart: 6 after Revert can come from
  // nowhere but the file.
  host.LastView().image = PatternImage(2, 2, 1);
  doc->SetModified(true);
  doc->Revert();
  EXPECT_EQ(host.LastView().image->Width(), 6);
  EXPECT_FALSE(doc->IsModified());
  auto* untitled = new CImgImportDocument(PatternImage(2, 2, 8), nullptr, 0, nullptr, kTypePNG);
  // An untitled document has no file to read again, so Revert throws.
  EXPECT_THROW(untitled->Revert(), CodedError);
}

TEST(ImageDocument, NewImageFromTheDialog) {
  FakeHost host;
  // With no answer queued the dialog is cancelled, yet the offer it opened with is recorded, which
  // is how the 640 x 480 default is seen.
  EXPECT_EQ(NewImageDocument(), nullptr);  // cancelled
  ASSERT_EQ(host.offered.size(), 1u);
  EXPECT_EQ(host.offered[0].width, 640);
  EXPECT_EQ(host.offered[0].height, 480);
  EXPECT_FALSE(host.offered[0].useClipboard);
  host.newImageAnswers.push_back(SNewImageChoice{300, 200, 8, 1, false});
  CImgImportDocument* doc = NewImageDocument();
  ASSERT_NE(doc, nullptr);
  const CPixMap& image = *host.LastView().image;
  EXPECT_EQ(image.Width(), 300);
  EXPECT_EQ(image.Height(), 200);
  EXPECT_EQ(image.GetDepth(), 8);
  // The mask drops the top byte, so just the colour is compared: a new image is white.
  EXPECT_EQ(image.GetPixelColor(10, 10).Word() & 0xffffff, 0xffffffu);
  EXPECT_EQ(host.LastView().caption, "Image: Untitled");
}

TEST(ImageDocument, NewImageTakesTheChosenColourTable) {
  FakeHost host;
  ASSERT_EQ(GetColorTableArray(), nullptr);
  // This array is never passed to NewImageDocument, which has to find it through the global; hence
  // the check above that no other array is in place.
  ColorTableArray tables;
  PaletteRef second = NewPalette(256);
  // Makes a palette unlike a standard one: entry 9, which is compared below, becomes 9, 7, 246.
  for (int i = 1; i < 256; ++i) second->SetEntry(i, PaletteEntry{uint8_t(i), 7, uint8_t(255 - i), 0});
  const int32_t index = tables.Append(new CColorTable("Second", 8, second, false));
  ASSERT_GE(index, 1);
  struct Case {
    int32_t table;
    bool chosen;  // else the depth's standard palette
  } const cases[] = {{index, true}, {index + 5, false}};
  // The index that Append returned selects the added table. Five past it names no table, and the
  // image falls back without failing.
  for (const Case& c : cases) {
    host.newImageAnswers.push_back(SNewImageChoice{20, 10, 8, c.table, false});
    ASSERT_NE(NewImageDocument(), nullptr);
    const PaletteRef& p = host.LastView().image->GetPalette();
    EXPECT_EQ(p && p->Entry(9) == second->Entry(9), c.chosen) << c.table;
  }
}

TEST(ImageDocument, NewImageTakesTheClipboardsDrawingOrPicture) {
  FakeHost host;
  plat::MemoryClipboard clipboard;
  auto put = [&](const char* format, const std::string& text) {
    clipboard.contents[plat::RegisterClipboardFormatName(format)].assign(text.begin(), text.end());
  };
  // The two drawings differ in width, 40 against 60, so the width offered tells which clipboard
  // format was read.
  const std::string eps = "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 40 20\n%%EndProlog\n"
                          "0 0 m 40 0 l 40 20 l 0 20 l f\n";
  const std::string wider = "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 60 20\n%%EndProlog\n"
                            "0 0 m 60 0 l 60 20 l 0 20 l f\n";

  // Nothing there: the plain size, no clipboard size, a blank image.
  ASSERT_EQ(NewImageDocument(), nullptr);
  ASSERT_EQ(host.offered.size(), 1u);
  EXPECT_FALSE(host.offered[0].clipboardSizeAvailable);
  EXPECT_EQ(host.offered[0].width, 640);

  // A drawing: its size offered ("Adobe AI3" first), rendered at the size chosen with its outline.
  put("Encapsulated PostScript", wider);
  put("Adobe AI3", eps);
  SNewImageChoice fromDrawing{80, 40, 32, 1, false, true};
  host.newImageAnswers.push_back(fromDrawing);
  ASSERT_NE(NewImageDocument(), nullptr);
  EXPECT_TRUE(host.offered.back().clipboardSizeAvailable);
  EXPECT_EQ(host.offered.back().clipboardWidth, 40);
  EXPECT_EQ(host.offered.back().clipboardHeight, 20);
  const FakeView& drawn = host.LastView();
  ASSERT_TRUE(drawn.image);
  // Depth 32 was chosen, but a drawing is rendered in one bit. The size is twice the 40 x 20 box,
  // and the pixel tested next is the middle of the filled rectangle.
  EXPECT_EQ(drawn.image->GetDepth(), 1);
  EXPECT_EQ(drawn.image->Width(), 80);
  EXPECT_NE(drawn.image->GetPixel(40, 20), 0u);
  ASSERT_TRUE(drawn.outline);
  // Unchecked, the same offer gives a blank image of the chosen kind.
  host.newImageAnswers.push_back(SNewImageChoice{30, 10, 8, 1, true, false});
  ASSERT_NE(NewImageDocument(), nullptr);
  EXPECT_EQ(host.LastView().image->GetDepth(), 8);
  EXPECT_FALSE(host.LastView().outline);

  // A picture: copied at its own size, scaled to another, in the depth chosen.
  clipboard.contents.clear();
  auto picture = std::make_unique<CPixMap>(plat::Rect{0, 0, 4, 2}, 32);
  // Columns 0 and 1 are red and columns 2 and 3 white, so the left and right edges stay distinct
  // after scaling.
  for (int32_t y = 0; y < 2; ++y)
    for (int32_t x = 0; x < 4; ++x)
      picture->SetPixel(x, y, picture->ColorToPixel(x < 2 ? SColorRGBA(255, 0, 0, 0) : SColorRGBA(255, 255, 255, 255)));
  const std::string file = EncodeBmp(*picture);
  // A packed bitmap: the information header and the rows, without the file header and the
  // file's spare colour entry.
  std::vector<uint8_t>& dib = clipboard.contents[plat::CF_DIB];
  // Bytes 0 to 13 are the file header, 14 to 53 the 40-byte information header and 54 to 57 the
  // spare entry, so the rows start at 58.
  dib.assign(file.begin() + 14, file.begin() + 54);
  dib.insert(dib.end(), file.begin() + 58, file.end());
  struct Case {
    int32_t width, height, depth;
  } const cases[] = {{4, 2, 32}, {8, 4, 32}, {8, 4, 8}};
  for (const Case& c : cases) {
    host.newImageAnswers.push_back(SNewImageChoice{c.width, c.height, c.depth, 1, true, true});
    ASSERT_NE(NewImageDocument(), nullptr);
    EXPECT_EQ(host.offered.back().clipboardWidth, 4);
    const CPixMap& image = *host.LastView().image;
    EXPECT_EQ(image.Width(), c.width);
    EXPECT_EQ(image.GetDepth(), c.depth);
    // The right edge comes from a white column and the left edge from a red one, which counts as
    // dark. Bounds are used because an 8-bit image can hold just the colours of its palette.
    EXPECT_LT(ColorDarkness(image.GetPixelColor(c.width - 1, 0)), 20) << c.width << " " << c.depth;
    EXPECT_GT(ColorDarkness(image.GetPixelColor(0, c.height - 1)), 200) << c.width << " " << c.depth;
  }
}
