/*
 * Tests the template font file format, the parsing of glyph names, the placing of glyphs in cells,
 * and the loader that fills the shared store from raw cells, compressed templates or BDF fonts. A
 * loading test points the data folders at a temporary directory through TemplateFolders, writes a
 * font there, selects it in the preferences where needed, calls LoadTemplateFont and inspects the
 * store. Store, folders and preferences are global, so that object has to outlive the checks and
 * resets them when it goes. Where a message is expected, the scripted prompter gets its answer
 * before the load.
 */
#include "fontfiles/type1/template_font.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "bdf_fixtures.h"
#include "engine/core/engine_prefs.h"
#include "fontfiles/type1/bdf_reader.h"
#include "foundation/data_folders.h"
#include "platform/core/user_prompt.h"
#include "test_support.h"

namespace {

// A cell row is 3 bytes for 24 pixels, leftmost pixel in the top bit, and a clear bit is ink.
// Pixel (10, 2) is byte 2 * 3 + 1 = 7 under mask 0x20. Callers keep x and y within 0..23.
bool Ink(const uint8_t* cell, int32_t x, int32_t y) { return !(cell[y * 3 + x / 8] & (0x80 >> (x % 8))); }

// A template folder for the data folders and the engine preferences, put back afterwards.
class TemplateFolders {
public:
  TemplateFolders() {
    std::filesystem::create_directories(dir / "data");
    DATAFOLDERS& folders = DataFolders();
    const std::string root = dir.path().string() + "/";
    // All four folders get the same root, so whichever of them the loader consults, it ends up in
    // the temporary directory.
    folders.sharedPathUser = folders.applicationPathUser = folders.sharedPathPC = folders.applicationPathPC = root;
    // With this bit clear no template is selected, so a load goes to the default file.
    EnginePrefs().optionFlags &= ~0x4;
  }
  // The body runs before dir is destroyed, so the globals are reset while the directory still
  // exists. Clearing the store keeps the cells of one test from being found by the next.
  ~TemplateFolders() {
    ResetDataFolders();
    ReleaseEnginePrefs();
    TemplateStore().Clear();
  }
  std::string DefaultPath() const { return (dir / "data/template.dat").string(); }
  // Flag and path belong together: the path counts only while 0x4 is set. A refused BDF font
  // clears the flag, so a test has to call this again before it loads another selected file. A
  // path too long for templatePath is cut to fit.
  void UseTemplate(const std::string& path) {
    EnginePrefs().optionFlags |= 0x4;
    std::snprintf(EnginePrefs().templatePath, sizeof EnginePrefs().templatePath, "%s", path.c_str());
  }
  lumitest::TempDir dir;
};

// Builds the uncompressed format: for each code two bytes, low byte first, then one cell filled
// with the record's index. The fill tells the cells apart, so Picture(2)[0] must be 2 after a load
// of three records.
std::vector<uint8_t> RawRecords(std::initializer_list<uint16_t> codes) {
  std::vector<uint8_t> bytes;
  uint8_t fill = 0;
  for (uint16_t code : codes) {
    bytes.push_back(static_cast<uint8_t>(code));
    bytes.push_back(static_cast<uint8_t>(code >> 8));
    bytes.insert(bytes.end(), CTemplateStore::kCellBytes, fill++);
  }
  return bytes;
}

// One 2 x 2 glyph "A" (rows C0 40), written by hand.
const std::vector<uint8_t> kGolden = {
    'K',  'V',  'N',  'w',  'T',  'm',  'p',  'l',  0x01, 0x00, 0x00, 0x00,  // magic, version
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00,                                      // three empty texts
    0x00, 0x00, 0x00, 0x00,                                                  // two bytes, no list
    0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00,                          // one glyph, four bytes
    0x00, 0x00, 0x00, 0x08, 0x00, 0x1D, 0x40, 0x41, 0x40, 0x01, 0x02, 0x02,  // metrics
    0x00, 0x00, 0x00, 0x03, 0x80, 0x80, 0xC0,                                // rows
};
const uint8_t kGoldenRows[] = {0xC0, 0x40};

// The glyph only points at its rows. They are the static kGoldenRows, so the pointer stays good
// after the font is returned and when a glyph is copied out of a temporary font.
STemplateFont HandBuilt() {
  STemplateFont font;
  font.AllocGlyphs(1);
  TEMPLATEGLYPH& g = font.glyphs[0];
  g.code = 0x41;
  g.bytesPerRow = 1;
  g.width = 2;
  g.height = 2;
  g.rows = kGoldenRows;
  return font;
}

}  // namespace

