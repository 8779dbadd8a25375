// The CFF reader on small tables: INDEX and DICT bytes, real numbers, the charstring
// operators, private values, charsets, encodings, the glyph loop and the failure codes.
#include "cff_oracle.h"
#include "cff_test_support.h"
#include "child_cost.h"
#include "platform/test/support/test_support.h"

#include "engine/core/cstrings.h"
#include "engine/glyph/glyph.h"
#include "engine/glyph/glyph_hints.h"
#include "outlinefont/records/mm_design.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace cfftest;

namespace {

// What one run of NextDictOperator left: the operator or a failure code, and the real value of
// each operand from the bottom of the stack up.
struct DictResult {
  int32_t op;
  std::vector<double> operands;
};

// One reader may run several programs in turn: RealsAndTheStackLimit expects stack[0] to be the
// first operand of the latest run, not a leftover.
DictResult RunDict(CFF_READER& reader, const Bytes& bytes) {
  reader.SetStream(bytes.data(), 0, static_cast<int32_t>(bytes.size()));
  DictResult out;
  out.op = reader.NextDictOperator();
  for (int32_t i = 0; i < reader.depth; ++i) out.operands.push_back(reader.stack[i].r);
  return out;
}

}  // namespace

TEST(CffDict, OperandsOperatorsAndFailures) {
  // Single bytes count from 139, and 28 and 29 lead two and four bytes, so FF 9C is -100. 250 255
  // is 3 * 256 + 255 + 108 = 1131. After 30 come half bytes: A is the point, C a negative
  // exponent, E the minus and F the end, so 1A 2F is 1.2 and 1C 3F is 1e-3.
  struct Case {
    Bytes bytes;
    // An operator escaped by 12 is given as 1000 plus its second byte: 12 7 is 1007.
    int32_t op;
    std::vector<double> operands;
  } cases[] = {
      {{139, 0}, 0, {0}},
      {{28, 0xFF, 0x9C, 1}, 1, {-100}},
      {{29, 0, 1, 0, 0, 2}, 2, {65536}},
      {{255, 0, 0, 1, 0, 2}, 2, {256}},  // a 32-bit integer in a DICT, not 16.16
      {{30, 0x1A, 0x2F, 5}, 5, {1.2}},
      {{30, 0xE2, 0xA2, 0x5F, 5}, 5, {-2.25}},
      {{30, 0x1C, 0x3F, 5}, 5, {0.001}},
      {{247, 0, 251, 0, 250, 255, 254, 255, 6}, 6, {108, -108, 1131, -1131}},
      {{12, 7}, 1007, {}},
      {{22}, 22, {}},
      {{}, kCffEnded, {}},
      {{139, 140}, kCffEnded, {0, 1}},  // no operator: the normal end of a DICT
      {{12}, kCffEnded, {}},
      {{28, 0xFF}, kCffEnded, {}},
      {{30, 0x11}, kCffEnded, {}},
      // An embedded program leaves its results for the operator that follows.
      {{31, 140, 141, 12, 10, 14, 3}, 3, {3}},
      {{31, 140}, kCffEnded, {}},
      {{31, 140, 139, 12, 12, 14}, kCffDivideByZero, {}},
  };
  for (const Case& c : cases) {
    CFF_READER reader;
    const DictResult r = RunDict(reader, c.bytes);
    EXPECT_EQ(r.op, c.op) << ::testing::PrintToString(c.bytes);
    // A failing case may still list operands: 139 140 runs out without an operator but leaves 0
    // and 1 on the stack. Where a failing case lists none, what remains on the stack is not
    // compared.
    if (c.op >= 0 || c.operands.size()) {
      ASSERT_EQ(r.operands.size(), c.operands.size()) << ::testing::PrintToString(c.bytes);
      for (size_t i = 0; i < c.operands.size(); ++i) EXPECT_DOUBLE_EQ(r.operands[i], c.operands[i]);
    }
  }
}

TEST(CffDict, RealsAndTheStackLimit) {
  CFF_READER reader;
  Bytes many;
  // Byte i pushes the value i, so 49 operands from 0 to 48 come before the operator. The stack
  // keeps the first 48, the last one is dropped, and the operator is still found.
  for (int i = 0; i < 49; ++i) many.push_back(static_cast<uint8_t>(139 + i % 50));
  many.push_back(6);
  const DictResult r = RunDict(reader, many);
  EXPECT_EQ(r.op, 6);
  ASSERT_EQ(r.operands.size(), 48u);
  EXPECT_EQ(r.operands[47], 47);

  Bytes longReal = {30};
  for (int i = 0; i < 32; ++i) longReal.push_back(0x11);  // 64 digits, no end
  longReal.push_back(0xFF);
  EXPECT_EQ(RunDict(reader, longReal).op, kCffRealTooLong);
  // 62 zeros, a 1 and the end mark make 63 digits, one fewer than the real refused above. The last
  // byte is then read as operator 0, which shows that the number ended where it should.
  Bytes fits = {30};
  for (int i = 0; i < 31; ++i) fits.push_back(0x00);
  fits.push_back(0x1F);
  fits.push_back(0);
  EXPECT_EQ(RunDict(reader, fits).op, 0);
  // A real's integer is its nearest, halves going down.
  RunDict(reader, {30, 0x2A, 0x5F, 30, 0xE2, 0xA5, 0xFF, 0});
  // 2A 5F spells 2.5 and E2 A5 FF spells -2.5, where the second F only fills the byte. Rounding
  // halves down gives 2 and -3, the same rule as r() in the oracle.
  EXPECT_EQ(reader.stack[0].i, 2);
  EXPECT_EQ(reader.stack[1].i, -3);
}

TEST(CffIndex, LayoutAndMalformedOffsets) {
  // The result is the number of items or a failure code. In the case of two items the offsets take
  // three bytes each and read 1, 4 and 9. They count from 1, so the items are the 3 bytes "abc"
  // and the 5 bytes "defgh".
  struct Case {
    Bytes bytes;
    int32_t result;
  } cases[] = {
      {{0, 0, 9}, 0},
      {{0, 2, 3, 0, 0, 1, 0, 0, 4, 0, 0, 9, 'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h'}, 2},
      {{0, 1, 0, 1, 1}, kCffBadData},           // offSize 0
      {{0, 1, 5, 0, 0, 0, 0, 1}, kCffBadData},  // offSize 5
      {{0, 2, 1, 1, 5, 3, 'a', 'b', 'c', 'd'}, kCffBadData},  // decreasing
      {{0, 1, 1, 1, 200, 'a'}, kCffBadData},    // past the table
      {{0, 1, 1, 0, 2, 'a'}, kCffBadData},      // an offset of 0
      {{0, 3, 2, 0}, kCffBadData},              // offsets cut short
      {{0}, kCffBadData},
  };
  for (const Case& c : cases) {
    Bytes copy = c.bytes;
    TTF_FILE_RAM file(copy.data(), static_cast<int32_t>(copy.size()));
    // The cursor's end is the size of the table, which is how an offset of 200 in a table of six
    // bytes can be refused.
    CFF_CURSOR cursor(&file, 0, static_cast<int64_t>(copy.size()));
    ASSERT_TRUE(cursor.Seek(0));
    CFF_INDEX index;
    EXPECT_EQ(index.Read(cursor, true), c.result) << ::testing::PrintToString(c.bytes);
    if (c.result == 0) {
      // An INDEX without items is its two-byte count alone, with no offset size after it. The 9
      // that follows belongs to whatever comes next and must not be consumed.
      EXPECT_EQ(cursor.Tell(), 2);
      EXPECT_TRUE(index.offsets.empty());
    }
    if (c.result == 2) {
      EXPECT_EQ(index.ItemLength(0), 3);
      EXPECT_EQ(index.ItemLength(1), 5);
      // Index 2 lies past the last item; its length is 0 and no failure.
      EXPECT_EQ(index.ItemLength(2), 0);
      // Offsets are kept counting from 0, one less than in the table: the final 9 becomes 8, the
      // size of the data.
      EXPECT_EQ(index.offsets[2], 8);
      EXPECT_EQ(std::string(index.data.begin() + 3, index.data.begin() + 8), "defgh");
      // 2 bytes of count, 1 of offset size, 9 of offsets and 8 of data: the cursor must stop right
      // behind them, where the next structure begins.
      EXPECT_EQ(cursor.Tell(), 20);
    }
  }
}

