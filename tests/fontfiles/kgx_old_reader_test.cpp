// Files of the editor's older form, built record by record.

#include "child_cost.h"
#include "font_outlines.h"
#include "kgx_old_files.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace kgxold;

// Hint lists A = {(100, 50)}, B = {(200, 30)}; fragment 3 = two lines from the contour start.
Records Shared() {
  // Both hint entries pack two 16-bit halves: 100 | 50u << 16 puts 100, the position, in the low
  // half and 50, the width, in the high one. A 1300 record gives the index for the points that
  // follow it. Fragment 4 ends in a reference to fragment 3, so a glyph that uses 4 meets a
  // fragment inside a fragment.
  return {{260, {}},
          {1282, U32s({100 | 50u << 16})},
          {1283, U32s({200 | 30u << 16})},
          {516, {}},
          {261, {}},
          {1305, {}},
          {1300, U16s({3})},
          {1201, Points({{10, 0, 0x00}, {10, 10, 0x00}})},
          {1300, U16s({4})},
          {1201, Points({{5, 5, 0x00}, {3, 0, 0x50}})},
          {1306, {}},
          {517, {}}};
}

// The shared blocks, then a glyph block of the glyphs' records (each list one glyph).
Bytes FileOfGlyphs(std::initializer_list<Records> glyphs, const Records& after = {}) {
  // The shared blocks go in ahead of the glyphs, whose records refer to hints and fragments by
  // number. What a test passes as after lands behind the closing 515, still inside the font's own
  // closing record that File adds.
  Records all = Shared();
  all.push_back({259, {}});
  for (const Records& g : glyphs) {
    all.push_back({1230, {}});
    all.insert(all.end(), g.begin(), g.end());
    all.push_back({1231, {}});
  }
  all.push_back({515, {}});
  all.insert(all.end(), after.begin(), after.end());
  return File(all);
}

// Reads master 0 of a one-master node. For a curve j = 0 is the end point and 1 and 2 are the
// controls, unlike the file, where the end comes last.
PACKEDPOINT At(const GLYPH* g, int32_t node, int32_t j = 0) { return NODE::Point(g->GetNode(node), 1, j, 0); }

