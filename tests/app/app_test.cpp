// The application object on the headless harness: start-up, opening files, the shell's open
// command, closing, settings across runs.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "app/brushes_panel.h"
#include "app/image_frame.h"
#include "app/pixwright.h"
#include "bitmapfont/actions/converter_hooks.h"
#include "bitmapfont/actions/metrics_import.h"
#include "editor/tools/brushes_file.h"
#include "editor/tools/draw_brush.h"
#include "foundation/data_folders.h"
#include "engine/core/engine_prefs.h"
#include "foundation/ldocument.h"
#include "imagedoc/dialogs/imagedoc_dialogs_res.h"
#include "imagedoc/io/raster_converters.h"
#include "outlinefont/tables/glyph_lists.h"
#include "pixmap/core/pix_map.h"
#include "platform/core/paths.h"
#include "platform/test/harness.h"
#include "platform/ui/single_instance.h"
#include "platform/ui/ui_testing.h"
#include "resources/kv_res.h"
#include "resources/lumitrac_resources.h"
#include "test_support.h"
#include "app_fixture.h"
#include "ui/dialogs/service_button.h"

using namespace plat;
namespace fs = std::filesystem;
using lumitest::TempDir;


// Pins start-up twice: first the trace of step names, then the state the steps leave behind, such
// as preferences, clipboard formats, converters, filters and bars. A step that is added, renamed
// or moved has to be entered in the expected list at the same place.
TEST_F(AppTest, StartUpRunsItsStepsInOrder) {
  // Switched off beforehand, so that the true read after InitInstance can only have come from
  // start-up.
  SetServiceButtonTheme(false);
  ASSERT_TRUE(app().InitInstance());
  EXPECT_TRUE(ServiceButtonTheme()) << "the buttons draw themed";
  const std::vector<std::string> expected = {"command line",
                                             "recent files",
                                             "application set-up",
                                             "settings",
                                             "engine preferences",
                                             "clipboard formats",
                                             "data folders",
                                             "keyword table",
                                             "render pools",
                                             "glyph names",
                                             "encodings and code pages",
                                             "palettes",
                                             "colour tables and name ranges",
                                             "scanner link",
                                             "image converters",
                                             "brushes",
                                             "main frame",
                                             "file drops",
                                             "leftover temporary files",
                                             "main window shown",
                                             "start-up finished"};
  // The whole vectors are compared, so an extra or missing step fails just as a swapped pair does.
  EXPECT_EQ(app().StartupTrace(), expected);
  ASSERT_NE(app().MainFrame(), nullptr);
  EXPECT_EQ(app().GetMainWnd(), app().MainFrame());
  EXPECT_TRUE(app().MainFrame()->IsWindowVisible());
  EXPECT_TRUE(app().StartupFinished());
  EXPECT_EQ(Documents(), 0u);  // "CreateAtStartup" is 0
  // What start-up set up.
  EXPECT_EQ(EnginePrefs().value1, 850);
  EXPECT_EQ(EnginePrefs().value2, -250);
  const SClipboardFormats& f = ClipboardFormats();
  std::vector<uint32_t> ids = {f.pixMapData, f.glyphsStream, f.relativeOffset, f.classId, f.fontItems,
                               f.encapsulatedPostScript, f.adobeAI3, f.separatedCells};
  // Sorting brings a zero to the front and equal ids next to each other. One look at ids[0] then
  // shows that none is zero, and std::unique returning the end shows that all eight differ.
  std::sort(ids.begin(), ids.end());
  EXPECT_NE(ids[0], 0u);
  EXPECT_EQ(std::unique(ids.begin(), ids.end()), ids.end());
  // PNG, JPEG, GIF, TIFF, EPS, the older and the newer document, BMP.
  EXPECT_EQ(app().ImageFileConverters().GetCount(), 8);
  // Positions matter here: the open filter checked below lists its entries in the same order as
  // the converters, after the entry that joins all patterns.
  EXPECT_EQ(app().ImageFileConverters().StorageAt(2)->GetType(), kTypeGIF);
  EXPECT_EQ(app().ImageFileConverters().StorageAt(3)->GetType(), kTypeTIFF);
  EXPECT_EQ(app().ImageFileConverters().StorageAt(4)->GetType(), kTypeEPSF);
  EXPECT_EQ(app().ImageFileConverters().StorageAt(5)->GetType(), kTypeLMD);
  EXPECT_EQ(app().ImageFileConverters().StorageAt(6)->GetType(), kTypeNewLMD);
  EXPECT_EQ(app().ImageFileConverters().StorageAt(7)->GetType(), kTypeBMP);
  EXPECT_EQ(app().FontFileConverters().GetCount(), 0);
  // The bitmap font finds the same converters through its hooks.
  ASSERT_NE(GetConverterRegistry(), nullptr);
  // Asserted before the next line follows the pointer, since a type without a converter would give
  // null.
  ASSERT_NE(GetConverterRegistry()->FindByType(kTypeJPEG, 2), nullptr);
  EXPECT_EQ(GetConverterRegistry()->FindByType(kTypeJPEG, 2)->Extension(), ".jpg");
  EXPECT_EQ(app().ContextMenu("Image Selection Menu"), 318u);
  EXPECT_EQ(app().ContextMenu("Image Context Menu"), 319u);
  EXPECT_EQ(app().Palettes().GetCount(), 4u);
  EXPECT_GE(GetGlyphAliases().Find("Aacute", 0), 0);  // the recipes of composed glyph names
  // The filter is made of pairs, a text and its patterns, parted by "|" and ended by "||". The
  // first pair joins the patterns of every image converter, so a new converter changes this text
  // in two places: the joined list and a pair of its own.
  EXPECT_EQ(app().OpenDialogFilter(),
            "All readable files|*.png;*.jpg;*.jpeg;*.gif;*.tif;*.tiff;*.eps;*.lmd;*.lt;*.bmp|PNG Image (*.png)|*.png|"
            "JPEG Image (*.jpg;*.jpeg)|*.jpg;*.jpeg|GIF Image (*.gif)|*.gif|TIFF File (*.tif;*.tiff)|*.tif;*.tiff|"
            "Encapsulated PostScript File (*.eps)|*.eps|Lumitrac Document (*.lmd)|*.lmd|Lumitrac 4 Document (*.lt)|*.lt|"
            "Picture (Windows BMP file) (*.bmp)|*.bmp|"
            "All files (*.*)|*.*||");
  EXPECT_EQ(app().ImportDialogFilter(), app().OpenDialogFilter());
  // The main frame's bars.
  EXPECT_NE(app().MainFrame()->GetControlBar(ID_STANDARD_TOOLBAR), nullptr);
  EXPECT_EQ(app().MainFrame()->StatusBarCtrl().GetCount(), 1);
  ASSERT_NE(app().MainFrame()->GetMenu(), nullptr);
  EXPECT_NE(app().MainFrame()->GetMenu()->FindItem(ID_FILE_OPEN), nullptr);
}

