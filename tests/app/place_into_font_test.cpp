// Place Into Font through the program's own start-up, prompter and dialog templates: glyphs
// named from a name range get the Unicode values of their names, and a font the editor cannot
// take still ends in a KGX file when the user says so.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "app/image_frame.h"
#include "bitmapfont/tables/code_pages.h"
#include "bitmapfont/tables/encodings.h"
#include "bitmapfont/tables/name_table.h"
#include "bitmapfont/tables/unicode_ranges.h"
#include "editor/editor_res.h"
#include "app_fixture.h"
#include "fontfiles/kgx/kgx_reader.h"
#include "outlinefont/tables/code_page.h"
#include "outlinefont/font/font.h"
#include "test_support.h"

using namespace plat;
namespace fs = std::filesystem;

namespace {

// What fontTools.agl.toUnicode gives these names; checked against fontTools when it is there.
const std::map<std::string, int32_t> kAglValues = {{"Aring", 0x00C5}, {"germandbls", 0x00DF},
                                                   {"Euro", 0x20AC},  {"Omega", 0x2126},
                                                   {"fi", 0xFB01},    {"Zcaron", 0x017D}};

}  // namespace

// Each test starts the program itself, opens a drawn page through OpenSeparated, queues its dialog
// answers, sends the place command, and checks the written file through ReadKgx. The answers have
// to be queued before the command, because its dialogs are answered while SendMessage is still
// running.
class PlaceIntoFontTest : public AppTest {
protected:
  // The letters as a grey PNG, opened and separated into cells.
  CImageDocView& OpenSeparated(const char* letters, int32_t cellCount) {
    const std::string png = (dir_.path() / "letters.png").string();
    EXPECT_EQ(CPNGFileConverter().WritePixMap(png, *TextPage(560, 160, 700, Point{20, 30}, letters)), 0);
    EXPECT_TRUE(app().OpenDocumentFile(png));
    // The document list counts from 1, so this is the first open document. The helper therefore
    // expects that the test has opened nothing before it.
    auto* doc = dynamic_cast<CImgImportDocument*>(*LDocument::DocumentList().ItemAt(1));
    CImageDocView& view = *static_cast<CImageDocFrame*>(static_cast<Wnd*>(doc->GetFrame()))->GetViewHolder();
    // Queued before the command below, which opens this dialog and returns only after it has been
    // answered.
    h().ScriptDialog([&](Wnd& w) { h().ClickButton(w, IDOK); }, "Separate Shapes");
    view.SendMessage(WM_COMMAND, ID_IMAGE_SEPARATE_SHAPES);
    // An EXPECT and not an ASSERT: gtest's fatal checks return without a value, which a function
    // returning a reference cannot do. A wrong count is reported, and the test goes on.
    EXPECT_EQ(view.cells.GetCount(), cellCount);
    return view;
  }
  // The name and Unicode value of each glyph of a KGX file (minus the count of values when a
  // glyph has other than one).
  static std::vector<std::pair<std::string, int32_t>> ReadKgx(const std::string& path) {
    // A file that cannot be read gives an empty list, so the caller's comparison with the expected
    // glyphs fails instead of the helper stopping the test.
    KGX_READER reader(path);
    std::unique_ptr<FONT> font;
    std::vector<std::pair<std::string, int32_t>> read;
    if (!reader.ReadFont(font, nullptr, 0)) return read;
    // Empty glyph slots are skipped and a glyph without a name is listed as "". A glyph with two
    // Unicode values reads as -2 and one with none as 0, neither of which can equal an expected
    // value.
    for (int32_t i = 0; i < font->glyphs->Count(); ++i)
      if (const GLYPH* g = font->glyphs->Data()[i])
        read.emplace_back(g->Name() ? g->Name() : "", g->UnicodeCount() == 1 ? g->GetUnicode(0) : -g->UnicodeCount());
    return read;
  }

  lumitest::TempDir dir_;
};

