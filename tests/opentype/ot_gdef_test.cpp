// GDEF built from the glyphs' classes and carets: the layout cases byte for byte, and the
// table of an imported font put back into it for fontTools, the sanitizer and the shaper.
#include "ot_test_support.h"
#include "platform/test/support/test_support.h"
#include "engine/glyph/named_points.h"
#include "foundation/ttf_file.h"
#include "opentype/ot_data.h"
#include "opentype/ot_gdef.h"
#include "opentype/sfnt/otf_font.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// A table returned by OT_BuildGdef with its size. The block owns the bytes and gives them back
// with free, so two blocks must not hold the same pointer. The size starts at -7, which no table
// can have, so a test can tell a size that was left alone from one set to 0.
struct Block {
  uint8_t* data = nullptr;
  int32_t size = -7;
  ~Block() { std::free(data); }
  std::vector<uint16_t> Words() const {
    std::vector<uint16_t> w;
    // Table words are big-endian: bytes 01 2C give 300. The bound i + 1 < size drops an odd last
    // byte and gives no words for the starting size of -7.
    for (int32_t i = 0; i + 1 < size; i += 2) w.push_back(static_cast<uint16_t>(data[i] << 8 | data[i + 1]));
    return w;
  }
};

// The caret's coordinate travels in the item's count: a caret added at 300 comes out of the
// builder as a format 1 caret value of 300.
void AddCaret(GLYPH* g, int16_t at) {
  INDEXLIST item;
  item.Init();
  item.count = at;
  g->EnsureNamedPoints()->positions.Append(&item, 1);
}

TEST(GdefBuild, ClassRangesAndCaretsLaidOut) {
  auto font = ottest::NumberedGlyphs(14);
  for (int32_t i : {3, 4, 5}) font->GetGlyph(i)->EnsureNamedPoints()->kind = 1;
  for (int32_t i : {6, 8, 9}) font->GetGlyph(i)->EnsureNamedPoints()->kind = 3;
  // Glyphs 8 and 9 keep their indices after this, and the hole at 7 splits class 3 into the ranges
  // 6 to 6 and 8 to 9.
  font->DeleteGlyphAt(7);
  {
    Block b;
    b.data = OT_BuildGdef(&b.size, font.get(), 1);
    ASSERT_NE(b.data, nullptr);
    // The six header words take 12 bytes, so the class definition's offset is 12. It is format 2
    // with three ranges of first glyph, last glyph and class: 3 to 5 in class 1, 6 in class 3, 8
    // to 9 in class 3.
    EXPECT_EQ(b.Words(), (std::vector<uint16_t>{1, 0, 12, 0, 0, 0, 2, 3, 3, 5, 1, 6, 6, 3, 8, 9, 3}));
  }
  {
    Block b;  // typed glyphs but no carets
    b.data = OT_BuildGdef(&b.size, font.get(), 4);
    EXPECT_EQ(b.data, nullptr);
  }
  auto ligatures = ottest::NumberedGlyphs(13);
  AddCaret(ligatures->GetGlyph(12), 300);
  AddCaret(ligatures->GetGlyph(12), 620);
  {
    Block b;
    b.data = OT_BuildGdef(&b.size, ligatures.get(), 4);
    ASSERT_EQ(b.size, 38);
    // The caret list starts at byte 12. Its coverage lies 6 bytes on and names glyph 12; its one
    // LigGlyph lies 12 bytes on, at byte 24. That holds the count 2 and the offsets 6 and 10,
    // counted from byte 24, which lead to the format 1 values 300 and 620 at bytes 30 and 34.
    EXPECT_EQ(b.Words(), (std::vector<uint16_t>{1, 0, 0, 0, 12, 0, 6, 1, 12, 1, 1, 12, 2, 6, 10, 1, 300, 1, 620}));
  }
  {
    Block b;  // an empty class definition is counted but not written
    b.data = OT_BuildGdef(&b.size, ligatures.get(), 5);
    // The 38 bytes of the caret table and 4 for the format and range count of a class definition
    // without ranges; those are words 19 and 20, left zero at the end.
    ASSERT_EQ(b.size, 42);
    const std::vector<uint16_t> w = b.Words();
    EXPECT_EQ(w[2], 0);
    EXPECT_EQ(w[4], 12);
    EXPECT_EQ(w[19], 0);
    EXPECT_EQ(w[20], 0);
  }
  Block none;
  EXPECT_EQ(OT_BuildGdef(&none.size, ligatures.get(), 0), nullptr);
  // With no parts asked for, the size is not touched, unlike a table that grows too large, which
  // sets it to 0.
  EXPECT_EQ(none.size, -7);
  EXPECT_EQ(OT_BuildGdef(&none.size, nullptr, 5), nullptr);
}