TEST(TemplateFile, HandBuiltFileEqualsGoldenBytesAndReadsBack) {
  EXPECT_EQ(HandBuilt().Write(), kGolden);
  STemplateFont read;
  ASSERT_TRUE(read.Read(kGolden.data(), kGolden.size()));
  ASSERT_EQ(read.glyphs.size(), 1u);
  EXPECT_EQ(read.glyphs[0].code, 0x41u);
  ASSERT_NE(read.glyphs[0].rows, nullptr);
  EXPECT_EQ(std::memcmp(read.glyphs[0].rows, kGoldenRows, 2), 0);
}

TEST(TemplateFile, RoundTripsByteForByte) {
  STemplateFont font;
  font.version = 0x01020304;
  font.texts = {"first", "", "third"};
  font.bytes2 = {7, 8};
  font.list = {"one", "two"};
  font.bytes4 = {1, 2, 3, 4};
  font.AllocGlyphs(40);
  std::vector<uint8_t> rows;
  for (uint32_t i = 0; i < 40; ++i) {
    TEMPLATEGLYPH& g = font.glyphs[i];
    // The last code needs more than 16 bits, so a format that cut codes to two bytes would fail
    // here.
    g.code = i < 39 ? 0x20 + i * 7 : 0x1F600;
    g.bytesPerRow = static_cast<uint8_t>(i % 4);  // some without rows
    g.metric2 = static_cast<uint8_t>(i * 3);
    g.yOffset = static_cast<int8_t>(static_cast<int32_t>(i) - 20);
    // For a glyph without rows the subtraction can go below zero and wrap, as with i = 4, where 0
    // - 1 is stored as 255. The format has to carry such a width unchanged.
    g.width = static_cast<uint8_t>(g.bytesPerRow * 8 - (i % 3));
    g.height = static_cast<uint8_t>(i % 25);
    g.metric6 = 0xA5;
    for (int32_t b = 0; b < g.bytesPerRow * g.height; ++b) rows.push_back(static_cast<uint8_t>(b * 37 + i));
  }
  size_t at = 0;
  // The pointers are set in a second pass because rows may move its storage while it grows.
  // Pointers taken during the first loop could dangle.
  for (TEMPLATEGLYPH& g : font.glyphs) {
    if (!g.bytesPerRow) continue;
    g.rows = rows.data() + at;
    at += size_t{g.bytesPerRow} * g.height;
  }
  const std::vector<uint8_t> first = font.Write();
  STemplateFont read;
  ASSERT_TRUE(read.Read(first.data(), first.size()));
  EXPECT_EQ(read.texts, font.texts);
  EXPECT_EQ(read.list, font.list);
  EXPECT_EQ(read.bytes4, font.bytes4);
  for (size_t i = 0; i < 40; ++i) {
    const TEMPLATEGLYPH &a = font.glyphs[i], &b = read.glyphs[i];
    EXPECT_EQ(a.code, b.code);
    EXPECT_EQ(a.yOffset, b.yOffset);
    EXPECT_EQ(a.metric2, b.metric2);
    // Glyph 25 has a row pointer but height 0, and glyphs with i % 4 == 0 have no pointer, so
    // neither kind has bytes to compare.
    if (a.rows && a.height) {
      EXPECT_EQ(std::memcmp(a.rows, b.rows, size_t{a.bytesPerRow} * a.height), 0) << i;
    }
  }
  // Writing again also covers what the loop above leaves out, such as version, bytes2, width,
  // height and metric6.
  EXPECT_EQ(read.Write(), first);

  lumitest::TempDir dir;
  const std::string path = (dir / "t.dat").string();
  ASSERT_EQ(read.Save(path), 1);
  EXPECT_EQ(lumitest::ReadFileBytes(path), first);
  STemplateFont loaded;
  EXPECT_EQ(loaded.Load(path), 1);
  EXPECT_TRUE(HasTemplateMagic(path));
}