TEST(CffIndex, StringsBiasesAndOperatorPositions) {
  CFF_READER reader;
  char* item = nullptr;
  AssignString(&item, "Extra");
  // The standard strings take identifiers 0 to 390, so the font's own first string answers to 391.
  reader.strings.push_back(item);
  EXPECT_STREQ(reader.StringForSID(390), "Semibold");
  EXPECT_STREQ(reader.StringForSID(0), ".notdef");
  EXPECT_STREQ(reader.StringForSID(391), "Extra");
  // One past the last string and a negative identifier both give null, so a caller has to be ready
  // for a string that is not there.
  EXPECT_EQ(reader.StringForSID(392), nullptr);
  EXPECT_EQ(reader.StringForSID(-1), nullptr);
  // The bias is added to the operand of a subroutine call and depends on the count alone. The
  // pairs sit on both sides of each change: 1239 items use 107, 1240 use 1131.
  for (auto [count, bias] : {std::pair{0, 107}, {1239, 107}, {1240, 1131}, {33899, 1131}, {33900, 32768}})
    EXPECT_EQ(CffSubrBias(count), bias) << count;
  // The position is a place in the reader's own table, not the operator's number, and an operator
  // without an entry gives -1.
  EXPECT_EQ(CffDictOperatorIndex(1007), 12);  // FontMatrix
  EXPECT_EQ(CffDictOperatorIndex(2), 3);      // FullName
  EXPECT_EQ(CffDictOperatorIndex(21), 56);
  EXPECT_EQ(CffDictOperatorIndex(1025), -1);
}

namespace {

// A reader set up for one glyph's charstring: default width 500, nominal width 600.
struct Glyph {
  // The reader holds a pointer to this font, so the object has to stay where it was built.
  FONT font{1};
  CFF_READER reader;
  GLYPH glyph;
  int32_t result = 0;

  // The constructor runs the charstring at once, so a test has only to look at result, at the
  // glyph and at the font. A result of 0 is success.
  explicit Glyph(const std::string& text, int32_t masters = 1, std::vector<Bytes> subrs = {}) : glyph(masters) {
    reader.font = &font;
    reader.masters = masters;
    // The outer list has one entry for each Private DICT and the inner one a width for each
    // master. A charstring that gives a width w gets 600 + w, one that gives none gets 500.
    reader.defaultWidths = {std::vector<int32_t>(static_cast<size_t>(masters), 500)};
    reader.nominalWidths = {std::vector<int32_t>(static_cast<size_t>(masters), 600)};
    // Without subroutines localSubrs stays empty, and any callsubr must fail. Otherwise they go
    // through the real INDEX reader, and the bias is taken from the count it found.
    if (!subrs.empty()) {
      Bytes index = Index(subrs);
      TTF_FILE_RAM file(index.data(), static_cast<int32_t>(index.size()));
      CFF_CURSOR cursor(&file, 0, static_cast<int64_t>(index.size()));
      cursor.Seek(0);
      auto local = std::make_unique<CFF_INDEX>();
      local->Read(cursor, true);
      reader.localBias.push_back(CffSubrBias(local->count));
      reader.localSubrs.push_back(std::move(local));
    }
    // Stems() uses the hints without a test for null, so they are made before the charstring runs,
    // also for glyphs that have no stems.
    glyph.hints = std::make_unique<GLYPHHINTS>(masters);
    bytes = T2(text);
    result = reader.RunGlyphCharstring(&glyph, bytes.data(), static_cast<int32_t>(bytes.size()));
  }
  // One flat list: position and width for each master of the first stem, then of the next. A stem
  // at 0 with width 20 in one master and at 10 with width 25 in the other reads 0, 20, 10, 25.
  std::vector<int32_t> Stems(int32_t type) const {
    std::vector<int32_t> out;
    for (int32_t s = 0; s < glyph.hints->Stems(type).Count(); ++s)
      for (int32_t m = 0; m < glyph.Masters(); ++m)
        out.insert(out.end(), {glyph.hints->Stem(type, s)[m].position, glyph.hints->Stem(type, s)[m].width});
    return out;
  }
  // Points of master m as (kind, x, y) with curves as end, first control, second control.
  std::vector<int32_t> Nodes(int32_t m = 0) const {
    std::vector<int32_t> out;
    const uint8_t* node = glyph.Nodes();
    // A node carries the points of every master, so the step to the next one needs the number of
    // masters.
    for (int32_t i = 0; i < glyph.NodeCount(); ++i, node = NODE::Next(node, glyph.Masters())) {
      out.push_back(NODE::Kind(node));
      // A move or a line adds three numbers to the list and a curve seven.
      for (int32_t j = 0; j < NODE::PointCount(node); ++j) {
        const PACKEDPOINT p = NODE::Point(node, glyph.Masters(), j, m);
        out.insert(out.end(), {p.x, p.y});
      }
    }
    return out;
  }
  // A member rather than a local, so the charstring lives as long as the reader that was given its
  // address.
  Bytes bytes;
};

// The stack a DICT program leaves: (integer, real) pairs, or the failure.
std::vector<double> Program(const std::string& text, int32_t* result = nullptr) {
  CFF_READER reader;
  // The endchar is added because a program that just runs out of bytes answers kCffEnded.
  const Bytes bytes = T2(text + " endchar");
  reader.SetStream(bytes.data(), 0, static_cast<int32_t>(bytes.size()));
  reader.done = 0;
  const int32_t r = reader.Interpret(nullptr);
  if (result) *result = r;
  std::vector<double> out;
  // A failed program gives an empty list, which by itself looks like a program that leaves
  // nothing. A test that cares has to pass result.
  if (r < 0) return out;
  // Each entry has an integer and a real side, which can part ways: 7 2 div leaves 3 and 3.5.
  for (int32_t i = 0; i < reader.depth; ++i) out.insert(out.end(), {static_cast<double>(reader.stack[i].i), reader.stack[i].r});
  return out;
}

}  // namespace

TEST(CffCharstring, StemsWidthsAndMoves) {
  // Two operands are exactly one stem, so there is no width and the advance is the default 500. A
  // stem of width 0 is kept.
  Glyph a("100 0 hstem 50 vmoveto endchar");
  EXPECT_EQ(a.result, 0);
  EXPECT_EQ(a.Stems(kHorizontal), (std::vector<int32_t>{100, 0}));
  EXPECT_EQ(a.Nodes(), (std::vector<int32_t>{NODE_MOVE, 0, 50}));
  EXPECT_EQ(a.glyph.metrics[0].x, 500);

  // An odd number of operands means that the first is the width: 600 + 10 = 610.
  Glyph b("10 100 0 hstem endchar");
  EXPECT_EQ(b.glyph.metrics[0].x, 610);
  // Each position counts from the end of the stem before: 0 with width 10 ends at 10, and 20
  // further on the second begins at 30.
  Glyph c("0 10 20 30 hstem endchar");
  EXPECT_EQ(c.Stems(kHorizontal), (std::vector<int32_t>{0, 10, 30, 30}));
  // rmoveto takes two operands, so the third from the top, 7, is the width. The later hmoveto
  // starts from (10, 20) and ends at (40, 20).
  Glyph d("7 10 20 rmoveto 30 hmoveto endchar");
  EXPECT_EQ(d.glyph.metrics[0].x, 607);
  EXPECT_EQ(d.Nodes(), (std::vector<int32_t>{NODE_MOVE, 10, 20, NODE_MOVE, 40, 20}));
  // A line before any move starts its contour where the pen is.
  Glyph e("5 5 rlineto endchar");
  EXPECT_EQ(e.Nodes(), (std::vector<int32_t>{NODE_MOVE, 0, 0, NODE_LINE, 5, 5}));
  // endchar with five operands: a width and an accent.
  Glyph f("20 5 300 65 194 endchar");
  // From the bottom up: width 20, the accent's offset (5, 300), then the codes of the base and the
  // accent.
  EXPECT_EQ(f.glyph.metrics[0].x, 620);
  ASSERT_EQ(f.glyph.ComponentCount(), 2);
  // glyphIndex still holds the character codes 65 and 194 here. Turning them into glyph numbers is
  // left to the read of the whole font, which this fixture does not run.
  EXPECT_EQ(f.glyph.Component(0)->glyphIndex, 65);
  EXPECT_EQ(f.glyph.Component(1)->glyphIndex, 194);
  EXPECT_EQ(f.glyph.Component(1)->perMaster[0].dx, 5);
  EXPECT_EQ(f.glyph.Component(1)->perMaster[0].dy, 300);
}

TEST(CffCharstring, HintMasks) {
  // Three stems fit one mask byte. 0xA0 sets bits 0 and 2; the two horizontal stems come first, so
  // these are horizontal stem 0 and vertical stem 2 - 2 = 0. The entry of kind 255 holds 1, as one
  // node, the move, was drawn before the mask.
  Glyph g("0 10 50 10 hstem 0 20 vstem 0 0 rmoveto hintmask 0xA0 endchar");
  EXPECT_EQ(g.result, 0);
  const GROWARRAY<HINTREPLACE>& list = g.glyph.hints->replacement;
  ASSERT_EQ(list.Count(), 3);
  EXPECT_EQ(list.Data()[0].replaceKind, 255);
  EXPECT_EQ(list.Data()[0].replaceValue, 1);
  EXPECT_EQ(list.Data()[1].replaceKind, 1);
  EXPECT_EQ(list.Data()[1].replaceValue, 0);
  EXPECT_EQ(list.Data()[2].replaceKind, 2);
  EXPECT_EQ(list.Data()[2].replaceValue, 0);
  // Stems given with hintmask are vertical and count toward its bytes: 9 stems, 2 bytes.
  Glyph h("0 1 2 1 4 1 6 1 8 1 10 1 12 1 14 1 hstemhm 20 1 hintmask 0x00 0x80 endchar");
  // 0x80 in the second byte is bit 8, the ninth stem and the first vertical one. Were the pair
  // before hintmask not counted, one byte would be taken as the mask and 0x80 run as part of the
  // program.
  EXPECT_EQ(h.result, 0);
  EXPECT_EQ(h.Stems(kVertical), (std::vector<int32_t>{20, 1}));
  EXPECT_EQ(h.glyph.hints->replacement.Data()[1].replaceKind, 2);
  // One stem asks for one byte of mask, and the charstring ends before it.
  Glyph cut("0 10 hstem hintmask");
  EXPECT_EQ(cut.result, kCffEnded);
}