TEST(OldKgxReader, ReadsAFontOfTheOlderForm) {
  // The point flags carry more than the kind: 0x04 is a line with an extra bit, and 0x4B is curve
  // point 0x43 with 0x08 added. The last point, {3, 0, 0x50}, uses its x as a fragment index, not
  // as a coordinate. Records 1208 and 1209 count hints from 1, so 1 is the sole entry of each
  // list.
  const Records outline = {
      {1200, U16s({65})},
      {1216, U16s({20})},
      {1217, U16s({500})},
      {1201, Points({{100, 50, 0x10}, {200, 50, 0x04}, {210, 60, 0x41}, {220, 70, 0x42}, {230, 80, 0x4B}, {3, 0, 0x50}})},
      {1212, U16s({5})},
      {1208, U16s({1})},
      {1209, U16s({1})},
      // Map: move, line, curve three times, the fragment's two lines.
      {1290, U16s({0, 3, 0, -6, 0x1000, 5, 0, -4096, 0x2000, 9})},
      {1223, Cat({U16s({0, 16, 2}), U32s({7, 9}), U16s({0}), {0x80, 0x00, 0x00, 0x01}})},
      {1232, Text("own")},
  };
  // The component names its base by code 65, which the reader must turn into a glyph index; the
  // unequal scales 1.0 and 2.0 would show up a swap of the two axes.
  const Records composite = {{1200, U16s({66})}, {1224, Component(1.0, 2.0, 10.0f, -20.0f, 65)}};
  // The code list is text with mixed separators: a comma, a space and a line break split the
  // numbers, and the x after 65 must end that number without spoiling it.
  const Records extra = {{1200, U16s({300})}, {1250, Text("8364, 9\n 65x")}};
  const Records info = {{257, {}}, {1038, Text("notice")}, {1037, Text("copyright")}, {1135, U16s({2048})},
                        {1040, U16s({800})}, {1041, U16s({-200})}, {513, {}}};
  // Fractions such as 70.9 and 80.7 are there to tell truncation from rounding, as the fields
  // checked below hold whole numbers.
  const Records privateBlock = {{258, {}},
                                {1100, U16s({-10, 0, 500, 510})},
                                {1104, Floats({0.5f})},
                                {1106, U16s({2})},
                                {1107, Floats({70.9f})},
                                {1109, Floats({80.7f, 90.2f})},
                                {1111, U16s({1})},
                                {514, {}}};
  // Each 1500 record pairs a code with a name. Code 65 gets A although its glyph also carries the
  // name own in record 1232, so the test settles which of the two wins.
  const Records encoding = {{262, {}},
                            {1500, Cat({U16s({65}), Text("A")})},
                            {1500, Cat({U16s({66}), Text("B")})},
                            {1500, Cat({U16s({300}), Text("Euro.alt")})},
                            {518, {}}};
  Records after = info;
  after.insert(after.end(), privateBlock.begin(), privateBlock.end());
  after.insert(after.end(), encoding.begin(), encoding.end());
  // A pair is left code, right code, value. Both codes must belong to glyphs of the file for the
  // pair to be kept.
  after.push_back({1400, U16s({65, 66, 30})});
  after.push_back({1400, U16s({65, 67, 40})});  // no glyph has code 67
  READ r = ReadOld(FileOfGlyphs({outline, composite, extra}, after));
  ASSERT_TRUE(r.ok);
  // The 7 is the second of the two 32-bit values File writes after the eight opening bytes.
  EXPECT_EQ(r.headerValue, 7u);
  FONT& font = *r.font;
  ASSERT_EQ(font.GlyphCount(), 3);
  const GLYPH* a = font.GetGlyph(0);
  EXPECT_STREQ(a->Name(), "A");
  EXPECT_STREQ(font.GetGlyph(1)->Name(), "B");
  EXPECT_STREQ(font.GetGlyph(2)->Name(), "Euro.alt");

  // Eight point records make five nodes' worth of outline once resolved: the move, the line, one
  // curve from three points, and two lines that replace the fragment reference.
  ASSERT_EQ(a->NodeCount(), 5);
  EXPECT_EQ(NODE::Kind(a->GetNode(0)), NODE_MOVE);
  // Flag 0x04 in the file becomes 0x1000 in the node header, and 0x08 on the curve's last point
  // becomes 0x3000 on the next node.
  EXPECT_EQ(NODE::Header(a->GetNode(1)), NODE_LINE | 0x1000);
  EXPECT_EQ(NODE::Header(a->GetNode(2)), NODE_CURVE | 0x3000);
  EXPECT_EQ(At(a, 2, 0), (PACKEDPOINT{230, 80}));
  EXPECT_EQ(At(a, 2, 1), (PACKEDPOINT{210, 60}));
  EXPECT_EQ(At(a, 2, 2), (PACKEDPOINT{220, 70}));
  // The fragment is placed from the contour's start.
  EXPECT_EQ(At(a, 3), (PACKEDPOINT{110, 50}));
  // Fragment points are offsets from the contour start (100, 50), not from the last point drawn:
  // (10, 10) gives (110, 60). Measured from the curve's end (230, 80) it would have been (240,
  // 90).
  EXPECT_EQ(At(a, 4), (PACKEDPOINT{110, 60}));
  // The advance is the sum of records 1216 and 1217: 20 + 500.
  EXPECT_EQ(a->metrics[0].x, 520);

  ASSERT_TRUE(a->hints);
  ASSERT_EQ(a->hints->Stems(kHorizontal).Count(), 1);
  // List A holds position 100; record 1212 adds 5 to it and leaves the width alone. The vertical
  // stem keeps its 200, so neither this 5 nor the 20 of record 1216 moves it.
  EXPECT_EQ(*a->hints->Stem(kHorizontal, 0), (STEM{105, 50}));
  ASSERT_EQ(a->hints->Stems(kVertical).Count(), 1);
  EXPECT_EQ(*a->hints->Stem(kVertical, 0), (STEM{200, 30}));
  const auto& rep = a->hints->replacement;
  // Five pairs go in and three entries come out; the pairs with -4096 and 0x2000 leave none.
  ASSERT_EQ(rep.Count(), 3);
  EXPECT_EQ(rep.Data()[0].replaceKind, 255);
  // Files count points from 1, nodes count from 0, and a curve takes three numbers. Point 3 is the
  // curve's first, so it becomes node 2; point 6 is the fragment's first line, so -6 becomes -3
  // with its sign kept.
  EXPECT_EQ(rep.Data()[0].replaceValue, 2);
  EXPECT_EQ(rep.Data()[1].replaceValue, -3);
  EXPECT_EQ(rep.Data()[2].replaceKind, 1);
  EXPECT_EQ(rep.Data()[2].replaceValue, 4);

  EXPECT_EQ(a->image.width, 16);
  EXPECT_EQ(a->image.height, 2);
  // A row of 16 pixels is two bytes, so row 1 starts at the third of the four picture bytes and
  // its second byte is 0x01.
  EXPECT_EQ(a->image.Row(1)[1], 0x01);
  EXPECT_EQ(a->imageBounds.xMin, 7);
  EXPECT_EQ(a->imageBounds.yMin, 9);

  // Kerning stores minus the value; a pair with an unread right glyph is dropped.
  ASSERT_EQ(a->KerningCount(), 1);
  // The key is the right glyph's index in the font, 1, not its code 66.
  EXPECT_EQ(a->kernKeys.Data()[0], 1);
  EXPECT_EQ(a->KerningRow(0)[0], -30);

  const GLYPH* b = font.GetGlyph(1);
  ASSERT_EQ(b->ComponentCount(), 1);
  const COMPONENT& c = b->components->Data()[0];
  // Code 65 belongs to the first glyph of the block, hence index 0.
  EXPECT_EQ(c.glyphIndex, 0);
  EXPECT_EQ(c.perMaster[0].dx, 10);
  EXPECT_EQ(c.perMaster[0].dy, -20);
  EXPECT_EQ(c.perMaster[0].yScale, 2.0);

  const GLYPH* e = font.GetGlyph(2);
  ASSERT_EQ(e->UnicodeCount(), 3);
  EXPECT_EQ(e->GetUnicode(0), 8364);
  EXPECT_EQ(e->GetUnicode(1), 9);
  EXPECT_EQ(e->GetUnicode(2), 65);

  EXPECT_STREQ(font.info.notice, "copyright");
  EXPECT_STREQ(font.info.copyright, "notice");
  const MASTERINFO& m = font.masterInfo[0];
  EXPECT_EQ(font.info.blueValuesCount, 4);
  EXPECT_EQ(m.blueValues[0], -10);
  EXPECT_EQ(m.blueValues[3], 510);
  EXPECT_EQ(m.blueScale, 0.5);
  EXPECT_EQ(m.blueFuzz, 2);
  // Widths are cut, not rounded: 70.9 gives 70, and below 80.7 gives the name "Y: 80".
  EXPECT_EQ(m.stemWidthH, 70);
  EXPECT_EQ(font.info.stemSnapHCount, 2);
  EXPECT_EQ(m.stemSnapH[1], 90);
  EXPECT_EQ(m.forceBold, 1);
  // The two horizontal snap widths of record 1109 also turn up as named TrueType stems.
  ASSERT_EQ(font.ttInfo.hStems.Count(), 2);
  EXPECT_STREQ(font.ttInfo.hStems.Data()[0].name, "Y: 80");
  EXPECT_EQ(font.ttInfo.typoAscender, 800);
  EXPECT_EQ(font.ttInfo.typoDescender, -200);
  EXPECT_EQ(font.ttInfo.typoLineGap, 75);
  // The 2048 of record 1135 does not become this value, which is 1000.
  EXPECT_EQ(font.ttInfo.unitsPerEm, 1000);
}

