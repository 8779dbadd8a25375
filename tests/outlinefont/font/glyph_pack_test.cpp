// Glyph packs: the plain block, the font pack with references into the pack and names, and
// unpacking into another font.

#include "engine/core/coded_buffer.h"
#include "engine/core/cstrings.h"
#include "engine/glyph/glyph.h"
#include "engine/glyph/named_points.h"
#include "font_fixtures.h"
#include "test_support.h"
#include "outlinefont/font/font.h"
#include "outlinefont/font/glyph_pack.h"
#include "outlinefont/records/mm_design.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

using namespace outlinefonttest;

namespace {

using GlyphPack = FontTest;

// A letter whose outline is a single rectangle of four nodes, as wide as its advance and standing
// on the baseline. The node counts in the tests below rest on those four nodes.
GLYPH* Outlined(const char* name, int16_t width, int16_t height) {
  GLYPH* g = Letter(name, width);
  Square(*g, 0, 0, width, height);
  return g;
}

// The parts are indices into the font, so those glyphs must have been added before. Each part sits
// 50 units to the right of the previous one in master 0; the other masters' shifts are zero.
GLYPH* Composite(const FONT& font, const char* name, std::initializer_list<int32_t> parts) {
  GLYPH* g = Letter(name, 500);
  int16_t dx = 0;
  for (int32_t part : parts) {
    PACKEDPOINT shift[kMasterCapacity] = {{dx, 0}};
    g->AddComponent(nullptr, part, font.glyphs.get(), shift, 0);
    dx = static_cast<int16_t>(dx + 50);
  }
  return g;
}

// A, acute, E, Aacute = A + acute, Eacute = E + acute, V.
void Fill(FONT& font) {
  // The order fixes the indices 0 to 5 that the composites and the kerning pairs below refer to;
  // inserting a glyph earlier would silently redirect them.
  font.AddGlyph(Outlined("A", 600, 700), 0);
  font.AddGlyph(Outlined("acute", 200, 200), 0);
  font.AddGlyph(Outlined("E", 500, 700), 0);
  font.AddGlyph(Composite(font, "Aacute", {0, 1}), 0);
  font.AddGlyph(Composite(font, "Eacute", {2, 1}), 0);
  font.AddGlyph(Outlined("V", 600, 700), 0);
  // Kerning is keyed by glyph index: 5 is V and 1 is acute.
  font.GetGlyph(0)->SetKerning(5, -70, 0, false, nullptr);
  font.GetGlyph(0)->SetKerning(1, -5, 0, false, nullptr);
}

std::vector<uint8_t> Golden(const char* name) {
  return lumitest::ReadFileBytes(lumitest::SourceDir() / "tests/outlinefont/golden" / name);
}

int32_t Index(const FONT& font, const char* name) {
  int32_t i = -1;
  font.FindGlyphByName(name, &i, true);
  return i;
}

// The numbers and names of a font pack's header.
struct HEADER {
  // The fields stand in the order in which the numbers are read from the block.
  int32_t count, masters, a, serial, units;
  std::vector<std::string> names;
};

HEADER ReadHeader(std::vector<uint8_t>& block) {
  CODEDBUFFER b;
  b.Attach(block.data(), static_cast<int32_t>(block.size()));
  // Braced initialisers are evaluated from left to right, so each field takes the next number of
  // the stream. Arguments in a function call would have no such guarantee.
  HEADER h{b.GetNumber(), b.GetNumber(), b.GetNumber(), b.GetNumber(), b.GetNumber(), {}};
  for (int32_t n = b.GetNumber(); n > 0; --n) {
    char name[64];
    b.GetBlock(name, 63);
    // At most 63 bytes are read into the buffer, and the last byte is set so that the string
    // always ends.
    name[63] = '\0';
    h.names.emplace_back(name);
  }
  b.Reset();
  return h;
}

}  // namespace