TEST(TemplateFile, RefusesDamagedFiles) {
  // Takes the bytes by value and reads into a fresh font, so no case sees what an earlier one left
  // behind.
  auto refused = [](std::vector<uint8_t> bytes) { return !STemplateFont().Read(bytes.data(), bytes.size()); };
  EXPECT_FALSE(refused(kGolden));
  // The prefixes run from the empty file to one byte short of the whole, so each field is cut at
  // least once.
  for (size_t cut = 0; cut < kGolden.size(); ++cut)
    EXPECT_TRUE(refused(std::vector<uint8_t>(kGolden.begin(), kGolden.begin() + static_cast<long>(cut)))) << cut;
  std::vector<uint8_t> bad = kGolden;
  bad[0] = 'X';
  EXPECT_TRUE(refused(bad));
  bad = kGolden;
  bad[25] = 0;  // no glyphs
  EXPECT_TRUE(refused(bad));
  // A glyph count the metric block cannot cover is refused before 2 GB are asked for.
  bad = kGolden;
  // Bytes 22 to 25 hold the glyph count, high byte first. 0x0BEBC200 is 200,000,000 glyphs, at ten
  // metric bytes each.
  bad[22] = 0x0B;
  bad[23] = 0xEB;
  bad[24] = 0xC2;
  bad[25] = 0x00;
  EXPECT_TRUE(refused(bad));
  // Literals missing from a block whose bit map is whole.
  bad = kGolden;
  // The block length drops from 8 to 6 to match the two bytes erased. The bit map still promises
  // five literals, but only three are left.
  bad[33] = 0x06;
  bad.erase(bad.begin() + 40, bad.begin() + 42);
  EXPECT_TRUE(refused(bad));
}

TEST(ParseGlyphCode, CodesFromNames) {
  struct Case {
    const char* name;
    int32_t defaultCode;
    int32_t code;
    const char* kept;  // null: the standard name may replace it
  };
  // A code comes from "uni" with hex digits, "C" with decimal digits, "0x" with hex digits, or a
  // hex suffix after a dot. One stray character, as in "C12a", voids the form: the default code is
  // returned and the name is kept whole. A suffix after a dot is dropped from the kept name even
  // when it holds no code, as in "a.sc".
  const Case cases[] = {
      {"uni00E9", -1, 0xE9, nullptr},
      {"C233", -1, 0xE9, nullptr},
      {"A.0041", -1, 0x41, "A"},
      {"A", 65, 65, "A"},
      {"a.sc", 97, 97, "a"},
      {"0x1F600", -1, 0x1F600, nullptr},
      {"uniZZZZ", 12, 12, "uniZZZZ"},
      {"uni00E9X", 12, 12, "uni00E9X"},
      {"C12a", 5, 5, "C12a"},
      {"", 0xFFFF, 0xFFFF, ""},
  };
  for (const Case& c : cases) {
    char buffer[64];
    EXPECT_EQ(ParseGlyphCode(c.name, c.defaultCode, buffer, sizeof buffer), c.code) << c.name;
    if (c.kept) {
      EXPECT_STREQ(buffer, c.kept) << c.name;
    }
  }
  // Four bytes hold three characters and the terminator; the longer name is cut, not refused.
  char small[4] = {'x', 'x', 'x', 'x'};
  EXPECT_EQ(ParseGlyphCode("abcdefgh", 3, small, sizeof small), 3);
  EXPECT_STREQ(small, "abc");
}

