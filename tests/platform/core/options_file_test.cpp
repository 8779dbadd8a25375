/*
 * Checks the export of settings to a registry-style text file and their import from it. For an
 * export, BeginOptionsExport starts the file, SAppSettings::Save writes through the installed
 * profile and EndOptionsExport completes it. An import parses the text into a sorted list of
 * records, which SAppSettings::Load then reads in place of the user's store until
 * ClearImportedOptions is called. Profiles builds the store and the options profile and installs
 * them, so tests must keep it alive while settings are saved or loaded.
 */
#include "platform/core/options_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "failing_streambuf.h"
#include "platform/core/app_settings.h"
#include "settings_fill.h"
#include "test_support.h"

using namespace plat;
using lumitest::TempDir;

namespace {

std::string ReadBytes(const std::filesystem::path& p) {
  const std::vector<uint8_t> bytes = lumitest::ReadFileBytes(p);
  return std::string(bytes.begin(), bytes.end());
}

void WriteBytes(const std::filesystem::path& p, const std::string& bytes) {
  // The temporary stream closes at the end of the statement, so the file is complete on return.
  std::ofstream(p, std::ios::binary) << bytes;
}

// The user's store beneath the options profile, both installed for the test.
class Profiles {
public:
  // Members initialise in declaration order: options needs the address of store, and previous_
  // comes last, so the profile is installed once both are ready.
  Profiles() : previous_(SetAppProfile(&options)) {}
  ~Profiles() { SetAppProfile(previous_); }
  ProfileStore store;
  OptionsProfile options{&store, "Korvane", "Lumitrac5"};

  // Save names no target; it writes to the installed profile, which directs the values to the file
  // between begin and end.
  bool Export(const SAppSettings& s, const std::filesystem::path& p) {
    if (!options.BeginOptionsExport(p.string())) return false;
    s.Save();
    return options.EndOptionsExport();
  }
  // The settings a fresh record loads from the file.
  SAppSettings Import(const std::filesystem::path& p) {
    SAppSettings s;
    EXPECT_TRUE(options.ImportOptions(p.string()));
    s.Load();
    options.ClearImportedOptions();
    return s;
  }

private:
  Profile* previous_;
};

// Ends after the key line, so a test can append value lines directly. The test of failing exports
// also uses its length as the size of the header.
const std::string kHead = "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER\\Software\\Korvane\\Lumitrac5\\Options]\r\n";

}  // namespace

namespace plat {
// GoogleTest finds this by argument-dependent lookup, so it has to stand in the namespace of
// ImportedOption.
void PrintTo(const ImportedOption& o, std::ostream* out) {
  *out << '"' << o.name << "\" = ";
  if (const auto* i = std::get_if<int32_t>(&o.value)) *out << *i;
  else *out << '"' << std::get<std::string>(o.value) << '"';
}
}  // namespace plat

TEST(OptionsFile, ExportOfAKnownRecordIsTheHandWrittenFileAndStaysSoAcrossALoad) {
  TempDir dir;
  Profiles p;
  SAppSettings s;
  // Apart from this text, s holds the defaults. A changed default or an added option therefore
  // makes the export differ from default_options.reg until that file is changed too.
  s.ImageImport.Suffix = "x\"y\\z";
  const auto path = dir / "PixwrightOptions.reg";
  ASSERT_TRUE(p.Export(s, path));
  const std::string expected = ReadBytes(lumitest::SourceDir() / "tests/platform/core/data/default_options.reg");
  ASSERT_FALSE(expected.empty());
  EXPECT_EQ(ReadBytes(path), expected);
  EXPECT_TRUE(p.store.Sections().empty());  // not one write reached the user's store

  SAppSettings loaded = p.Import(path);
  EXPECT_EQ(loaded, s);
  const auto again = dir / "again.reg";
  ASSERT_TRUE(p.Export(loaded, again));
  EXPECT_EQ(ReadBytes(again), expected);
}

TEST(OptionsFile, ExportThenImportRestoresEveryOption) {
  TempDir dir;
  Profiles p;
  SAppSettings s;
  FillEveryField(s);
  // Quotes and backslashes end a text early unless they are escaped.
  s.General.MultiPointSizes = "\"9\" 12 \\";
  s.ImageImport.Prefix = "\\\"";
  s.ImageImport.NameRange = "C:\\ranges\\\"latin\".txt";
  // A line break inside a text, in a format whose records are lines, has to come back unchanged as
  // well.
  s.Editor.EncodingVector = "a\\b\"c\r\nd";
  s.Tracer.CurveFit = 0.25f;  // stored in tenths
  ASSERT_TRUE(p.Export(s, dir / "all.reg"));
  SAppSettings loaded = p.Import(dir / "all.reg");
  // 0.25 is 2.5 tenths, kept as the whole number 2, which loads as 0.2. The expected record is
  // adjusted before the comparison.
  s.Tracer.CurveFit = 0.2f;
  EXPECT_EQ(loaded, s);
}