// The last caret of n lies 2 + 2n + 4(n - 1) = 6n - 2 bytes into its LigGlyph table: 59,998 for
// 10,000 carets, which 16 bits hold, but 65,998 for 11,000, which they do not. In the third case
// 11,001 ranges of 6 bytes come before the caret list and put its own offset past 65,535.
TEST(GdefBuild, OffsetsPast16BitsGiveNoTable) {
  struct Case {
    const char* name;
    int32_t ranges, carets, parts;  // ranges: glyphs alternately base and mark
    bool fits;
  } cases[] = {
      {"10000 carets", 0, 10000, 4, true},
      {"caret values past the LigGlyph offsets' reach", 0, 11000, 4, false},
      {"a class definition that pushes the caret list past them", 11000, 1, 5, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto font = ottest::NumberedGlyphs(c.ranges + 1);
    // Neighbours get different classes so that no two glyphs share a range; a single class would
    // shrink the definition to one range and the offsets would fit.
    for (int32_t i = 0; i < c.ranges; ++i) font->GetGlyph(i)->EnsureNamedPoints()->kind = static_cast<int16_t>(i % 2 ? 3 : 1);
    GLYPH* ligature = font->GetGlyph(c.ranges);
    ligature->EnsureNamedPoints()->kind = 2;
    // Caret k has coordinate k, so the last one can be recognised by its value, carets - 1.
    for (int32_t k = 0; k < c.carets; ++k) AddCaret(ligature, static_cast<int16_t>(k));
    Block b;
    b.data = OT_BuildGdef(&b.size, font.get(), c.parts);
    if (!c.fits) {
      EXPECT_EQ(b.data, nullptr);
      EXPECT_EQ(b.size, 0);
      continue;
    }
    ASSERT_NE(b.data, nullptr);
    // The last caret value lies where the last offset of the LigGlyph table says.
    const std::vector<uint16_t> w = b.Words();
    // w[4] is the caret list's byte offset, and the third word of that list is the offset of its
    // first LigGlyph. With no class definition this is 12 + 12 = 24.
    const size_t ligGlyph = w[4] + w[w[4] / 2 + 2];
    // The word at ligGlyph / 2 is the caret count, so the offset of caret number n is n words
    // after it. For 10,000 carets the last offset is 59,998 and the value lies at byte 24 + 59,998
    // = 60,022.
    const size_t lastCaret = ligGlyph + w[ligGlyph / 2 + c.carets];
    EXPECT_EQ(w[lastCaret / 2], 1);
    EXPECT_EQ(w[lastCaret / 2 + 1], c.carets - 1);
  }
}

// The font file with its GDEF replaced by the given bytes.
std::vector<uint8_t> WithGdef(const std::vector<uint8_t>& bytes, const uint8_t* gdef, int32_t size) {
  TTF_FILE_RAM in(const_cast<uint8_t*>(bytes.data()), static_cast<int32_t>(bytes.size()));
  OTF_FONT otf;
  otf.input = &in;
  otf.ReadDirectory();
  otf.RemoveTable(otf.FindTable("GDEF"));
  // A raw table reads its bytes from the input: append them there.
  std::vector<uint8_t> joined = bytes;
  // Rounds up to a multiple of four, where sfnt tables start: 10 becomes 12 and 12 stays 12.
  const uint32_t at = static_cast<uint32_t>((joined.size() + 3) & ~size_t{3});
  joined.resize(at);
  joined.insert(joined.end(), gdef, gdef + size);
  TTF_FILE_RAM source(joined.data(), static_cast<int32_t>(joined.size()));
  // The joined bytes begin with the whole original file, so the input offsets of the other tables
  // still hold after the switch. Both this file and its bytes must live until Write has run.
  otf.input = &source;
  auto* table = otf.CreateTable(OT_TAG("GDEF"));
  table->offset = table->inputOffset = at;
  table->length = static_cast<uint32_t>(size);
  table->state = OTF_TABLE::kRaw;
  otf.tables.Append(&table, 1);
  TTF_FILE_RAM out(static_cast<int32_t>(joined.size()) + 4096);
  otf.output = &out;
  otf.Write(0);
  return std::vector<uint8_t>(out.GetData(), out.GetData() + out.Length());
}

// Prints one line for each font: its glyph classes sorted by name, then each ligature's caret
// coordinates. A format 2 caret names a point and has no coordinate, so it is printed as None.
constexpr const char* kGdefDump = R"PY(
import sys
from fontTools.ttLib import TTFont
for path in sys.argv[1:]:
    g = TTFont(path)["GDEF"].table
    classes = sorted(g.GlyphClassDef.classDefs.items())
    carets = []
    lists = g.LigCaretList
    for n, lig in zip(lists.Coverage.glyphs, lists.LigGlyph) if lists else []:
        carets.append((n, [c.Coordinate if c.Format != 2 else None for c in lig.CaretValue]))
    print(repr((classes, carets)))
)PY";