TEST(TemplateCell, PlacesGlyphsByTheRule) {
  struct Case {
    int32_t width, height, yOffset, x0;
  };
  // A glyph is centred by x0 = max(0, (24 - width) / 2), rounded down: width 11 gives 6. The
  // others test clipping: width 30 loses its right side, 24 x 30 at offset -6 spans rows -5 to 24,
  // 1 x 1 at offset 19 lands on row -1 and 3 x 3 at offset -8 starts on row 24, so the last two
  // leave a blank cell.
  const Case cases[] = {{10, 5, 0, 7}, {11, 5, -3, 6}, {30, 4, 2, 0}, {24, 30, -6, 0}, {1, 1, 19, 11}, {3, 3, -8, 10}};
  for (const Case& c : cases) {
    const int32_t bpr = (c.width + 7) / 8;
    // The padding bits right of the width are set as well. They must not become ink, which width
    // 10 in two bytes would show at x = 17.
    const std::vector<uint8_t> rows(static_cast<size_t>(bpr * c.height), 0xFF);
    uint8_t cell[CTemplateStore::kCellBytes];
    PlaceGlyphInCell(c.width, c.height, bpr, c.yOffset, rows.data(), cell);
    // Row 19 is the first row below the baseline. A glyph of height 5 at offset 0 fills rows 14 to
    // 18.
    const int32_t y0 = 19 - c.yOffset - c.height;
    for (int32_t y = 0; y < 24; ++y)
      for (int32_t x = 0; x < 24; ++x) {
        const bool inside = x >= c.x0 && x < c.x0 + c.width && y >= y0 && y < y0 + c.height;
        ASSERT_EQ(Ink(cell, x, y), inside) << "width " << c.width << " at " << x << "," << y;
      }
  }
}

TEST(LoadTemplateFont, RawCellsAndReloads) {
  TemplateFolders folders;
  EXPECT_EQ(LoadTemplateFont(), 0);  // nothing ships
  std::vector<uint8_t> raw = RawRecords({0x41, 0x20AC, 0x42});
  raw.push_back(1);  // an incomplete record is left
  lumitest::WriteFileBytes(folders.DefaultPath(), raw);
  ASSERT_EQ(LoadTemplateFont(), 1);
  // The reference is taken once and used across the reloads below, which refill the same store.
  const CTemplateStore& store = TemplateStore();
  EXPECT_EQ(store.CellCount(), 3);
  EXPECT_EQ(store.GlyphOfUnicode(0x20AC), 1);
  EXPECT_EQ(store.Picture(2)[0], 2);
  EXPECT_EQ(store.Picture(3), nullptr);
  // 0xFFFF is the answer for a code without a cell.
  EXPECT_EQ(store.GlyphOfUnicode(0x43), 0xFFFF);

  // A compressed file replaces the earlier cells, index and wide codes.
  STemplateFont font = HandBuilt();
  font.AllocGlyphs(3);
  const uint32_t codes[] = {0x1F600, 0x1F4A9, 0x42};
  for (int i = 0; i < 3; ++i) {
    font.glyphs[static_cast<size_t>(i)] = HandBuilt().glyphs[0];
    font.glyphs[static_cast<size_t>(i)].code = codes[i];
  }
  const std::string packed = (folders.dir / "packed.tpl").string();
  ASSERT_EQ(font.Save(packed), 1);
  folders.UseTemplate(packed);
  ASSERT_EQ(LoadTemplateFont(), 1);
  EXPECT_EQ(store.CellCount(), 3);
  EXPECT_EQ(store.GlyphOfUnicode(0x41), 0xFFFF);
  EXPECT_EQ(store.GlyphOfUnicode(0x42), 2);
  // Codes above 0xFFFF go into a separate list sorted by code, each with its cell number. 0x1F4A9
  // comes first there although it was the second glyph in the file.
  ASSERT_EQ(store.HigherPairs().Count(), 2);
  EXPECT_EQ(store.HigherPairs().Data()[0].code, 0x1F4A9);
  EXPECT_EQ(store.HigherPairs().Data()[0].entry, 1);
  EXPECT_EQ(store.HigherPairs().Data()[1].code, 0x1F600);
  // Row C0 inks x 11 and 12, while row 40 inks only x 12.
  EXPECT_TRUE(Ink(store.Picture(2), 11, 17));  // 2 x 2 at x 11, rows 17 and 18
  EXPECT_FALSE(Ink(store.Picture(2), 11, 18));

  // A damaged compressed file says so and loads nothing.
  std::vector<uint8_t> bytes = lumitest::ReadFileBytes(packed);
  bytes.resize(bytes.size() - 1);
  lumitest::WriteFileBytes(packed, bytes);
  plat::ScriptedPrompter prompter;
  prompter.Answer(plat::IDOK);
  // The raw default file is still in place, yet it isn't loaded instead, unlike after a refused
  // BDF font. The cells of the previous load are gone too.
  EXPECT_EQ(LoadTemplateFont(), 0);
  ASSERT_EQ(prompter.Asked().size(), 1u);
  EXPECT_EQ(prompter.Asked()[0].text,
            "Template file in comressed format cannot be open. Select another template in Options dialog box.");
  EXPECT_EQ(store.CellCount(), 0);
}