TEST_F(PlaceIntoFontTest, NamesModeGivesTheGlyphsTheUnicodeValuesOfTheirNames) {
  // Without fontTools the table is taken as it stands, and the rest of the test still runs.
  if (lumitest::PythonHas({"fontTools.agl"})) {
    std::string script = "import sys\nfrom fontTools import agl\nfor n in sys.argv[1:]:\n"
                         "    print(n, ' '.join('%04X' % ord(c) for c in agl.toUnicode(n)))\n";
    std::vector<std::string> names;
    std::string expected;
    char line[64];
    // The map walks its names in byte order, capitals first, so the arguments and the expected
    // lines are built in the same order. The first line is "Aring 00C5", in the script's own
    // format of a name and four hex digits.
    for (const auto& [name, value] : kAglValues) {
      names.push_back(name);
      std::snprintf(line, sizeof line, "%s %04X\n", name.c_str(), static_cast<unsigned>(value));
      expected += line;
    }
    // A run that gives no output at all is compared as an empty string and so fails here.
    EXPECT_EQ(lumitest::RunPython(script, names).value_or(""), expected);
  }
  // The shipped data, with a name range beside it, as the program's data folder.
  const fs::path data = dir_.path() / "data";
  // A real folder, made before the links. The loop leaves out the shipped folder of that name, so
  // test.dat is the one range file the program finds here.
  fs::create_directories(data / "name ranges");
  for (const auto& entry : fs::directory_iterator(lumitest::SourceDir() / "data"))
    if (entry.path().filename() != "name ranges")
      fs::create_directory_symlink(entry.path(), data / entry.path().filename());
  {
    // The inner block closes the stream, so the range is fully on disk before the program starts
    // and reads it.
    std::ofstream range(data / "name ranges" / "test.dat");
    // The title "Letters" in this header is what import.NameRange selects further down.
    range << "%%KORVANE NAMERANGE Letters\n";
    for (const auto& [name, value] : kAglValues) range << name << "\n";
  }
  fs::create_directories(dir_.path() / "user");
  // Both paths must be in the profile before InitInstance, so that start-up works with the folders
  // built here.
  AppProfile()->WriteString("Options", "ApplicationPathPC", data.string());
  AppProfile()->WriteString("Options", "ApplicationPathUser", (dir_.path() / "user").string());
  ASSERT_TRUE(app().InitInstance());

  // Every list the bitmap font works against is there.
  EXPECT_NE(GetNameTable(), nullptr);
  EXPECT_GT(GetCodePageCount(), 0);
  ASSERT_NE(GetCodePages(), nullptr);
  EXPECT_GE(GetCodePages()->FindByName("MS Windows 1252 Latin 1", false), 1);
  ASSERT_NE(GetEncodings(), nullptr);
  EXPECT_GE(GetEncodings()->IndexOfName("Adobe Standard"), 2);
  EXPECT_NE(GetUnicodeRangeArray(), nullptr);

  // Six shapes for the six names of the range. The glyphs take their names from the range, not
  // from the letters drawn: the cell showing A ends up as the range's first name.
  CImageDocView& view = OpenSeparated("A B C D E F", 6);

  // A reference to the live settings. The dialog is accepted below without touching its controls,
  // so these values are the ones the import runs with.
  SImageImportOptions& import = app().Settings().ImageImport;
  import.AssignMode = 1;
  import.NameRange = "Letters";
  app().Settings().KVServer.SaveKGX = 1;
  const std::string kgx = (dir_.path() / "letters.kgx").string();
  h().ScriptDialog([&](Wnd& w) { h().ClickButton(w, IDOK); }, "Place into Font");
  h().ScriptDialog([&](Wnd& w) { h().ClickButton(w, IDOK); }, "Trace Options");
  h().AnswerFile({kgx});
  view.SendMessage(WM_COMMAND, ID_IMAGE_PLACE_INTO_FONT);
  // Nothing left over means that each queued dialog and the file question really came up.
  EXPECT_EQ(h().PendingAnswers(), 0u);

  const auto read = ReadKgx(kgx);
  // The sizes are compared first because the map below folds equal names together, so a glyph
  // written twice would go unnoticed there.
  EXPECT_EQ(read.size(), kAglValues.size());
  EXPECT_EQ((std::map<std::string, int32_t>(read.begin(), read.end())), kAglValues);
}