TEST(CffCharstring, CurvesAndFlex) {
  // A curve is listed as end, first control, second control, after the move that a path without
  // one gets at the origin. For 1 2 3 4 5 6 rrcurveto the controls are (1, 2) and (4, 6) and the
  // end is (9, 12), hence 9, 12, 1, 2, 4, 6.
  struct Case {
    const char* text;
    // flex1 gives its last operand to the longer direction. With five steps of (10, 1) the sums
    // are 50 and 5, so 7 is added to x, giving 57, and y returns to its start at 0. The next case
    // swaps the two directions.
    std::vector<int32_t> nodes;
  } cases[] = {
      {"1 2 3 4 5 6 rrcurveto endchar", {NODE_MOVE, 0, 0, NODE_CURVE, 9, 12, 1, 2, 4, 6}},
      {"1 2 3 4 vvcurveto endchar", {NODE_MOVE, 0, 0, NODE_CURVE, 2, 8, 0, 1, 2, 4}},
      {"9 1 2 3 4 vvcurveto endchar", {NODE_MOVE, 0, 0, NODE_CURVE, 11, 8, 9, 1, 11, 4}},
      {"1 2 3 4 hhcurveto endchar", {NODE_MOVE, 0, 0, NODE_CURVE, 7, 3, 1, 0, 3, 3}},
      {"1 2 3 4 5 vhcurveto endchar", {NODE_MOVE, 0, 0, NODE_CURVE, 6, 9, 0, 1, 2, 4}},
      {"1 2 3 4 hvcurveto endchar", {NODE_MOVE, 0, 0, NODE_CURVE, 3, 7, 1, 0, 3, 3}},
      {"1 1 1 1 1 1 1 1 hvcurveto endchar", {NODE_MOVE, 0, 0, NODE_CURVE, 2, 2, 1, 0, 2, 1, NODE_CURVE, 4, 4, 2, 3, 3, 4}},
      {"1 1 1 1 1 1 5 5 rcurveline endchar", {NODE_MOVE, 0, 0, NODE_CURVE, 3, 3, 1, 1, 2, 2, NODE_LINE, 8, 8}},
      {"5 5 1 1 1 1 1 1 rlinecurve endchar", {NODE_MOVE, 0, 0, NODE_LINE, 5, 5, NODE_CURVE, 8, 8, 6, 6, 7, 7}},
      {"10 20 30 40 50 60 70 hflex endchar",
       {NODE_MOVE, 0, 0, NODE_CURVE, 70, 30, 10, 0, 30, 30, NODE_CURVE, 250, 0, 120, 30, 180, 0}},
      {"1 2 3 4 5 6 7 8 9 10 11 12 50 flex endchar",
       {NODE_MOVE, 0, 0, NODE_CURVE, 9, 12, 1, 2, 4, 6, NODE_CURVE, 36, 42, 16, 20, 25, 30}},
      {"10 1 10 1 10 10 10 -2 10 hflex1 endchar",
       {NODE_MOVE, 0, 0, NODE_CURVE, 30, 2, 10, 1, 20, 2, NODE_CURVE, 60, 0, 40, 2, 50, 0}},
      {"10 1 10 1 10 1 10 1 10 1 7 flex1 endchar",
       {NODE_MOVE, 0, 0, NODE_CURVE, 30, 3, 10, 1, 20, 2, NODE_CURVE, 57, 0, 40, 4, 50, 5}},
      {"1 10 1 10 1 10 1 10 1 10 7 flex1 endchar",
       {NODE_MOVE, 0, 0, NODE_CURVE, 3, 30, 1, 10, 2, 20, NODE_CURVE, 0, 57, 4, 40, 5, 50}},
  };
  for (const Case& c : cases) {
    Glyph g(c.text);
    EXPECT_EQ(g.result, 0) << c.text;
    EXPECT_EQ(g.Nodes(), c.nodes) << c.text;
  }
  // Running a flex also shows in the font and not just in the glyph: infoValue is 1 afterwards.
  // The steps here add up to 5 in both directions.
  Glyph flex1("1 1 1 1 1 1 1 1 1 1 7 flex1 endchar");
  EXPECT_EQ(flex1.font.info.infoValue, 1);
  // Each has too few operands, some by just one: hflex needs 7 and gets 6, hflex1 needs 9 and gets
  // 8, flex1 needs 11 and gets 10. The failure comes at the operator, so no endchar is needed.
  for (const char* few : {"5 rcurveline", "5 5 5 5 5 rlinecurve", "1 2 3 4 5 6 hflex", "1 2 3 flex",
                          "1 2 3 4 5 6 7 8 hflex1", "1 2 3 4 5 6 7 8 9 10 flex1", "rmoveto", "hmoveto"})
    EXPECT_EQ(Glyph(few).result, kCffStackEmpty) << few;
}

TEST(CffCharstring, FractionsAddUpBeforeRounding) {
  // Ten steps of 0.4 end 4 units on: each point is its rounded place, not a sum of rounded
  // steps.
  std::string text = "0 0 rmoveto";
  // The true places are 0.4, 0.8, 1.2 and so on, which round to 0, 1, 1 up to 4. Were each step
  // rounded by itself, every one would be 0 and the pen would never move.
  for (int k = 0; k < 10; ++k) text += " 0.4 0 rlineto";
  Glyph g(text + " endchar");
  ASSERT_EQ(g.result, 0);
  std::vector<int32_t> xs;
  const std::vector<int32_t> nodes = g.Nodes();
  // The path has only a move and lines, each of three numbers, so every third entry starts a node
  // and the one after it is x.
  for (size_t i = 0; i < nodes.size(); i += 3) xs.push_back(nodes[i + 1]);
  EXPECT_EQ(xs, (std::vector<int32_t>{0, 0, 1, 1, 2, 2, 2, 3, 3, 4, 4}));
  // Stems alike: both edges rounded where they lie.
  Glyph stems("10.4 20.3 0.4 1 hstem endchar");
  // The first stem runs from 10.4 to 30.7, so its edges are 10 and 31 and its width 21, where 20.3
  // alone would round to 20. The second runs from 31.1 to 32.1, giving 31 and 1.
  EXPECT_EQ(stems.Stems(kHorizontal), (std::vector<int32_t>{10, 21, 31, 1}));
}

TEST(CffCharstring, ArithmeticAndStack) {
  // The two sides of an entry are worked out apart. 5 0.25 div gives 20 as a real, but the
  // divisor's integer is 0, so the integer side keeps 5. The roll by 32767 * 32767 leaves the same
  // stack as a roll by 1, since that product is 1 more than a multiple of 3. A negative index
  // copies the top entry, and slots 47 and 48, never written, both read as 0.
  struct Case {
    const char* text;
    std::vector<double> stack;  // integer, real per entry
    int32_t result = 0;
  } cases[] = {
      {"1 2 3 3 1 roll", {3, 3, 1, 1, 2, 2}},
      {"1 2 3 3 -1 roll", {2, 2, 3, 3, 1, 1}},
      {"1 2 2 0 roll", {1, 1, 2, 2}},
      {"1 2 3 3 32767 32767 mul roll", {3, 3, 1, 1, 2, 2}},  // whole turns are skipped
      {"1 2 3 roll", {}, kCffStackEmpty},
      {"1 -1 1 roll", {}, kCffRollCount},
      {"7 2 div", {3, 3.5}},
      {"-7 2 div", {-3, -3.5}},
      {"5 0 div", {}, kCffDivideByZero},
      {"5 0.25 div", {5, 20}},  // the integer divisor rounds to 0
      {"1 0 and 1 0 or 0 not", {0, 0, 1, 1, 1, 1}},
      {"2 3 mul 2 3 sub 5 neg -4 abs", {6, 6, -1, -1, -5, -5, 4, 4}},
      {"4 sqrt -1 sqrt", {}, kCffNegativeRoot},
      {"5 dup 1 2 exch", {5, 5, 5, 5, 2, 2, 1, 1}},
      {"7 8 9 1 index -3 index", {7, 7, 8, 8, 9, 9, 8, 8, 8, 8}},
      {"7 2 index", {}, kCffStackEmpty},
      {"3 3 eq 3 4 eq", {1, 1, 0, 0}},
      {"10 20 1 2 ifelse 10 20 2 1 ifelse", {10, 10, 20, 20}},
      {"42 3 put 3 get 47 get 48 get", {42, 42, 0, 0, 0, 0}},
      {"1 2 3 4 store 1 2 3 load 1 drop", {}},
      {"drop", {}, kCffStackEmpty},
      {"1 2 3 store", {}, kCffStackEmpty},
      {"-1 blend", {}, kCffBlendCount},
      {"blend", {}, kCffStackEmpty},
  };
  for (const Case& c : cases) {
    int32_t result = 0;
    const std::vector<double> stack = Program(c.text, &result);
    // After a failure there is no stack to compare, so the code is all that is checked.
    if (c.result) {
      EXPECT_EQ(result, c.result) << c.text;
      continue;
    }
    // A program that reaches endchar answers 1 rather than 0, so success is tested as not
    // negative.
    EXPECT_GE(result, 0) << c.text;
    EXPECT_EQ(stack, c.stack) << c.text;
  }
  int32_t result = 0;
  // The value differs from run to run, so only the range of its real side can be checked.
  const std::vector<double> r = Program("random", &result);
  ASSERT_EQ(r.size(), 2u);
  EXPECT_GE(r[1], 0.0);
  EXPECT_LE(r[1], 1.0);
}