namespace {

// Returns the path of the BDF font, or an empty string when no file or an empty one came out. At
// 144 dpi a point is two pixels, so 12 points fill the 24 pixels of a cell.
std::string Otf2Bdf(const lumitest::TempDir& dir, int points) {
  const std::string path = (dir / ("dejavu" + std::to_string(points) + ".bdf")).string();
  const std::string command = "/usr/bin/otf2bdf -p " + std::to_string(points) +
                              " -r 144 -o '" + path + "' /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
  // otf2bdf answers a non-zero status even when it wrote the font.
  (void)std::system(command.c_str());
  return std::filesystem::exists(path) && std::filesystem::file_size(path) > 0 ? path : std::string();
}

}  // namespace

TEST(LoadTemplateFont, BdfTemplates) {
  if (!std::filesystem::exists("/usr/bin/otf2bdf") ||
      !std::filesystem::exists("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"))
    GTEST_SKIP() << "oracle not installed: otf2bdf and fonts-dejavu-core";
  TemplateFolders folders;
  const std::string twelve = Otf2Bdf(folders.dir, 12);
  ASSERT_FALSE(twelve.empty());
  folders.UseTemplate(twelve);
  ASSERT_EQ(LoadTemplateFont(), 1);
  EXPECT_TRUE(EnginePrefs().optionFlags & 0x4);

  const std::vector<uint8_t> bytes = lumitest::ReadFileBytes(twelve);
  // Starts at 1 so that the 0 checked below must have come from the reader.
  int32_t result = 1;
  auto font = bdftest::ReadText(std::string(bytes.begin(), bytes.end()), result);
  ASSERT_EQ(result, 0);
  const CTemplateStore& store = TemplateStore();
  int32_t checked = 0;
  for (const BDFGLYPH& g : font->glyphs) {
    // Control codes, codes beyond 16 bits and glyphs without pixels are left out of the
    // comparison.
    if (g.code < 0x20 || g.code >= 0x10000 || g.bitmap.empty()) continue;
    const uint16_t cellNumber = store.GlyphOfUnicode(static_cast<uint16_t>(g.code));
    ASSERT_NE(cellNumber, 0xFFFF) << g.name;
    const uint8_t* cell = store.Picture(cellNumber);
    // Works out the placing rule again instead of calling PlaceGlyphInCell, so the loader is
    // checked against an independent result.
    const int32_t x0 = std::max(0, (24 - g.width) / 2), y0 = 19 - g.yOffset - g.height;
    for (int32_t y = 0; y < 24; ++y)
      for (int32_t x = 0; x < 24; ++x) {
        const int32_t c = x - x0, r = y - y0;
        // The range tests come first and guard the bitmap index, since most cells are larger than
        // the glyph in them.
        const bool ink = c >= 0 && c < g.width && r >= 0 && r < g.height &&
                         (g.bitmap[static_cast<size_t>(r * g.bytesPerRow + c / 8)] & (0x80 >> (c % 8)));
        ASSERT_EQ(Ink(cell, x, y), ink) << g.name << " at " << x << "," << y;
      }
    ++checked;
  }
  // Keeps the test from passing when the loop skipped nearly everything.
  EXPECT_GT(checked, 1000);

  // 13 points at 144 dpi is 26 pixels: refused, and the default file loads instead.
  const std::string thirteen = Otf2Bdf(folders.dir, 13);
  ASSERT_FALSE(thirteen.empty());
  lumitest::WriteFileBytes(folders.DefaultPath(), RawRecords({0x41, 0x42, 0x43}));
  folders.UseTemplate(thirteen);
  plat::ScriptedPrompter prompter;
  prompter.Answer(plat::IDOK);
  ASSERT_EQ(LoadTemplateFont(), 1);
  ASSERT_EQ(prompter.Asked().size(), 1u);
  EXPECT_EQ(prompter.Asked()[0].text, "Point size of the template BDF font is too big.");
  // The refusal also switches the selected template off, so later loads go straight to the default
  // file.
  EXPECT_FALSE(EnginePrefs().optionFlags & 0x4);
  EXPECT_EQ(store.CellCount(), 3);

  // A broken BDF shows the reader's message; without a default file nothing loads.
  std::filesystem::remove(folders.DefaultPath());
  const std::string broken = (folders.dir / "broken.BDF").string();
  // SIZE follows STARTFONT with no FONT line between them, which is what the message below
  // reports. The upper-case extension must not keep the file from the BDF reader.
  lumitest::WriteFileBytes(broken, {'S', 'T', 'A', 'R', 'T', 'F', 'O', 'N', 'T', '\n', 'S', 'I', 'Z', 'E', '\n'});
  folders.UseTemplate(broken);
  prompter.Answer(plat::IDOK);
  EXPECT_EQ(LoadTemplateFont(), 0);
  ASSERT_EQ(prompter.Asked().size(), 2u);
  EXPECT_EQ(prompter.Asked()[1].text, "BDF Font Error: Missing font name");
}