// New runs inside InitInstance here, so both the settings and the answer to its dialog have to be
// in place before that call.
TEST_F(AppTest, CreateAtStartupRunsNewOnce) {
  app().Settings().General.CreateAtStartup = 1;
  // Written to the profile as well as to the settings object, because start-up has a settings step
  // of its own that runs after this point.
  AppProfile()->WriteInt("General", "OptionsVersion", 1);
  AppProfile()->WriteInt("General", "CreateAtStartup", 1);
  AppProfile()->WriteInt("General", "ColorMode", 2);
  // New asks for the size and colours; the offered ones are taken.
  h().ScriptDialog([&](Wnd& w) { h().ClickButton(w, IDOK); }, "New Image");
  ASSERT_TRUE(app().InitInstance());
  // Zero answers left proves that the dialog did come up; an answer nobody asked for would still
  // be waiting.
  EXPECT_EQ(h().PendingAnswers(), 0u);
  EXPECT_EQ(app().StartupTrace().back(), "new image at start");
  ASSERT_EQ(Documents(), 1u);
  // The document list counts from 1, so ItemAt(1) is the first document and not the second.
  auto* doc = dynamic_cast<CImgImportDocument*>(*LDocument::DocumentList().ItemAt(1));
  ASSERT_NE(doc, nullptr);
  // The size and depth come from the dialog's offered values, as the script presses OK without
  // typing anything.
  EXPECT_EQ(doc->GetView()->GetImage()->Width(), 640);
  EXPECT_EQ(doc->GetView()->GetImage()->GetDepth(), 8);
  EXPECT_EQ(static_cast<Wnd*>(doc->GetFrame())->GetWindowText(), "Image: Untitled");
}

// Follows a picture from a file through Edit Copy into the New dialog and out into a second
// document. The size 40 by 30 differs from the 640 width New offers otherwise, so the fields show
// whether the clipboard was used.
TEST_F(AppTest, FileNewOffersThePictureEditCopyPutOnTheClipboard) {
  TempDir dir;
  // White, with a black block on the left half.
  const std::string a = (dir / "a.png").string();
  {
    CPixMap page(Rect{0, 0, 40, 30}, 32);
    // The halves differ, so a blank page of either colour cannot pass the pixel checks at the end:
    // x from 0 to 19 is black, x from 20 to 39 is white.
    for (int32_t y = 0; y < 30; ++y)
      for (int32_t x = 0; x < 40; ++x) page.SetPixel(x, y, x < 20 ? 0xff000000u : 0xffffffffu);
    ASSERT_EQ(CPNGFileConverter().WritePixMap(a, page), 0);
  }
  ASSERT_TRUE(app().InitInstance());
  ASSERT_TRUE(app().OpenDocumentFile(a));
  CImageDocFrame* frame = FirstImageFrame();
  ASSERT_NE(frame, nullptr);
  // Copy goes to the view holder of the image's frame, while New further down goes to the main
  // frame.
  frame->GetViewHolder()->SendMessage(WM_COMMAND, ID_EDIT_COPY);
  bool offered = false, checked = false;
  std::string width, height;
  // The script notes the state of the controls before it presses OK, since the dialog is gone by
  // the time SendMessage returns. The checks on the noted values follow outside.
  h().ScriptDialog(
      [&](Wnd& w) {
        offered = w.GetDlgItem(IDC_NEW_CLIPBOARD)->IsWindowEnabled();
        checked = w.IsDlgButtonChecked(IDC_NEW_CLIPBOARD) != 0;
        width = w.GetDlgItemText(IDC_NEW_WIDTH);
        height = w.GetDlgItemText(IDC_NEW_HEIGHT);
        h().ClickButton(w, IDOK);
      },
      "New Image");
  app().MainFrame()->SendMessage(WM_COMMAND, ID_FILE_NEW_IMAGE);
  EXPECT_EQ(h().PendingAnswers(), 0u);
  EXPECT_TRUE(offered);
  EXPECT_TRUE(checked);
  EXPECT_EQ(width, "40");
  EXPECT_EQ(height, "30");
  ASSERT_EQ(Documents(), 2u);
  // The opened file is document 1, so the one New made is document 2.
  auto* made = dynamic_cast<CImgImportDocument*>(*LDocument::DocumentList().ItemAt(2));
  ASSERT_NE(made, nullptr);
  const CPixMap& image = *made->GetView()->GetImage();
  ASSERT_EQ(image.Width(), 40);
  ASSERT_EQ(image.Height(), 30);
  // The copied picture, not a blank page.
  EXPECT_EQ(image.GetPixelColor(5, 15).Word() & 0xFFFFFF, 0u);
  // The mask drops the top byte and leaves the colour. x 35 lies in the white half and x 5, read
  // just before, in the black one.
  EXPECT_EQ(image.GetPixelColor(35, 15).Word() & 0xFFFFFF, 0xFFFFFFu);
}