TEST(CffCharstring, IntegerArithmeticWraps) {
  // Operands that overflow 32 bits wrap instead of being undefined.
  CFF_READER reader;
  // Pushed directly, so the operands are exactly these 32-bit integers. INT_MIN / -1 has no result
  // in an int and is undefined in C++; the reader has to give INT_MIN back.
  reader.PushInt(INT_MIN);
  reader.PushInt(-1);
  const Bytes ops = T2("div endchar");
  reader.SetStream(ops.data(), 0, static_cast<int32_t>(ops.size()));
  EXPECT_EQ(reader.Interpret(nullptr), 1);
  EXPECT_EQ(reader.stack[0].i, INT_MIN);
  for (const char* op : {"add", "sub", "mul"}) {
    CFF_READER r;
    r.PushInt(INT_MAX);
    // sub gets -2 because INT_MAX - -2 goes past the top as INT_MAX + 2 does. neg and abs then
    // work on the wrapped value. The check is that each program reaches its endchar.
    r.PushInt(op[0] == 's' ? -2 : 2);
    const Bytes b = T2(std::string(op) + " neg abs endchar");
    r.SetStream(b.data(), 0, static_cast<int32_t>(b.size()));
    EXPECT_EQ(r.Interpret(nullptr), 1) << op;
  }
}

TEST(CffCharstring, SubroutinesAndEndings) {
  // 1240 items is the smallest count with the bias 1131, so -1131 reaches item 0, the one item
  // that draws.
  std::vector<Bytes> subrs(1240, T2("return"));
  subrs[0] = T2("5 5 rlineto return");
  Glyph biased("0 0 rmoveto -1131 callsubr endchar", 1, subrs);
  EXPECT_EQ(biased.result, 0);
  EXPECT_EQ(biased.Nodes(), (std::vector<int32_t>{NODE_MOVE, 0, 0, NODE_LINE, 5, 5}));
  // Item 1240 is one past the last of 1240, the nearest number that must be refused.
  EXPECT_EQ(Glyph("109 callsubr endchar", 1, subrs).result, kCffNoSubroutine);  // 109 + 1131 = 1240
  EXPECT_EQ(Glyph("0 callsubr endchar").result, kCffNoSubroutine);  // no local subroutines
  EXPECT_EQ(Glyph("0 0 rmoveto").result, kCffEnded);
  // endchar inside a subroutine ends the glyph.
  Glyph inside("-107 callsubr 1 1 rlineto", 1, {T2("7 0 0 rmoveto endchar")});
  // With one subroutine the bias is 107, so -107 calls item 0. The width 7 is taken inside it, and
  // the line after the call is not drawn.
  EXPECT_EQ(inside.result, 0);
  EXPECT_EQ(inside.glyph.metrics[0].x, 607);
  // Ten nested calls are allowed, the eleventh is refused.
  std::vector<Bytes> chain;
  // Item i calls item i + 1: the operand is that number less the bias of 107.
  for (int i = 0; i < 11; ++i) chain.push_back(T2(std::to_string(i + 1 - 107) + " callsubr return"));
  chain[9] = T2("0 0 rmoveto return");  // reached by the tenth call
  EXPECT_EQ(Glyph("-107 callsubr endchar", 1, chain).result, 0);
  // -97 + 107 = 10, so item 9, itself reached by the tenth call, now makes the eleventh.
  chain[9] = T2("-97 callsubr return");  // an eleventh call
  chain[10] = T2("0 0 rmoveto return");
  EXPECT_EQ(Glyph("-107 callsubr endchar", 1, chain).result, kCffNoSubroutine);
}

TEST(CffCharstring, BlendWithTwoMasters) {
  FONT font(1);
  // Two masters at equal weight. The reader's own count of masters below has to agree with this
  // one.
  font.info.weights.count = 2;
  font.info.weights.x[0] = font.info.weights.x[1] = 0.5;
  CFF_READER reader;
  reader.font = &font;
  reader.masters = 2;
  // blend takes a value for the first master and a difference for each other one: 10 and 10 + 5 =
  // 15. The weighted real is 10 + 0.5 * 5 = 12.5, and its integer is 12, as halves go down.
  const Bytes ok = T2("10 5 1 blend endchar");
  reader.SetStream(ok.data(), 0, static_cast<int32_t>(ok.size()));
  EXPECT_EQ(reader.Interpret(nullptr), 1);
  EXPECT_EQ(reader.stack[0].perMaster[0], 10);
  EXPECT_EQ(reader.stack[0].perMaster[1], 15);
  EXPECT_DOUBLE_EQ(reader.stack[0].r, 12.5);
  EXPECT_EQ(reader.stack[0].i, 12);
  // Two values for two masters need four operands under the count, and there are two.
  const Bytes few = T2("10 5 2 blend endchar");
  reader.SetStream(few.data(), 0, static_cast<int32_t>(few.size()));
  // The same reader runs again, so what the first run left in depth and done is cleared by hand.
  reader.depth = 0;
  reader.done = 0;
  EXPECT_EQ(reader.Interpret(nullptr), kCffStackEmpty);
  // Per-master values reach the outline and the stems.
  Glyph g("0 20 10 5 2 blend hstem 100 50 1 blend 0 rmoveto endchar", 2);
  EXPECT_EQ(g.result, 0);
  // 2 blend takes both values first, 0 and 20, then their differences, 10 and 5. The stem is thus
  // 0 with width 20 in the first master and 10 with width 25 in the second.
  EXPECT_EQ(g.Stems(kHorizontal), (std::vector<int32_t>{0, 20, 10, 25}));
  EXPECT_EQ(g.Nodes(0), (std::vector<int32_t>{NODE_MOVE, 100, 0}));
  EXPECT_EQ(g.Nodes(1), (std::vector<int32_t>{NODE_MOVE, 150, 0}));
}

namespace {

// Turns an array and its count into a vector, so that a failed comparison prints the values. The
// count must not exceed the array.
std::vector<int32_t> Values(const int32_t* list, int32_t count) { return std::vector<int32_t>(list, list + count); }

}  // namespace

TEST(CffPrivate, BluesAreDeltaCodedSortedAndPaired) {
  // Each operand is added to the one before: -15, 0, 500, 15 means -15, -15, 485, 500. In the
  // second case -20..0 and 0..10 touch and become -20..10. The last case has 16 values from 0 to
  // 150, of which 14 are kept, so the pair 140 and 150 goes.
  struct Case {
    std::vector<int32_t> operands;
    std::vector<int32_t> cleaned;
  } cases[] = {
      {{-15, 0, 500, 15}, {-15, -15, 485, 500}},
      {{-20, 20, 0, 10, 390, 10}, {-20, 10, 400, 410}},  // a touching pair merges
      {{5, 0, 0, 0}, {5, 5}},                            // a repeated pair drops out
      {{0, 10, -10, 10}, {0, 0, 10, 10}},                // sorted one by one before pairing
      {{0, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10}, {0, 10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120, 130}},
  };
  for (const Case& c : cases) {
    Cff cff;
    // Operator 7 gets the same operands as 6. The expected list holds them once, so the two
    // operators must not write to the same place.
    cff.privateDict = Dict(c.operands, 6) + Dict(c.operands, 7);
    FONT font(1);
    ASSERT_EQ(Read(cff.Build(), font), 0);
    EXPECT_EQ(Values(font.masterInfo[0].blueValues, font.info.blueValuesCount), c.cleaned)
        << ::testing::PrintToString(c.operands);
  }
  // Two Private DICTs of a CID-keyed font add to one list.
  Cff cid;
  // Operator 1030 makes the font CID-keyed, which is what makes the reader look for Font DICTs and
  // an FDSelect.
  cid.top = Dict({391, 392, 0}, 1030);
  cid.strings = {{'A'}, {'B'}};
  cid.fdPrivates = {Dict({-10, 10}, 6), Dict({500, 20}, 6)};
  // Format 0 and an entry that names Font DICT 0. The values of the second Font DICT's Private
  // DICT are still expected in the list.
  cid.fdSelect = {0, 0};
  FONT font(1);
  ASSERT_EQ(Read(cid.Build(), font), 0);
  EXPECT_EQ(Values(font.masterInfo[0].blueValues, font.info.blueValuesCount), (std::vector<int32_t>{-10, 0, 500, 520}));
  ASSERT_EQ(font.ttInfo.bottomZones.Count(), 1);
  ASSERT_EQ(font.ttInfo.topZones.Count(), 1);
  // Given twice in one dict, the last list stands.
  Cff twice;
  twice.privateDict = Dict({0, 10}, 6) + Dict({-20, 20}, 6);
  FONT again(1);
  ASSERT_EQ(Read(twice.Build(), again), 0);
  EXPECT_EQ(Values(again.masterInfo[0].blueValues, again.info.blueValuesCount), (std::vector<int32_t>{-20, 0}));
}

