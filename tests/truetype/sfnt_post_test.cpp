/*
 * Checks the post table as the keeper of glyph names: parsing versions 1.0, 2.0 and 2.5, following
 * glyphs as they are added or deleted, and choosing what to write. Fonts are built in memory
 * around a given post table, loaded, and written back with WrittenTable. In the version 2.0 form,
 * the glyph count stands at byte 32, one 16-bit index per glyph follows from byte 34, and the
 * length-prefixed texts come last. An index below 258 means a standard name, and 258 + n means
 * text n.
 */
#include "sfnt_fixtures.h"
#include "truetype/sfnt/glyf.h"
#include "truetype/sfnt/os2_table.h"
#include "truetype/sfnt/post_table.h"
#include "truetype/sfnt/ttf.h"

#include <gtest/gtest.h>

using namespace sfnttest;

namespace {

// The fixed part is 32 bytes long, so whatever a test appends starts at offset 32. 0xFF9C is -100
// as a signed value.
std::vector<uint8_t> PostHeader(uint32_t version) {
  Bytes b;
  b.u32(version).u32(0).u16(0xFF9C).u16(50).u32(0).u32(0).u32(0).u32(0).u32(0);
  return b.b;
}

// A font of `glyphs` empty glyphs and the given post table.
std::vector<uint8_t> FontWithPost(uint16_t glyphs, const std::vector<uint8_t>& post) {
  // The table of offsets has one entry more than there are glyphs, the last marking the end; equal
  // offsets make every glyph empty.
  Bytes loca;
  for (uint32_t i = 0; i <= glyphs; ++i) loca.u32(0);
  Bytes hmtx;
  for (uint32_t i = 0; i < glyphs; ++i) hmtx.u16(500).u16(0);
  return MakeFont({{"head", Head(1)}, {"hhea", Hhea(glyphs)}, {"maxp", Maxp(glyphs)}, {"loca", loca.b},
                   {"glyf", {}}, {"hmtx", hmtx.b}, {"post", post}});
}

// Walks the stored names, not the glyphs, so a comparison also catches a list that is too long or
// too short.
std::vector<std::string> NamesOf(const postTABLE& post) {
  std::vector<std::string> names;
  for (size_t i = 0; i < post.names.size(); ++i) names.push_back(post.GetGlyphName(static_cast<int32_t>(i)));
  return names;
}

}  // namespace

TEST(SfntPost, Version2NamesReadAndWriteBack) {
  Bytes post;
  // 258 and 259 pick the first two texts, and no index picks the third, "null". 0xFFFF has no text
  // behind it either.
  post.raw(PostHeader(0x00020000)).u16(6).u16(0).u16(3).u16(258).u16(259).u16(0xFFFF).u16(262);
  post.u8(2).u8('a').u8('b').u8(5).raw({'A', 'r', 'i', 'n', 'g'}).u8(4).raw({'n', 'u', 'l', 'l'});
  LoadedFont font(FontWithPost(6, post.b));
  ASSERT_EQ(font.font.GetError(), 0);
  const postTABLE* p = font.font.GetPost();
  // 262 lies past the three texts read.
  EXPECT_EQ(NamesOf(*p), (std::vector<std::string>{".notdef", "space", "ab", "Aring", ".notdef", ".notdef"}));
  EXPECT_EQ(GlyphNameText(font.font.GetGlyf()->GetGlyph(2)->GetName()), "ab");

  const auto out = WrittenTable(font.font, "post");
  EXPECT_EQ(U32At(out, 0), 0x00020000u);
  ASSERT_EQ(U16At(out, 32), 6);
  std::vector<uint16_t> indices;
  for (size_t i = 0; i < 6; ++i) indices.push_back(U16At(out, 34 + 2 * i));
  // Aring was read as a text but is standard name 99, so it goes out as that index; "ab" is the
  // one text left, and "null" is dropped with no glyph using it.
  EXPECT_EQ(indices, (std::vector<uint16_t>{0, 3, 258, 99, 0, 0}));
  EXPECT_EQ(std::vector<uint8_t>(out.begin() + 46, out.end()), (std::vector<uint8_t>{2, 'a', 'b'}));
}