TEST(LoadTemplateFont, BdfCutShortShowsTheReadersMessageAndFillsNothing) {
  TemplateFolders folders;
  plat::ScriptedPrompter prompter;
  const std::string path = (folders.dir / "cut.bdf").string();
  for (const bdftest::CutShort& c : bdftest::CutShortFonts()) {
    SCOPED_TRACE(c.what);
    lumitest::WriteFileBytes(path, std::vector<uint8_t>(c.text.begin(), c.text.end()));
    // Needed in each round, because the refused font of the round before has cleared the flag.
    folders.UseTemplate(path);
    prompter.Answer(plat::IDOK);
    EXPECT_EQ(LoadTemplateFont(), 0);  // and no default file to fall back on
    // Nothing pending means the message was really shown, so back() is the one from this round.
    ASSERT_EQ(prompter.Pending(), 0u);
    EXPECT_EQ(prompter.Asked().back().text, c.message);
    EXPECT_EQ(TemplateStore().CellCount(), 0);
    EXPECT_FALSE(EnginePrefs().optionFlags & 0x4);
  }
  // The default file loads in place of the 482 glyphs that arrived.
  lumitest::WriteFileBytes(folders.DefaultPath(), RawRecords({0x41, 0x42}));
  // Picks the fixture by its place in the list, so a change of their order breaks the checks
  // below.
  const std::string many = bdftest::CutShortFonts()[3].text;
  lumitest::WriteFileBytes(path, std::vector<uint8_t>(many.begin(), many.end()));
  folders.UseTemplate(path);
  prompter.Answer(plat::IDOK);
  EXPECT_EQ(LoadTemplateFont(), 1);
  EXPECT_EQ(prompter.Asked().back().text, "BDF Font Error: The file ends before ENDFONT");
  EXPECT_EQ(TemplateStore().CellCount(), 2);
  EXPECT_EQ(TemplateStore().GlyphOfUnicode(0x4E00), 0xFFFF);
}