TEST(GdefBuild, ImportedFontKeepsItsClassesCaretsAndShaping) {
  LUMI_REQUIRE_PYTHON("fontTools");
  const fs::path path = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
  if (!fs::exists(path)) GTEST_SKIP() << "font not installed: " << path;
  ottest::ScopedNameTable names(false);
  const std::vector<uint8_t> bytes = lumitest::ReadFileBytes(path);
  auto font = std::make_unique<FONT>(0);
  OT_DATA layout;
  {
    TTF_FILE_RAM file(const_cast<uint8_t*>(bytes.data()), static_cast<int32_t>(bytes.size()));
    OTF_FONT otf;
    otf.layout = &layout;
    ASSERT_EQ(otf.Import(&file, font.get(), nullptr, nullptr, 0), 0);
  }
  Block gdef;
  gdef.data = OT_BuildGdef(&gdef.size, font.get(), 5);
  ASSERT_NE(gdef.data, nullptr);
  lumitest::TempDir dir;
  const fs::path copy = dir / "copy.ttf";
  lumitest::WriteFileBytes(copy, WithGdef(bytes, gdef.data, gdef.size));

  const auto dumped = lumitest::RunPython(kGdefDump, {path.string(), copy.string()});
  ASSERT_TRUE(dumped.has_value());
  const size_t split = dumped->find('\n');
  // Each font gives one line ending in a line break, and the second is taken without its last
  // character. For "ab\nab\n", size 6 and split 2, the second part starts at 3 and has 6 - 2 - 2 =
  // 2 characters.
  EXPECT_EQ(dumped->substr(0, split), dumped->substr(split + 1, dumped->size() - split - 2));

  const std::string sanitizer = lumitest::CommandOutput("command -v ots-sanitize");
  if (!sanitizer.empty()) {
    // The word is printed just when the sanitizer exits with 0, as its own output is thrown away.
    // Where the tool is not installed the check is passed over.
    const std::string result =
        lumitest::CommandOutput("ots-sanitize '" + copy.string() + "' /dev/null >/dev/null 2>&1 && echo accepted");
    EXPECT_NE(result.find("accepted"), std::string::npos);
  }
  const std::string shaper = lumitest::CommandOutput("command -v hb-shape");
  if (!shaper.empty()) {
    // Letters followed by combining marks, one of them with two, and the pair fi: shaping that can
    // depend on the glyph classes in GDEF.
    const std::string text = "a\xcc\x81 e\xcc\x88 o\xcc\x83\xcc\x81 fi";
    auto shape = [&](const fs::path& p) {
      return lumitest::CommandOutput("hb-shape '" + p.string() + "' '" + text + "'");
    };
    const std::string before = shape(path);
    // Without this, two runs that both failed and printed nothing would count as equal.
    EXPECT_FALSE(before.empty());
    EXPECT_EQ(shape(copy), before);
  }
}

}  // namespace