TEST(CffPrivate, SnapsStandardWidthsAndScalars) {
  // Operator 1012 gives the snap widths as differences and 10 the standard width. 80, 10 means 80
  // and 90; a standard width of 90 moves to the front, while 85 is not in the list and is put
  // before it. The last case starts with twelve widths from 10 to 21, and 21 makes room for 5.
  struct Case {
    Bytes dict;
    std::vector<int32_t> snaps;
  } cases[] = {
      {Dict({80, 10}, 1012) + Dict({90}, 10), {90, 80}},
      {Dict({80, 10}, 1012) + Dict({85}, 10), {85, 80, 90}},
      {Dict({70}, 10), {70}},
      {Dict({90, -10, 0, 20}, 1012), {80, 90, 100}},  // sorted, repeats gone
      // A full list gives its last value up to the standard width.
      {Dict({10, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}, 1012) + Dict({5}, 10), {5, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20}},
  };
  for (const Case& c : cases) {
    Cff cff;
    cff.privateDict = c.dict;
    FONT font(1);
    ASSERT_EQ(Read(cff.Build(), font), 0);
    EXPECT_EQ(Values(font.masterInfo[0].stemSnapH, font.info.stemSnapHCount), c.snaps);
    ASSERT_EQ(font.ttInfo.hStems.Count(), static_cast<int32_t>(c.snaps.size()));
    // The TrueType stems follow the order of the snaps, so the standard width is the first of them
    // here too.
    EXPECT_EQ(font.ttInfo.hStems.Data()[0].width, c.snaps[0]);
    EXPECT_EQ(std::string(font.ttInfo.hStems.Data()[0].name), "y: " + std::to_string(c.snaps[0]));
  }
  Cff cff;
  cff.privateDict = Dict({0}, 1009) + Dict({7}, 1010) + Dict({3}, 1011) + Dict({1}, 1014) + Dict({88}, 11) +
                    Dict({4}, 1016) + Dict({2, 3}, 1017);
  FONT font(1);
  // Kept from before the read: a blue scale of 0, given by operator 1009 above, must leave the
  // font's own value in place.
  const double scale = font.masterInfo[0].blueScale;
  ASSERT_EQ(Read(cff.Build(), font), 0);
  EXPECT_EQ(font.masterInfo[0].blueScale, scale);
  EXPECT_EQ(font.masterInfo[0].blueShift, 7);
  EXPECT_EQ(font.masterInfo[0].blueFuzz, 3);
  EXPECT_EQ(font.masterInfo[0].forceBold, 1);
  ASSERT_EQ(font.ttInfo.vStems.Count(), 1);
  EXPECT_STREQ(font.ttInfo.vStems.Data()[0].name, "X: 88");
  // An operator that takes one value fails with two operands and with none, with a different code
  // for each.
  for (auto [dict, code] : {std::pair{Dict({1, 2}, 10), kCffStackFull}, {Dict({}, 20), kCffStackEmpty}}) {
    Cff bad;
    bad.privateDict = dict;
    FONT f(1);
    EXPECT_EQ(Read(bad.Build(), f), code);
  }
}

TEST(CffFontReader, TopDictAndStructure) {
  Cff cff;
  cff.strings = {{'F', 'u', 'l', 'l'}, {'N', 'o', 't', 'e'}};
  // 391 and 392 are the two strings set above. Operator 13 gets three operands and takes the last,
  // 50, without a failure, unlike operator 2 in the list of bad dicts below.
  cff.top = Dict({391}, 2) + Dict({392}, 1) + Dict({1}, 1001) + Dict({-100}, 1003) + Dict({1, 2, 3}, 14) +
            Dict({-10, -20, 900, 800}, 5) + Dict({1, 0, 0, 1, 0, 0}, 1007) + Dict({1, 2, 50}, 13);
  // A second name in the Name INDEX; the font must still be called by the first, "Test".
  cff.names.push_back({'S', 'e', 'c', 'o', 'n', 'd'});
  cff.charStrings = {T2("endchar"), T2("300 0 0 rmoveto endchar")};
  cff.withPrivate = false;
  FONT font(1);
  ASSERT_EQ(Read(cff.Build(), font), 0);
  EXPECT_STREQ(font.info.fontName, "Test");
  EXPECT_STREQ(font.info.fullName, "Full");
  EXPECT_STREQ(font.info.notice, "Note");
  EXPECT_EQ(font.info.isFixedPitch, 1);
  EXPECT_EQ(font.info.underlinePosition, -100);
  EXPECT_EQ(font.info.uniqueId, 50);
  EXPECT_EQ(font.info.infoWord, 3);
  int32_t xuid[3];
  // infoWord holds how many numbers operator 14 gave, and the block holds them one after another
  // as 32-bit integers.
  std::memcpy(xuid, font.info.reservedBlock, sizeof xuid);
  EXPECT_EQ(xuid[2], 3);
  EXPECT_EQ(font.masterInfo[0].bbox.xMax, 900);
  EXPECT_EQ(font.masterInfo[0].fontMatrix[0], 1.0);
  // Without a Private DICT the widths are 0 and the glyphs still read.
  ASSERT_EQ(font.GlyphCount(), 2);
  // With a nominal width of 0 the charstring's own 300 is the advance.
  EXPECT_EQ(font.GetGlyph(1)->metrics[0].x, 300);
  EXPECT_STREQ(font.GetGlyph(1)->Name(), "space");  // the ISOAdobe charset

  // The matrix takes exactly six values: five answer kCffStackEmpty and seven kCffStackFull. Any
  // of these failures in the Top DICT ends the whole read with that code.
  struct Bad {
    Bytes top;
    int32_t code;
  } bad[] = {
      {Dict({1, 0, 0, 1, 0}, 1007), kCffStackEmpty},
      {Dict({1, 0, 0, 1, 0, 0, 0}, 1007), kCffStackFull},
      {Dict({1, 2}, 2), kCffStackFull},
      {Dict({}, 1002), kCffStackEmpty},
      {Dict({1, 2, 3}, 18), kCffStackFull},
      {Bytes{30, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11,
             0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0xFF, 0},
       kCffRealTooLong},
  };
  for (const Bad& b : bad) {
    Cff c;
    c.top = b.top;
    FONT f(1);
    EXPECT_EQ(Read(c.Build(), f), b.code);
  }
  Cff noNames;
  noNames.names.clear();
  FONT f1(1);
  EXPECT_EQ(Read(noNames.Build(), f1), kCffNoNames);
  EXPECT_EQ(cff.Build()[4], 0);  // the Name INDEX starts after the header
  // The first four bytes are the header: version 1.0, a header of 4 bytes and an offset size of 4.
  // The four INDEXes follow in their fixed order: names, Top DICTs, strings, global subroutines.
  Bytes emptyTop = Bytes{1, 0, 4, 4} + Index({{'T'}}) + Index({{}}) + Index({}) + Index({});
  FONT f2(1);
  EXPECT_EQ(Read(emptyTop, f2), kCffNoTopDict);
  // The table ends right after a Top DICT INDEX without items, so this failure has to be found
  // before the next INDEX is looked for.
  EXPECT_EQ(Read(Bytes{1, 0, 4, 4} + Index({{'T'}}) + Index({}), f2), kCffNoTopDict);
  // The missing font is reported before the file, which is null as well, is touched.
  EXPECT_EQ(CFF_READER().ReadCFF(nullptr, 0, nullptr, nullptr, nullptr), kCffNoFont);
}

TEST(CffFontReader, TruncatedTablesFailWithoutStaleBytes) {
  Cff cff;
  cff.strings = {{'A', 'b'}};
  // Format 0, then one identifier: 1 * 256 + 135 = 391, the font's own string "Ab". Glyph 0 is not
  // listed in a charset.
  cff.charset = Bytes{0} + Bytes{1, 135};
  cff.charStrings = {T2("endchar"), T2("10 20 rmoveto 5 5 rlineto endchar")};
  cff.privateDict = Dict({-10, 10}, 6);
  const Bytes whole = cff.Build();
  FONT good(1);
  ASSERT_EQ(Read(whole, good), 0);
  EXPECT_STREQ(good.GetGlyph(1)->Name(), "Ab");
  // Runs from the empty table to the one that lacks just its last byte. Each cut has its own
  // buffer of exactly that size and a fresh font, so bytes of the whole table cannot help a read
  // along.
  for (size_t cut = 0; cut < whole.size(); ++cut) {
    FONT font(1);
    const int32_t r = Read(Bytes(whole.begin(), whole.begin() + static_cast<long>(cut)), font);
    EXPECT_LT(r, 0) << cut;
  }
}

