// Row margins of a 1-bit glyph image, their limit line and the side signatures.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "outlineview/glyph_profile.h"

namespace {

// Rows of 'X' (ink, a clear bit) and '.' (paper), padded with paper to 16 bits.
struct Bits {
  std::vector<uint8_t> bytes;
  int16_t box[4];
  Bits(const std::vector<std::string>& rows, int16_t left = 0, int16_t top = 0) {
    const int32_t w = static_cast<int32_t>(rows[0].size());
    const int32_t rb = 2 * ((w + 15) / 16);
    bytes.assign(static_cast<size_t>(rb) * rows.size(), 0xFF);
    for (size_t r = 0; r < rows.size(); ++r)
      for (int32_t x = 0; x < w; ++x)
        if (rows[r][static_cast<size_t>(x)] == 'X') bytes[r * rb + x / 8] &= static_cast<uint8_t>(~(0x80 >> (x % 8)));
    box[0] = left;
    box[1] = top;
    box[2] = static_cast<int16_t>(left + w - 1);
    box[3] = static_cast<int16_t>(top + rows.size() - 1);
  }
};

TEST(GlyphProfile, RowMargins) {
  struct Case {
    std::string row;
    int16_t left, right;
    uint16_t ink;
  };
  const Case cases[] = {
      {"..........", 10, 9, 0},                                  // all paper
      {"......XXXX", 6, 0, 4},                                   // ink to the last pixel
      {"X.........", 0, 9, 1},
      {"..XX..XX..", 2, 2, 4},                                   // two runs: the last run's end counts
      {"XXXXXXXXXXXXXXXXXXXXXXX", 0, 0, 23},                     // whole ink bytes taken at once
      {"........XXXXXXXXXXXXXXXX........X", 8, 0, 17},           // paper bytes skipped
  };
  for (const Case& c : cases) {
    Bits b({c.row});
    CGlyphProfile p(b.bytes.data(), b.box);
    p.MeasureRows();
    EXPECT_EQ(p.Row(0).leftMargin, c.left) << c.row;
    EXPECT_EQ(p.Row(0).rightMargin, c.right) << c.row;
    EXPECT_EQ(p.Row(0).inkCount, c.ink) << c.row;
  }
}

TEST(GlyphProfile, RowsAgreeWithAPixelWalkAtEveryWidth) {
  std::mt19937 rng(7);
  for (int32_t w = 1; w <= 40; ++w) {
    for (int trial = 0; trial < 20; ++trial) {
      std::string row(static_cast<size_t>(w), '.');
      // Long runs, so that whole bytes of ink and paper occur.
      char c = rng() % 2 ? 'X' : '.';
      for (int32_t x = 0; x < w; ++x) {
        if (rng() % 6 == 0) c = c == 'X' ? '.' : 'X';
        row[static_cast<size_t>(x)] = c;
      }
      Bits b({row});
      CGlyphProfile p(b.bytes.data(), b.box);
      p.MeasureRow(0);
      const auto first = row.find('X'), last = row.rfind('X');
      const int32_t ink = static_cast<int32_t>(std::count(row.begin(), row.end(), 'X'));
      EXPECT_EQ(p.Row(0).inkCount, ink) << row;
      EXPECT_EQ(p.Row(0).leftMargin, first == std::string::npos ? w : static_cast<int32_t>(first)) << row;
      EXPECT_EQ(p.Row(0).rightMargin, first == std::string::npos ? w - 1 : w - 1 - static_cast<int32_t>(last))
          << row;
    }
  }
}

TEST(GlyphProfile, SumsLeaveOutTheLastRow) {
  Bits b({"X...", ".X..", "..X.", "...X"});
  CGlyphProfile p(b.bytes.data(), b.box);
  p.MeasureRows();
  EXPECT_EQ(p.Area(), 9.0);
  EXPECT_EQ(p.SumLeftMargins(), 0 + 1 + 2);
  EXPECT_EQ(p.SumRightMargins(), 3 + 2 + 1);
  EXPECT_EQ(p.SumInk(), 3);
}

TEST(GlyphProfile, LimitLineJoinsTheMeansOfTopAndBottomSixths) {
  // 13 rows: n = 12 take part, k = 2. Left margins 0, 0, then 9s, then 6, 6 at the bottom.
  std::vector<std::string> rows;
  for (int32_t m : {0, 0, 9, 9, 9, 9, 9, 9, 9, 9, 6, 6, 1}) rows.push_back(std::string(m, '.') + "X.........");
  Bits b(rows);
  CGlyphProfile p(b.bytes.data(), b.box);
  p.MeasureRows();
  p.LimitLeftMargins(0);
  // limit(i) = 0 + ceil(i / 12 * 6 - 0.5)
  for (int32_t i = 0; i < 12; ++i) {
    const int32_t limit = static_cast<int32_t>(std::ceil(i / 12.0 * 6 - 0.5));
    const int32_t before = rows[static_cast<size_t>(i)].find('X');
    EXPECT_EQ(p.Row(i).leftMargin, std::min(before, limit)) << i;
  }
  EXPECT_EQ(p.Row(12).leftMargin, 1);  // the last row is left as it is

  // Six rows or fewer (n / 6 = 0): one mean, of all n rows, at both ends; offset added.
  Bits s({"X...", "...X", "...X", "...X"});
  CGlyphProfile q(s.bytes.data(), s.box);
  q.MeasureRows();
  q.LimitLeftMargins(-1);  // mean 2, limit 1
  EXPECT_EQ(q.Row(0).leftMargin, 0);
  EXPECT_EQ(q.Row(1).leftMargin, 1);
  EXPECT_EQ(q.Row(2).leftMargin, 1);
  EXPECT_EQ(q.Row(3).leftMargin, 3);
}

TEST(GlyphProfile, Signatures) {
  // Rows y 10..15 of a box; margins 0, 2, 4, 4, 1, 1.
  Bits b({"X.....", "..X...", "....X.", "....X.", ".X....", ".X...."}, 0, 10);
  CGlyphProfile p(b.bytes.data(), b.box);
  p.MeasureRows();
  char out[64];
  struct Case {
    int32_t band, scale, yTo, yFrom;
    int32_t bands;
    std::string text;
  };
  const Case cases[] = {
      {2, 1, 15, 10, 3, "\"%\""},  // (0+2+1)/2=1, (4+4+1)/2=4, (1+1+1)/2=1
      {2, 2, 15, 10, 3, "!#!"},
      {3, 1, 17, 10, 3, "## "},     // 16..17 lies outside the box: a blank
      {2, 1, 9, 10, 0, ""},         // yTo not above yFrom
      {2, 1, 30, 20, 6, ""},        // every band outside the box
      {4, 1, 15, 6, 3, " $\""},    // 6..9 outside; 10..13: (10+2)/4 = 3; 14..15: (2+1)/2 = 1
  };
  for (const Case& c : cases) {
    EXPECT_EQ(p.LeftSignature(out, c.band, c.scale, c.yTo, c.yFrom), c.bands);
    EXPECT_EQ(std::string(out), c.text) << c.band << " " << c.yFrom << ".." << c.yTo;
  }
}

TEST(GlyphProfile, EmptyBoxMeasuresNothing) {
  const uint8_t bits[2] = {0, 0};
  const int16_t box[4] = {0, 5, 7, 4};
  CGlyphProfile p(bits, box);
  p.MeasureRows();
  p.LimitLeftMargins(0);
  EXPECT_EQ(p.RowCount(), 0);
  EXPECT_EQ(p.SumLeftMargins(), 0);
}

}  // namespace