namespace {

// A glyph of n line nodes.
void AddNodes(GLYPH* g, int32_t n) {
  for (int32_t k = 0; k < n; ++k) {
    // The nodes zigzag: three of them stand at (0, 0), (10, 100) and (20, 0), the first a move and
    // the others lines.
    const PACKEDPOINT p[3] = {{static_cast<int16_t>(10 * k), static_cast<int16_t>(k % 2 * 100)}, {}, {}};
    NODE node;
    node.Set(1, k ? NODE_LINE : NODE_MOVE, p);
    g->AppendNode(node.Data());
  }
}

// A GDEF of an AttachList alone: glyph i of the coverage names AttachPoint tables[i] of the
// points given; a table named again is one table at one offset.
std::vector<uint8_t> AttachListGdef(const std::vector<int32_t>& glyphs, const std::vector<int32_t>& tables,
                                    const std::vector<std::vector<int32_t>>& points) {
  const int32_t n = static_cast<int32_t>(glyphs.size());
  std::vector<int32_t> w = {1, 0, 0, 12, 0, 0, /*12*/ 4 + 2 * n, n};
  std::vector<int32_t> offsets;
  // The AttachPoint tables follow the list's head and the coverage, each 4 + 2n bytes long. For
  // three glyphs the coverage is at 10 and the first table at 20; one of two indices takes 6
  // bytes, so the next starts at 26. Offsets count from the start of the AttachList.
  int32_t at = 4 + 2 * n + 4 + 2 * n;
  for (const auto& p : points) {
    offsets.push_back(at);
    at += 2 + 2 * static_cast<int32_t>(p.size());
  }
  for (int32_t t : tables) w.push_back(offsets[static_cast<size_t>(t)]);
  w.insert(w.end(), {1, n});
  // The glyphs are written as given, neither sorted nor freed of repeats, which the cases of a
  // glyph listed twice depend on.
  w.insert(w.end(), glyphs.begin(), glyphs.end());
  for (const auto& p : points) {
    w.push_back(static_cast<int32_t>(p.size()));
    w.insert(w.end(), p.begin(), p.end());
  }
  std::vector<uint8_t> b;
  for (int32_t v : w) b.insert(b.end(), {static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)});
  return b;
}

// "glyph: names; ..." of the glyphs that have named points.
std::string AttachPoints(FONT& font) {
  std::string s;
  for (int32_t g = 0; g < font.GlyphCount(); ++g) {
    const NAMEDPOINTSET* set = font.GetGlyph(g)->namedPoints.get();
    // A set can exist without points, so both forms of "none" are left out of the text.
    if (!set || set->Count() == 0) continue;
    s += (s.empty() ? "" : "; ") + std::to_string(g) + ":";
    for (int32_t k = 0; k < set->Count(); ++k) s += std::string(" ") + set->Point(k)->pointName;
  }
  return s;
}