TEST_F(PlaceIntoFontTest, AShippedRangeGivesEachGlyphItsNameAndCharacterInTheKgxFile) {
  // The program's own data folder, as a fresh build or installation finds it.
  ASSERT_TRUE(app().InitInstance());
  CImageDocView& view = OpenSeparated("a b c", 3);
  // Emptied so that the range can only come from the choice made in the dialog.
  app().Settings().ImageImport.NameRange.clear();
  app().Settings().KVServer.SaveKGX = 1;
  const std::string kgx = (dir_.path() / "letters.kgx").string();
  std::vector<std::string> listed;
  h().ScriptDialog(
      [&](Wnd& w) {
        auto* mode = dynamic_cast<ComboBox*>(w.GetDlgItem(IDC_IMPORT_MODE));
        auto* ranges = dynamic_cast<ComboBox*>(w.GetDlgItem(IDC_IMPORT_NAME_RANGE));
        ASSERT_TRUE(mode && ranges);
        mode->SetCurSel(0);  // "Names"
        // Setting the selection from code does not notify the parent in Win32, so the change
        // message is sent by hand. The dialog is expected to show the range list in answer to it.
        w.SendMessage(WM_COMMAND, MAKEWPARAM(IDC_IMPORT_MODE, CBN_SELCHANGE), reinterpret_cast<LPARAM>(mode));
        EXPECT_TRUE(ranges->IsWindowVisible());
        for (int32_t i = 0; i < ranges->GetCount(); ++i) listed.push_back(ranges->GetLBText(i));
        // Starting from -1 searches from the first entry, and the whole title has to match.
        ranges->SetCurSel(ranges->FindStringExact(-1, "Lowercase a-z"));
        h().ClickButton(w, IDOK);
      },
      "Place into Font");
  h().ScriptDialog([&](Wnd& w) { h().ClickButton(w, IDOK); }, "Trace Options");
  h().AnswerFile({kgx});
  view.SendMessage(WM_COMMAND, ID_IMAGE_PLACE_INTO_FONT);
  EXPECT_EQ(h().PendingAnswers(), 0u);
  // The order is checked too: "a-z A-Z" stands before "A-Z a-z", which a plain byte sort would
  // turn round.
  EXPECT_EQ(listed, (std::vector<std::string>{"Digits 0-9", "Lowercase a-z", "Punctuation (ASCII)", "Uppercase A-Z",
                                              "Whole sheet a-z A-Z 0-9 punctuation",
                                              "Whole sheet A-Z a-z 0-9 punctuation"}));
  using Glyphs = std::vector<std::pair<std::string, int32_t>>;
  EXPECT_EQ(ReadKgx(kgx), (Glyphs{{"a", 0x61}, {"b", 0x62}, {"c", 0x63}}));
  // Placed after the checks made with the program's own reader, so those run whether or not Python
  // is there.
  LUMI_REQUIRE_PYTHON("fontTools.misc.psCharStrings");
  std::ifstream script(lumitest::SourceDir() / "tests/fontfiles/kgx_walk.py");
  std::stringstream text;
  text << script.rdbuf();
  const std::optional<std::string> walked = lumitest::RunPython(text.str(), {kgx});
  ASSERT_TRUE(walked.has_value());
  EXPECT_EQ(walked->find("error"), std::string::npos) << *walked;
  // The line breaks at both ends make this match a whole line: "names a b c d" would not pass.
  EXPECT_NE(walked->find("\nnames a b c\n"), std::string::npos) << *walked;
  EXPECT_NE(walked->find("\nunicodes 61 62 63\n"), std::string::npos) << *walked;
}

TEST_F(PlaceIntoFontTest, WithNoEditorListeningTheUserIsAskedAndTheFontGoesToAKgxFile) {
  ASSERT_TRUE(app().InitInstance());
  CImageDocView& view = OpenSeparated("A B C", 3);
  // Nothing listens at this path in the fresh folder, so the editor cannot be reached.
  AppProfile()->WriteString("KVServer", "SocketPath", (dir_.path() / "nobody.sock").string());
  AppProfile()->WriteInt("KVServer", "Timeout", 500);
  // This mode numbers the cells upwards from the start value: three cells from 0x41 get 0x41, 0x42
  // and 0x43, and the names A, B and C.
  app().Settings().ImageImport.AssignMode = 2;
  app().Settings().ImageImport.StartUnicodesFrom = 0x41;
  const std::string kgx = (dir_.path() / "letters.kgx").string();
  std::string missing, statement, question, yes, no;
  h().ScriptDialog([&](Wnd& w) { h().ClickButton(w, IDOK); }, "Place into Font");
  h().ScriptDialog([&](Wnd& w) { h().ClickButton(w, IDOK); }, "Trace Options");
  AnswerMessage(IDOK, &missing);
  // Scripted without a title, so its place in the queue matters: it has to follow the answer to
  // the "Unable to find" message. "Yes" is the IDOK button here and "No" the IDCANCEL one.
  h().ScriptDialog([&](Wnd& w) {
    statement = w.GetDlgItemText(IDC_MSG_TEXT);
    question = w.GetDlgItemText(IDC_MSG_QUESTION);
    yes = w.GetDlgItemText(IDOK);
    no = w.GetDlgItemText(IDCANCEL);
    h().ClickButton(w, IDOK);
  });
  h().AnswerFile({kgx});
  view.SendMessage(WM_COMMAND, ID_IMAGE_PLACE_INTO_FONT);
  EXPECT_EQ(h().PendingAnswers(), 0u);
  EXPECT_EQ(missing, "Unable to find the Korvane server application.");
  // rfind from position 0 tests only how the text begins, which leaves the rest of the statement
  // free.
  EXPECT_EQ(statement.rfind("The outline editor is not accessible.", 0), 0u) << statement;
  EXPECT_EQ(question, "Do you want to save the font as a KGX font file?");
  EXPECT_EQ(yes, "Yes");
  EXPECT_EQ(no, "No");
  using Glyphs = std::vector<std::pair<std::string, int32_t>>;
  EXPECT_EQ(ReadKgx(kgx), (Glyphs{{"A", 0x41}, {"B", 0x42}, {"C", 0x43}}));
}