// Two ways in, OpenWorker and the shell command, share one queue while start-up has not finished.
// InitInstance empties it, and the order of arrival decides the order of the documents.
TEST_F(AppTest, PathsBeforeStartUpFinishedWaitThenOpenInOrder) {
  TempDir dir;
  const std::string a = WriteImage(dir / "a.png", kTypePNG);
  const std::string b = WriteImage(dir / "b.tif", kTypeTIFF);
  // The result is 1 although nothing is open yet: taking the path into the queue counts as
  // success.
  EXPECT_EQ(app().OpenWorker(a), 1);
  EXPECT_EQ(app().OnDDECommand("[open(\"" + b + "\")]"), true);
  EXPECT_EQ(app().PendingPaths(), (std::vector<std::string>{a, b}));
  EXPECT_EQ(Documents(), 0u);
  ASSERT_TRUE(app().InitInstance());
  EXPECT_TRUE(app().PendingPaths().empty());
  EXPECT_EQ(DocumentPaths(), (std::vector<std::string>{a, b}));
  // The recent list runs newest first, so it is the reverse of the order in which the documents
  // opened.
  EXPECT_EQ(RecentFiles(), (std::vector<std::string>{b, a}));
}

// Opening a path that is already open must add no document and only bring its window forward. The
// second file is opened in between so that there is a change of active window to see.
TEST_F(AppTest, OpeningTheSamePathActivatesItsWindow) {
  TempDir dir;
  const std::string a = WriteImage(dir / "a.jpg", kTypeJPEG);
  const std::string other = WriteImage(dir / "other.png", kTypePNG);
  ASSERT_TRUE(app().InitInstance());
  ASSERT_TRUE(app().OpenDocumentFile(a));
  ASSERT_TRUE(app().OpenDocumentFile(other));
  EXPECT_EQ(Documents(), 2u);
  auto* first = dynamic_cast<CImgImportDocument*>(*LDocument::DocumentList().ItemAt(1));
  // Checked before the path is opened again; otherwise the later check of the active window would
  // prove nothing.
  EXPECT_NE(app().MainFrame()->MDIGetActive(), first->GetFrame());
  EXPECT_TRUE(app().OpenDocumentFile(a));
  EXPECT_EQ(Documents(), 2u);
  EXPECT_EQ(app().MainFrame()->MDIGetActive(), first->GetFrame());
  // The paths compare byte for byte: another spelling of the same file is another document.
  EXPECT_TRUE(app().OpenDocumentFile((dir / "." / "a.jpg").string()));
  // The extra "." names the same file on disk but makes a different string, so a third document
  // appears.
  EXPECT_EQ(Documents(), 3u);
}

// Three different failures end in the same message and the same false: contents that are not a
// picture, a path that does not exist, and a folder.
TEST_F(AppTest, FilesNoConverterTakesAndMissingFiles) {
  TempDir dir;
  lumitest::WriteFileBytes(dir / "notes.png", std::vector<uint8_t>{'t', 'e', 'x', 't'});
  ASSERT_TRUE(app().InitInstance());
  struct Case {
    std::string path;
    bool result;
  } const cases[] = {{(dir / "notes.png").string(), false}, {(dir / "missing.png").string(), false},
                     {dir.path().string(), false}};
  for (const Case& c : cases) {
    // Declared inside the loop, so the text of an earlier case cannot satisfy a later one.
    std::string text;
    // Each case raises a message of its own, so an answer is queued anew for every round, before
    // the open that needs it.
    AnswerMessage(IDOK, &text);
    EXPECT_EQ(app().OpenDocumentFile(c.path), c.result) << c.path;
    EXPECT_EQ(text, "Cannot read from the file '" + c.path + "'.\nFile is damaged or contains invalid data.");
    EXPECT_EQ(h().AskedSoFar().back().title, "Lumitrac 5");
  }
  EXPECT_EQ(Documents(), 0u);
}

// The unreadable file is dropped between two good ones. It has to give its message and leave the
// file after it to open as usual.
TEST_F(AppTest, DroppedFilesOpenInTheOrderTheyCame) {
  TempDir dir;
  const std::string a = WriteImage(dir / "a.tif", kTypeTIFF);
  const std::string b = WriteImage(dir / "b.png", kTypePNG);
  const std::string notes = (dir / "notes.png").string();
  lumitest::WriteFileBytes(notes, std::vector<uint8_t>{'t', 'e', 'x', 't'});
  ASSERT_TRUE(app().InitInstance());
  EXPECT_TRUE(app().MainFrame()->GetExStyle() & WS_EX_ACCEPTFILES);
  std::string text;
  AnswerMessage(IDOK, &text);
  // Over the image area, where the windows of the documents go.
  ASSERT_TRUE(uitest::DropFilesOn(*app().MainFrame(), {b, notes, a}, {200, 200}));
  EXPECT_EQ(text, "Cannot read from the file '" + notes + "'.\nFile is damaged or contains invalid data.");
  // The order is that of the drop, b before a, and not that of the names. The failed file is in
  // neither this list nor the recent one.
  ASSERT_EQ(DocumentPaths(), (std::vector<std::string>{b, a}));
  EXPECT_EQ(RecentFiles(), (std::vector<std::string>{a, b}));
  // Dropped again, an open file comes to the front instead of opening twice.
  ASSERT_TRUE(uitest::DropFilesOn(*app().MainFrame(), {b}, {200, 200}));
  // b was the first document while a, opened last, came after it, so the second drop has to change
  // the active window without changing the count.
  EXPECT_EQ(Documents(), 2u);
  EXPECT_EQ(app().MainFrame()->MDIGetActive(),
            dynamic_cast<CImgImportDocument*>(*LDocument::DocumentList().ItemAt(1))->GetFrame());
}