namespace {

// What the generated font says about one glyph, kept to compare with what the reader and the store
// make of it. The rows are packed from the top bit, (width + 7) / 8 bytes each.
struct PlaneGlyph {
  int32_t code, width, height, yOffset;
  std::vector<uint8_t> rows;
};

// Every code of plane 0 but the surrogates, 63,488 glyphs of up to 16 x 16 pixels.
std::string PlaneFont(std::vector<PlaneGlyph>& glyphs) {
  // The fixed seed makes every run build the same font.
  std::minstd_rand random(106);
  std::string text =
      "STARTFONT 2.1\nFONT -Lumi-Plane--16-120-96-96-C-160-ISO10646-1\nSIZE 12 96 96\nFONTBOUNDINGBOX 16 16 0 -3\n"
      "STARTPROPERTIES 2\nFONT_ASCENT 13\nFONT_DESCENT 3\nENDPROPERTIES\nCHARS 63488\n";
  char line[160];
  for (int32_t code = 0; code < 0x10000; ++code) {
    // The 2,048 surrogates are not characters, which leaves 65,536 - 2,048 = 63,488 glyphs. The
    // CHARS line above states that number and has to agree with this loop.
    if (code >= 0xD800 && code <= 0xDFFF) continue;
    PlaneGlyph& g = glyphs.emplace_back();
    g.code = code;
    g.width = 1 + static_cast<int32_t>(random() % 16);
    g.height = 1 + static_cast<int32_t>(random() % 16);
    g.yOffset = -static_cast<int32_t>(random() % 4);
    std::snprintf(line, sizeof line, "STARTCHAR uni%04X\nENCODING %d\nDWIDTH %d 0\nBBX %d %d 0 %d\nBITMAP\n", code, code,
                  g.width + 1, g.width, g.height, g.yOffset);
    text += line;
    const int32_t bytesPerRow = (g.width + 7) / 8;
    for (int32_t r = 0; r < g.height; ++r) {
      for (int32_t b = 0; b < bytesPerRow; ++b) {
        const int32_t used = std::min(8, g.width - 8 * b);
        // Keeps the padding bits zero. For width 11 the second byte has used = 3, and the low byte
        // of 0xFF00 >> 3 is 0xE0, its top three bits.
        g.rows.push_back(static_cast<uint8_t>(random() & (0xFF00u >> used)));
        std::snprintf(line, sizeof line, "%02X", g.rows.back());
        text += line;
      }
      text += '\n';
    }
    text += "ENDCHAR\n";
  }
  return text + "ENDFONT\n";
}

}  // namespace

