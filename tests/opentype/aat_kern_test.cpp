// 'kern' tables built byte by byte: the values the kept subtables answer, the class kerning
// turned into "kern" pair lookups, and those lookups stored as the font's glyph kerning.
#include "child_cost.h"
#include "ot_test_support.h"
#include "platform/test/support/test_support.h"

#include "foundation/ttf_file.h"
#include "opentype/aat_kern.h"
#include "opentype/ot_data.h"
#include "opentype/ot_kern_feature.h"
#include "opentype/ot_positionings.h"
#include "opentype/sfnt/otf_font.h"

#include <array>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <tuple>
#include <vector>

namespace {

struct Bytes {
  std::vector<uint8_t> b;
  Bytes& U16(int32_t v) {
    b.push_back(static_cast<uint8_t>(v >> 8));
    b.push_back(static_cast<uint8_t>(v));
    return *this;
  }
  Bytes& U32(uint32_t v) {
    U16(static_cast<int32_t>(v >> 16));
    return U16(static_cast<int32_t>(v & 0xFFFF));
  }
  Bytes& U8(int32_t v) {
    b.push_back(static_cast<uint8_t>(v));
    return *this;
  }
  Bytes& Add(const std::vector<uint8_t>& more) {
    b.insert(b.end(), more.begin(), more.end());
    return *this;
  }
};

struct Subtable {
  int32_t format;
  uint16_t coverageFlags;  // beyond the format: 0x8000 vertical, 0x2000 variation (1.0); bit 0 horizontal (v0)
  uint16_t tuple;
  std::vector<uint8_t> body;  // after the header
  int32_t lengthOverride = -1;
};

// One subtable of each form; fmt2 bodies are built for the header size they get.
std::vector<uint8_t> KernTable(bool version1, const std::vector<Subtable>& subtables) {
  Bytes t;
  if (version1) t.U32(0x00010000).U32(static_cast<uint32_t>(subtables.size()));
  else t.U16(0).U16(static_cast<int32_t>(subtables.size()));
  for (const Subtable& s : subtables) {
    const int32_t header = version1 ? 8 : 6;
    const int32_t length = s.lengthOverride >= 0 ? s.lengthOverride : header + static_cast<int32_t>(s.body.size());
    if (version1) t.U32(static_cast<uint32_t>(length)).U16(s.coverageFlags | s.format).U16(s.tuple);
    else t.U16(0).U16(length).U16(s.coverageFlags | (s.format << 8));
    t.Add(s.body);
  }
  return t.b;
}

std::vector<uint8_t> Fmt0(const std::vector<AAT_KERNPAIR>& pairs, int32_t claimed = -1) {
  Bytes b;
  b.U16(claimed >= 0 ? claimed : static_cast<int32_t>(pairs.size())).U16(6).U16(0).U16(0);
  for (const auto& p : pairs) b.U16(p.left).U16(p.right).U16(p.value);
  return b.b;
}

// Left glyphs 1, 2 in row 0 and 3 in row 1; right glyphs 4, 5 in column 0 and 6 in column 1;
// rows {-51, 0} and {20, 30}.
std::vector<uint8_t> Fmt2(int32_t header) {
  const int32_t left = header + 8, right = left + 10, array = right + 10;
  Bytes b;
  b.U16(4).U16(left).U16(right).U16(array);
  b.U16(1).U16(3).U16(array).U16(array).U16(array + 4);
  b.U16(4).U16(3).U16(0).U16(0).U16(2);
  b.U16(-51).U16(0).U16(20).U16(30);
  return b.b;
}

// Glyphs 1, 2 in left class 1 and 4, 5 in right class 1 kern -40; class 0 against class 0
// kerns 25.
std::vector<uint8_t> Fmt3() {
  Bytes b;
  b.U16(7).U8(3).U8(2).U8(2).U8(0);
  b.U16(0).U16(-40).U16(25);
  for (int32_t c : {0, 1, 1, 0, 0, 0, 0}) b.U8(c);
  for (int32_t c : {0, 0, 0, 0, 1, 1, 0}) b.U8(c);
  for (int32_t i : {2, 0, 0, 1}) b.U8(i);
  return b.b;
}

std::unique_ptr<FONT> KernFont(int32_t glyphs = 8, uint16_t upm = 1000, uint16_t fileUpm = 1000) {
  auto font = ottest::NumberedGlyphs(glyphs);
  font->info.unitsPerEm = upm;
  font->ttInfo.unitsPerEm = fileUpm;
  return font;
}

struct Read {
  std::vector<uint8_t> bytes;
  std::unique_ptr<FONT> font;
  OT_DATA data;
  AATKerningReader reader;
  int32_t converted = -1;
  int32_t count = -1;
  int32_t code = 0;