// The desktop offers the program for the types its launcher lists: each must have a converter
// that opens it.
TEST_F(AppTest, TheLauncherListsOnlyTypesThatOpen) {
  const fs::path source = lumitest::SourceDir();
  std::ifstream launcher(source / "desktop" / "lumitrac.desktop");
  ASSERT_TRUE(launcher.good()) << source;
  std::string line, listed;
  // Only the value after "MimeType=" is kept, and those nine characters are what substr(9) skips.
  // Should several lines match, the last one counts.
  while (std::getline(launcher, line))
    if (line.rfind("MimeType=", 0) == 0) listed = line.substr(9);
  // A type the launcher names but this table does not is counted as not opening, so a type added
  // to the launcher needs an entry here too.
  const std::map<std::string, uint32_t> typeOf = {
      {"image/png", kTypePNG},   {"image/jpeg", kTypeJPEG},  {"image/tiff", kTypeTIFF},
      {"image/gif", kTypeGIF},   {"image/x-eps", kTypeEPSF}, {"image/bmp", kTypeBMP},
      {"application/x-lumitrac-document", kTypeNewLMD},       {"application/x-lumitrac-old-document", kTypeLMD}};
  ASSERT_TRUE(app().InitInstance());
  std::vector<std::string> types;
  // Splits the list at each ";". With "image/png;image/gif;" the ends are 9 and 19, and the next
  // start, 20, equals the size and stops the loop. A last type without ";" ends at the size,
  // because std::min caps the npos that find returns.
  for (size_t at = 0, end; at < listed.size(); at = end + 1) {
    end = std::min(listed.find(';', at), listed.size());
    // Skips empty pieces, such as one between two semicolons in a row.
    if (end > at) types.push_back(listed.substr(at, end - at));
  }
  // Without this check a launcher with no types would pass, as the loop below would have nothing
  // to test.
  ASSERT_FALSE(types.empty());
  for (const std::string& type : types) {
    const auto it = typeOf.find(type);
    // The iterator is tested first, because it->second must not be read at the end of the map.
    const bool opens = it != typeOf.end() &&
                       app().ImageFileConverters().FindStorageByType(it->second, StorageFlag::open) != nullptr;
    EXPECT_TRUE(opens) << type;
  }
}

// Tries the command three ways: directly with good and bad texts, through the main window at its
// length limit, and past the command text for a path that holds quotes.
TEST_F(AppTest, ShellOpenCommand) {
  TempDir dir;
  const std::string a = WriteImage(dir / "a.png", kTypePNG);
  ASSERT_TRUE(app().InitInstance());
  struct Case {
    std::string command;
    bool handled;
    // The count stays 1 through the refused commands, as the first case has already opened the
    // file.
    size_t documents;
  } const cases[] = {
      {"[open(\"" + a + "\")]", true, 1},
      {"[open(\"" + a, false, 1},          // no closing quote
      {"[print(\"" + a + "\")]", false, 1},  // another command
  };
  for (const Case& c : cases) {
    EXPECT_EQ(app().OnDDECommand(c.command), c.handled) << c.command;
    EXPECT_EQ(Documents(), c.documents) << c.command;
  }
  // Through the main window: 519 characters run, 520 do not.
  const std::string b = WriteImage(dir / "b.png", kTypePNG);
  std::string command = "[open(\"" + b + "\")]";
  // resize pads with blanks behind the closing bracket, so the command itself stays whole and only
  // its length changes. The blanks do not keep it from running.
  command.resize(519, ' ');
  app().MainFrame()->SendMessage(WM_DDE_EXECUTE, 0, reinterpret_cast<LPARAM>(command.c_str()));
  EXPECT_EQ(Documents(), 2u);
  const std::string c = WriteImage(dir / "c.png", kTypePNG);
  command = "[open(\"" + c + "\")]";
  // One character more than before. The path is a new file, so an unchanged count means that the
  // command was not run, not that the file was open already.
  command.resize(520, ' ');
  app().MainFrame()->SendMessage(WM_DDE_EXECUTE, 0, reinterpret_cast<LPARAM>(command.c_str()));
  EXPECT_EQ(Documents(), 2u);
  // A forwarded path with a quote in it skips the command text.
  const std::string quoted = WriteImage(dir / "say \"hi\".png", kTypePNG);
  // The open command marks the ends of its path with quotes, so a path with quotes of its own
  // cannot be told apart in it. OpenForwardedPath takes the plain path instead.
  app().OpenForwardedPath(quoted);
  EXPECT_EQ(Documents(), 3u);
}