TEST_F(GlyphPack, AnEmptyPackIsItsHeader) {
  GLYPHPACK pack;
  // Small numbers take one byte holding the value plus 139: 139 is the glyph count 0, 140 is 1,
  // and 144, 145 and 132 are the caller's 5, 6 and -7.
  EXPECT_EQ(pack.Pack(5, 6, -7).Bytes(), (std::vector<uint8_t>{139, 140, 144, 145, 132}));
  int32_t a = 0, b = 0, c = 0;
  const PACKEDBLOCK block = pack.Pack(5, 6, -7);
  pack.Unpack(block.data(), block.size(), &a, &b, &c);
  // 5 + 6 - 7 = 4, so one check covers all three returned values.
  EXPECT_EQ(a + b + c, 4);
  EXPECT_EQ(pack.Count(), 0);
}

TEST_F(GlyphPack, APlainPackKeepsEveryPartOfAGlyph) {
  FONT font(0);
  font.design->AddAxis("weight");
  GLYPH* g = Letter("Aring", 600, 2);
  Square(*g, 10, 0, 590, 700, 0);
  Square(*g, 20, 0, 600, 720, 1);
  g->AddUnicode(0xC5);
  g->AddUnicode(0x212B);
  const STEM stems[2] = {{0, 80}, {0, 90}};
  g->EnsureHints()->AddStem(kHorizontal, stems);
  g->hints->AddLink(kVertical, NODEPAIR{0, 1});
  g->EnsureNamedPoints()->AddPoint("top", {300, 700}, 2);
  const GUIDE guides[2] = {{500, 0}, {510, 0}};
  g->EnsureGuides()->AddGuide(1, guides);
  g->guides->SetName(1, 0, "x-height", 3);
  g->tag = 80;
  g->flags = 0xC0000104;
  AssignString(&g->text1, "first");
  AssignString(&g->text2, "second");
  // Allocated with malloc and handed to the glyph; the test does not free it itself.
  g->block1 = static_cast<uint8_t*>(std::malloc(3));
  std::memcpy(g->block1, "abc", 3);
  g->block1Length = 3;
  MASTERWEIGHTS half;
  half.Init(2);
  half.x[0] = half.x[1] = half.y[0] = half.y[1] = 0.5;
  // Copied before g becomes an instance. It serves as the instance's source here and as the
  // reference for the outline read back at the end.
  GLYPH source(g);
  g->MakeInstance(&source, &half, 1.0);

  GLYPHPACK pack;
  pack.AddGlyph(g, 42);
  // Saved at this point because g is deleted next, and because the calls above may have changed
  // the flags since they were set.
  const uint32_t flags = g->flags;
  // Deleting the glyph before packing shows that the pack works from a copy of its own.
  delete g;
  const PACKEDBLOCK block = pack.Pack(1, 2, 3);
  GLYPHPACK back;
  int32_t a, b, c;
  back.Unpack(block.data(), block.size(), &a, &b, &c);
  ASSERT_EQ(back.Count(), 1);
  EXPECT_EQ(back.values[0], 42);
  const GLYPH& r = *back.glyphs[0];
  EXPECT_STREQ(r.Name(), "Aring");
  EXPECT_EQ(Codes(&r), (std::vector<int32_t>{0xC5, 0x212B}));
  EXPECT_EQ(r.Masters(), 2);
  EXPECT_TRUE(r.Equals(&source));
  EXPECT_EQ(r.hints->LinkCount(kVertical), 1);
  EXPECT_EQ(r.hints->Stem(kHorizontal, 0)[1].width, 90);
  ASSERT_TRUE(r.namedPoints);
  EXPECT_EQ(r.namedPoints->Point(0)->at[1].y, 700);
  ASSERT_TRUE(r.guides && r.guides->NameOf(1, 0));
  EXPECT_STREQ(r.guides->NameOf(1, 0)->guideName, "x-height");
  EXPECT_EQ(r.tag, 80);
  EXPECT_EQ(r.flags, flags);
  EXPECT_STREQ(r.text1, "first");
  EXPECT_STREQ(r.text2, "second");
  ASSERT_EQ(r.block1Length, 3);
  EXPECT_EQ(std::memcmp(r.block1, "abc", 3), 0);
  // The instance's source travels as a layer with both of its masters, together with the weights
  // that produced the instance.
  ASSERT_TRUE(r.layer);
  EXPECT_EQ(r.layer->Masters(), 2);
  EXPECT_EQ(r.layerWeights.x[1], 0.5);

  // A glyph without Unicode values writes the count 0, one with its inline value 1 and it.
  GLYPHPACK codes;
  // The temporary glyph is gone when the statement ends, which again requires AddGlyph to copy.
  codes.AddGlyph(std::unique_ptr<GLYPH>(NewGlyph(nullptr)).get(), 0);
  codes.AddGlyph(std::unique_ptr<GLYPH>(NewGlyph(nullptr, {0x41})).get(), 0);
  const std::vector<uint8_t> both = codes.Pack(0, 0, 0).Bytes();
  CODEDBUFFER reader;
  reader.Attach(const_cast<uint8_t*>(both.data()), static_cast<int32_t>(both.size()));
  // Steps over the five header numbers; the first glyph's value and then its body follow, and Load
  // moves the reader past the body.
  for (int32_t k = 0; k < 5; ++k) reader.GetNumber();
  reader.GetNumber();  // the value
  GLYPH skipped(1);
  skipped.Load(reader);
  EXPECT_EQ(reader.GetByte(), 0);  // no links
  EXPECT_EQ(reader.GetByte(), 0);  // no instance
  // This third byte is the Unicode count of the first glyph.
  EXPECT_EQ(reader.GetByte(), 0);
  reader.Reset();
  GLYPHPACK read;
  read.Unpack(both.data(), both.size(), nullptr, nullptr, nullptr);
  ASSERT_EQ(read.Count(), 2);
  EXPECT_EQ(read.glyphs[0]->UnicodeCount(), 0);
  EXPECT_EQ(Codes(read.glyphs[1]), std::vector<int32_t>{0x41});
}