TEST(CffFontReader, CharsetsEncodingsAndGlyphNames) {
  // The first three charsets say the same in the three formats: 0 lists identifiers 34 and 35,
  // while 1 and 2 give the first and how many follow it, in one byte or in two. In the CID-keyed
  // case the same bytes hold CIDs, and the names are made from their numbers.
  struct Case {
    Bytes charset;
    // Used when no charset bytes are given: 1 and 2 pick the predefined Expert and ExpertSubset
    // charsets.
    int32_t charsetId;
    bool cid;
    std::vector<const char*> names;  // glyphs 0, 1, 2, 88 (when there)
  } cases[] = {
      {Bytes{0, 0, 34, 0, 35}, 0, false, {".notdef", "A", "B"}},
      {Bytes{1, 0, 34, 1}, 0, false, {".notdef", "A", "B"}},
      {Bytes{2, 0, 34, 0, 1}, 0, false, {".notdef", "A", "B"}},
      {Bytes{0, 1, 135, 2, 0}, 0, false, {".notdef", "Ab", ""}},  // 512 has no string: a default name
      {{}, 1, false, {".notdef", "space", "exclamsmall"}},
      {{}, 2, false, {".notdef", "space", "dollaroldstyle"}},
      {Bytes{0, 0, 7, 0, 9}, 0, true, {".notdef", "cid7", "cid9"}},
  };
  for (const Case& c : cases) {
    Cff cff;
    cff.strings = {{'A', 'b'}};
    cff.charset = c.charset;
    cff.charsetId = c.charsetId;
    if (c.cid) {
      cff.top = Dict({391, 391, 0}, 1030);
      cff.fdPrivates = {Dict({-1}, 1016)};
      // Format 0, then Font DICT 0 for each of the three glyphs.
      cff.fdSelect = {0, 0, 0, 0};
    }
    cff.charStrings = {T2("endchar"), T2("endchar"), T2("endchar")};
    FONT font(1);
    ASSERT_EQ(Read(cff.Build(), font), 0);
    for (size_t g = 0; g < c.names.size(); ++g) {
      const char* name = font.GetGlyph(static_cast<int32_t>(g))->Name();
      ASSERT_TRUE(name);
      // An empty name in the table stands for "any made-up name": it must not be empty, nor repeat
      // that of another glyph in the case.
      if (c.names[g][0]) {
        EXPECT_STREQ(name, c.names[g]) << g;
      } else {
        EXPECT_TRUE(name[0] && std::strcmp(name, "Ab") && std::strcmp(name, ".notdef")) << name;
      }
    }
  }
  // ExpertSubset names 87 glyphs; the rest keep identifier 0, or as a CID font "__%d".
  for (bool cid : {false, true}) {
    Cff cff;
    cff.charsetId = 2;
    // 100 glyphs against a charset for 87 make glyph 86 the last one with a name and 87 the first
    // without.
    cff.charStrings.assign(100, T2("endchar"));
    if (cid) {
      cff.top = Dict({391, 391, 0}, 1030);
      cff.strings = {{'A'}};
      cff.fdPrivates = {Dict({-1}, 1016)};
      // One byte for format 0 and one for each of the 100 glyphs.
      cff.fdSelect = Bytes(101, 0);
      cff.fdSelect[0] = 0;
    }
    FONT font(1);
    ASSERT_EQ(Read(cff.Build(), font), 0);
    // In a CID-keyed font the same charset entry, 346, is read as a CID and not as the string
    // "commainferior".
    EXPECT_STREQ(font.GetGlyph(86)->Name(), cid ? "cid346" : "commainferior");
    EXPECT_STREQ(font.GetGlyph(87)->Name(), cid ? "__87" : ".notdef");
    EXPECT_STREQ(font.GetGlyph(99)->Name(), cid ? "__99" : ".notdef");
  }
}

TEST(CffFontReader, CustomEncodings) {
  ScanEncodingFolders();
  // Codes go to the glyphs from 1 on. Format 1 gives ranges: 65 with 1 more covers 65 and 66. The
  // high bit of the format, as in 128 and 129, adds pairs of a code and a string identifier, so
  // 32, 0, 1 gives code 32 to string 1, "space", and one glyph can have two codes.
  struct Case {
    Bytes encoding;
    std::vector<std::pair<int32_t, const char*>> names;
  } cases[] = {
      {{0, 2, 65, 66}, {{65, "A"}, {66, "B"}, {67, nullptr}}},
      // The count of ranges is kept to: the bytes after them are not codes.
      {{1, 1, 65, 1, 97, 0}, {{65, "A"}, {66, "B"}, {97, nullptr}}},
      {{128, 1, 65, 1, 32, 0, 1}, {{65, "A"}, {32, "space"}}},
      {{129, 1, 70, 1, 1, 33, 0, 34}, {{70, "A"}, {71, "B"}, {33, "A"}}},
      // A later code entry for the same code wins.
      {{0, 2, 65, 65}, {{65, "B"}}},
  };
  for (const Case& c : cases) {
    Cff cff;
    cff.charset = Bytes{0, 0, 34, 0, 35};
    cff.encoding = c.encoding;
    cff.charStrings = {T2("endchar"), T2("endchar"), T2("endchar")};
    FONT font(1);
    ASSERT_EQ(Read(cff.Build(), font), 0);
    EXPECT_EQ(font.encodingMode, 0);
    for (auto [code, name] : c.names) {
      const char* there = font.encoding->NameAt(code);
      if (name) {
        EXPECT_STREQ(there, name) << code;
      } else {
        // A code that no glyph takes has a placeholder that begins with an underscore, not a null
        // name.
        EXPECT_TRUE(there && there[0] == '_') << code << " " << (there ? there : "null");
      }
    }
  }
}

TEST(CffFontReader, GlyphLoopFdSelectAndComponents) {
  ScanEncodingFolders();
  // FDSelect format 3: glyphs 0..9 take FD 0, the rest FD 1, each with its own widths.
  Cff cid;
  // Operator 1030 makes the font CID-keyed, so each glyph takes its widths from the Font DICT that
  // the FDSelect names for it.
  cid.top = Dict({391, 391, 0}, 1030);
  cid.strings = {{'A'}};
  cid.fdPrivates = {Dict({100}, 20), Dict({200}, 20) + Dict({1000}, 21)};
  // Format 3 with two ranges: from glyph 0 Font DICT 0, from glyph 10 Font DICT 1. The final 12 is
  // the number of glyphs and closes the last range.
  cid.fdSelect = {3, 0, 2, 0, 0, 0, 0, 10, 1, 0, 12};
  cid.charStrings.assign(12, T2("endchar"));
  // The one charstring with a width: 1000 + 5 = 1005, while glyph 10, without one, takes the
  // default 200 of the same DICT.
  cid.charStrings[11] = T2("5 endchar");
  FONT font(1);
  ASSERT_EQ(Read(cid.Build(), font), 0);
  EXPECT_EQ(font.GetGlyph(9)->metrics[0].x, 100);
  EXPECT_EQ(font.GetGlyph(10)->metrics[0].x, 200);
  EXPECT_EQ(font.GetGlyph(11)->metrics[0].x, 1005);

  // Empty charstrings leave holes; an accent whose base has no glyph loses that component.
  Cff cff;
  // Identifiers 34, 35, 171 and 177 name glyphs 1 to 4, so A and B, the bases of the two accents
  // below, are glyphs 1 and 2.
  cff.charset = Bytes{0, 0, 34, 0, 35, 0, 171, 0, 177};
  cff.charStrings = {T2("endchar"), T2("0 0 rmoveto endchar"), {}, T2("0 300 65 194 endchar"),
                     T2("0 300 66 194 endchar")};
  // 0xC2 (194) is acute in the standard encoding, but no glyph bears "acute".
  FONT accents(1);
  ASSERT_EQ(Read(cff.Build(), accents), 0);
  ASSERT_EQ(accents.GlyphCount(), 5);
  // The hole still counts among the five glyphs, so the numbers of the later glyphs do not shift.
  EXPECT_EQ(accents.GetGlyph(2), nullptr);
  EXPECT_STREQ(accents.GetGlyph(3)->Name(), "Aacute");
  ASSERT_EQ(accents.GetGlyph(3)->ComponentCount(), 1);
  // The base, code 65, has become the number of the glyph named "A". The accent's component is
  // gone and not left with a code in place of an index.
  EXPECT_EQ(accents.GetGlyph(3)->Component(0)->glyphIndex, 1);
  EXPECT_EQ(accents.GetGlyph(4)->ComponentCount(), 0);  // B's charstring is empty: no glyph bears the name

  // A stop through progress keeps what was read and is no failure.
  Cff many;
  many.charStrings.assign(50, T2("endchar"));
  FONT stopped(1);
  // Without captures the lambda can be passed as a plain function. The glyph's number comes in the
  // pointer argument; the stop at 20 takes effect after that glyph, so glyphs 0 to 20 make 21.
  auto stopAt20 = [](int32_t event, void* argument) -> int32_t {
    return event == 1 && reinterpret_cast<intptr_t>(argument) == 20;
  };
  EXPECT_EQ(Read(many.Build(), stopped, stopAt20), 0);
  EXPECT_EQ(stopped.GlyphCount(), 21);
}