// Goes from one changed document kept by Cancel, through a program close that is cancelled, to a
// close that discards the change. Every stage relies on the documents the stage before has left.
TEST_F(AppTest, CloseAllAndClosingTheProgramAskForChangedDocuments) {
  TempDir dir;
  ASSERT_TRUE(app().InitInstance());
  ASSERT_TRUE(app().OpenDocumentFile(WriteImage(dir / "a.png", kTypePNG)));
  ASSERT_TRUE(app().OpenDocumentFile(WriteImage(dir / "b.png", kTypePNG)));
  // Item 2 is b.png, the file opened last; a.png stays unchanged and must close without a
  // question.
  auto* changed = dynamic_cast<CImgImportDocument*>(*LDocument::DocumentList().ItemAt(2));
  changed->SetModified(true);
  // The changed one is kept (Cancel), the other goes.
  h().ScriptDialog([](Wnd& w) {
    EXPECT_EQ(w.GetDlgItemText(IDC_SC_STATEMENT), "You have unsaved changes in the image you are closing:");
    EXPECT_EQ(w.GetDlgItemText(IDC_SC_QUESTION), "Do you want to save this image?");
    EXPECT_EQ(w.GetDlgItemText(IDC_SC_SAVE), "&Yes, save the image");
    static_cast<Dialog&>(w).EndDialog(IDCANCEL);
  }, "Attention!");
  app().MainFrame()->SendMessage(WM_COMMAND, ID_WINDOW_CLOSE_ALL);
  h().Pump();
  EXPECT_EQ(Documents(), 1u);
  EXPECT_EQ(app().MainFrame()->Children().size(), 1u);
  // Closing the program: Cancel keeps it open with its window.
  h().AnswerDialog(IDCANCEL, "Attention!");
  app().MainFrame()->SendMessage(WM_CLOSE);
  h().Pump();
  ASSERT_NE(app().MainFrame(), nullptr);
  EXPECT_EQ(Documents(), 1u);
  // "&No" closes without saving, and the program's window goes.
  h().AnswerDialog(IDOK, "Attention!");
  app().MainFrame()->SendMessage(WM_CLOSE);
  h().Pump();
  EXPECT_EQ(Documents(), 0u);
  // The frame pointer reads null once the window is gone, so nothing after this point may go
  // through MainFrame().
  EXPECT_EQ(app().MainFrame(), nullptr);
}

// A save that fails must stop the close it belongs to; otherwise the user's changes would be lost
// together with the window.
TEST_F(AppTest, ClosingAfterAFailedSaveKeepsTheDocument) {
  TempDir dir;
  ASSERT_TRUE(app().InitInstance());
  const std::string a = WriteImage(dir / "a.png", kTypePNG);
  ASSERT_TRUE(app().OpenDocumentFile(a));
  auto* doc = dynamic_cast<CImgImportDocument*>(*LDocument::DocumentList().ItemAt(1));
  doc->SetModified(true);
  fs::remove(a);
  fs::create_directory(a);  // the file's place is now a folder: the save cannot replace it
  // Two answers are queued in the order they are needed: Yes to the question about saving, then OK
  // to the message that the file could not be written.
  h().AnswerDialog(IDYES, "Attention!");
  std::string text;
  AnswerMessage(IDOK, &text);
  // The close goes to the document's own frame, so only this window is at stake and the program
  // stays open.
  static_cast<Wnd*>(doc->GetFrame())->SendMessage(WM_CLOSE);
  h().Pump();
  EXPECT_EQ(text, "Cannot write the picture file '" + a + "'.");
  ASSERT_EQ(Documents(), 1u);
  // The modified mark has to outlive the failed save, as it is what makes a close ask about the
  // document.
  EXPECT_TRUE(doc->IsModified());
  EXPECT_TRUE(fs::is_directory(a));
}

TEST_F(AppTest, SettingsSurviveARestart) {
  ASSERT_TRUE(app().InitInstance());
  app().Settings().Editor.GridZoom = 7;
  app().Settings().Tracer.CurveFit = 2.5f;
  app().Settings().ImageImport.Prefix = "glyph";
  app().Settings().Editor.LastTextFont.SetFaceName("DejaVu Sans");
  // ExitInstance puts the settings into the profile, so the changes above have to come before it.
  app().ExitInstance();
  // Copied by value after the exit, because the settings object goes with the harness while the
  // comparison is still to come.
  const SAppSettings saved = app().Settings();
  ASSERT_TRUE(fs::exists(ProfilePath()));
  // A second run of the program reads them back.
  harness_.reset();
  harness_ = std::make_unique<test::Harness>(
      [](int argc, char** argv) -> std::unique_ptr<App> { return std::make_unique<CPixwright>(argc, argv); });
  ASSERT_TRUE(app().InitInstance());
  EXPECT_EQ(app().Settings(), saved);
  // Checks one known value by itself, in case both sides of the comparison above held the same
  // defaults.
  EXPECT_EQ(app().Settings().Editor.GridZoom, 7);
  fs::remove(ProfilePath());
}