// A glyph's attach points are set once, from its first listing, one for each index however
// often listed, and at most its points plus two (its origin and advance), a composite's
// counted on its outline: a table listing a glyph again and again, or naming thousands of
// indices, gives it no more.
TEST(GdefRead, AGlyphsAttachPointsAreSetOnceAtMostItsPointsPlusTwo) {
  // Points are taken in the order listed until the limit is reached, and repeats do not use it up.
  // Three nodes allow 3 + 2 = 5 names, x0 to x4; an empty glyph allows two, here x7 and x0, so an
  // index is not held against the glyph's point count.
  struct Case {
    const char* name;
    std::vector<int32_t> glyphs, tables;
    std::vector<std::vector<int32_t>> points;
    const char* got;
  } cases[] = {
      {"a glyph listed again keeps its first listing", {1, 3, 1}, {0, 1, 2}, {{0, 2}, {4}, {1}}, "1: x0 x2; 3: x4"},
      {"listings naming one table", {1, 1, 3}, {0, 0, 0}, {{2, 1}}, "1: x2 x1; 3: x2 x1"},
      {"an index listed twice is one point", {1}, {0}, {{2, 0, 2, 0}}, "1: x2 x0"},
      {"points plus two of a glyph of three", {1}, {0}, {{0, 1, 2, 3, 4, 5, 6}}, "1: x0 x1 x2 x3 x4"},
      {"an empty glyph's origin and advance", {0}, {0}, {{7, 0, 1}}, "0: x7 x0"},
      {"a composite of two glyphs of three", {2}, {0}, {{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}}, "2: x0 x1 x2 x3 x4 x5 x6 x7"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto font = ottest::NumberedGlyphs(4);
    AddNodes(font->GetGlyph(1), 3);
    AddNodes(font->GetGlyph(3), 3);
    // Glyph 2 gets glyph 1 twice, so its outline has 2 * 3 = 6 points and its limit is 8, though
    // it has no nodes of its own.
    for (int32_t k = 0; k < 2; ++k) {
      COMPONENT part;
      part.glyphIndex = 1;
      font->GetGlyph(2)->EnsureComponents()->Append(&part, 1);
    }
    const std::vector<uint8_t> gdef = AttachListGdef(c.glyphs, c.tables, c.points);
    OT_BUFFER in;
    in.Init(gdef.data(), static_cast<int32_t>(gdef.size()));
    OT_ReadGdef(in, font.get());
    EXPECT_EQ(AttachPoints(*font), c.got);
  }
}

// 20,000 glyphs naming one AttachPoint of 40 indices: read once, not once for each of them
// (800,000 indices, more than 80 KB allow).
TEST(GdefRead, AnAttachPointNamedByThousandsOfGlyphsIsReadOnce) {
  constexpr int32_t kGlyphs = 20000;
  auto font = ottest::NumberedGlyphs(kGlyphs);
  std::vector<int32_t> glyphs(kGlyphs), points(40);
  for (int32_t g = 0; g < kGlyphs; ++g) glyphs[static_cast<size_t>(g)] = g;
  for (int32_t p = 0; p < 40; ++p) points[static_cast<size_t>(p)] = p;
  const std::vector<uint8_t> gdef = AttachListGdef(glyphs, std::vector<int32_t>(kGlyphs, 0), {points});
  OT_BUFFER in;
  in.Init(gdef.data(), static_cast<int32_t>(gdef.size()));
  EXPECT_EQ(ottest::ThrownCode([&] { OT_ReadGdef(in, font.get()); }), 0);
  int32_t named = 0;
  for (int32_t g = 0; g < kGlyphs; ++g) named += font->GetGlyph(g)->namedPoints ? font->GetGlyph(g)->namedPoints->Count() : 0;
  // These glyphs have no nodes, so two points each is the most they may take, and the full sum
  // shows that none was passed over.
  EXPECT_EQ(named, 2 * kGlyphs);
}

}  // namespace