TEST(OptionsFile, ImportCases) {
  struct Case {
    const char* what;
    std::string text;
    // Expected in order of name, not of line: General::UndoLevels stands before
    // ImageImport::Prefix even where the file has them the other way round.
    std::vector<ImportedOption> records;
  };
  const std::string v4 = "Windows Registry Editor Version 4.00\r\n\r\n[HKEY_CURRENT_USER\\Software\\Korvane\\Lumitrac5\\Options]\r\n";
  // dword digits are hexadecimal and fill a signed 32-bit number: FFFFFFE7 is 2^32 - 25 and reads
  // as -25. The key path under HKEY_CURRENT_USER may be any, but another root key or first line
  // gives no records. In a text a backslash escapes a quote or a backslash; before another
  // character, as in \n, it stays.
  const Case cases[] = {
      {"version 4.00", v4 + "\"General::UndoLevels\"=dword:0000000a\r\n", {{"General::UndoLevels", 10}}},
      {"another key path",
       "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER\\Software\\Other\\Tool]\n\"A::B\"=dword:1\n",
       {{"A::B", 1}}},
      {"another root key", "Windows Registry Editor Version 5.00\r\n[HKEY_LOCAL_MACHINE\\Software\\Korvane]\r\n\"A::B\"=dword:1\r\n", {}},
      {"another first line", "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\Korvane]\r\n\"A::B\"=dword:1\r\n", {}},
      {"empty", "", {}},
      {"one line", "Windows Registry Editor Version 5.00", {}},
      {"no values", kHead, {}},
      {"key line without an end", "Windows Registry Editor Version 5.00\r\n[HKEY_CURRENT_USER\\Software\\K]", {}},
      {"upper and lower case digits, a sign, a prefix",
       kHead + "\"A::a\"=dword:FFFFFFE7\r\n\"A::b\"=dword:0x1F\r\n\"A::c\"=dword: -2\r\n",
       {{"A::a", -25}, {"A::b", 31}, {"A::c", -2}}},
      {"hex bytes give the first", kHead + "\"A::B\"=hex:0c,00,00,00\r\n", {{"A::B", 12}}},
      {"a quote inside a text ends it; the next line still reads",
       kHead + "\"ImageImport::Prefix\"=\"a\"b\"\r\n\"General::UndoLevels\"=dword:00000007\r\n",
       {{"General::UndoLevels", 7}, {"ImageImport::Prefix", "a"}}},
      {"escaped quote and backslash", kHead + "\"A::B\"=\"x\\\"y\\\\z\\n\"\r\n", {{"A::B", "x\"y\\z\\n"}}},
      // A value line that does not read ends the scan; the lines before it stay.
      {"a value without a colon", kHead + "\"A::z\"=dword:3\r\n\"A::a\"=dword00000001\r\n\"A::b\"=dword:2\r\n",
       {{"A::z", 3}}},
      {"a value without digits", kHead + "\"A::z\"=dword:3\r\n\"A::a\"=dword:zz\r\n\"A::b\"=dword:2\r\n",
       {{"A::z", 3}}},
      {"a line without an equals sign, which the next line's does not lend",
       kHead + "\"A::z\"=\"t\"\r\n\"A::a\" dword:1\r\n\"A::b\"=dword:2\r\n", {{"A::z", "t"}}},
      {"a name alone at the end", kHead + "\"A::z\"=dword:3\r\n\"A::a\"", {{"A::z", 3}}},
      {"an unended name ends the scan", kHead + "\"A::a\"=dword:1\r\n\"A::b=dword:2\r\n", {{"A::a", 1}}},
      {"an unended text ends the scan", kHead + "\"A::a\"=dword:1\r\n\"A::b\"=\"x\r\n", {{"A::a", 1}}},
      {"nothing after a NUL", kHead + "\"A::a\"=dword:1\r\n" + std::string(1, '\0') + "\"A::b\"=dword:2\r\n",
       {{"A::a", 1}}},
      // Bytes compare unsigned, an empty name first; of equal names the later stays later.
      {"order",
       kHead + "\"\xc3\xa9::x\"=dword:1\r\n\"a::x\"=dword:2\r\n\"A::x\"=dword:3\r\n\"\"=dword:4\r\n\"a::x\"=\"t\"\r\n",
       {{"", 4}, {"A::x", 3}, {"a::x", 2}, {"a::x", "t"}, {"\xc3\xa9::x", 1}}},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseOptionsFile(c.text), c.records) << c.what;
}