TEST_F(GlyphPack, AFontPackRefersIntoThePackOrByName) {
  FONT font(0);
  Fill(font);
  GLYPHPACK pack;
  // The order of adding gives the pack positions: Aacute 0, Eacute 1, A 2. V, E and acute are left
  // out on purpose, so references to them have to go by name.
  for (const char* name : {"Aacute", "Eacute", "A"}) pack.AddGlyph(font.GetGlyph(Index(font, name)), Index(font, name));
  const PACKEDBLOCK block = pack.PackForFont(9, font);
  std::vector<uint8_t> bytes = block.Bytes();
  const HEADER h = ReadHeader(bytes);
  EXPECT_EQ(h.count, 5);  // each composite with its decomposed copy
  EXPECT_EQ(h.a, 9);
  EXPECT_EQ(h.serial, static_cast<int32_t>(font.serial));
  EXPECT_EQ(h.units, 1000);
  // The acute is needed by both composites and by a kerning pair of A, yet it is listed a single
  // time.
  EXPECT_EQ(h.names, (std::vector<std::string>{"acute", "E", "V"}));  // each once
  ASSERT_EQ(pack.Count(), 5);
  EXPECT_EQ(pack.values[1], pack.values[0]);
  EXPECT_EQ(pack.glyphs[1]->ComponentCount(), 0);
  EXPECT_EQ(pack.glyphs[1]->NodeCount(), 8);
  // References into the pack count the glyphs as they were added, without the decomposed copies: A
  // is number 2 although it is stored at position 4. A plain index such as the 0 below points into
  // the list of names.
  EXPECT_EQ(pack.glyphs[0]->Component(0)->glyphIndex, GLYPHPACK::kPackReference + 2);
  EXPECT_EQ(pack.glyphs[0]->Component(1)->glyphIndex, 0);

  // Into a font of the same units: composites whose names it knows stay composites.
  FONT target(0);
  // The order differs from the sending font, so indices carried over unchanged would point to the
  // wrong glyphs.
  for (const char* name : {"E", "acute", "A", "V"}) target.AddGlyph(Outlined(name, 500, 500), 0);
  GLYPHPACK received;
  received.UnpackForFont(block.data(), block.size(), 9, target);
  ASSERT_EQ(received.Count(), 3);
  // Maps each stored position to a received one, with -1 for the decomposed copies that were not
  // needed.
  EXPECT_EQ(received.indexMap, (std::vector<int32_t>{0, -1, 1, -1, 2}));
  // Aacute refers to A inside the pack and waits for it; Eacute had both parts found by name and
  // is complete.
  EXPECT_EQ(received.pending, std::vector<GLYPH*>{received.glyphs[0]});
  GLYPH* eacute = received.ResolveGlyph(1, target);
  ASSERT_EQ(eacute->ComponentCount(), 2);
  EXPECT_EQ(eacute->Component(0)->glyphIndex, Index(target, "E"));
  EXPECT_EQ(eacute->Component(1)->glyphIndex, Index(target, "acute"));
  GLYPH* a = received.ResolveGlyph(2, target);
  EXPECT_EQ(a->kernKeys.Data()[a->FindKerning(Index(target, "V"))], Index(target, "V"));
  // Index 3 lies past the three received glyphs and gives null.
  EXPECT_EQ(received.ResolveGlyph(3, target), nullptr);

  // A font without V loses the pair; one without E takes Eacute decomposed.
  FONT lacking(0);
  for (const char* name : {"acute", "A"}) lacking.AddGlyph(Outlined(name, 500, 500), 0);
  received.UnpackForFont(block.data(), block.size(), 9, lacking);
  EXPECT_EQ(received.glyphs[1]->ComponentCount(), 0);
  EXPECT_EQ(received.glyphs[1]->NodeCount(), 8);
  a = received.ResolveGlyph(2, lacking);
  EXPECT_EQ(a->KerningCount(), 1);  // the pair with acute, in the pack as a name

  // Another units per em or another value keep the decomposed copies.
  for (auto [units, value] : {std::pair{2048, 9}, std::pair{1000, 8}}) {
    FONT other(0);
    other.info.unitsPerEm = static_cast<uint16_t>(units);
    for (const char* name : {"E", "acute", "A"}) other.AddGlyph(Outlined(name, 500, 500), 0);
    // The value must match the 9 the block was packed with. The second round passes 8, with equal
    // units, and the third argument alone then decides for the copies.
    received.UnpackForFont(block.data(), block.size(), value, other);
    ASSERT_EQ(received.Count(), 3);
    EXPECT_EQ(received.glyphs[0]->ComponentCount(), 0) << units;
    EXPECT_EQ(received.glyphs[0]->NodeCount(), 8) << units;
    EXPECT_TRUE(received.pending.empty());
  }
}