TEST(SfntPost, OurSpellingsOfStandardNamesStayTexts) {
  TTF font;
  font.AddGlyph(".notdef", 0, 0, 0, 0, 0);
  font.AddGlyph("null", 0, 0, 0, 0, 0);
  font.AddGlyph("space", 0, 0, 0, 0, 0);
  const auto out = WrittenTable(font, "post");
  ASSERT_EQ(U32At(out, 0), 0x00020000u);
  EXPECT_EQ(U16At(out, 34 + 2), 258);  // "null", not index 1 (".null" to other readers)
  EXPECT_EQ(U16At(out, 34 + 4), 3);
  // Three glyphs put the texts at 34 + 2 * 3 = 40.
  EXPECT_EQ(std::vector<uint8_t>(out.begin() + 40, out.end()), (std::vector<uint8_t>{4, 'n', 'u', 'l', 'l'}));
}

TEST(SfntPost, WithoutNamesWorthStoringVersion3) {
  TTF font;
  // With nothing loaded, the underline takes its default thickness from the strikeout size of the
  // OS/2 table.
  EXPECT_EQ(font.GetPost()->underlineThickness, font.GetOS2()->yStrikeoutSize);
  auto out = WrittenTable(font, "post");
  EXPECT_EQ(out.size(), 32u);
  EXPECT_EQ(U32At(out, 0), 0x00030000u);
  EXPECT_EQ(U16At(out, 10), static_cast<uint16_t>(font.GetOS2()->yStrikeoutSize));
  // Index 1 read from a file is the standard name: no text needed.
  Bytes post;
  // Indices 0 and 1 alone do not make the names worth storing, so the version 2.0 table that was
  // read is written as 3.0.
  post.raw(PostHeader(0x00020000)).u16(2).u16(0).u16(1);
  LoadedFont read(FontWithPost(2, post.b));
  out = WrittenTable(read.font, "post");
  EXPECT_EQ(U32At(out, 0), 0x00030000u);
}

TEST(SfntPost, NamesFollowAddedAndDeletedGlyphs) {
  TTF font;
  for (const char* name : {".notdef", "a", "b", "c", "d"}) font.AddGlyph(name, 1, 0, 0, 10, 10);
  // The end of the range is exclusive: glyphs 2 and 3, b and c, go and d moves up to index 2.
  font.DeleteGlyphs(2, 4);
  EXPECT_EQ(NamesOf(*font.GetPost()), (std::vector<std::string>{".notdef", "a", "d"}));
  font.AddGlyph("longer-than-fifteen-bytes", 1, 0, 0, 10, 10);
  const auto out = WrittenTable(font, "post");
  ASSERT_EQ(U16At(out, 32), 4);
  EXPECT_EQ(U16At(out, 34 + 2 * 2), 71);  // d
  EXPECT_EQ(U16At(out, 34 + 2 * 3), 258);
}

TEST(SfntPost, OtherVersions) {
  // Version 1.0 names the first 258 glyphs; 2.5 offsets each index.
  LoadedFont v1(FontWithPost(300, PostHeader(0x00010000)));
  const postTABLE* p = v1.font.GetPost();
  EXPECT_EQ(p->GetGlyphName(257), "dslash");
  EXPECT_EQ(p->GetGlyphName(299), ".notdef");
  Bytes v25;
  // Each signed byte is added to the glyph's own index: 0 + 0 is .notdef, 1 + 2 is 3 for space,
  // and 2 - 1 is 1 for null.
  v25.raw(PostHeader(0x00025000)).u8(0).u8(2).u8(0xFF);
  LoadedFont font(FontWithPost(3, v25.b));
  EXPECT_EQ(NamesOf(*font.font.GetPost()), (std::vector<std::string>{".notdef", "space", "null"}));
  // A count far past the table reads what is there.
  Bytes big;
  // The count claims 65535 indices but just one follows. The first glyph gets it, and the second
  // falls back to .notdef.
  big.raw(PostHeader(0x00020000)).u16(0xFFFF).u16(3);
  LoadedFont bounded(FontWithPost(2, big.b));
  EXPECT_EQ(NamesOf(*bounded.font.GetPost()), (std::vector<std::string>{"space", ".notdef"}));
}