TEST(OptionsFile, ImportedValuesServeEveryReadUntilCleared) {
  Profiles p;
  // Needed for the second Load below, which reads from the store: without OptionsVersion,
  // UndoLevels and GridZoom would not be taken from it.
  p.store.WriteInt("General", "OptionsVersion", 1);
  p.store.WriteInt("General", "UndoLevels", 5);
  p.store.WriteInt("Editor", "GridZoom", 7);
  ASSERT_TRUE(p.options.ImportOptionsText(kHead +
                                          "\"General::OptionsVersion\"=dword:1\r\n"
                                          "\"Editor::GridZoom\"=dword:3\r\n"
                                          "\"Editor::ShowGrid\"=\"1\"\r\n"  // a text where a number belongs
                                          "\"a::x\"=dword:1\r\n\"a::x\"=dword:2\r\n"));
  SAppSettings s;
  s.Load();
  EXPECT_EQ(s.Editor.GridZoom, 3);
  EXPECT_EQ(s.General.UndoLevels, 101);  // missing in the file: the store is not asked
  EXPECT_EQ(s.Editor.ShowGrid, 1);
  EXPECT_EQ(p.options.GetInt("a", "x"), 2);  // the later line wins
  // Names compare with their letter case, so the records of "a::x" do not answer for "A::x".
  EXPECT_EQ(p.options.GetInt("A", "x"), std::nullopt);
  p.options.ClearImportedOptions();
  // The same record again: values from the file give way to those of the store.
  s.Load();
  EXPECT_EQ(s.General.UndoLevels, 5);
  EXPECT_EQ(s.Editor.GridZoom, 7);
}

TEST(OptionsFile, WithoutOptionsVersionOnlyTheTextFontLoads) {
  Profiles p;
  // The text lacks OptionsVersion, so the 7 for UndoLevels is passed over and the default 101
  // stays, while the font is still read.
  ASSERT_TRUE(p.options.ImportOptionsText(kHead +
                                          "\"General::UndoLevels\"=dword:00000007\r\n"
                                          "\"Editor::LastTextFont\"=\"DejaVu Sans, -16, 700, 1, 0, 0, 0\"\r\n"));
  SAppSettings s;
  s.Load();
  EXPECT_EQ(s.General.UndoLevels, 101);
  EXPECT_EQ(s.Editor.LastTextFont.FaceName(), "DejaVu Sans");
  // The third item of the font text.
  EXPECT_EQ(s.Editor.LastTextFont.weight, 700);
}

TEST(OptionsFile, ImportOfFilesThatAreNoOptions) {
  TempDir dir;
  Profiles p;
  WriteBytes(dir / "empty.reg", "");
  WriteBytes(dir / "one.reg", "Windows Registry Editor Version 5.00\r\n");
  // Longer than the limit by the length of kHead, so size alone has to rule it out despite the
  // valid header.
  WriteBytes(dir / "big.reg", kHead + std::string(OptionsProfile::kMaxFileSize, ' '));
  for (const char* name : {"empty.reg", "one.reg", "big.reg", "missing.reg"}) {
    EXPECT_FALSE(p.options.ImportOptions((dir / name).string())) << name;
    // Records left behind by a failed import would go on answering in place of the store.
    EXPECT_TRUE(p.options.ImportedOptions().empty()) << name;
  }
  EXPECT_FALSE(p.options.ImportOptions(dir.path().string()));  // a folder
}

TEST(OptionsFile, AnExportThatFailsLeavesTheOldFileAndTheStoreAlone) {
  TempDir dir;
  Profiles p;
  p.store.WriteInt("General", "UndoLevels", 5);
  const auto path = dir / "options.reg";
  WriteBytes(path, "old");
  SAppSettings s;
  for (size_t budget : {size_t(10), size_t(400)}) {  // in the header; half way through the values
    // The filter wraps the buffer the export writes to, and the wrapper fails once the budget is
    // used up.
    p.options.SetExportFilterForTest(
        [budget](std::streambuf* to) { return std::make_unique<FailingStreambuf>(to, budget); });
    const bool begun = p.options.BeginOptionsExport(path.string());
    // kHead is 96 bytes long. A budget of 10 fails in the header, so the begin already returns
    // false; with 400 the header fits and the failure comes among the values, where
    // EndOptionsExport has to report it.
    EXPECT_EQ(begun, budget > kHead.size());
    if (begun) s.Save();
    // Called after a failed begin as well: it must return false, keep the error text and end the
    // exporting state.
    EXPECT_FALSE(p.options.EndOptionsExport());
    EXPECT_FALSE(p.options.ExportError().empty());
    EXPECT_FALSE(p.options.Exporting());
    EXPECT_EQ(ReadBytes(path), "old");
  }
  // One entry is the old options.reg itself, so the failed exports left no temporary file beside
  // it.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
  EXPECT_EQ(p.store.GetInt("General", "UndoLevels"), 5);

  // A folder that cannot take the file.
  p.options.SetExportFilterForTest({});
  // The begin succeeds although the folder is missing. The failure comes out at EndOptionsExport,
  // whose message names the file.
  ASSERT_TRUE(p.options.BeginOptionsExport((dir / "no/such/folder.reg").string()));
  s.Save();
  EXPECT_FALSE(p.options.EndOptionsExport());
  EXPECT_NE(p.options.ExportError().find("folder.reg"), std::string::npos) << p.options.ExportError();
}