// The bytes of a font pack of two masters (hints, kerning into the pack and by name, a plain
// and a scaled composite) and of what a same-font and a foreign receiver make of it, as
// earlier builds wrote them: peers on both ends of the clipboard and the link rely on them.
TEST_F(GlyphPack, AFontPackKeepsItsBytes) {
  FONT font(0);
  font.design->AddAxis("weight");
  const STEM stems[2] = {{0, 80}, {10, 90}};
  for (const char* name : {"A", "acute", "E", "V"}) {
    GLYPH* g = Letter(name, 500, 2);
    // The glyph count before adding makes the outlines differ: the widths are 400, 430, 460 and
    // 490.
    const auto w = static_cast<int16_t>(400 + 30 * font.GlyphCount());
    Square(*g, 20, 0, w, 700, 0);
    Square(*g, 10, -5, static_cast<int16_t>(w + 40), 710, 1);
    g->EnsureHints()->AddStem(kHorizontal, stems);
    g->AddUnicode(static_cast<uint32_t>(0x41 + font.GlyphCount()));
    font.AddGlyph(g, 0);
  }
  for (const char* name : {"Aacute", "Ebig"}) {
    GLYPH* g = Letter(name, 600, 2);
    const int32_t base = name[0] == 'A' ? 0 : 2;
    // The shifts differ between the two masters, so exchanging masters would change the bytes.
    const PACKEDPOINT none[kMasterCapacity] = {}, above[kMasterCapacity] = {{120, 710}, {-130, 720}};
    g->AddComponent(nullptr, base, font.glyphs.get(), none, 0);
    g->AddComponent(nullptr, 1, font.glyphs.get(), above, 0);
    if (base == 2)
      for (COMPONENTMASTER& m : g->Component(0)->perMaster) m.xScale = m.yScale = 1.3;
    font.AddGlyph(g, 0);
  }
  // V is not packed and goes by name, while acute is packed and goes by position. The pair on
  // glyph 5, Ebig, points to A, which is also in the pack.
  font.GetGlyph(0)->SetKerning(3, -70, 0, false, nullptr);
  font.GetGlyph(0)->SetKerning(1, -5, 0, false, nullptr);
  font.GetGlyph(5)->SetKerning(0, 12, 0, false, nullptr);

  GLYPHPACK pack;
  for (const char* name : {"A", "acute", "Aacute", "Ebig"}) pack.AddGlyph(font.GetGlyph(Index(font, name)), 7);
  const PACKEDBLOCK block = pack.PackForFont(3, font);
  std::vector<uint8_t> all;
  auto append = [&all](const std::vector<uint8_t>& bytes) {
    // Each section is preceded by its length in four bytes, highest first, so a change of length
    // shows up as well.
    for (int32_t shift = 24; shift >= 0; shift -= 8) all.push_back(static_cast<uint8_t>(bytes.size() >> shift));
    all.insert(all.end(), bytes.begin(), bytes.end());
  };
  // The sending font's serial depends on how many fonts the process made before: stored as 0.
  std::vector<uint8_t> bytes = block.Bytes();
  CODEDBUFFER header;
  header.Attach(bytes.data(), static_cast<int32_t>(bytes.size()));
  // The serial is the fourth header number. Its coded length depends on its value, so its start
  // and end are measured from what remains to be read before and after it.
  for (int32_t k = 0; k < 3; ++k) header.GetNumber();
  const int32_t before = static_cast<int32_t>(bytes.size()) - header.Remaining();
  header.GetNumber();
  const int32_t after = static_cast<int32_t>(bytes.size()) - header.Remaining();
  header.Reset();
  bytes.erase(bytes.begin() + before, bytes.begin() + after);
  bytes.insert(bytes.begin() + before, 139);
  append(bytes);
  // 3 is the value the block was packed with, so the first round is the sending font itself and
  // the second a foreign receiver.
  for (int32_t a : {3, 4}) {
    GLYPHPACK received;
    received.UnpackForFont(block.data(), block.size(), a, font);
    // References must be resolved before packing again, so that the stored bytes show the final
    // glyph indices.
    for (int32_t i = 0; i < received.Count(); ++i) received.ResolveGlyph(i, font);
    append(received.Pack(0, 0, 0).Bytes());
  }
  EXPECT_EQ(all, Golden("font_pack.bin"));
}