// The brush presets go to the user's copy of the brushes file at exit and come back from it; the
// current brush goes to "DrawingState" as its view closes and comes back at the first view.
TEST_F(AppTest, BrushesAndTheCurrentBrushSurviveARestart) {
  TempDir dir;
  // The current brush and the mark that its state has been read are reached without the
  // application object. A new harness does not clear them, so the test resets both before each
  // start.
  ResetDrawingStateRead();
  ResetCurrentBrush();
  ASSERT_TRUE(app().InitInstance());
  EXPECT_EQ(CurrentBrush().Params(), (BRUSHPARAMS{70, 70, 80, 20})) << "the Brushes panel's values, before any view";
  EXPECT_GT(BrushPresets().Count(), 0) << "the shipped presets";
  // The number of shipped presets is taken from the program and not written down here, so changing
  // the shipped file does not break the test.
  const int32_t shipped = BrushPresets().Count();
  BrushPresets().Add({33, 40, 70, 15});
  ASSERT_TRUE(app().OpenDocumentFile(WriteImage(dir / "a.png", kTypePNG)));
  h().Pump();
  // Set while the view is open, since closing the view is what stores the brush. The numbers are
  // size, hardness, roundness and angle.
  CurrentBrush().SetParams({25, 80, 60, 30});
  app().MainFrame()->SendMessage(WM_COMMAND, ID_WINDOW_CLOSE_ALL);
  h().Pump();
  ASSERT_EQ(Documents(), 0u);
  app().ExitInstance();
  const std::string user = DataFolders().applicationPathUser + "data/brushes.dat";
  ASSERT_TRUE(fs::exists(user));

  harness_.reset();
  ResetDrawingStateRead();
  ResetCurrentBrush();
  // Empties the list in memory, so the added preset can only come back from the user's file.
  BrushPresets().Clear();
  harness_ = std::make_unique<test::Harness>(
      [](int argc, char** argv) -> std::unique_ptr<App> { return std::make_unique<CPixwright>(argc, argv); });
  ASSERT_TRUE(app().InitInstance());
  // One more than shipped: the user's file takes the place of the shipped presets and is not added
  // to them.
  EXPECT_EQ(BrushPresets().Count(), shipped + 1);
  EXPECT_GE(BrushPresets().IndexOf({33, 40, 70, 15}), 0);
  EXPECT_EQ(CurrentBrush().Params(), (BRUSHPARAMS{70, 70, 80, 20}))
      << "the Brushes panel's values until the first view reads its own";
  ASSERT_TRUE(app().OpenDocumentFile(WriteImage(dir / "b.png", kTypePNG)));
  EXPECT_EQ(CurrentBrush().Params(), (BRUSHPARAMS{25, 80, 60, 30}));
  EXPECT_EQ(app().MainFrame()->BrushesPanel()->diameter, 25) << "the panel shows the brush read";
  // The user's copy would otherwise be loaded by later starts and add the preset of this test to
  // theirs.
  fs::remove(user);
  fs::remove(ProfilePath());
  ResetDrawingStateRead();
  ResetCurrentBrush();
}

namespace {

// Lists the texts of a menu without its separators, so an index into the result counts real items
// only. A greyed item gets " (grey)" behind its text, which lets one comparison check both the
// text and the state.
std::vector<std::string> MenuTexts(const Menu& m) {
  std::vector<std::string> out;
  for (int32_t i = 0; i < m.GetMenuItemCount(); ++i) {
    const Menu::Item* it = m.ItemAt(i);
    if (!(it->flags & MFT_SEPARATOR)) out.push_back(it->text + ((it->flags & MFS_GRAYED) ? " (grey)" : ""));
  }
  return out;
}

}  // namespace

// Nine files go through a list of eight, then one entry is chosen while closed, one is chosen
// after its file has gone, and the rest is carried into a second run. The indexes depend on each
// step before them.
TEST_F(AppTest, RecentFilesInTheFileMenuOpenAndSurviveARestart) {
  TempDir dir;
  std::vector<std::string> files;
  for (int i = 0; i < 9; ++i) files.push_back(WriteImage(dir / ("p" + std::to_string(i) + ".png"), kTypePNG, 8, 8));
  ASSERT_TRUE(app().InitInstance());
  Menu* file = app().MainFrame()->GetMenu()->GetSubMenu(0);
  ASSERT_NE(file, nullptr);
  // The menu as the toolkit shows it: the item greyed with nothing opened yet.
  auto openMenu = [&] { UpdateMenuItems(*file, app().MainFrame(), app().MainFrame()->autoMenuEnable); };
  // The recent items are made when the menu is updated, so it is updated again after the list has
  // changed and before the texts are read.
  openMenu();
  EXPECT_EQ(MenuTexts(*file)[7], "Recent File (grey)");

  for (const std::string& f : files) ASSERT_EQ(app().OpenWorker(f), 1);
  // Newest first, eight of them: the first file fell off.
  std::vector<std::string> expected(files.rbegin(), files.rend() - 1);
  // The reversed range stops one short of the end, so it runs from p8 down to p1 and leaves out
  // p0, the oldest.
  EXPECT_EQ(RecentFiles(), expected);
  openMenu();
  const auto texts = MenuTexts(*file);
  // Seven items come before the recent files, then eight recent files and Exit, which makes 16
  // without the separators.
  ASSERT_GE(texts.size(), 16u);
  EXPECT_EQ(texts[7], "&1 " + app().RecentFiles().GetDisplayName(0));
  EXPECT_EQ(texts[14], "&8 " + app().RecentFiles().GetDisplayName(7));
  EXPECT_EQ(texts[15], "E&xit");

  // Choosing a file that is not open opens it and moves it to the top.
  app().MainFrame()->CloseAllDocuments(false);
  ASSERT_EQ(Documents(), 0u);
  // The offset counts from 0: in p8, p7, p6, p5, p4, p3 the entry at 5 is p3, shown in the menu
  // with the number 6.
  app().MainFrame()->SendMessage(WM_COMMAND, ID_FILE_MRU_FILE1 + 5);
  EXPECT_EQ(DocumentPaths(), (std::vector<std::string>{files[3]}));
  EXPECT_EQ(RecentFiles()[0], files[3]);
  EXPECT_EQ(RecentFiles()[1], files[8]);

  // A file gone from the disk: the user is told and the entry goes.
  fs::remove(files[5]);
  // Moving p3 to the top changed the order to p3, p8, p7, p6, p5, p4, p2, p1, so p5 is now at 4.
  ASSERT_EQ(RecentFiles()[4], files[5]);
  std::string text;
  AnswerMessage(IDOK, &text);
  app().MainFrame()->SendMessage(WM_COMMAND, ID_FILE_MRU_FILE1 + 4);
  EXPECT_EQ(text, "Cannot read from the file '" + files[5] + "'.\nFile is damaged or contains invalid data.");
  // The document still open is p3 from the step before.
  EXPECT_EQ(Documents(), 1u);
  const std::vector<std::string> left = RecentFiles();
  // Eight less the removed entry; the p0 that fell off earlier does not come back to fill the
  // place.
  ASSERT_EQ(left.size(), 7u);
  EXPECT_EQ(std::count(left.begin(), left.end(), files[5]), 0);

  // The next run finds the list where this one left it.
  const std::vector<std::string> kept = RecentFiles();
  app().ExitInstance();
  harness_.reset();
  harness_ = std::make_unique<test::Harness>(
      [](int argc, char** argv) -> std::unique_ptr<App> { return std::make_unique<CPixwright>(argc, argv); });
  ASSERT_TRUE(app().InitInstance());
  EXPECT_EQ(RecentFiles(), kept);
  fs::remove(ProfilePath());
}

