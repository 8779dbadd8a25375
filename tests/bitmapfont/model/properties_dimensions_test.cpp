/*
 * Checks the list of font property lines and the block of font dimensions that can read and write
 * such lines. A line added to the list is first offered to its parser, and is stored as text only
 * if the parser does not take it. The dimensions are 32-bit words, filled directly, from
 * properties or from a stream, and converted between points, pixels and font units. Much of the
 * arithmetic here is chosen to show which way a fraction goes and what a zero size or resolution
 * gives.
 */
#include <gtest/gtest.h>

#include "bitmapfont/model/font_dimensions.h"
#include "bitmapfont/model/properties.h"
#include "foundation/lhandlestream.h"

namespace {

std::vector<std::string> Lines(const CPropertiesList& p) {
  std::vector<std::string> v;
  // Lines are numbered from 1, which leaves 0 free to mean not found.
  for (int32_t i = 1; i <= p.Count(); ++i) v.push_back(p.LineAt(i));
  return v;
}

// Takes FONT_ASCENT only.
struct AscentParser : CPropertyParser {
  int32_t* taken;
  explicit AscentParser(int32_t* t) : taken(t) {}
  // Returning 0 leaves the line to the list; 1 claims it, and nothing is stored.
  int32_t ParseProperty(const char* name, const char* value) override {
    if (std::string(name) != "FONT_ASCENT") return 0;
    *taken = ParseIntProperty(value);
    return 1;
  }
};

TEST(Properties, LinesReplaceOnlyTheirOwnName) {
  int32_t ascent = 0;
  CPropertiesList p(new AscentParser(&ascent));
  // COMMENT may repeat, whereas a second line with another name replaces the first.
  p.AddPropertyLine("COMMENT one");
  p.AddPropertyLine("COMMENT two");
  p.AddPropertyLine("FOO_BAR 1");
  p.AddPropertyLine("FOO 2");
  p.AddPropertyLine("FOO 3");
  p.AddPropertyLine("FONT_ASCENT_X 5");
  EXPECT_EQ(p.AddPropertyLine("FONT_ASCENT 12\r\n"), 1);
  EXPECT_EQ(ascent, 12);
  EXPECT_EQ(p.AddPropertyLine(""), 0);
  // "FOO" replaced its own line and left "FOO_BAR"; a taken property stores nothing
  EXPECT_EQ(Lines(p), (std::vector<std::string>{"COMMENT one", "COMMENT two", "FOO_BAR 1", "FOO 3",
                                                "FONT_ASCENT_X 5"}));
  // FindProperty is a prefix test
  EXPECT_EQ(p.FindProperty("FOO"), 3);
  EXPECT_EQ(p.FindProperty(""), 0);
  EXPECT_STREQ(p.GetProperty("FONT"), "FONT_ASCENT_X 5");

  // a copy shares the parser, an assignment keeps its own
  CPropertiesList copy(p);
  copy.AddPropertyLine("FONT_ASCENT 7");
  EXPECT_EQ(ascent, 7);
  int32_t other = 0;
  CPropertiesList second(new AscentParser(&other));
  second = p;
  EXPECT_EQ(second.Count(), p.Count());
  second.AddPropertyLine("FONT_ASCENT 9");
  EXPECT_EQ(other, 9);
  EXPECT_EQ(ascent, 7);
}

TEST(Properties, ValueHelpers) {
  CPropertiesList p;
  // The last argument leaves out a zero value, so A gets no line while B does.
  WriteIntProperty(p, "A", 0, true);
  WriteIntProperty(p, "B", 0, false);
  WriteQuotedProperty(p, "C", "x y");
  WriteQuotedProperty(p, "D", "");
  WriteStringProperty(p, "E 1");
  EXPECT_EQ(Lines(p), (std::vector<std::string>{"B 0", "C \"x y\"", "E 1"}));
  std::string s;
  UnquoteProperty(s, "\"\"");
  EXPECT_EQ(s, "");
  UnquoteProperty(s, "\"ab\"");
  EXPECT_EQ(s, "ab");
  EXPECT_EQ(ParseIntProperty(""), 0);
  EXPECT_EQ(ParseIntProperty("12abc"), 12);
  EXPECT_EQ(ParseIntProperty(" -3"), -3);
  EXPECT_EQ(ParseIntProperty("99999999999"), INT32_MAX);
  // The first pass removes the space, the control character and the non-ASCII byte; the stricter
  // one also removes the parentheses.
  std::string n = "a b\x01(c)\xe9";
  StripNameCharacters(n, false);
  EXPECT_EQ(n, "ab(c)");
  StripNameCharacters(n, true);
  EXPECT_EQ(n, "abc");
  std::string a, b;
  SplitAtDash("+ABC-\r\n", a, b);
  EXPECT_EQ(a, "+ABC");
  EXPECT_EQ(b, "");
  // The second part ends at the next dash, so z is dropped.
  SplitAtDash("x-y-z", a, b);
  EXPECT_EQ(a, "x");
  EXPECT_EQ(b, "y");
}

TEST(Dimensions, SizesAndConversions) {
  CFontDimensions d;
  LHandleStream s;
  d.Write(s);
  ASSERT_EQ(s.GetLength(), 124);
  const uint8_t* bytes = s.GetDataHandle()->data;
  // The low byte comes first in each of the 31 words. Words 26 and 27 are the two resolutions,
  // which start at 72.
  for (int w = 0; w < 31; ++w) EXPECT_EQ(bytes[4 * w], (w == 26 || w == 27) ? 72 : 0) << w;

  EXPECT_EQ(d.SetPointSize(12, 0), 12);
  EXPECT_EQ(d.Get(CFontDimensions::kPointSizeTenths), 120);
  // A vertical resolution of 0 takes the horizontal one. 12 points then make 12 x 96 / 72 = 16
  // pixels.
  d.SetResolution(96, 0);
  EXPECT_EQ(d.Get(CFontDimensions::kResolutionY), 96);
  EXPECT_EQ(d.SetPointSize(12, 0), 16);
  // A negative argument leaves the stored values as they were.
  d.SetPointSize(10, -1);
  EXPECT_EQ(d.Get(CFontDimensions::kPointSizeTenths), 120);
  d.SetResolution(-1, 0);
  EXPECT_EQ(d.Get(CFontDimensions::kResolutionX), 96);
  d.SetResolution(100, 100);
  EXPECT_EQ(d.SetPointSize(9, 0), 12);  // 12.5 goes down
  EXPECT_EQ(d.GetPixelSize(true), 12);

  EXPECT_EQ(PointsToPixels(10, 96, false), 13);
  // With the flag the result is in tenths of a point: 13 x 72 / 96 = 9.75 points, cut to 97
  // tenths.
  EXPECT_EQ(PixelsToPoints(13, 96, true), 97);
  EXPECT_EQ(PixelsToPoints(13, 0, true), 0);
  EXPECT_EQ(PixelsToPointsExact(0, 13), 0);

  CFontDimensions e;
  e.Set(CFontDimensions::kPixelSize, 20);
  int16_t box[4];
  // The call also leaves the ascent and descent in the dimensions. They share the pixel size, 14 +
  // 6 = 20, and the box starts a descent below the baseline.
  e.GetDefaultBoundingBox(box, true);
  EXPECT_EQ(std::vector<int16_t>(box, box + 4), (std::vector<int16_t>{20, 20, 0, -6}));
  EXPECT_EQ(e.Get(CFontDimensions::kFontAscent), 14);
  EXPECT_EQ(e.Get(CFontDimensions::kFontDescent), 6);

  // font units: 1000 per em; zero sizes give 0 instead of dividing by zero
  CFontDimensions f;
  f.SetPointSize(10, 0);
  EXPECT_EQ(f.PixelsToUnits(5, true), 500);
  EXPECT_EQ(f.UnitsToPixels(500, true), 5);
  CFontDimensions zero;
  EXPECT_EQ(zero.PixelsToUnits(5, true), 0);
  // three words whose product passes 32 bits
  CFontDimensions big;
  // 3000 points at 2400 per inch make an em of 100000 pixels, and 1000 x 30000 x 2400 is far above
  // what 32 bits hold.
  big.Set(CFontDimensions::kPointSizeTenths, 30000);
  big.SetResolution(2400, 2400);
  EXPECT_EQ(big.UnitsToPixels(1000, true), 100000);
  double sx, sy;
  EXPECT_FALSE(zero.ComputeScale(12, 72, 72, sx, sy));
  EXPECT_TRUE(f.ComputeScale(20, 72, 144, sx, sy));
  EXPECT_EQ(sx, 2.0);
  EXPECT_EQ(sy, 4.0);
  // Nothing would change in size, so there is no scale to apply.
  EXPECT_FALSE(f.ComputeScale(10, 72, 72, sx, sy));
}

TEST(Dimensions, PropertiesAndScaling) {
  CFontDimensions d;
  CPropertiesList p;
  d.WriteProperties(p);
  EXPECT_EQ(Lines(p), (std::vector<std::string>{"FONT_ASCENT 0", "FONT_DESCENT 0", "RESOLUTION_X 72",
                                                "RESOLUTION_Y 72"}));
  // An empty value is still taken and counts as 0, but names must match in case.
  EXPECT_EQ(d.ParseProperty("POINT_SIZE", ""), 1);
  EXPECT_EQ(d.Get(CFontDimensions::kPointSizeTenths), 0);
  EXPECT_EQ(d.ParseProperty("point_size", "5"), 0);
  EXPECT_EQ(d.ParseProperty("CAP_HEIGHT", "8"), 1);
  d.Set(CFontDimensions::kFontAscent, 5);
  d.Set(CFontDimensions::kNormSpace, 3);
  d.Set(CFontDimensions::kPixelSize, 11);
  // The first factor applies to horizontal measures such as the space, 3 to 6, the second to
  // vertical ones such as the cap height, 8 to 4. The pixel size is not scaled.
  d.Scale(2.0, 0.5);
  EXPECT_EQ(d.Get(CFontDimensions::kFontAscent), 2);  // 2.5 goes down
  EXPECT_EQ(d.Get(CFontDimensions::kCapHeight), 4);
  EXPECT_EQ(d.Get(CFontDimensions::kNormSpace), 6);
  EXPECT_EQ(d.Get(CFontDimensions::kPixelSize), 11);
  for (bool swap : {false, true}) {
    LHandleStream s;
    s.SetSwapBytes(swap);
    d.Write(s);
    s.SetPosition(0, kStreamFromStart);
    CFontDimensions r;
    r.Read(s);
    for (int w = 0; w < CFontDimensions::kWordCount; ++w)
      EXPECT_EQ(r.Get(CFontDimensions::Word(w)), d.Get(CFontDimensions::Word(w)));
  }
}

}  // namespace
