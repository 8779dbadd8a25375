/*
 * Checks how the settings record gets its defaults, registers itself, and travels to and from a
 * profile, including the text forms of the font and BDF entries. Load and Save work on whichever
 * profile is installed at that moment, so a test installs one before calling them and puts the
 * previous one back afterwards. The installed profile and the registered record are shared by the
 * whole process, and leaving either behind would disturb later tests.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "platform/core/app_settings.h"
#include "platform/core/paths.h"
#include "platform/core/profile_store.h"
#include "settings_fill.h"
#include "test_support.h"

using namespace plat;

namespace {

// The profile of one test, in memory, installed for its lifetime; it records the order of
// the writes.
class RecordingProfile : public ProfileStore {
public:
  // Installing hands back the profile that was there, and the destructor reinstates it. Instances
  // that overlap must therefore go in reverse order of creation, as locals do.
  RecordingProfile() : previous_(SetAppProfile(this)) {}
  ~RecordingProfile() override { SetAppProfile(previous_); }
  // Logs the key before the value is moved into the base store. A key written twice is logged
  // twice, which a look at the stored values would not reveal.
  void Set(std::string_view section, std::string_view entry, ProfileValue value) override {
    writes.emplace_back(std::string(section) + "/" + std::string(entry));
    ProfileStore::Set(section, entry, std::move(value));
  }
  std::vector<std::string> writes;

private:
  Profile* previous_;
};

}  // namespace

TEST(AppSettings, DefaultsAndRegistration) {
  // Holds only while no record is alive, so a record left over from another test fails here.
  ASSERT_EQ(AppSettings(), nullptr);
  {
    SAppSettings first;
    SAppSettings second;
    // The first record keeps the registration when a second one is created. The two still compare
    // equal, so being registered plays no part in equality.
    EXPECT_EQ(AppSettings(), &first);
    EXPECT_EQ(first, second);
    EXPECT_EQ(first.Editor.GridZoom, 5);
    EXPECT_EQ(first.Autosplit.Method, 4);
    EXPECT_EQ(first.Tracer.Threshold, 50);
    EXPECT_EQ(first.Editor.LastTextFont.FaceName(), "Arial");
    EXPECT_EQ(first.Editor.LastTextFont.height, 24);
    EXPECT_EQ(first.Editor.LastTextFont.weight, 0);
    EXPECT_EQ(first.Editor.LastTextFont.quality, 2);
    EXPECT_EQ(first.Colors.Grids, 0xF0CAA6);
    EXPECT_EQ(FormatBDFDefaults(first.BDFDefaults), "1, 1, 1, 0, 8, 12, 72, 72, 1, 2, 0");
    {
      // Unlike a plain second record, the scoped one takes over the registration although another
      // is alive, and gives it back at the end of the block.
      ScopedAppSettings fake;
      EXPECT_EQ(AppSettings(), &*fake);
    }
    EXPECT_EQ(AppSettings(), &first);
  }
  // A record that goes leaves no pointer behind.
  EXPECT_EQ(AppSettings(), nullptr);
}

TEST(AppSettings, SetDefaultsKeepsTheTextFont) {
  SAppSettings s;
  FillEveryField(s);
  // Copied before the reset, so that a font changed by SetDefaults would differ from it.
  plat::FontRecord font = s.Editor.LastTextFont;
  s.SetDefaults();
  SAppSettings fresh;
  // With only the font carried over, any other field that SetDefaults misses breaks the equality.
  fresh.Editor.LastTextFont = font;
  EXPECT_EQ(s, fresh);
}

TEST(AppSettings, EveryStoredFieldSurvivesARestartThroughTheProfileFile) {
  lumitest::TempDir dir;
  // Must come before ProfilePath() is called, since the path is taken from this variable;
  // otherwise the test would not write below its own directory.
  ASSERT_EQ(::setenv("XDG_CONFIG_HOME", dir.path().c_str(), 1), 0);
  SAppSettings saved;
  FillEveryField(saved);
  // These four fields get values other than their defaults, so the comparison fails if one of them
  // starts being stored.
  saved.reserved[1] = 9;
  saved.linkText = "link";
  saved.secondText = "second";
  saved.ImageImport.unstored = 4;
  {
    ProfileStore store(ProfilePath());
    Profile* old = SetAppProfile(&store);
    // The record writes into the installed store, then the store writes its file. The old profile
    // goes back before the store is destroyed, which keeps the installed pointer valid.
    saved.Save();
    store.Save();
    SetAppProfile(old);
  }
  ASSERT_TRUE(std::filesystem::exists(dir.path() / "Korvane/Lumitrac5.conf"));
  // A new store has nothing in memory from the first one, so what loads must have come from the
  // file.
  ProfileStore store(ProfilePath());
  Profile* old = SetAppProfile(&store);
  SAppSettings loaded;
  loaded.Load();
  SetAppProfile(old);
  ::unsetenv("XDG_CONFIG_HOME");
  // What is not stored keeps its default.
  SAppSettings expected = saved;
  expected.reserved[1] = 0;
  expected.linkText.clear();
  expected.secondText.clear();
  expected.ImageImport.unstored = 0;
  EXPECT_EQ(loaded, expected);
  EXPECT_EQ(loaded.Editor.LastTextFont, saved.Editor.LastTextFont);
  // Stored in tenths, 2.5 is exactly 25 and survives. A value between tenths would not come back
  // the same.
  EXPECT_EQ(loaded.Tracer.CurveFit, 2.5f);
}

TEST(AppSettings, LoadClampsAndGates) {
  struct Case {
    const char* section;
    const char* entry;
    int32_t stored;
    int32_t expected;
    // The table's lambdas capture nothing, so they convert to this plain function pointer.
    int32_t (*field)(const SAppSettings&);
  };
  // The limits seen here are 2 to 8 for GridZoom, at least 1 for NoiseArea, at most 4 for the
  // Tracer's PresetMode and at least -1 for the AutoTracer's. Transparency Size 9 passes through
  // unchanged.
  const Case cases[] = {
      {"Editor", "GridZoom", 12, 8, [](const SAppSettings& s) { return s.Editor.GridZoom; }},
      {"Editor", "GridZoom", 1, 2, [](const SAppSettings& s) { return s.Editor.GridZoom; }},
      {"Autosplit", "NoiseArea", 0, 1, [](const SAppSettings& s) { return s.Autosplit.NoiseArea; }},
      {"Autosplit", "NoiseArea", -7, 1, [](const SAppSettings& s) { return s.Autosplit.NoiseArea; }},
      {"Tracer", "PresetMode", 7, 4, [](const SAppSettings& s) { return s.Tracer.PresetMode; }},
      {"AutoTracer", "PresetMode", -5, -1, [](const SAppSettings& s) { return s.AutoTracer.PresetMode; }},
      {"Transparency", "Size", 9, 9, [](const SAppSettings& s) { return s.Transparency.Size; }},
  };
  for (const Case& c : cases) {
    RecordingProfile p;
    // Without version 1 Load would skip the entry, and the field would show its default instead of
    // the limited value.
    p.WriteInt("General", "OptionsVersion", 1);
    p.WriteInt(c.section, c.entry, c.stored);
    SAppSettings s;
    s.Load();
    EXPECT_EQ(c.field(s), c.expected) << c.section << "/" << c.entry << " = " << c.stored;
  }
}

TEST(AppSettings, WithoutOptionsVersionOnlyTheTextFontLoads) {
  // -1 stands for a missing entry. Missing and 0 both leave GridZoom at its default 5, while the
  // font is read in all three rounds.
  for (int version : {-1, 0, 1}) {
    RecordingProfile p;
    if (version >= 0) p.WriteInt("General", "OptionsVersion", version);
    p.WriteInt("Editor", "GridZoom", 3);
    p.WriteString("Editor", "LastTextFont", "Arial, -16, 700, 1, 0, 0, 0");
    SAppSettings s;
    s.Load();
    EXPECT_EQ(s.Editor.GridZoom, version == 1 ? 3 : 5) << version;
    EXPECT_EQ(s.Editor.LastTextFont.height, -16) << version;
  }
}

TEST(AppSettings, CurveFitInTenths) {
  struct Case {
    int32_t stored;
    float loaded;
  } const cases[] = {{15, 1.5f}, {2, 0.2f}, {0, 0.0f}, {-1, 0.0f}, {-30, 0.0f}};
  // Stored tenths are divided by ten, and negative values load as 0.
  for (const Case& c : cases) {
    RecordingProfile p;
    p.WriteInt("General", "OptionsVersion", 1);
    p.WriteInt("Tracer", "CurveFit", c.stored);
    SAppSettings s;
    s.Load();
    EXPECT_EQ(s.Tracer.CurveFit, c.loaded) << c.stored;
  }
  RecordingProfile p;
  SAppSettings s;
  s.Tracer.CurveFit = 0.25f;
  s.Save();
  // 0.25 is 2.5 tenths and is stored as 2, so it comes back as 0.2.
  EXPECT_EQ(p.GetInt("Tracer", "CurveFit"), 2);
  SAppSettings back;
  // No version has to be written by hand here, because Save stores OptionsVersion itself.
  back.Load();
  EXPECT_EQ(back.Tracer.CurveFit, 0.2f);
}

TEST(AppSettings, TextRecords) {
  struct FontCase {
    const char* text;
    const char* face;
    int32_t height, weight;
    // A charset of 0 in the text leaves the old one in place, as a missing one does; 204 replaces
    // it. Reading stops at the first bad number: "Times, x, 500" takes the face but neither height
    // nor weight. Without a comma, or with an empty face, nothing changes.
    uint8_t italic, underline, strikeOut, charSet;
  } const fonts[] = {
      {"Arial, -16, 700, 1, 0, 0, 0", "Arial", -16, 700, 1, 0, 0, 77},
      {"  Courier New, -9", "Courier New", -9, 0, 0, 0, 0, 77},
      {"Times,12,400,0,1,1,204", "Times", 12, 400, 0, 1, 1, 204},
      {"Times, x, 500", "Times", 24, 0, 0, 0, 0, 77},
      {"NoComma -16 700", "Arial", 24, 0, 0, 0, 0, 77},
      {", -16, 700", "Arial", 24, 0, 0, 0, 0, 77},
      {"", "Arial", 24, 0, 0, 0, 0, 77},
      {"A face name far longer than thirty-one characters, 10", "A face name far longer than thir", 10, 0, 0, 0, 0,
       77},
  };
  for (const FontCase& c : fonts) {
    plat::FontRecord f = SEditorOptions::DefaultTextFont();
    // A value that no row supplies, so an untouched charset can be told from one that was read.
    f.charSet = 77;
    ParseTextFont(c.text, f);
    // The face keeps 31 characters. The table's long name has 32, so the expected text is cut to
    // the same length.
    EXPECT_EQ(f.FaceName(), std::string(c.face).substr(0, 31)) << c.text;
    EXPECT_EQ(f.height, c.height) << c.text;
    EXPECT_EQ(f.weight, c.weight) << c.text;
    EXPECT_EQ(f.italic, c.italic) << c.text;
    EXPECT_EQ(f.underline, c.underline) << c.text;
    EXPECT_EQ(f.strikeOut, c.strikeOut) << c.text;
    EXPECT_EQ(f.charSet, c.charSet) << c.text;
  }
  plat::FontRecord f = SEditorOptions::DefaultTextFont();
  EXPECT_EQ(FormatTextFont(f), "Arial, 24, 0, 0, 0, 0, 0");

  struct BdfCase {
    const char* text;
    // All or nothing: fewer than eleven numbers, or one too large for 32 bits, gives the full
    // default list, even after ten good numbers. Text after the eleventh is ignored.
    const char* expected;
  } const bdf[] = {
      {"1, 2, 3", "1, 1, 1, 0, 8, 12, 72, 72, 1, 2, 0"},
      {"", "1, 1, 1, 0, 8, 12, 72, 72, 1, 2, 0"},
      {"2,3,4,5,6,7,8,9,10,11,12", "2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12"},
      {" -1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 99 trailing", "-1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 99"},
      {"1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 99999999999", "1, 1, 1, 0, 8, 12, 72, 72, 1, 2, 0"},
  };
  for (const BdfCase& c : bdf) {
    // Starts as zeros, so defaults in the result must have been written by the parser.
    int32_t v[11] = {};
    ParseBDFDefaults(c.text, v);
    EXPECT_EQ(FormatBDFDefaults(v), c.expected) << c.text;
  }
}

TEST(AppSettings, EmptyEncodingVectorBecomesTheDefault) {
  RecordingProfile p;
  p.WriteInt("General", "OptionsVersion", 1);
  p.WriteString("Editor", "EncodingVector", "");
  SAppSettings s;
  // Set beforehand to show that an empty stored name brings in the default rather than leaving the
  // current value.
  s.Editor.EncodingVector = "other";
  s.Load();
  EXPECT_EQ(s.Editor.EncodingVector, "MS Windows 1252 Western (ANSI)");
}

TEST(AppSettings, SaveOrder) {
  RecordingProfile p;
  SAppSettings s;
  s.Save();
  // The order is not grouped by section: General and Editor come back several times, and
  // PresetMode stands last for AutoTracer but in the middle for Tracer. A new stored setting needs
  // its key here, at the place where Save writes it.
  const std::vector<std::string> expected = {
      "General/OptionsVersion",
      "Pasting/Position", "Pasting/Size", "Pasting/Tool", "Pasting/Color", "Pasting/AllowDepthSwitch",
      "Pasting/Method", "Pasting/Quality",
      "General/VerticalScaleBar", "General/ImgConvertersMode",
      "Wacom/Transparency", "Wacom/Hardness", "Wacom/Diameter", "Wacom/Color", "Wacom/Palette",
      "General/MultiPointSizes", "General/CreateAtStartup", "General/EnableToolTips", "General/UndoLevels",
      "General/ColorMode", "General/Quality", "General/THR_Mode",
      "Editor/ShowGrid", "Editor/GridZoom", "Editor/LastTextFont", "Editor/OnePixelWideLine",
      "Editor/GlyphMetrics", "Editor/GlyphBaseline", "Editor/LeftBorder", "Editor/RightBorder",
      "Editor/ShowOutline", "Editor/ShowNodes", "Editor/OutlineStyle", "Editor/FitAscender",
      "Editor/FitDescender",
      "ImageImport/AutoAssign", "ImageImport/Replace", "ImageImport/SkipEmpty", "ImageImport/ShowCells",
      "ImageImport/ShowMask", "ImageImport/Prefix", "ImageImport/Suffix", "ImageImport/NameRange",
      "ImageImport/NameIndexStartFrom", "ImageImport/NameIndexNumericBase", "ImageImport/NameIndexDigits",
      "ImageImport/AssignMode", "ImageImport/StartUnicodesFrom", "ImageImport/DontAskAgain",
      "ImageImport/AskEachTime", "ImageImport/OutlineMode", "ImageImport/MetricsGenerationMode",
      "ImageImport/MetricsLSB", "ImageImport/MetricsRSB", "ImageImport/MetricsDontScaleBitmaps",
      "Autosplit/SkipNoise", "Autosplit/NoiseArea", "Autosplit/SmartSplit", "Autosplit/MergeCells",
      "Autosplit/MergeUnderlaying", "Autosplit/IntersectionArea", "Autosplit/UnderlayingArea",
      "Autosplit/CreateBaselines", "Autosplit/AdjustScale", "Autosplit/Threshold", "Autosplit/ThrMode",
      "Autosplit/ThrColor", "Autosplit/Method",
      "KVServer/ActivateKV", "KVServer/ServerMode", "KVServer/SaveKGX",
      "Tracer/Curves", "Tracer/ExtremePoints", "Tracer/Tolerance", "Tracer/StraightenAngle", "Tracer/CurveFit",
      "Tracer/PresetMode", "Tracer/CurveDegree", "Tracer/Threshold", "Tracer/ThrMode", "Tracer/ThrColor",
      "AutoTracer/Curves", "AutoTracer/ExtremePoints", "AutoTracer/Tolerance", "AutoTracer/StraightenAngle",
      "AutoTracer/CurveFit", "AutoTracer/CurveDegree", "AutoTracer/Threshold", "AutoTracer/ThrMode",
      "AutoTracer/ThrColor", "AutoTracer/PresetMode",
      "BDF/Defaults",
      "Editor/EncodingVector", "Editor/ColorTable",
      "Transparency/Mode", "Transparency/Background", "Transparency/Size",
      "Colors/Metrics", "Colors/Grids", "Colors/Cell", "Colors/SelCell", "Colors/Contour", "Colors/CellMask",
  };
  // Comparing the whole list catches missing, extra, repeated and swapped writes alike.
  EXPECT_EQ(p.writes, expected);
}