// The first program has to be running before the paths are sent. One of them holds quotes, to show
// that forwarded names arrive unchanged.
TEST_F(AppTest, ASecondStartsFilesOpenInTheFirst) {
  TempDir dir;
  const std::string a = WriteImage(dir / "a.png", kTypePNG);
  const std::string quoted = WriteImage(dir / "say \"hi\".png", kTypePNG);
  ASSERT_TRUE(app().InitInstance());
  ASSERT_TRUE(test::ForwardFromSecondStart(h(), {a, quoted}));
  ASSERT_EQ(Documents(), 2u);
  std::string first, second;
  (*LDocument::DocumentList().ItemAt(1))->GetFilePath(first);
  (*LDocument::DocumentList().ItemAt(2))->GetFilePath(second);
  EXPECT_EQ(first, a);
  EXPECT_EQ(second, quoted);
}

namespace {

// A start of the program with a file named on its command line.
class SecondStartTest : public AppTest {
protected:
  // Replaces the fixture's factory, so the harness builds a program with one more argument than it
  // passes itself. Both argv[0] and argv[1] are read, so the harness has to supply two. The
  // strings are locals of this function, so the program must have taken what it needs from them
  // when its constructor returns.
  std::unique_ptr<App> Make(int, char** argv) override {
    std::string file = "sheet.png";
    char* args[] = {argv[0], argv[1], file.data(), nullptr};
    return std::make_unique<CPixwright>(3, args);
  }
};

}  // namespace