// Font DICTs naming one Private DICT share it, and Private DICTs naming one Subrs INDEX share
// it, each read once; a Font DICT that names two Private DICTs takes the last.
TEST(CffFontReader, PrivateDictsAndSubroutinesAreReadOnceAndShared) {
  Cff cid;
  cid.top = Dict({391, 391, 0}, 1030);
  cid.strings = {{'A'}};
  // Both name the Subrs INDEX right after them, each by its distance from its own start.
  const Bytes first = Dict({-10, 10}, 6) + Dict({300}, 20), second = Dict({700}, 20);
  // The size of the entry that names the Subrs, measured with 0. The real distances have to take
  // as many bytes as 0 does, or the offsets computed below would miss the INDEX.
  const int32_t subrs = static_cast<int32_t>(Dict({0}, 19).size());
  const int32_t size1 = static_cast<int32_t>(first.size()) + subrs, size2 = static_cast<int32_t>(second.size()) + subrs;
  // The two Private DICTs lie one behind the other with the INDEX after them. From the start of
  // the first it is size1 + size2 away, from the start of the second size2.
  cid.fdPrivates = {first + Dict({size1 + size2}, 19), second + Dict({size2}, 19)};
  cid.fdSubrs = {T2("10 10 rlineto return")};
  // Font DICT 1 names Private DICT 0 and then 1, and 1 stands. Font DICTs 0 and 2 both name 0.
  cid.fdNames = {{0}, {0, 1}, {0}};
  // Format 0: glyphs 0 and 1 take Font DICT 0, glyph 2 takes 1 and glyph 3 takes 2. Hence the
  // advances 300, 700 and 300 below.
  cid.fdSelect = {0, 0, 0, 1, 2};
  cid.charStrings = {T2("endchar")};
  cid.charStrings.resize(4, T2("0 0 rmoveto -107 callsubr endchar"));
  Bytes table = cid.Build();
  TTF_FILE_RAM file(table.data(), static_cast<int32_t>(table.size()));
  FONT font(1);
  CFF_READER reader;
  ASSERT_EQ(reader.ReadCFF(&file, 0, &font, nullptr, nullptr, static_cast<int32_t>(table.size())), 0);
  ASSERT_EQ(reader.localSubrs.size(), 3u);
  EXPECT_NE(reader.localSubrs[0], nullptr);
  // The pointers themselves are compared: equal contents would not do, as it must be one INDEX and
  // not a second reading of it.
  EXPECT_EQ(reader.localSubrs[1], reader.localSubrs[0]);
  EXPECT_EQ(reader.localSubrs[2], reader.localSubrs[0]);
  for (const auto& [g, advance] : {std::pair{1, 300}, {2, 700}, {3, 300}}) {
    EXPECT_EQ(font.GetGlyph(g)->metrics[0].x, advance) << g;
    // The move of the charstring and the line of the subroutine, so the shared INDEX is really
    // called from each Font DICT.
    EXPECT_EQ(font.GetGlyph(g)->NodeCount(), 2) << g;
  }
  // The first Private DICT's blues once, not once for each Font DICT that names it.
  EXPECT_EQ(Values(font.masterInfo[0].blueValues, font.info.blueValuesCount), (std::vector<int32_t>{-10, 0}));
}

namespace {

// An 'fvar' table: axes of (min, max) in 16.16 and instances of coordinates.
Bytes Fvar(const std::vector<std::pair<int32_t, int32_t>>& axes, const std::vector<std::vector<int32_t>>& instances) {
  auto u16 = [](int32_t v) { return Bytes{static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)}; };
  auto fixed = [](int32_t v) { return Bytes{static_cast<uint8_t>(v >> 24), static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)}; };
  // The size of an instance record: two 16-bit fields and four bytes for each axis.
  const int32_t size = 4 + 4 * static_cast<int32_t>(axes.size());
  // In the header, bytes 8 and 9 hold the axis count, 12 and 13 the instance count, and 14 and 15
  // the instance size. The test of short records overwrites the last two.
  Bytes out = u16(1) + u16(0) + u16(16) + u16(2) + u16(static_cast<int32_t>(axes.size())) + u16(20) +
              u16(static_cast<int32_t>(instances.size())) + u16(size);
  // Each axis has the same tag and a default of 0, whatever its limits are, so a default may lie
  // outside them.
  for (auto [lo, hi] : axes) out = out + Bytes{'w', 'g', 'h', 't'} + fixed(lo) + fixed(0) + fixed(hi) + u16(0) + u16(256);
  for (const auto& coordinates : instances) {
    out = out + u16(256) + u16(0);
    for (int32_t v : coordinates) out = out + fixed(v);
  }
  return out;
}

int32_t ReadFvar(const Bytes& table, FONT& font) {
  Bytes copy = table;
  TTF_FILE_RAM file(copy.data(), static_cast<int32_t>(copy.size()));
  return CFF_READER().ReadFvar(&file, 0, &font, static_cast<int32_t>(copy.size()));
}

}  // namespace

TEST(CffDesign, FvarAxesAndInstances) {
  FONT font(1);
  // The second axis begins at -20.5, which has to become -21 under the rule that halves go down.
  // The shifts by 16 write whole units in 16.16.
  ASSERT_EQ(ReadFvar(Fvar({{100 << 16, 900 << 16}, {-(20 << 16) - (1 << 15), 0}}, {{400 << 16, 0}, {900 << 16, -(5 << 16)}}), font), 0);
  const MMDESIGN& design = *font.design;
  ASSERT_EQ(design.axisCount, 2);
  EXPECT_EQ(design.designMaps[0][0].design, 100);
  EXPECT_EQ(design.designMaps[0][1].design, 900);
  EXPECT_EQ(design.designMaps[0][1].normal, 1.0);
  EXPECT_EQ(design.designMaps[1][0].design, -21);
  ASSERT_EQ(font.instances.Count(), 2);
  EXPECT_EQ(font.instances.Data()[0].coordinates[0], 400);
  EXPECT_EQ(font.instances.Data()[1].coordinates[1], -5);
  // A coordinate past the font's two axes reads 0.
  EXPECT_EQ(font.instances.Data()[1].coordinates[2], 0);
  EXPECT_GT(std::strlen(font.instances.Data()[0].name), 0u);
  // Five axes: the design keeps four, instances are found with the five-axis size.
  FONT five(1);
  // With five axes an instance takes 4 + 4 * 5 = 24 bytes. Stepping by the 20 bytes of four axes
  // would start the second instance too early, and its fourth coordinate would not be 9.
  ASSERT_EQ(ReadFvar(Fvar({{0, 1 << 16}, {0, 2 << 16}, {0, 3 << 16}, {0, 4 << 16}, {0, 5 << 16}},
                          {{1 << 16, 2 << 16, 3 << 16, 4 << 16, 5 << 16}, {6 << 16, 7 << 16, 8 << 16, 9 << 16, 10 << 16}}),
                     five),
            0);
  EXPECT_EQ(five.design->axisCount, 4);
  EXPECT_EQ(five.instances.Data()[1].coordinates[3], 9);
  EXPECT_EQ(CFF_READER().ReadFvar(nullptr, 0, nullptr), kCffNoFont);
  EXPECT_EQ(CFF_READER().ReadMMFX(nullptr, 0, 0, nullptr), kCffNoFont);
  FONT cut(1);
  // Ten bytes end inside the header, which takes 16.
  EXPECT_EQ(ReadFvar(Bytes(10, 0), cut), kCffBadData);
  // Instance records shorter than their coordinates: 65535 instances would share four bytes.
  Bytes zeroSize = Fvar({{0, 1 << 16}}, {{1 << 16}});
  // Bytes 12 and 13 set the count to 65535, bytes 14 and 15 the record size to 0, while one axis
  // needs 8 bytes.
  zeroSize[12] = zeroSize[13] = 0xff;
  zeroSize[14] = zeroSize[15] = 0;
  FONT many(1);
  EXPECT_EQ(ReadFvar(zeroSize, many), kCffBadData);
}

