// Place Into Font in "Names" mode through the program's own start-up: the glyphs of a name
// range get the Unicode values of their names, and the KGX file carries them.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "app/image_frame.h"
#include "bitmapfont/code_pages.h"
#include "bitmapfont/encodings.h"
#include "bitmapfont/name_table.h"
#include "bitmapfont/unicode_ranges.h"
#include "editor/editor_res.h"
#include "app_fixture.h"
#include "fontfiles/kgx/kgx_reader.h"
#include "outlinefont/code_page.h"
#include "outlinefont/font.h"
#include "test_support.h"

using namespace plat;
namespace fs = std::filesystem;

namespace {

// What fontTools.agl.toUnicode gives these names; checked against fontTools when it is there.
const std::map<std::string, int32_t> kAglValues = {{"Aring", 0x00C5}, {"germandbls", 0x00DF},
                                                   {"Euro", 0x20AC},  {"Omega", 0x2126},
                                                   {"fi", 0xFB01},    {"Zcaron", 0x017D}};

}  // namespace

// The whole road in one body: check the table, build a data folder, start the program, separate a
// drawn page, place it and read the file back. Steps whose results are used later are ASSERTs, so
// a failure stops the test there.
TEST_F(AppTest, NamesModeGivesTheGlyphsTheUnicodeValuesOfTheirNames) {
  // The comparison with fontTools is extra. Where the module is missing, the test relies on the
  // table alone.
  if (lumitest::PythonHas({"fontTools.agl"})) {
    std::string script = "import sys\nfrom fontTools import agl\nfor n in sys.argv[1:]:\n"
                         "    print(n, ' '.join('%04X' % ord(c) for c in agl.toUnicode(n)))\n";
    std::vector<std::string> names;
    std::string expected;
    // Room enough for the table: its longest line, "germandbls 00DF" with the line break, takes 16
    // characters and the closing zero.
    char line[64];
    for (const auto& [name, value] : kAglValues) {
      names.push_back(name);
      std::snprintf(line, sizeof line, "%s %04X\n", name.c_str(), static_cast<unsigned>(value));
      expected += line;
    }
    EXPECT_EQ(lumitest::RunPython(script, names).value_or(""), expected);
  }
  // The shipped data, with a name range beside it, as the program's data folder.
  lumitest::TempDir dir;
  const fs::path data = dir.path() / "data";
  fs::create_directories(data / "name ranges");
  for (const auto& entry : fs::directory_iterator(lumitest::SourceDir() / "data"))
    fs::create_directory_symlink(entry.path(), data / entry.path().filename());
  {
    // Closed at the end of the inner block, so the names are written out before start-up reads the
    // folder.
    std::ofstream range(data / "name ranges" / "test.dat");
    range << "%%KORVANE NAMERANGE Letters\n";
    for (const auto& [name, value] : kAglValues) range << name << "\n";
  }
  fs::create_directories(dir.path() / "user");
  // Start-up takes its folders from the profile, so these entries come before InitInstance.
  AppProfile()->WriteString("Options", "ApplicationPathPC", data.string());
  AppProfile()->WriteString("Options", "ApplicationPathUser", (dir.path() / "user").string());
  ASSERT_TRUE(app().InitInstance());

  // Every list the bitmap font works against is there.
  EXPECT_NE(GetNameTable(), nullptr);
  EXPECT_GT(GetCodePageCount(), 0);
  ASSERT_NE(GetCodePages(), nullptr);
  EXPECT_GE(GetCodePages()->FindByName("MS Windows 1252 Latin 1", false), 1);
  ASSERT_NE(GetEncodings(), nullptr);
  EXPECT_GE(GetEncodings()->IndexOfName("Adobe Standard"), 2);
  EXPECT_NE(GetUnicodeRangeArray(), nullptr);

  const std::string png = (dir.path() / "letters.png").string();
  ASSERT_EQ(CPNGFileConverter().WritePixMap(png, *TextPage(560, 160, 700, Point{20, 30}, "A B C D E F")), 0);
  ASSERT_TRUE(app().OpenDocumentFile(png));
  // Positions in the list start at 1, and the page just opened is the only document.
  auto* doc = dynamic_cast<CImgImportDocument*>(*LDocument::DocumentList().ItemAt(1));
  CImageDocView& view = *static_cast<CImageDocFrame*>(static_cast<Wnd*>(doc->GetFrame()))->GetViewHolder();
  h().ScriptDialog([&](Wnd& w) { h().ClickButton(w, IDOK); }, "Separate Shapes");
  view.SendMessage(WM_COMMAND, ID_IMAGE_SEPARATE_SHAPES);
  // One cell for each name in the range. With fewer cells some names would have no glyph to go to.
  ASSERT_EQ(view.cells.GetCount(), 6);

  // Set in the live settings, as the dialog is only confirmed with OK and so keeps what it finds
  // here.
  SImageImportOptions& import = app().Settings().ImageImport;
  import.AssignMode = 1;
  import.NameRange = "Letters";
  app().Settings().KVServer.SaveKGX = 1;
  const std::string kgx = (dir.path() / "letters.kgx").string();
  // Both dialogs and the file answer are queued first, since the command at the end runs through
  // them before it returns.
  h().ScriptDialog([&](Wnd& w) { h().ClickButton(w, IDOK); }, "Place into Font");
  h().ScriptDialog([&](Wnd& w) { h().ClickButton(w, IDOK); }, "Trace Options");
  h().AnswerFile({kgx});
  view.SendMessage(WM_COMMAND, ID_IMAGE_PLACE_INTO_FONT);
  EXPECT_EQ(h().PendingAnswers(), 0u);

  KGX_READER reader(kgx);
  std::unique_ptr<FONT> font;
  ASSERT_TRUE(reader.ReadFont(font, nullptr, 0));
  std::map<std::string, int32_t> read;
  for (int32_t i = 0; i < font->glyphs->Count(); ++i) {
    const GLYPH* g = font->glyphs->Data()[i];
    // Empty slots and nameless glyphs are passed over, so the comparison below covers named glyphs
    // only.
    if (!g || !g->Name()) continue;
    // A count other than one is stored negated, so a glyph with two values reads as -2 and cannot
    // match the table.
    read[g->Name()] = g->UnicodeCount() == 1 ? g->GetUnicode(0) : -g->UnicodeCount();
  }
  EXPECT_EQ(read, kAglValues);
}