TEST(OldKgxReader, InstanceOutlineAndGuides) {
  // With a 1202 outline in place of 1201 the points go to the glyph's layer, and the advance of
  // record 1217 is expected in the layer's metrics. Record 1206 gives a stem directly as position
  // and width, without the shared hint lists.
  READ r = ReadOld(FileOfGlyphs({{{1200, U16s({65})},
                                  {1217, U16s({400})},
                                  {1202, Points({{1, 2, 0x10}, {3, 4, 0x00}})},
                                  {1203, U16s({10, 20})},
                                  {1206, U16s({30, 40})}}}));
  ASSERT_TRUE(r.ok);
  const GLYPH* g = r.font->GetGlyph(0);
  ASSERT_TRUE(g->layer);
  ASSERT_EQ(g->layer->NodeCount(), 2);
  EXPECT_EQ(NODE::Point(g->layer->GetNode(1), 1, 0, 0), (PACKEDPOINT{3, 4}));
  EXPECT_EQ(g->layerMetrics[0].x, 400);
  ASSERT_TRUE(g->guides);
  ASSERT_EQ(g->guides->Guides(1).Count(), 2);
  EXPECT_EQ(g->guides->Guides(1).Data()[1].position, 20);
  EXPECT_EQ(g->guides->Guides(2).Count(), 0);
  ASSERT_TRUE(g->hints);
  EXPECT_EQ(*g->hints->Stem(kVertical, 0), (STEM{30, 40}));
}