TEST(CffDesign, MultipleMasterFonts) {
  // Operator 1024 gives the number of masters, a value for each axis and three more, so six
  // operands mean two axes. They must match the axes the font already has, and 17 masters are
  // refused, as are too few operands.
  struct Case {
    int32_t fvarAxes;
    Bytes top;
    int32_t result;
  } cases[] = {
      {2, Dict({4, 200, 0, 0, 0, 0}, 1024), 0},
      {0, Dict({4, 200, 0, 0, 0, 0}, 1024), kCffAxisCount},
      {2, Dict({4, 200, 0, 0}, 1024), kCffMasterCount},
      {2, Dict({17, 200, 0, 0, 0, 0}, 1024), kCffMasterCount},
  };
  for (const Case& c : cases) {
    FONT font(1);
    // The axes have to be in the font before the CFF table is read, so fvar comes first. Without
    // it the same Top DICT answers kCffAxisCount.
    if (c.fvarAxes) {
      ASSERT_EQ(ReadFvar(Fvar({{0, 1000 << 16}, {0, 1000 << 16}}, {}), font), 0);
    }
    Cff cff;
    cff.top = c.top;
    // Blended values: a charstring's outline and, through an embedded program, the blues.
    cff.charStrings = {T2("100 10 20 30 1 blend 0 rmoveto endchar")};
    // The byte 31 starts an embedded program whose results become the operands of operator 6. The
    // first value blends to -10, -9, -8 and -7; the second adds 0 in each master, so both blues of
    // a master are equal.
    cff.privateDict = Bytes{31} + T2("-10 1 2 3 1 blend 0 0 0 0 1 blend endchar") + Op(6);
    EXPECT_EQ(Read(cff.Build(), font), c.result);
    if (c.result) continue;
    const GLYPH* glyph = font.GetGlyph(0);
    ASSERT_EQ(glyph->Masters(), 4);
    for (int32_t j = 0; j < 4; ++j) {
      EXPECT_EQ(NODE::Point(glyph->Nodes(), 4, 0, j).x, 100 + 10 * j);
      EXPECT_EQ(font.masterInfo[j].blueValues[0], -10 + j);
      EXPECT_EQ(font.masterInfo[j].blueValues[1], -10 + j);
    }
    const MMDESIGN& design = *font.design;
    ASSERT_EQ(design.masterCount, 4);
    // The first axis changes fastest: master 1 lies at the end of axis 0, master 2 at the end of
    // axis 1 and master 3 at both.
    const double corners[4][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
    for (int32_t j = 0; j < 4; ++j) {
      EXPECT_EQ(design.masters[j].coordinates[0], corners[j][0]);
      EXPECT_EQ(design.masters[j].coordinates[1], corners[j][1]);
      EXPECT_EQ(design.masters[j].number, j + 1);
    }
    EXPECT_EQ(font.info.weights.count, 4);
    // 200 on an axis from 0 to 1000 is 0.2, and the second axis stands at 0. Master 0 thus weighs
    // 0.8 * 1 and master 1 0.2 * 1.
    EXPECT_NEAR(font.info.weights.x[0], 0.8, 1e-9);
    EXPECT_NEAR(font.info.weights.x[1], 0.2, 1e-9);
  }
  // BlendAxisTypes names the axes; blend makes per-master values of a glyph.
  FONT font(1);
  ASSERT_EQ(ReadFvar(Fvar({{0, 1000 << 16}}, {}), font), 0);
  Cff cff;
  cff.strings = {{'W', 'e', 'i', 'g', 'h', 't'}};
  // One axis takes five operands. Operator 1026 names it by string 391, the "Weight" set above.
  cff.top = Dict({2, 500, 0, 0, 0}, 1024) + Dict({391}, 1026);
  cff.charStrings = {T2("100 50 1 blend 0 rmoveto endchar")};
  ASSERT_EQ(Read(cff.Build(), font), 0);
  EXPECT_STREQ(font.design->axes[0]->name, "Weight");
  const GLYPH* glyph = font.GetGlyph(0);
  ASSERT_EQ(glyph->Masters(), 2);
  EXPECT_EQ(NODE::Point(glyph->Nodes(), 2, 0, 0).x, 100);
  EXPECT_EQ(NODE::Point(glyph->Nodes(), 2, 0, 1).x, 150);
}

TEST(CffFontReader, AccentsResolveWhenALaterGlyphFails) {
  ScanEncodingFolders();
  Cff cff;
  // Glyphs 1 to 3 are A, Aacute and B. The accent is glyph 2, and B's charstring after it is the
  // one that fails.
  cff.charset = Bytes{0, 0, 34, 0, 171, 0, 35};
  cff.charStrings = {T2("endchar"), T2("0 0 rmoveto endchar"), T2("0 300 65 300 endchar"), T2("5 0 div")};
  FONT font(1);
  EXPECT_EQ(Read(cff.Build(), font), kCffDivideByZero);
  // The failure is returned, yet the glyphs before it stay in the font. Their components must be
  // resolved all the same, or glyph 2 would keep character codes where glyph numbers belong.
  ASSERT_EQ(font.GlyphCount(), 3);
  // Code 65 became glyph 1; code 300 names no glyph and is gone.
  ASSERT_EQ(font.GetGlyph(2)->ComponentCount(), 1);
  EXPECT_EQ(font.GetGlyph(2)->Component(0)->glyphIndex, 1);
}

TEST(CffFontReader, SubroutinesThatMultiplyEndAtTheWorkLimit) {
  // Each level calls the next four times, ten levels deep: 4^10 calls of a drawing body.
  Cff cff;
  std::vector<Bytes> chain;
  // Item 0 is reached by the first call and item 9, the drawing one, by the tenth, which is still
  // an allowed depth. The failure expected below therefore comes from the amount of work, though
  // it has the same code as a call nested too deep.
  for (int level = 0; level < 9; ++level) {
    std::string calls;
    for (int i = 0; i < 4; ++i) calls += std::to_string(level + 1 - 107) + " callsubr ";
    chain.push_back(T2(calls + "return"));
  }
  chain.push_back(T2("1 1 rlineto return"));
  cff.localSubrs = chain;
  cff.charStrings = {T2("endchar"), T2("0 0 rmoveto -107 callsubr endchar")};
  FONT font(1);
  EXPECT_EQ(Read(cff.Build(), font), kCffNoSubroutine);
}

// Seeds of the import fuzz corpus whose CFF table would cost far more than its bytes to read
// (tests/opentype/data/make_cff_seeds.py), each read in a child: what it answers, which of the
// read's allowances it spends to the end (1 the steps, 2 the bytes of what it builds) and the
// most memory it holds.
TEST(CffFontReader, SeedsThatWouldCostFarMoreThanTheirBytesEndWithinTheAllowance) {
  const fs::path corpus = lumitest::SourceDir() / "tests/fuzz/opentype_import/corpus";
  // spentToTheEnd is a sum of bits, so 0 means that neither allowance ran out. The memory limit is
  // in units of 2^20 bytes.
  struct Case {
    const char* seed;
    int32_t result;
    int64_t spentToTheEnd;
    int64_t megabytes;  // at most
  } cases[] = {
      // 2,700 Private operators in one Font DICT, all naming one Private DICT whose Subrs
      // INDEX holds 65,535 items: read once (691 MB when read for each).
      {"cff_private_operators_sharing_one_subrs_index_of_65535_items", 0, 0, 4},
      // 20,000 charstrings each calling subroutines that call the next four times, ten deep.
      {"cff_many_charstrings_calling_deep_subroutine_chains", kCffNoSubroutine, 1, 4},
      // The same chains drawing 46 lines each time they reach the end.
      {"cff_many_charstrings_drawing_lines_through_deep_subroutine_chains", kCffNoSubroutine, 2, 96},
      // A hint mask of 24,000 stems reached through the chains: each of its 3,000 bytes a step
      // and each stem it names an item.
      {"cff_hint_masks_of_many_stems_through_deep_subroutine_chains", kCffNoSubroutine, 2, 16},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.seed);
    Bytes seed = lumitest::ReadFileBytes(corpus / (std::string(c.seed) + ".otf"));
    const auto table = FindTable(seed, "CFF ");
    // Plain variables, not a structured binding, because the lambda below uses them and C++17 does
    // not let a lambda capture the names of such a binding.
    const auto offset = table.first, length = table.second;
    // FindTable gives {0, 0} when there is no CFF table; a seed without one would otherwise test
    // nothing.
    ASSERT_GT(length, 0u);
    // The read runs in a process of its own, so its peak memory is not mixed with that of the
    // tests before it, and what it finds comes back through the ChildResult alone.
    const lumitest::ChildCost cost = lumitest::CostInChild([&] {
      TTF_FILE_RAM file(seed.data(), static_cast<int32_t>(seed.size()));
      FONT font(1);
      CFF_READER reader;
      const int32_t r = reader.ReadCFF(&file, static_cast<int32_t>(offset), &font, nullptr, nullptr,
                                       static_cast<int32_t>(length));
      // The steps count as spent at 0, the bytes when they fall below it.
      return lumitest::ChildResult{r, (reader.budget <= 0 ? 1 : 0) | (reader.bytesLeft < 0 ? 2 : 0)};
    }, 240);
    // The result and the costs are compared only for a child that ran to its end.
    ASSERT_TRUE(cost.finished);
    EXPECT_EQ(cost.result, c.result);
    EXPECT_EQ(cost.count, c.spentToTheEnd);
    EXPECT_LT(cost.peakBytes, c.megabytes << 20);
  }
}