TEST(LoadTemplateFont, WholePlaneBdfReadsWholeIntoTheStore) {
  std::vector<PlaneGlyph> glyphs;
  const std::string text = PlaneFont(glyphs);
  ASSERT_EQ(glyphs.size(), 63488u);
  {
    // The font is read on its own first, so a fault in the reader shows up before the store is
    // involved. The block ends its life before the load.
    int32_t result = 1;
    auto font = bdftest::ReadText(text, result);
    ASSERT_EQ(result, 0);
    ASSERT_EQ(font->glyphs.size(), glyphs.size());
    for (size_t i = 0; i < glyphs.size(); ++i) {
      const BDFGLYPH& g = font->glyphs[i];
      const PlaneGlyph& want = glyphs[i];
      ASSERT_EQ(g.code, want.code);
      ASSERT_EQ(g.width, want.width) << want.code;
      ASSERT_EQ(g.height, want.height) << want.code;
      ASSERT_EQ(g.yOffset, want.yOffset) << want.code;
      ASSERT_EQ(g.dwidthX, want.width + 1) << want.code;
      ASSERT_EQ(g.bitmap, want.rows) << want.code;
    }
  }
  TemplateFolders folders;
  const std::string path = (folders.dir / "plane.bdf").string();
  lumitest::WriteFileBytes(path, std::vector<uint8_t>(text.begin(), text.end()));
  folders.UseTemplate(path);
  ASSERT_EQ(LoadTemplateFont(), 1);
  const CTemplateStore& store = TemplateStore();
  EXPECT_EQ(store.CellCount(), 63487);  // all but U+FFFF, which means "no glyph"
  uint8_t cell[CTemplateStore::kCellBytes];
  for (const PlaneGlyph& g : glyphs) {
    if (g.code == 0xFFFF) continue;
    const uint16_t number = store.GlyphOfUnicode(static_cast<uint16_t>(g.code));
    ASSERT_NE(number, 0xFFFF) << g.code;
    // The placing rule has its own test, so it can supply the expected cell here. Nothing is
    // clipped: heights up to 16 and offsets from 0 to -3 stay within rows 3 to 21.
    PlaceGlyphInCell(g.width, g.height, (g.width + 7) / 8, g.yOffset, g.rows.data(), cell);
    ASSERT_EQ(std::memcmp(store.Picture(number), cell, sizeof cell), 0) << g.code;
  }
}

TEST(LoadTemplateFont, TemplateOfSixThousandGlyphsLoadsWhole) {
  STemplateFont font;
  font.AllocGlyphs(6000);
  std::vector<uint8_t> rows;
  for (uint32_t i = 0; i < 6000; ++i) {
    TEMPLATEGLYPH& g = font.glyphs[i];
    // The codes rise throughout, so the sorted list of wide codes keeps the file's order and its
    // entry i - 5000 belongs to glyph i.
    g.code = i < 5000 ? 0x4E00 + i : 0x20000 + i;
    g.bytesPerRow = 3;
    g.width = static_cast<uint8_t>(18 + i % 7);
    g.height = static_cast<uint8_t>(14 + i % 9);
    g.yOffset = static_cast<int8_t>(-static_cast<int32_t>(i % 5));
    // i * 7 alone would repeat every 256 glyphs. The term i >> 5 has grown by 8 by then, so a
    // mix-up of such glyphs still shows.
    for (int32_t b = 0; b < 3 * g.height; ++b) rows.push_back(static_cast<uint8_t>(b * 131 + i * 7 + (i >> 5)));
  }
  size_t at = 0;
  for (TEMPLATEGLYPH& g : font.glyphs) {
    // Set only after rows has stopped growing, as its storage may move until then.
    g.rows = rows.data() + at;
    at += size_t{3} * g.height;
  }
  TemplateFolders folders;
  const std::string path = (folders.dir / "six.tpl").string();
  ASSERT_EQ(font.Save(path), 1);
  folders.UseTemplate(path);
  ASSERT_EQ(LoadTemplateFont(), 1);
  const CTemplateStore& store = TemplateStore();
  ASSERT_EQ(store.CellCount(), 6000);
  ASSERT_EQ(store.HigherPairs().Count(), 1000);
  uint8_t cell[CTemplateStore::kCellBytes];
  for (uint32_t i = 0; i < 6000; ++i) {
    const TEMPLATEGLYPH& g = font.glyphs[i];
    const int32_t number = i < 5000 ? store.GlyphOfUnicode(static_cast<uint16_t>(g.code))
                                    : store.HigherPairs().Data()[i - 5000].entry;
    ASSERT_EQ(number, static_cast<int32_t>(i));
    PlaceGlyphInCell(g.width, g.height, g.bytesPerRow, g.yOffset, g.rows, cell);
    ASSERT_EQ(std::memcmp(store.Picture(number), cell, sizeof cell), 0) << i;
  }
}