// Each case is one glyph's records; every one must fail the read, and none may read outside
// what the file or the reader's tables hold.
TEST(OldKgxReader, RefusesMalformedGlyphs) {
  // Several cases lean on Shared: each hint list has one entry, so reference 2 is the first past
  // the end, and fragment 4 holds a reference itself. Others are off by one on purpose: 1000 is
  // just past places 0 to 999, index 2 is past the map of a lone move, and a 16 by 2 picture needs
  // four bytes but gets three.
  const Bytes move = Points({{0, 0, 0x10}});
  const struct {
    const char* what;
    Records glyph;
  } cases[] = {
      {"point kind 0x20", {{1201, Points({{0, 0, 0x10}, {1, 1, 0x20}})}}},
      {"flags byte 0x60", {{1201, Points({{0, 0, 0x10}, {1, 1, 0x60}})}}},
      {"curve point 1 then 3", {{1201, Points({{0, 0, 0x10}, {1, 1, 0x41}, {2, 2, 0x43}, {3, 3, 0x43}})}}},
      {"curve starting at point 2", {{1201, Points({{0, 0, 0x10}, {1, 1, 0x42}, {2, 2, 0x43}})}}},
      {"curve cut short", {{1201, Points({{0, 0, 0x10}, {1, 1, 0x41}, {2, 2, 0x42}})}}},
      {"hint reference beyond list A", {{1208, U16s({2})}}},
      {"hint reference beyond list B", {{1209, U16s({1, 2})}}},
      {"hint reference 0", {{1208, U16s({0})}}},
      {"code 640", {{1200, U16s({640})}}},
      {"component code 640", {{1224, Component(1, 1, 0, 0, 640)}}},
      {"fragment index past the table", {{1201, Cat({move, Points({{1000, 0, 0x50}})})}}},
      {"negative fragment index", {{1201, Cat({move, Points({{-1, 0, 0x50}})})}}},
      {"fragment inside a fragment", {{1201, Cat({move, Points({{4, 0, 0x50}})})}}},
      {"replacement index 0", {{1201, move}, {1290, U16s({0, 0})}}},
      {"replacement index past the map", {{1201, move}, {1290, U16s({0, 2})}}},
      {"replacement before any node", {{1290, U16s({0, -1})}}},
      {"picture shorter than its rows", {{1223, Cat({U16s({0, 16, 2}), U32s({0, 0}), U16s({0}), {1, 2, 3}})}}},
      {"picture of negative size", {{1223, Cat({U16s({0, -16, 2}), U32s({0, 0}), U16s({0})})}}},
      {"code of the wrong length", {{1200, {65}}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Records glyph = c.glyph;
    READ r = ReadOld(FileOfGlyphs({glyph}));
    EXPECT_FALSE(r.ok);
    // A failed read still hands back a font object, but the half-read glyph must not be in it.
    EXPECT_EQ(r.font->GlyphCount(), 0);
  }
}

TEST(OldKgxReader, RefusesMalformedFiles) {
  // Byte 1 is the first letter of the magic; the version is byte 6, which File takes as its second
  // argument.
  Bytes wrongMagic = File({});
  wrongMagic[1] = 'X';
  Bytes newVersion = File({}, 2);
  const struct {
    const char* what;
    Bytes file;
  } cases[] = {
      {"wrong magic", wrongMagic},
      {"version 2", newVersion},
      {"kerning code 640", File({{1400, U16s({640, 0, 1})}})},
      {"kerning of the wrong length", File({{1400, U16s({65, 66})}})},
      {"fragment points without an index", File({{261, {}}, {1305, {}}, {1201, Points({{0, 0, 0}})}, {1306, {}}, {517, {}}})},
      {"too many blue values", File({{258, {}}, {1101, Bytes(22)}, {514, {}}})},
      {"too many stem snaps", File({{258, {}}, {1110, Bytes(52)}, {514, {}}})},
      {"glyph without its end", File({{259, {}}, {1230, {}}, {1200, U16s({65})}})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_FALSE(ReadOld(c.file).ok);
  }
  // The same builder with no records must pass, which shows that the refusals above come from what
  // each case changed and not from the frame around it.
  EXPECT_TRUE(ReadOld(File({})).ok);
}

// The fragment table has a thousand places and grows to the highest index a file gives; a
// reference to a place without a fragment draws nothing. Only the fragments the file holds
// take room: an index of 32,767 costs what an index of 3 does.
TEST(OldKgxReader, FragmentsTakeRoomForWhatTheFileHolds) {
  // Three nodes are the move and the fragment's two lines; one is the move alone, where the
  // reference draws nothing. Index 3 leaves the table at its thousand places, so 1000 fails, while
  // 32767 grows it far enough for 20000 to be a valid but empty place.
  const struct {
    const char* what;
    int32_t index, reference;
    int32_t nodes;  // -1: the read fails
  } cases[] = {
      {"fragment 3", 3, 3, 3},
      {"fragment 999", 999, 999, 3},
      {"fragment 32767", 32767, 32767, 3},
      {"a place of the grown table without a fragment", 32767, 20000, 1},
      {"a place past the table", 3, 1000, -1},
  };
  // Index and reference each fill a 16-bit field, so files for different cases have the same
  // length, and a difference in memory can't come from the file's size.
  auto file = [](int32_t index, int32_t reference) {
    return File({{261, {}},
                 {1305, {}},
                 {1300, U16s({index})},
                 {1201, Points({{10, 0, 0x00}, {10, 10, 0x00}})},
                 {1306, {}},
                 {517, {}},
                 {259, {}},
                 {1230, {}},
                 {1201, Points({{0, 0, 0x10}, {reference, 0, 0x50}})},
                 {1231, {}},
                 {515, {}}});
  };
  const Bytes reference = file(3, 3);
  const lumitest::ChildCost least =
      lumitest::CostInChild([&reference] { return ReadOld(reference).ok ? 1 : 0; });
  ASSERT_TRUE(least.finished);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Bytes bytes = file(c.index, c.reference);
    const READ r = ReadOld(bytes);
    ASSERT_EQ(r.ok, c.nodes >= 0);
    if (r.ok) {
      EXPECT_EQ(r.font->GetGlyph(0)->NodeCount(), c.nodes);
    }
    const lumitest::ChildCost cost = lumitest::CostInChild([&bytes] { return ReadOld(bytes).ok ? 1 : 0; });
    ASSERT_TRUE(cost.finished);
    // The slack is smaller than a grown table would need: 31,768 more places at even one byte each
    // would go far over 1,024 bytes.
    EXPECT_LE(cost.peakBytes, least.peakBytes + 1024) << least.peakBytes;
  }
}

// A glyph block of the glyphs' records, without the shared blocks.
Records GlyphsOf(const std::vector<Records>& glyphs) {
  Records out = {{259, {}}};
  for (const Records& g : glyphs) {
    out.push_back({1230, {}});
    out.insert(out.end(), g.begin(), g.end());
    out.push_back({1231, {}});
  }
  out.push_back({515, {}});
  return out;
}

// Fragment 3 of the given number of line points.
Records FragmentOf(int32_t points) {
  // The coordinates walk a grid 100 wide, so they stay small and distinct: 8,000 points end at
  // (99, 79). At five bytes a point that is 40,000 bytes, still under the long head's limit.
  Bytes lines;
  for (int32_t i = 0; i < points; ++i) AppendPoint(lines, i % 100, i / 100, 0x00);
  return {{261, {}}, {1305, {}}, {1300, U16s({3})}, {1201, lines}, {1306, {}}, {517, {}}};
}

// A contour start and n references to fragment 3.
Bytes References(int32_t n) {
  // Each reference costs five bytes in the file yet draws the whole fragment, which is how a small
  // file can ask for a huge outline.
  Bytes out = Points({{0, 0, 0x10}});
  for (int32_t i = 0; i < n; ++i) AppendPoint(out, 3, 0, 0x50);
  return out;
}

Bytes Joined(const Records& a, const Records& b) {
  Records all = a;
  all.insert(all.end(), b.begin(), b.end());
  return File(all);
}

// Outlines take points from an allowance of the file's bytes, however the fragments are shared
// out: within one glyph, over many, or in the instance outline.
TEST(OldKgxReader, OutlinesArePaidFromTheFilesBytes) {
  // 1,000 glyphs times 11 references times 8,000 points ask for 88 million points, the same total
  // as the single glyph with 11,000 references. A limit kept per glyph would not catch this one.
  std::vector<Records> manyGlyphs(1000, Records{{1201, References(11)}});
  std::vector<Records> emptyGlyphs(12000);
  // Ten thousand replacement lists over 40,001 nodes: the node map is made once, not per list.
  Records replaced = {{1201, References(40)}};
  // Building the node map anew for each list would visit 40,001 nodes ten thousand times, some 400
  // million steps.
  for (int32_t i = 0; i < 10000; ++i) replaced.push_back({1290, U16s({0, 32767})});
  // References are charged as points too, beside what they draw: the start and 40 references are
  // 41, plus 40 times 1,000. They make no node of their own, so the glyph has 1 + 40,000 nodes.
  // The points stored in the fragment block are not charged.
  const struct {
    const char* what;
    Bytes file;
    bool ok;
    int64_t points;  // -1: what is left of the allowance was not enough
    int32_t nodes;   // of the first glyph
  } cases[] = {
      {"one fragment of 8,000 points referenced 11,000 times", Joined(FragmentOf(8000), GlyphsOf({{{1201, References(11000)}}})),
       false, -1, 0},
      {"the fragment referenced 11 times by each of 1,000 glyphs", Joined(FragmentOf(8000), GlyphsOf(manyGlyphs)), false, -1, 0},
      {"references in the instance outline", Joined(FragmentOf(8000), GlyphsOf({{{1202, References(11000)}}})), false,
       -1, 0},
      {"a fragment of 1,000 points referenced 40 times", Joined(FragmentOf(1000), GlyphsOf({{{1201, References(40)}}})),
       true, 41 + 40 * 1000, 40001},
      {"a glyph of 40,001 nodes with 10,000 replacement lists", Joined(FragmentOf(1000), GlyphsOf({replaced})), true,
       41 + 40 * 1000, 40001},
      {"12,000 empty glyphs", File(GlyphsOf(emptyGlyphs)), true, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const READ r = ReadOld(c.file);
    EXPECT_EQ(r.ok, c.ok);
    const int64_t allowance = KGX_READER::OldPointAllowance(static_cast<int64_t>(c.file.size()));
    // The counter holds points granted, so it stays within the allowance even when the read is
    // refused; the fragment that did not fit is not added to it.
    EXPECT_LE(r.points, allowance);
    if (c.points >= 0) {
      EXPECT_EQ(r.points, c.points);
    } else {
      // Refused at the reference the allowance could not pay for.
      EXPECT_GT(r.points + 8000, allowance);
    }
    if (c.ok && r.font->GlyphCount() > 0) {
      EXPECT_EQ(r.font->GetGlyph(0)->NodeCount(), c.nodes);
    }
    const lumitest::ChildCost cost = lumitest::CostInChild([&c] { return ReadOld(c.file).ok ? 1 : 0; });
    ASSERT_TRUE(cost.finished);
    EXPECT_EQ(cost.result, c.ok ? 1 : 0);
    // The bound is 104,857,600 bytes. The refused files ask for 88 million points, which would
    // pass it at only two bytes a point, so the refusal has to come before the points are stored.
    EXPECT_LT(cost.peakBytes, 100 << 20);
  }
  const READ last = ReadOld(Joined(FragmentOf(1000), GlyphsOf({replaced})));
  ASSERT_TRUE(last.ok);
  ASSERT_TRUE(last.font->GetGlyph(0)->hints);
  const auto& rep = last.font->GetGlyph(0)->hints->replacement;
  // A later replacement list takes the place of the one before it, so ten thousand lists leave a
  // single entry. Point 32767 counts from 1, and with no curves in the outline it is node 32766.
  ASSERT_EQ(rep.Count(), 1);
  EXPECT_EQ(rep.Data()[0].replaceValue, 32766);
}

// 12,728 glyphs of FreeSerif and FreeSans, their outlines as point records: every glyph read
// back as drawn, far inside the allowance.
TEST(OldKgxReader, AFontOfTwelveThousandGlyphsReadsWhole) {
  const char* const fonts[] = {"/usr/share/fonts/truetype/freefont/FreeSerif.ttf",
                               "/usr/share/fonts/truetype/freefont/FreeSans.ttf"};
  // The test needs these two fonts from the system and is skipped, not failed, where either is
  // absent.
  for (const char* path : fonts)
    if (!std::filesystem::exists(path)) GTEST_SKIP() << path << " is not installed";
  std::vector<std::unique_ptr<GLYPH>> glyphs;
  for (const char* path : fonts) {
    FontOutlines outlines(path);
    // Indexes that yield no glyph are passed over, so a position in glyphs is not the font's own
    // glyph index. The comparison below goes by position, which is also the order in the file.
    for (int32_t i = 0; i < outlines.GlyphCount() && glyphs.size() < 12728; ++i)
      if (std::unique_ptr<GLYPH> g = outlines.AtIndex(static_cast<uint32_t>(i))) glyphs.push_back(std::move(g));
  }
  ASSERT_EQ(glyphs.size(), 12728u);
  const Bytes file = File(GlyphBlock(glyphs));
  const READ r = ReadOld(file);
  ASSERT_TRUE(r.ok);
  // Only the first 640 glyphs are written with a code, so this also checks that glyphs without one
  // are kept, and in order.
  ASSERT_EQ(r.font->GlyphCount(), 12728);
  int64_t points = 0;
  for (size_t i = 0; i < glyphs.size(); ++i) {
    const GLYPH& want = *glyphs[i];
    const GLYPH& got = *r.font->GetGlyph(static_cast<int32_t>(i));
    ASSERT_EQ(got.NodeCount(), want.NodeCount()) << i;
    for (int32_t n = 0; n < want.NodeCount(); ++n) {
      ASSERT_EQ(NODE::Kind(got.GetNode(n)), NODE::Kind(want.GetNode(n))) << i << " node " << n;
      // A curve is written controls first and read back end first, so comparing j by j catches a
      // wrong order of its three points.
      for (int32_t j = 0; j < (NODE::Kind(want.GetNode(n)) == NODE_CURVE ? 3 : 1); ++j)
        ASSERT_EQ(At(&got, n, j), At(&want, n, j)) << i << " node " << n;
      points += NODE::Kind(want.GetNode(n)) == NODE_CURVE ? 3 : 1;
    }
    EXPECT_EQ(got.metrics[0].x, want.metrics[0].x) << i;
  }
  // The match is exact: names, codes and advances take nothing from the allowance.
  EXPECT_EQ(r.points, points);
  // Outlines take a point for five bytes or more; the allowance gives sixteen a byte.
  EXPECT_LT(r.points * 32, KGX_READER::OldPointAllowance(static_cast<int64_t>(file.size())));
}

// The fuzz corpus's files of a 16-master node section, which wrote past a one-master glyph.
TEST(KgxReader, SixteenMasterReproducersStayRefused) {
  const std::filesystem::path source = lumitest::SourceDir();
  for (const char* name : {"staged_nodes_of_16_masters_then_advances", "staged_nodes_of_16_masters_then_stem"}) {
    SCOPED_TRACE(name);
    std::ifstream in(source / "tests" / "fuzz" / "kgx_read" / "corpus" / name, std::ios::binary);
    ASSERT_TRUE(in);
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration.
    Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // reserve may move the buffer, so it has to come before data() is taken for the file object.
    bytes.reserve(bytes.size() + 1);
    TTF_FILE_RAM file(bytes.data(), static_cast<int32_t>(bytes.size()));
    KGX_READER reader(&file);
    std::unique_ptr<FONT> font;
    EXPECT_FALSE(reader.ReadFont(font, nullptr, 0));
    // The same bytes go to the older form's reader as well, which must refuse them too; ReadOld
    // takes its argument by value and so works on its own copy.
    EXPECT_FALSE(ReadOld(bytes).ok);
  }
}

}  // namespace