// Plays the running program with a bare socket and a thread, then starts the real one with a file.
// That start must hand over the path, return false, make no window and leave the profile
// unwritten.
TEST_F(SecondStartTest, FilesGoToTheRunningProgramAndThisStartEndsWithoutTouchingTheSettings) {
  // The running program, as far as the socket shows it.
  const std::string where = SingleInstance().SocketPath();
  // bind fails when the socket's path already exists, so one left by an earlier run is removed
  // first.
  fs::remove(where);
  const int server = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(server, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  // Copies at most one byte less than the field holds; as addr was zeroed, the path always ends in
  // a zero byte.
  std::strncpy(addr.sun_path, where.c_str(), sizeof addr.sun_path - 1);
  ASSERT_EQ(::bind(server, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  // Listening starts before InitInstance, so the program can connect even if the thread has not
  // reached accept yet.
  ASSERT_EQ(::listen(server, 1), 0);
  ForwardedPaths got;
  // The exchange needs a second thread, because InitInstance occupies this one while it sends the
  // paths and waits for the reply.
  std::thread running([&] {
    const int s = ::accept(server, nullptr, nullptr);
    if (s < 0) return;
    std::string bytes;
    char buf[256];
    ssize_t n;
    // A stream may deliver the message in pieces, so the bytes are gathered and decoded again from
    // the start after each read. The loop ends on a complete message, a bad one, the end of the
    // stream or a read error.
    while (!got.complete && !got.bad && (n = ::read(s, buf, sizeof buf)) > 0) {
      bytes.append(buf, static_cast<size_t>(n));
      got = DecodeForwardedPaths(bytes);
    }
    // The one-byte reply is sent only for a complete message. The (void)! keeps the compiler from
    // warning about the unused result.
    if (got.complete) (void)!::write(s, "A", 1);
    ::close(s);
  });
  const bool started = app().InitInstance();
  // Joined before anything is checked: got belongs to the thread until then, and leaving the test
  // with an unjoined thread would end the whole process.
  running.join();
  ::close(server);
  EXPECT_FALSE(started);
  EXPECT_TRUE(app().Forwarded());
  // The command line held only "sheet.png". The path sent is absolute, since the receiving program
  // may have another current folder.
  EXPECT_EQ(got.paths, (std::vector<std::string>{(fs::current_path() / "sheet.png").string()}));
  EXPECT_EQ(app().MainFrame(), nullptr);
  // Even the regular exit must write no settings after a forwarded start, which the next line
  // checks.
  app().ExitInstance();
  EXPECT_FALSE(fs::exists(ProfilePath()));
}

// The same command line as before, but with nobody listening: the program keeps its file, reports
// that it cannot be read and still starts.
TEST_F(SecondStartTest, WithoutARunningProgramTheStartGoesOnWithItsFiles) {
  std::string text;
  AnswerMessage(IDOK, &text);  // there is no such file here
  ASSERT_TRUE(app().InitInstance());
  EXPECT_FALSE(app().Forwarded());
  // The quote right before the name shows that the message gives the file as it was typed, not as
  // the absolute path used for forwarding.
  EXPECT_NE(text.find("'sheet.png'"), std::string::npos) << text;
  EXPECT_NE(app().MainFrame(), nullptr);
  // This one now takes the files of later starts.
  EXPECT_FALSE(SingleInstance().Listen());
}

namespace {

// An application whose image frames come without a view.
class NoViewApp : public CPixwright {
public:
  using CPixwright::CPixwright;

protected:
  // Returns a frame whose view creation reports failure, so the program meets the error after the
  // frame object has been made.
  CImageDocFrame* MakeImageFrame() override {
    struct Frame : CImageDocFrame {
      bool CreateViewHolder() override { return false; }
    };
    return new Frame;
  }
};

class NoViewTest : public AppTest {
protected:
  // Same arguments as the usual program, only the class differs.
  std::unique_ptr<App> Make(int argc, char** argv) override { return std::make_unique<NoViewApp>(argc, argv); }
};

}  // namespace

// A readable picture whose window cannot be completed is reported like a damaged file and leaves
// neither a document nor a child window.
TEST_F(NoViewTest, AnImageWindowWithoutAViewMakesNoDocument) {
  TempDir dir;
  ASSERT_TRUE(app().InitInstance());
  std::string text;
  AnswerMessage(IDOK, &text);
  // OpenWorker gives 1 here although no document results, so the message and the document count
  // are what show the failure.
  EXPECT_EQ(app().OpenWorker(WriteImage(dir / "a.png", kTypePNG)), 1);
  EXPECT_EQ(text, "Cannot read from the file '" + (dir / "a.png").string() +
                      "'.\nFile is damaged or contains invalid data.");
  EXPECT_EQ(Documents(), 0u);
  EXPECT_TRUE(app().MainFrame()->Children().empty());  // the program goes on, its window too
}

// Start-up goes through the "TmpFiles" records, deletes the file a text record names, and clears
// the records whether or not a file was deleted.
TEST_F(AppTest, LeftoverTemporaryFilesGoAtStartUp) {
  const std::string left = PrivateTempFolder() + "/~pwLEFT";
  const std::string kept = PrivateTempFolder() + "/~pwKEPT";
  lumitest::WriteFileBytes(left, {1});
  lumitest::WriteFileBytes(kept, {2});
  // The path serves as both the name and the value of the record.
  AppProfile()->WriteString("TmpFiles", left, left);
  AppProfile()->WriteInt("TmpFiles", kept, 5);  // not a text: the record goes, the file stays
  ASSERT_TRUE(app().InitInstance());
  EXPECT_FALSE(fs::exists(left));
  EXPECT_TRUE(fs::exists(kept));
  EXPECT_TRUE(AppProfile()->Entries("TmpFiles").empty());
  // Start-up left this file alone, so the test removes it itself.
  fs::remove(kept);
}

TEST_F(AppTest, OpenDialogOpensEveryChosenFileInOrder) {
  TempDir dir;
  const std::string a = WriteImage(dir / "a.tif", kTypeTIFF);
  const std::string b = WriteImage(dir / "b.jpg", kTypeJPEG);
  ASSERT_TRUE(app().InitInstance());
  // The empty name between the two files must open nothing and must not stop the file after it.
  h().AnswerFile({b, "", a});
  app().MainFrame()->SendMessage(WM_COMMAND, ID_FILE_OPEN);
  ASSERT_EQ(Documents(), 2u);
  std::string first;
  (*LDocument::DocumentList().ItemAt(1))->GetFilePath(first);
  // b was chosen first and comes first, although a sorts before it.
  EXPECT_EQ(first, b);
  EXPECT_EQ(h().AskedSoFar().back().title, "Open");
  EXPECT_EQ(h().AskedSoFar().back().style, 0x801204u);
  h().CancelFile();
  app().MainFrame()->SendMessage(WM_COMMAND, ID_FILE_IMPORT);
  // Differs from the style of the Open dialog only by 0x200.
  EXPECT_EQ(h().AskedSoFar().back().style, 0x801004u);
  // The import dialog was cancelled, so the two documents from before are all there is.
  EXPECT_EQ(Documents(), 2u);
}

// ApplySettings has three effects, each checked here: windows are told, the engine preferences
// follow, and the profile is written without waiting for the exit.
TEST_F(AppTest, ApplyingSettingsSavesThemAndTellsEveryWindow) {
  ASSERT_TRUE(app().InitInstance());
  SettingsListener listener;
  // A child of the main frame, so that a message passed down to the program's windows reaches it.
  ASSERT_TRUE(listener.Create("", WS_CHILD, Rect{0, 0, 4, 4}, app().MainFrame()));
  app().Settings().Editor.FitAscender = 90;
  app().Settings().General.UndoLevels = 12;
  app().ApplySettings();
  EXPECT_EQ(listener.told, 1);
  // The engine gets ten times the setting: 90 becomes 900.
  EXPECT_EQ(EnginePrefs().value1, 900);
  EXPECT_EQ(AppProfile()->GetInt("General", "UndoLevels"), 12);
  // The window is destroyed while both the listener object and its parent still exist.
  listener.DestroyWindow();
}

// InitInstance is not called: the reader is in place once the application object exists, and goes
// when that object is destroyed.
TEST_F(AppTest, TheProgramAnswersTheMetricsImportWithItsAfmReader) {
  app();
  CMetricsReader* reader = GetMetricsReader();
  ASSERT_NE(reader, nullptr);
  const char* afm = "/usr/share/fonts/type1/urw-base35/NimbusSans-Regular.afm";
  // The metrics come from a font package of the system, so the test is skipped where the package
  // is missing.
  if (!fs::exists(afm)) GTEST_SKIP() << "fonts-urw-base35 is not installed";
  SMetricsFileData data;
  ASSERT_EQ(reader->Read(afm, kMetricsAfm, data), 0);
  // The result is an index into the characters, negative when the name is not found, so it is
  // checked before the cast to size_t.
  const int32_t a = data.FindCharMetrics("A");
  ASSERT_GE(a, 0);
  EXPECT_EQ(data.characters[static_cast<size_t>(a)].width, 667);
  EXPECT_FALSE(data.characters[static_cast<size_t>(a)].kerning.empty());
  harness_.reset();
  EXPECT_EQ(GetMetricsReader(), nullptr);  // the program took its reader with it
}