TEST(SfntPost, NamesPast32768BytesOfTextAreKept) {
  TTF font;
  font.AddGlyph(".notdef", 0, 0, 0, 0, 0);
  for (int i = 0; i < 200; ++i) font.AddGlyph(std::string(200, 'a') + std::to_string(i), 0, 0, 0, 0, 0);
  const auto out = WrittenTable(font, "post");
  size_t data = 0;
  // Each text costs a length byte, 200 letters and its digits: 10 * 202 + 90 * 203 + 100 * 204 =
  // 40690 bytes, well past 32768.
  for (int i = 0; i < 200; ++i) data += 1 + 200 + std::to_string(i).size();
  EXPECT_EQ(out.size(), 34 + 2 * 201 + data);
  EXPECT_EQ(U16At(out, 34 + 2 * 200), 258 + 199);
}

TEST(SfntPost, WrittenWithOneNamePerGlyph) {
  TTF font;
  for (const char* name : {".notdef", "a", "b"}) font.AddGlyph(name, 1, 0, 0, 10, 10);
  postTABLE* post = font.GetPost();
  // A fourth name for three glyphs: the written count must follow the glyphs, not the list.
  post->names.push_back(TTGlyphName{-1, "stray"});
  auto out = WrittenTable(font, "post");
  ASSERT_EQ(U16At(out, 32), 3);
  EXPECT_EQ(out.size(), 34u + 2 * 3);  // standard names only: "stray" is left out
  // A glyph the name list does not know is .notdef.
  post->names = std::vector<TTGlyphName>(post->names.begin(), post->names.begin() + 2);
  // Adding through the glyf table leaves the name list alone, so four glyphs now face two names
  // and the last two must get index 0.
  font.GetGlyf()->NewGlyph(1, 0, 0, 10, 10);
  out = WrittenTable(font, "post");
  ASSERT_EQ(U16At(out, 32), 4);
  EXPECT_EQ(U16At(out, 34 + 2 * 2), 0);
  EXPECT_EQ(U16At(out, 34 + 2 * 3), 0);
}

// A table may give every glyph one text: 20,000 glyphs naming one 255-byte text wrote 5 MB
// of texts from 80 KB. A text goes out once and every glyph bearing it takes its index.
TEST(SfntPost, ATextOfManyGlyphsIsWrittenOnce) {
  Bytes post;
  post.raw(PostHeader(0x00020000)).u16(5).u16(258).u16(259).u16(258).u16(3).u16(258);
  post.u8(2).u8('a').u8('b').u8(2).u8('c').u8('d');
  LoadedFont font(FontWithPost(5, post.b));
  const auto out = WrittenTable(font.font, "post");
  ASSERT_EQ(U16At(out, 32), 5);
  std::vector<uint16_t> indices;
  for (size_t i = 0; i < 5; ++i) indices.push_back(U16At(out, 34 + 2 * i));
  // Glyphs 0, 2 and 4 share index 258, so "ab" is stored once and "cd" stays at 259. With five
  // indices the texts start at 34 + 10 = 44.
  EXPECT_EQ(indices, (std::vector<uint16_t>{258, 259, 258, 3, 258}));
  EXPECT_EQ(std::vector<uint8_t>(out.begin() + 44, out.end()), (std::vector<uint8_t>{2, 'a', 'b', 2, 'c', 'd'}));
}