TEST_F(GlyphPack, BrokenBlocksGiveWhatCouldBeRead) {
  FONT font(0);
  Fill(font);
  GLYPHPACK pack;
  for (int32_t i = 0; i < font.GlyphCount(); ++i) pack.AddGlyph(font.GetGlyph(i), i);
  const PACKEDBLOCK block = pack.PackForFont(0, font);
  GLYPHPACK received;
  // Cuts the block at every seventh byte, starting with no data at all. However little is left, no
  // more than the six glyphs added may arrive, and each of them must still go through
  // ResolveGlyph.
  for (size_t cut = 0; cut < block.size(); cut += 7) {
    received.UnpackForFont(block.data(), cut, 0, font);
    EXPECT_LE(received.Count(), 6);
    for (int32_t i = 0; i < received.Count(); ++i) received.ResolveGlyph(i, font);
  }
  // 255 introduces a number of four bytes, so both the glyph count and the name count claim
  // 2147483647 entries with no data behind them. The result has to be an empty pack.
  std::vector<uint8_t> huge = {255, 0x7F, 0xFF, 0xFF, 0xFF, 140, 139, 139, 139, 255, 0x7F, 0xFF, 0xFF, 0xFF};
  received.UnpackForFont(huge.data(), huge.size(), 0, font);
  EXPECT_EQ(received.Count(), 0);
}