  explicit Read(std::vector<uint8_t> table, int32_t variations = 0, int32_t glyphs = 8)
      : bytes(std::move(table)), font(KernFont(glyphs)) {
    reader.buffer.Init(bytes.data(), static_cast<int32_t>(bytes.size()));
    code = ottest::ThrownCode([&] { count = reader.ConvertKern(font.get(), &data, variations, &converted); });
  }
  OT_LSP_PAIR* Pairs(int32_t lookup) {
    OT_LOOKUP* l = data.LookupAt(lookup);
    return l ? dynamic_cast<OT_LSP_PAIR*>(l->SubtableAt(0)) : nullptr;
  }
};

TEST(AatKernReader, SubtablesOfBothVersionsAnswerTheirPairs) {
  struct Case {
    const char* what;
    bool version1;
    Subtable subtable;
    int32_t variations;
    std::vector<std::array<int32_t, 3>> answers;  // left, right, value
    int32_t converted;
  };
  const std::vector<Case> cases = {
      {"v0 format 0", false, {0, 1, 0, Fmt0({{1, 4, -30}, {2, 5, 12}, {7, 1, -200}})}, 0,
       {{1, 4, -30}, {2, 5, 12}, {7, 1, -200}, {1, 5, 0}, {4, 1, 0}}, 0},
      {"1.0 format 0", true, {0, 0, 0, Fmt0({{1, 4, -30}})}, 0, {{1, 4, -30}}, 0},
      {"v0 format 2", false, {2, 1, 0, Fmt2(6)}, 0,
       {{1, 4, -51}, {2, 5, -51}, {1, 6, 0}, {3, 4, 20}, {3, 6, 30}, {0, 4, 0}, {1, 7, 0}, {4, 1, 0}}, 1},
      {"1.0 format 2", true, {2, 0, 0, Fmt2(8)}, 0, {{2, 4, -51}, {3, 6, 30}}, 1},
      {"1.0 format 3", true, {3, 0, 0, Fmt3()}, 0, {{1, 4, -40}, {0, 0, 25}, {1, 0, 0}, {9, 4, 0}}, 1},
      {"v0 vertical", false, {0, 0, 0, Fmt0({{1, 4, -30}})}, 0, {{1, 4, 0}}, 0},
      {"1.0 vertical", true, {2, 0x8000, 0, Fmt2(8)}, 0, {{1, 4, 0}}, 0},
      {"1.0 variation, plain font", true, {0, 0x2000, 0, Fmt0({{1, 4, -30}})}, 0, {{1, 4, 0}}, 0},
      {"1.0 variation, variable font", true, {3, 0x2000, 0, Fmt3()}, 1, {{1, 4, -40}}, 1},
      {"v0, variable font", false, {0, 1, 0, Fmt0({{1, 4, -30}})}, 1, {{1, 4, 0}}, 0},
      {"format 1 skipped", true, {1, 0, 0, Fmt0({{1, 4, -30}})}, 0, {{1, 4, 0}}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Read r(KernTable(c.version1, {c.subtable}), c.variations);
    ASSERT_EQ(r.code, 0);
    EXPECT_EQ(r.count, 1);
    EXPECT_EQ(r.converted, c.converted);
    for (const auto& a : c.answers) EXPECT_EQ(r.reader.GetKerning(a[0], a[1], 0), a[2]) << a[0] << " " << a[1];
    EXPECT_EQ(r.data.lookups.Count(), c.converted);
  }
}

TEST(AatKernReader, CountsKeysAndDamage) {
  Read empty(KernTable(false, {}));
  EXPECT_EQ(empty.count, 0);
  EXPECT_EQ(empty.reader.TableCount(), 0);

  // Subtables of one key add up; another key is asked on its own.
  Read keys(KernTable(true, {{0, 0x2000, 3, Fmt0({{1, 4, -30}})},
                             {2, 0x2000, 3, Fmt2(8)},
                             {0, 0x2000, 5, Fmt0({{1, 4, 7}})}}),
            1);
  EXPECT_EQ(keys.reader.GetKerning(1, 4, 3), -81);
  EXPECT_EQ(keys.reader.GetKerning(3, 6, 3), 30);
  EXPECT_EQ(keys.reader.GetKerning(1, 4, 5), 7);
  EXPECT_EQ(keys.reader.GetKerning(1, 4, 0), 0);

  // A subtable running past the table stops the walk; what came before stays.
  auto cut = KernTable(false, {{0, 1, 0, Fmt0({{1, 4, -30}})}, {2, 1, 0, Fmt2(6)}});
  cut.resize(cut.size() - 4);
  Read damaged(cut);
  EXPECT_EQ(damaged.code, OtError::kPastEnd);
  EXPECT_EQ(damaged.reader.TableCount(), 1);
  EXPECT_EQ(damaged.reader.GetKerning(1, 4, 0), -30);

  // A length shorter than its header cannot move the walk on.
  Read stuck(KernTable(true, {{0, 0, 0, {}, 0}, {0, 0, 0, {}, 0}}));
  EXPECT_NE(stuck.code, 0);

  // Format 3 indices past the value table and format 2 offsets past the subtable answer 0.
  std::vector<uint8_t> f3 = Fmt3();
  f3[6 + 6 + 7 + 7 + 3] = 9;  // kernIndex of class 1 x class 1
  Read wild3(KernTable(true, {{3, 0, 0, f3}}));
  EXPECT_EQ(wild3.reader.GetKerning(1, 4, 0), 0);
  std::vector<uint8_t> f2 = Fmt2(8);
  f2[8 + 5] = 0xF0;  // the row of glyph 1 far past the array
  Read wild2(KernTable(true, {{2, 0, 0, f2}}));
  ASSERT_EQ(wild2.code, 0);
  EXPECT_EQ(wild2.reader.GetKerning(1, 4, 0), 0);
}

TEST(AatKernReader, Format0PairCountAgainstItsLength) {
  std::vector<AAT_KERNPAIR> many;
  for (int32_t i = 0; i < 11000; ++i) many.push_back({static_cast<uint16_t>(i / 100 + 1), static_cast<uint16_t>(i % 100 + 1), static_cast<int16_t>(i % 50 - 25)});
  many.back().value = -77;
  const auto body = Fmt0(many);
  // The 16-bit length wraps; as the last subtable the pairs that fit the table are trusted.
  const int32_t wrapped = (6 + static_cast<int32_t>(body.size())) & 0xFFFF;
  Read last(KernTable(false, {{0, 1, 0, Fmt0({{1, 1, 5}})}, {0, 1, 0, body, wrapped}}));
  ASSERT_EQ(last.code, 0);
  EXPECT_EQ(last.reader.GetKerning(many.back().left, many.back().right, 0), -77);

  // Not the last: the length decides, and a claim beyond it is cut to what the length holds.
  Read claimed(KernTable(false, {{0, 1, 0, Fmt0({{1, 4, -30}, {2, 5, 12}}, 3)}, {0, 1, 0, Fmt0({{3, 3, 1}})}}));
  ASSERT_EQ(claimed.code, 0);
  EXPECT_EQ(claimed.reader.GetKerning(2, 5, 0), 12);
  EXPECT_EQ(claimed.reader.GetKerning(3, 3, 0), 1);
}

// Subtables shorter than what they read: each would read the subtables after it as its own
// pairs or classes, and thousands of them the same bytes again. Their length bounds them.
TEST(AatKernReader, SubtablesReadWithinTheirLength) {
  // Version 0 subtables one after the other, each length bytes long with body after its header.
  auto chain = [](int32_t subtables, int32_t length, int32_t coverage, const std::vector<uint8_t>& body,
                  size_t tail) {
    Bytes t;
    t.U16(0).U16(subtables);
    for (int32_t i = 0; i < subtables; ++i) t.U16(30000).U16(length).U16(coverage).Add(body);
    t.b.resize(t.b.size() + tail);
    return t.b;
  };
  // Format 0 of header only: the next header, its version field first, is read as 30,000 pairs.
  // Format 3: 8,000 glyphs in one class each side kerned -16, classes read from the subtables after.
  Bytes classes;
  classes.U16(8000).U8(1).U8(1).U8(1).U8(0).U16(-16);
  classes.b.resize(256 - 6);
  const struct {
    const char* what;
    std::vector<uint8_t> table;
    int32_t code;
    int32_t tables;
  } cases[] = {
      {"format 0", chain(400, 6, 0x0001, {}, 6 * 30000 + 8), 0, 400},
      {"format 3", chain(100, 256, 0x0301, classes.b, 16000), OtError::kPastEnd, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const lumitest::ChildCost cost = lumitest::CostInChild([&]() -> lumitest::ChildResult {
      Read r(c.table, 0, 8000);
      int64_t pairs = 0;
      for (int32_t t = 0; t < r.reader.TableCount(); ++t)
        if (auto* f0 = dynamic_cast<const CAATKerningTableFmt0*>(r.reader.TableAt(t)))
          pairs += static_cast<int64_t>(f0->pairs.size());
      return {r.code == c.code && r.reader.TableCount() == c.tables ? 0 : -1, pairs};
    });
    ASSERT_TRUE(cost.finished);
    EXPECT_EQ(cost.result, 0);
    // The last subtable may run to the table's end; the others hold none.
    EXPECT_LE(cost.count, 30000);
    EXPECT_LT(cost.peakBytes, 16 << 20);
  }
}

TEST(AatKernConversion, ClassKerningBecomesPairLookups) {
  Read r(KernTable(false, {{2, 1, 0, Fmt2(6)}, {3, 1, 0, Fmt3()}}));
  ASSERT_EQ(r.code, 0);
  ASSERT_EQ(r.data.lookups.Count(), 2);
  const OT_FEATURE* kern = r.data.FeatureAt(r.data.FindFeature("kern"));
  ASSERT_NE(kern, nullptr);
  EXPECT_STREQ(kern->Label(), "from AAT 'kern' format 3");
  ASSERT_EQ(kern->lookups.Count(), 2);
  EXPECT_EQ(kern->lookups.Data()[1], 1);
  ASSERT_EQ(r.data.scripts.Count(), 1);
  const OT_LANGUAGE* dflt = r.data.ScriptAt(0)->defaultLanguage;
  ASSERT_NE(dflt, nullptr);
  EXPECT_TRUE(r.data.ScriptAt(0)->tag.TextEquals("latn"));
  EXPECT_TRUE(dflt->tag.TextEquals("DFLT"));
  EXPECT_EQ(dflt->requiredFeature, -1);
  ASSERT_EQ(dflt->features.Count(), 1);

  const OT_LOOKUP* lookup = r.data.LookupAt(0);
  EXPECT_EQ(lookup->tableKind, OT_LOOKUP::kPositioning);
  EXPECT_EQ(lookup->lookupType, 2);
  OT_LSP_PAIR* f2 = r.Pairs(0);
  ASSERT_NE(f2, nullptr);
  EXPECT_EQ(f2->valueFormat1, 4);
  EXPECT_EQ(f2->valueFormat2, 0);
  ASSERT_EQ(f2->pairs.size(), 3u);  // the zero in row 0 makes no pair
  auto names = [](OT_COVERAGE& c) {
    std::string s;
    for (int32_t i = 0; i < c.Count(); ++i) s += std::string(i ? " " : "") + c.NameAt(i);
    return s;
  };
  auto value = [](const OT_PAIRRECORD& p) { return p.firstValue.values[OT_VALUE::kXAdvance]; };
  EXPECT_EQ(names(*f2->pairs[0]->first), "g1 g2");
  EXPECT_EQ(names(*f2->pairs[0]->second), "g4 g5");
  EXPECT_EQ(value(*f2->pairs[0]), -51);
  EXPECT_EQ(names(*f2->pairs[2]->first), "g3");
  EXPECT_EQ(names(*f2->pairs[2]->second), "g6");
  EXPECT_EQ(value(*f2->pairs[2]), 30);
  // Pairs of one class share its list.
  EXPECT_EQ(f2->pairs[1]->first, f2->pairs[2]->first);

  OT_LSP_PAIR* f3 = r.Pairs(1);
  ASSERT_EQ(f3->pairs.size(), 2u);
  EXPECT_EQ(names(*f3->pairs[0]->first), "g0 g3 g4 g5 g6");
  EXPECT_EQ(names(*f3->pairs[1]->second), "g4 g5");
  // One class record for every glyph set of two or more glyphs.
  ASSERT_EQ(r.data.classes.Count(), 3 + 4);
  EXPECT_STREQ(r.data.ClassAt(0)->name, "_kern0");
  EXPECT_STREQ(r.data.ClassAt(6)->name, "_kern6");
}

TEST(AatKernConversion, ExistingFeatureAndScaling) {
  // A "kern" feature from GPOS takes the lookups; no script is made.
  std::vector<uint8_t> table = KernTable(true, {{3, 0, 0, Fmt3()}});
  Read r({});
  r.data.AddFeature(new OT_FEATURE(OT_TAG("kern")));
  r.bytes = table;
  r.reader.buffer.Init(r.bytes.data(), static_cast<int32_t>(r.bytes.size()));
  r.reader.ConvertKern(r.font.get(), &r.data, 0, &r.converted);
  EXPECT_EQ(r.data.scripts.Count(), 0);
  EXPECT_EQ(r.data.FeatureAt(0)->lookups.Count(), 1);

  // 25 and -40 at 1/10 scale: 2.5 gives 2 and -4 stays; at 1/16, -2.5 gives -3.
  for (auto [fileUpm, expected] : std::vector<std::pair<uint16_t, std::array<int32_t, 2>>>{
           {10000, {2, -4}}, {16000, {2, -3}}, {1000, {25, -40}}, {0, {25, -40}}}) {
    SCOPED_TRACE(fileUpm);
    Read s(table);
    s.font->ttInfo.unitsPerEm = fileUpm;
    OT_DATA fresh;
    AATKerningReader again;
    again.buffer.Init(s.bytes.data(), static_cast<int32_t>(s.bytes.size()));
    int32_t converted;
    again.ConvertKern(s.font.get(), &fresh, 0, &converted);
    auto* pair = dynamic_cast<OT_LSP_PAIR*>(fresh.LookupAt(0)->SubtableAt(0));
    ASSERT_NE(pair, nullptr);
    EXPECT_EQ(pair->pairs[0]->firstValue.values[OT_VALUE::kXAdvance], expected[0]);
    EXPECT_EQ(pair->pairs[1]->firstValue.values[OT_VALUE::kXAdvance], expected[1]);
  }

  // The layout data's own walk: every horizontal class subtable, format 0 skipped, nothing kept.
  OT_DATA own;
  auto mixed = KernTable(true, {{0, 0, 0, Fmt0({{1, 4, -30}})}, {2, 0x2000, 0, Fmt2(8)}, {3, 0x8000, 0, Fmt3()}});
  own.Init(mixed.data(), static_cast<int32_t>(mixed.size()));
  int32_t converted = 0;
  EXPECT_EQ(own.ConvertKern(r.font.get(), &converted), 3);
  EXPECT_EQ(converted, 1);
  EXPECT_EQ(own.lookups.Count(), 1);
}

int32_t KernOf(FONT& font, int32_t left, int32_t right, int32_t master = 0) {
  const GLYPH* g = font.GetGlyph(left);
  const int32_t at = g ? g->FindKerning(right) : -1;
  return at < 0 ? INT32_MIN : g->KerningRow(at)[master];
}

// A "kern" lookup holding the given records, each {first glyphs, second glyphs, value}.
void AddKernLookup(OT_DATA& data, FONT* font, const std::vector<std::tuple<std::vector<int32_t>, std::vector<int32_t>, int32_t>>& records) {
  auto* pair = new OT_LSP_PAIR();
  for (const auto& [first, second, value] : records) {
    auto r = std::make_unique<OT_PAIRRECORD>();
    for (int32_t g : first) {
      OT_GLYPH glyph;
      glyph.FromFont(font, g);
      r->first->Append(glyph);
    }
    for (int32_t g : second) {
      OT_GLYPH glyph;
      glyph.FromFont(font, g);
      r->second->Append(glyph);
    }
    r->firstValue.values[OT_VALUE::kXAdvance] = static_cast<int16_t>(value);
    pair->pairs.push_back(std::move(r));
  }
  auto* lookup = new OT_LOOKUP();
  lookup->lookupType = 2;
  lookup->AddSubtable(pair);
  const int32_t index = data.AddLookup(lookup);
  int32_t f = data.FindFeature("kern");
  if (f < 0) f = data.AddFeature(new OT_FEATURE(OT_TAG("kern")));
  data.FeatureAt(f)->lookups.Append(&index, 1);
}

TEST(KernFeatureToGlyphs, PairsAndClassesBecomeGlyphKerning) {
  auto font = KernFont(12, 1000, 2048);
  OT_DATA none;
  OT_ApplyKernFeature(font.get(), &none, nullptr, nullptr);
  EXPECT_EQ(font->CountKerning(0), 0);

  OT_DATA data;
  // A = 1, B = 2, V = 3, W = 4.
  AddKernLookup(data, font.get(), {{{1}, {4}, -82}, {{2}, {3}, -20}, {{5}, {6}, -51}, {{5}, {7}, 41}, {{6}, {7}, 1},
                                   {{50}, {1}, -100}});
  AddKernLookup(data, font.get(), {{{1, 2}, {3, 4}, -82}});
  OT_ApplyKernFeature(font.get(), &data, nullptr, nullptr);
  EXPECT_EQ(KernOf(*font, 5, 6), -25);
  EXPECT_EQ(KernOf(*font, 5, 7), 20);
  EXPECT_EQ(KernOf(*font, 6, 7), INT32_MIN);  // scales to 0: not stored
  // (A, W) repeats the class value and goes; (B, V) stays; the class sits on the keys.
  EXPECT_EQ(KernOf(*font, 1, 4), INT32_MIN);
  EXPECT_EQ(KernOf(*font, 2, 3), -10);
  EXPECT_EQ(KernOf(*font, 1, 3), -40);
}

TEST(KernFeatureToGlyphs, ValuesFromTheReaderPerMaster) {
  auto font = KernFont(8);
  Read r(KernTable(true, {{0, 0x2000, 1, Fmt0({{1, 4, -30}, {1, 5, 0}})},
                          {0, 0x2000, 2, Fmt0({{1, 4, -60}, {1, 5, 8}})},
                          {2, 0x2000, 1, Fmt2(8)},
                          {2, 0x2000, 2, Fmt2(8)}}),
         1);
  ASSERT_EQ(r.code, 0);
  OT_DATA data;
  AddKernLookup(data, font.get(), {{{1}, {4}, 0}, {{1}, {5}, 0}});
  OT_ApplyKernFeature(font.get(), &data, &r.reader, nullptr);
  // Key 0 holds nothing: zeros are stored as the glyph decides.
  EXPECT_EQ(font->CountKerning(0), 0);

  // Class pairs take the keys' values from the reader: -51 from the class table plus the pairs.
  auto masters = KernFont(8);
  OT_DATA classes;
  AddKernLookup(classes, masters.get(), {{{1}, {5}, 0}, {{1, 2}, {4, 5}, -51}});
  const int32_t keys[] = {1};
  OT_ApplyKernFeature(masters.get(), &classes, &r.reader, keys);
  EXPECT_EQ(KernOf(*masters, 1, 4), -81);
  EXPECT_EQ(KernOf(*masters, 1, 5), INT32_MIN);  // 0 + -51 is the class value: removed
}

// Every glyph's pairs in order, "left right:value".
std::string AllKerning(const FONT& font) {
  std::string out;
  for (int32_t g = 0; g < font.GlyphCount(); ++g)
    for (int32_t e = 0; e < font.GetGlyph(g)->KerningCount(); ++e)
      out += std::to_string(g) + ' ' + std::to_string(font.GetGlyph(g)->kernKeys.Data()[e]) + ':' +
             std::to_string(font.GetGlyph(g)->KerningRow(e)[0]) + ' ';
  return out;
}

// A feature listing one lookup a thousand times stores what listing it once does, and the walk
// pays for the lookup's pairs once: only each index listed costs a step.
TEST(KernFeatureToGlyphs, ALookupListedAgainIsWalkedOnce) {
  const std::vector<std::tuple<std::vector<int32_t>, std::vector<int32_t>, int32_t>> records = {
      {{1}, {4}, -82}, {{2}, {3}, -20}, {{1}, {3}, -40}, {{3}, {1}, 12}, {{1, 2}, {3, 4}, -82}, {{5, 6}, {1, 2}, 30}};
  auto once = KernFont(12);
  OT_DATA listedOnce;
  AddKernLookup(listedOnce, once.get(), records);
  OT_ApplyKernFeature(once.get(), &listedOnce, nullptr, nullptr);

  auto repeated = KernFont(12);
  OT_DATA listedAgain;
  AddKernLookup(listedAgain, repeated.get(), records);
  OT_FEATURE* kern = listedAgain.FeatureAt(listedAgain.FindFeature("kern"));
  const int32_t zero = 0;
  for (int32_t i = 1; i < 1000; ++i) kern->lookups.Append(&zero, 1);
  OT_ApplyKernFeature(repeated.get(), &listedAgain, nullptr, nullptr);

  EXPECT_FALSE(AllKerning(*once).empty());
  EXPECT_EQ(AllKerning(*repeated), AllKerning(*once));
  // Two passes over the feature, each paying its index list.
  EXPECT_EQ(listedAgain.WalkSteps() - listedOnce.WalkSteps(), 2 * 999);
}

// The class pass compares each member that has pairs with every glyph of the other class: a
// few class records over thousands of such members are paid, and refused when the tables'
// bytes do not cover them.
TEST(KernFeatureToGlyphs, ClassPairsOverManyKernedMembersArePaid) {
  constexpr int32_t kGlyphs = 2500;
  std::vector<int32_t> all(kGlyphs - 1);
  for (int32_t g = 1; g < kGlyphs; ++g) all[static_cast<size_t>(g - 1)] = g;
  std::vector<std::tuple<std::vector<int32_t>, std::vector<int32_t>, int32_t>> records;
  for (int32_t g = 1; g < kGlyphs; ++g) records.push_back({{g}, {1}, 5});
  records.push_back({all, all, -7});
  for (const int64_t tableBytes : {int64_t{0}, int64_t{1} << 16}) {
    SCOPED_TRACE(tableBytes);
    auto font = KernFont(kGlyphs);
    OT_DATA data;
    data.tableBytes = tableBytes;
    AddKernLookup(data, font.get(), records);
    int32_t code = 0;
    try {
      OT_ApplyKernFeature(font.get(), &data, nullptr, nullptr);
    } catch (const OT_EXCEPTION& e) {
      code = e.Code();
    }
    // 2,499 members with a pair, each against 2,499 glyphs: about 6.2 million steps.
    EXPECT_EQ(code, tableBytes == 0 ? OtError::kOverBudget : 0);
    if (code == 0) {
      EXPECT_GT(data.WalkSteps(), int64_t{kGlyphs - 1} * (kGlyphs - 1));
      EXPECT_EQ(KernOf(*font, 1, 1), -7);
      EXPECT_EQ(KernOf(*font, 2, 1), 5);
    }
  }
}

// A format 3 body: values, then each glyph's left and right class, then the value index of
// every left x right class.
std::vector<uint8_t> Fmt3Of(const std::vector<int32_t>& values, const std::vector<int32_t>& left,
                            const std::vector<int32_t>& right, int32_t lefts, int32_t rights,
                            const std::vector<int32_t>& index) {
  Bytes b;
  b.U16(static_cast<int32_t>(left.size())).U8(static_cast<int32_t>(values.size())).U8(lefts).U8(rights).U8(0);
  for (int32_t v : values) b.U16(v);
  for (int32_t c : left) b.U8(c);
  for (int32_t c : right) b.U8(c);
  for (int32_t i : index) b.U8(i);
  return b.b;
}

// The layout as the conversion made it when every pair was a record of its own copies of both
// lists: the same lookups, the classes registered again in the same order.
void ExpandToRecords(OT_DATA& data) {
  data.classes.Clear();
  for (int32_t l = 0; l < data.lookups.Count(); ++l) {
    auto* pair = dynamic_cast<OT_LSP_PAIR*>(data.LookupAt(l)->SubtableAt(0));
    ASSERT_NE(pair, nullptr);
    for (auto& r : pair->pairs) {
      r->first = std::make_shared<OT_COVERAGE>(*r->first);
      r->second = std::make_shared<OT_COVERAGE>(*r->second);
    }
    pair->MakeClasses(&data);
  }
}

// What the import takes from the layout: each glyph pair as the kern lookups position it, the
// glyph kerning, the class texts, the feature text and the kerning-class flags.
std::string ImportedFrom(Read& r) {
  std::string out;
  const int32_t glyphs = r.font->GlyphCount() + 2;  // and two the font lacks
  for (int32_t a = 0; a < glyphs; ++a)
    for (int32_t b = 0; b < glyphs; ++b) {
      OT_COVERAGE run;
      run.GlyphAt(1).glyphIndex = b;
      run.GlyphAt(0).glyphIndex = a;
      OT_POSITION positions[2] = {{a, 0, 0, 0, 0}, {b, 0, 0, 0, 0}};
      for (int32_t l = 0; l < r.data.lookups.Count(); ++l) {
        int32_t index = 0;
        r.data.LookupAt(l)->SubtableAt(0)->ApplyPositioning(run, positions, 2, &r.data, &index);
      }
      if (positions[0].xAdvance)
        out +=
            std::to_string(a) + "," + std::to_string(b) + ":" + std::to_string(positions[0].xAdvance) + " ";
    }
  OT_ApplyKernFeature(r.font.get(), &r.data, &r.reader, nullptr);
  out += "\n" + AllKerning(*r.font) + "\n";
  EXPECT_EQ(r.data.NameClasses(), 0);
  r.data.MakeClassNamesWritable();
  r.data.MakeGlyphNames(r.font.get());
  EXPECT_EQ(r.data.BuildFeatureInfos(1), 0);
  for (int32_t c = 0; c < r.data.classes.Count(); ++c)
    if (char* text = r.data.ClassAt(c)->useCount > 0 ? r.data.ClassAt(c)->ClassText() : nullptr) {
      out += std::string(text) + "\n";
      std::free(text);
    }
  const int32_t kern = r.data.FindFeatureInfo("kern");
  out +=
      kern >= 0 && r.data.FeatureInfoAt(kern)->Name() ? r.data.FeatureInfoAt(kern)->Name() : "no kern text";
  StoreKernClassFlags(r.font.get(), &r.data, 1);
  out += "\n" + std::string(reinterpret_cast<const char*>(r.font->kerningAssist),
                            static_cast<size_t>(r.font->kerningAssistSize));
  return out;
}

// A pair of classes names both lists instead of copying them: what it positions, kerns, names,
// writes and flags is what records of their own copies gave.
TEST(AatKernConversion, SharedListsGiveWhatCopiesGave) {
  // 12 glyphs over a font of 10: classes of one glyph, of none, and of glyphs the font lacks;
  // class numbers past the count; zero values; lists equal on both sides.
  const std::vector<int32_t> left = {0, 1, 1, 2, 3, 3, 3, 9, 1, 2, 4, 4};
  const std::vector<int32_t> right = {2, 0, 0, 1, 1, 3, 7, 2, 0, 2, 3, 3};
  std::vector<int32_t> index;
  for (int32_t i = 0; i < 6 * 5; ++i) index.push_back(i % 7 == 3 ? 0 : 1 + i % 4);
  const std::vector<int32_t> values = {0, -40, 25, 13, -7};
  const std::vector<uint8_t> mirrored = Fmt3Of(values, left, left, 6, 6, std::vector<int32_t>(36, 2));
  const struct {
    const char* what;
    std::vector<uint8_t> table;
  } cases[] = {
      {"formats 2 and 3", KernTable(false, {{2, 1, 0, Fmt2(6)}, {3, 1, 0, Fmt3()}})},
      {"odd classes", KernTable(true, {{3, 0, 0, Fmt3Of(values, left, right, 6, 5, index)}})},
      {"one list on both sides", KernTable(true, {{3, 0, 0, mirrored}})},
      {"two subtables of one list",
       KernTable(true, {{3, 0, 0, mirrored}, {3, 0, 0, Fmt3Of(values, left, right, 6, 5, index)}})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ottest::ScopedNameTable names;
    Read shared(c.table, 0, 10), copied(c.table, 0, 10);
    ASSERT_EQ(shared.code, 0);
    ExpandToRecords(copied.data);
    const std::string got = ImportedFrom(shared);
    EXPECT_NE(got.find("pos @"), std::string::npos) << got;
    EXPECT_EQ(got, ImportedFrom(copied));
  }
}

// A class of 8,000 glyphs kerned against 8,000 single glyphs: as copies the lists took 5 GB, and
// the kern walk looked the class through for each pair. The lists are kept once and the walk
// looks a shared list through again only when a glyph got its first pair.
TEST(AatKernConversion, OneClassAgainstThousandsOfGlyphs) {
  constexpr int32_t kGlyphs = 8000;
  const int32_t array = 8 + 8, right = array + 2 * kGlyphs, leftTable = right + 4 + 2 * kGlyphs;
  Bytes body;
  body.U16(2 * kGlyphs).U16(leftTable).U16(right).U16(array);
  for (int32_t c = 0; c < kGlyphs; ++c) body.U16(-1 - c % 90);
  body.U16(kGlyphs).U16(kGlyphs);
  for (int32_t g = 0; g < kGlyphs; ++g) body.U16(2 * g);
  body.U16(0).U16(kGlyphs);
  for (int32_t g = 0; g < kGlyphs; ++g) body.U16(array);
  const std::vector<uint8_t> table = KernTable(true, {{2, 0, 0, body.b}});
  const lumitest::ChildCost cost = lumitest::CostInChild([&]() -> lumitest::ChildResult {
    Read r(table, 0, 2 * kGlyphs);
    if (r.code != 0) return {r.code, 0};
    r.data.tableBytes = static_cast<int64_t>(table.size());
    OT_ApplyKernFeature(r.font.get(), &r.data, &r.reader, nullptr);
    if (r.font->CountKerning(0) != kGlyphs || r.data.NameClasses() != 0) return {-1, 0};
    return {0, r.data.WalkSteps()};
  });
  ASSERT_TRUE(cost.finished);
  EXPECT_EQ(cost.result, 0);
  // Each pair and each shared list a few times: 64 million steps looked through each pair.
  EXPECT_LT(cost.count, 10 * kGlyphs);
  EXPECT_LT(cost.peakBytes, 48 << 20);
}

struct ImportedFont {
  int32_t result = -1;
  int32_t kerning = 0;
  int32_t classes = 0;
  bool kernText = false;
  int64_t walkSteps = 0;
};

ImportedFont ImportFile(const std::filesystem::path& path) {
  std::vector<uint8_t> bytes = lumitest::ReadFileBytes(path);
  TTF_FILE_RAM file(bytes.data(), static_cast<int32_t>(bytes.size()));
  FONT font(0);
  OT_DATA layout;
  OTF_FONT otf;
  otf.layout = &layout;
  ImportedFont got;
  got.result = otf.Import(&file, &font, nullptr, nullptr, 0);
  got.kerning = font.CountKerning(0);
  got.classes = font.classes.Count();
  got.kernText = layout.FindFeatureInfo("kern") >= 0;
  got.walkSteps = layout.WalkSteps();
  return got;
}

// Fonts whose 'kern' classes are big (tests/opentype/data/make_aat_kern_fonts.py): 16,000 glyphs
// in 160 x 160 classes, every cell kerned, took 428 MB as copies of both lists per cell; 20,000
// ideographs in one class and 11,172 Hangul syllables in 40 x 40 classes are ordinary fonts.
// Each keeps a pair for every kerned pair of classes, between their key glyphs.
TEST(AatKernImport, BigClassesKeepTheirKerningWithinTheirBytes) {
  const std::filesystem::path root = lumitest::SourceDir();
  const struct {
    const char* font;
    int32_t kerning;
    int32_t classes;    // class texts handed to the font: equal lists of both sides are one
    int64_t walkSteps;  // at most
  } cases[] = {
      {"tests/fuzz/opentype_import/corpus/aat_kern_format3_every_cell_of_160_by_160_classes.ttf", 160 * 160,
       160, 3300000},
      {"tests/fuzz/opentype_import/corpus/aat_kern_format2_every_cell_of_160_by_160_classes.ttf", 160 * 160,
       2 * 160, 1600000},
      {"tests/opentype/data/aat_kern_format2_cjk_class_against_punctuation.ttf", 31 * 31 - 1, 31, 800000},
      {"tests/opentype/data/aat_kern_format3_hangul_in_40_by_40_classes.ttf", 40 * 40, 40, 600000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.font);
    const lumitest::ChildCost cost = lumitest::CostInChild([&]() -> lumitest::ChildResult {
      const ImportedFont got = ImportFile(root / c.font);
      if (got.kerning != c.kerning || got.classes != c.classes || !got.kernText) return {-1, 0};
      return {got.result, got.walkSteps};
    });
    ASSERT_TRUE(cost.finished);
    EXPECT_EQ(cost.result, 0);
    // Each pair's second list is looked through for the pairs it repeats; a first list shared by
    // a row of pairs once for the row, not once for each pair.
    EXPECT_LE(cost.count, c.walkSteps);
    EXPECT_LT(cost.peakBytes, 96 << 20);
  }
}

}  // namespace
