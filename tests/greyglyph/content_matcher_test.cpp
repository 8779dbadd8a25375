/*
 * Checks the matcher that drives hand-written element readers. Small readers for a glyph and its
 * image loop on Advance and offer each piece of content to the match calls, and Failed tells at
 * the end whether the element kept its rules. Decoder, reader and matcher are stacked over a
 * memory stream, which must outlive them. The last two tests use the matcher directly, to pin down
 * the number of passes and the counting calls.
 */
#include "greyglyph/content_matcher.h"
#include "greyglyph/gg_error.h"
#include "greyglyph/png_picture.h"
#include "greyglyph/unknown_element.h"
#include "greyglyph/xml_decoder.h"
#include "greyglyph/xml_reader.h"

#include <gtest/gtest.h>

#include <string>

namespace gg {
namespace {

struct Glyph {
  std::string id, kind, text, images;
};

// Called while the reader stands on a matched image element, and consumes that element to its end.
// A missing name shows only in Failed after the loop, not in the loop itself.
bool ReadImage(ggXmlReader& reader, Glyph& g) {
  ggContentMatcher m(reader, "image");
  while (m.Advance()) {
    if (m.MatchRequiredAttribute("name")) g.images += To8Bit(reader.Value()) + ";";
  }
  return !m.Failed();
}

// id required, kind optional, at most one image, text.
bool ReadGlyph(ggXmlReader& reader, Glyph& g) {
  // Each pass offers one piece of content to the chain, and the first match takes it. Content that
  // nothing matches is skipped by the next Advance, together with its children.
  ggContentMatcher m(reader, "glyph");
  while (m.Advance()) {
    if (m.MatchRequiredAttribute("id")) {
      g.id = To8Bit(reader.Value());
    } else if (m.MatchAttribute("kind")) {
      g.kind = To8Bit(reader.Value());
    } else if (m.MatchElement("image", ggContentMatcher::kAtMostOnce)) {
      // The child has a matcher of its own, so its failure must be passed on by hand or the glyph
      // would be accepted with a broken image.
      if (!ReadImage(reader, g)) m.Fail();
    } else if (m.MatchText()) {
      // Appended, not assigned, because text can come in pieces: "x<extra>...</extra>y" gives
      // "xy".
      g.text += To8Bit(reader.Value());
    }
  }
  return !m.Failed();
}

// "id/kind/text/images" then what follows the glyph, or "refused".
std::string Read(const std::string& glyph) {
  // The tail element shows where the reader stops. If the glyph were read too far or not far
  // enough, the next start element would not be the tail.
  const std::string doc = "<font>" + glyph + "<tail/></font>";
  MemFile stream(reinterpret_cast<const uint8_t*>(doc.data()), doc.size());
  ggXmlDecoder decoder(&stream);
  ggXmlReader reader;
  reader.AttachDecoder(&decoder);
  EXPECT_TRUE(reader.NextStartElement());
  Glyph g;
  if (!ReadGlyph(reader, g)) return "refused";
  std::string out = g.id + "/" + g.kind + "/" + g.text + "/" + g.images;
  // The reader stands right after the glyph's end.
  out += reader.NextStartElement() ? " " + To8Bit(reader.Name()) : " none";
  return out;
}

TEST(ContentMatcher, ReaderAcceptsAndRefusesByItsRules) {
  const struct {
    const char* glyph;
    const char* expected;
  } cases[] = {
      {"<glyph id='a' kind='k'>hi<image name='p'/></glyph>", "a/k/hi/p; tail"},
      {"<glyph id='a'/>", "a/// tail"},
      {"<glyph kind='k' id='a'></glyph>", "a/k// tail"},
      {"<glyph kind='k'/>", "refused"},
      {"<glyph id='a'><image name='p'/><image name='q'/></glyph>", "refused"},
      // A matched child is handed to its own reader, which refuses it.
      {"<glyph id='a'><image/></glyph>", "refused"},
      // Unknown children go whole, with their own children and text.
      {"<glyph id='a'>x<extra><image name='z'/><deep>d<x/></deep></extra>y</glyph>", "a//xy/ tail"},
      {"<glyph id='a' other='1'/>", "a/// tail"},
      {"<glyph id='a' kind='1' kind='2'/>", "refused"},
      {"<other id='a'/>", "refused"},
      {"", "refused"},
  };
  for (const auto& c : cases) EXPECT_EQ(Read(c.glyph), c.expected) << c.glyph;
}

TEST(ContentMatcher, WrongElementFailsOnTheSecondAdvance) {
  const std::string doc = "<other a='1'/>";
  MemFile stream(reinterpret_cast<const uint8_t*>(doc.data()), doc.size());
  ggXmlDecoder decoder(&stream);
  ggXmlReader reader;
  reader.AttachDecoder(&decoder);
  ggContentMatcher m(reader, "glyph");
  // The first Advance succeeds even though the element has the wrong name. The mismatch is
  // reported by the second, so a reader has to look at Failed after its loop.
  EXPECT_TRUE(m.Advance());
  EXPECT_FALSE(m.MatchAttribute("a"));
  EXPECT_FALSE(m.Advance());
  EXPECT_TRUE(m.Failed());
}

TEST(ContentMatcher, CountRulesReportWhatNeverCame) {
  const struct {
    const char* doc;
    const char* expected;  // attribute, element, text: "1" when the last pass found none
  } cases[] = {
      {"<g />", "111"},
      {"<g a='1'><c/>t</g>", "000"},
      {"<g><c/><c/></g>", "101"},
  };
  for (const auto& c : cases) {
    const std::string doc = c.doc;
    MemFile stream(reinterpret_cast<const uint8_t*>(doc.data()), doc.size());
    ggXmlDecoder decoder(&stream);
    ggXmlReader reader;
    reader.AttachDecoder(&decoder);
    ggContentMatcher m(reader, "g");
    // Every pass overwrites the three marks, so the values of the last pass remain. A question
    // mark left over would mean that no pass ran.
    std::string missing = "???";
    int passes = 0;
    while (m.Advance()) {
      ++passes;
      missing[0] = m.CountAttribute("a") ? '1' : '0';
      missing[1] = m.CountElement("c") ? '1' : '0';
      missing[2] = m.CountText() ? '1' : '0';
    }
    EXPECT_EQ(missing, c.expected) << c.doc;
    EXPECT_FALSE(m.Failed()) << c.doc;
    // Even the empty element takes two passes, so the rules are asked again after the content has
    // been seen.
    EXPECT_GE(passes, 2) << c.doc;
  }
}

}  // namespace
}  // namespace gg
