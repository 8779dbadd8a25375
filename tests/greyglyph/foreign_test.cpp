// Files of an independent writer read by ours, and ours read by an independent reader
// (tests/greyglyph/foreign_greyglyph.py), compared as summaries of their content.
#include "font_fixture.h"
#include "same_items.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>

namespace gg {
namespace {

// The zero padding gives words of a fixed width, so 0x1020 comes out as 00001020 and the pixel
// lists line up with the other side's text.
std::string Hex8(uint32_t v) {
  char text[16];
  std::snprintf(text, sizeof text, "%08x", v);
  return text;
}

// Ranges print as first:last with the -1 of an open end left in, so {40, -1} becomes " 40:-1". The
// image names of a pair are left out, so a summary does not show a difference in them.
std::string PairText(const ggKerningPair& p) {
  std::string s = p.left + " " + p.right + " " + std::to_string(p.x) + " " + std::to_string(p.y);
  for (const ggRange& r : p.heights) s += " " + std::to_string(r.first) + ":" + std::to_string(r.last);
  return s;
}

// Builds one line per item: section, name, type, value, and "vital" where the flag is set. The
// layout is compared as text with what the Python script prints, so a change here needs the same
// change there.
void ItemLines(const char* section, const ggItemList& items, std::string& out) {
  for (const ggDataItem& item : items) {
    out += std::string("item ") + section + " " + item.NameUtf8() + " ";
    if (item.IsArray()) {
      const ggValue* first = item.Value();
      // An array of objects is named after its first element's kind, which must therefore hold an
      // object. With no first value the plain type name stands in.
      out += std::string(item.Type() == ggObject && first != nullptr ? first->object->TypeName() : ggTypeName(item.Type())) + "[]";
      for (int32_t i = 0; i < item.Count(); ++i) {
        const ggValue& v = *item.Value(i);
        if (auto* map = dynamic_cast<const ggUnicodeMap*>(v.object.get())) {
          out += " " + map->id + "=" + std::to_string(map->unicode);
        } else if (auto* pair = dynamic_cast<const ggKerningPair*>(v.object.get())) {
          out += " " + PairText(*pair);
        } else {
          // Integers are kept in an unsigned 64-bit field; the cast back to signed turns the
          // stored 2^64 - 5 into -5.
          out += " " + std::to_string(static_cast<int64_t>(v.integer));
        }
      }
    } else if (auto* pair = dynamic_cast<const ggKerningPair*>(item.Object())) {
      out += "kerning_pair " + PairText(*pair);
    } else if (item.Type() == ggStringType) {
      // A null string and an empty one print alike.
      out += "string " + item.Value()->text.value_or("");
    } else {
      out += std::string(ggTypeName(item.Type())) + " " + std::to_string(item.GetInt());
    }
    out += item.Vital() ? " vital\n" : "\n";
  }
}

// The order is fixed: header, globals, glyphs with their images, then the pixels of embedded
// pictures.
std::string Summary(FontFixture& f) {
  std::string out;
  ItemLines("header", f.font.header, out);
  ItemLines("globals", f.font.globals, out);
  for (const ggGlyphEntry& glyph : f.font.glyphs) {
    out += "glyph " + glyph.id + "\n";
    ItemLines("glyph", glyph.info, out);
    for (const ggGlyphImage& image : glyph.images) {
      auto* s = dynamic_cast<const ggPhotoGlyph*>(image.shape.get());
      if (s == nullptr) continue;
      // The shape's index is used unchecked, so it must name a picture in this fixture's own
      // manager.
      const ggPhotoImage& p = f.photo.pictures[static_cast<size_t>(s->picture)];
      char line[256];
      // Only numbers and a fixed word go through the 256-byte buffer. The picture's name is added
      // outside it, so a long name is not cut.
      std::snprintf(line, sizeof line, " %s %d %d,%d,%d,%d %d,%d %d,%d\n", p.embedded ? "embedded" : "system", s->ppm,
                    s->bboxX, s->bboxY, s->bboxWidth, s->bboxHeight, s->baseX, s->baseY, s->deltaX, s->deltaY);
      out += "image " + image.id + " " + f.font.GlyphManagerName(image.type) + " " + p.name + line;
    }
  }
  for (const ggPhotoImage& p : f.photo.pictures) {
    if (!p.embedded || p.pixels.Empty()) continue;
    out += "picture " + p.name + " " + std::to_string(p.pixels.width) + "x" + std::to_string(p.pixels.height);
    for (uint32_t px : p.pixels.pixels) out += " " + Hex8(px);
    out += "\n";
  }
  return out;
}

const char* const kScript = "tests/greyglyph/foreign_greyglyph.py";

std::string Script() {
  std::ifstream in(lumitest::SourceDir() / kScript);
  std::stringstream s;
  s << in.rdbuf();
  // The script runs as text, not as a file, so argv[0] is set by hand; its own arguments still
  // start at index 1.
  return "import sys\nsys.argv = ['x'] + sys.argv[1:]\n" + s.str();
}

// The writer leaves a font and its expected summary side by side, once in UTF-8 and once in
// UTF-16, and both must give the same kind of summary here.
TEST(ForeignFiles, WhatAnotherWriterMakesReads) {
  LUMI_REQUIRE_PYTHON("PIL");
  lumitest::TempDir dir;
  ASSERT_TRUE(lumitest::RunPython(Script(), {"write", dir.path().string()}));
  for (const char* name : {"foreign_utf8", "foreign_utf16"}) {
    FontFixture f;
    ASSERT_TRUE(ReadFontFile(f.font, (dir / (std::string(name) + ".ggf")).string())) << name;
    std::ifstream in(dir / (std::string(name) + ".txt"));
    std::stringstream expected;
    expected << in.rdbuf();
    EXPECT_EQ(Summary(f), expected.str()) << name;
    // Saved, it reads again as the same items, named as that writer named them.
    std::string ours;
    ASSERT_NO_THROW(ours = WriteFontToString(f.font)) << name;
    // A second fixture keeps content of the first read from standing in for something the saved
    // text lost.
    FontFixture again;
    ASSERT_TRUE(ReadFontFromBytes(again.font, ours)) << name;
    EXPECT_EQ(ggtest::FontItemsDiffer(f.font, again.font), "") << name;
    EXPECT_EQ(Summary(again), expected.str()) << name;
  }
}

// The content is chosen for what may be written differently: markup characters, an empty string,
// negative numbers, a vital item, a long array and ranges with open ends.
TEST(ForeignFiles, AnotherReaderReadsWhatWeWrite) {
  LUMI_REQUIRE_PYTHON("PIL");
  FontFixture f;
  f.font.header.emplace_back().SetString("name", "Grey <&> \"Sans\"");
  f.font.header.emplace_back().SetString("note", "");
  f.font.header.emplace_back().SetInt("size", -12, true);
  std::vector<ggValue> list(20);
  // The values run from -5 to 14. Going through int64_t first extends the sign to all 64 bits of
  // the field.
  for (size_t i = 0; i < list.size(); ++i) list[i].integer = static_cast<uint64_t>(static_cast<int64_t>(i) - 5);
  f.font.header.emplace_back().SetArray("list", ggInt, std::move(list));
  auto pair = std::make_unique<ggKerningPair>();
  pair->left = "A";
  pair->right = "V";
  pair->y = 3;
  // Up to 9, from 40 up, a single height, and a closed range.
  pair->heights = {{-1, 9}, {40, -1}, {5, 5}, {7, 9}};
  f.font.globals.emplace_back().SetObject("k", std::move(pair));
  std::vector<ggValue> maps(2);
  for (int i = 0; i < 2; ++i) {
    auto map = std::make_unique<ggUnicodeMap>();
    map->id = i == 0 ? "A" : "V";
    map->unicode = i == 0 ? 65 : 86;
    maps[static_cast<size_t>(i)].object = std::move(map);
  }
  f.font.globals.emplace_back().SetArray("m", ggObject, std::move(maps));
  for (int g = 0; g < 2; ++g) {
    const int32_t picture = f.photo.AddPicture("pic" + std::to_string(g), true);
    std::vector<uint32_t> pixels;
    // The twelve pixels run from 0x10203040 to 0xC1824300 without wrapping, with a different alpha
    // in each; adding g sets the second picture apart from the first.
    for (uint32_t i = 0; i < 12; ++i) pixels.push_back(0x10203040u * (i + 1) + static_cast<uint32_t>(g));
    f.photo.pictures[static_cast<size_t>(picture)].pixels.Assign(4, 3, pixels.data());
    ggPhotoGlyph& shape = f.AddPhotoGlyph(g == 0 ? "A" : "V", picture);
    // back() is the glyph AddPhotoGlyph has just added, so this must follow that call. The shape
    // reference stays good when the glyph list grows, because the shape lives on the heap.
    f.font.glyphs.back().info.emplace_back().SetShort("adv", 7 - g);
    shape.bboxWidth = 4;
    shape.bboxHeight = 3;
    shape.bboxY = -g;
    shape.deltaX = 5;
  }
  lumitest::TempDir dir;
  const std::string path = (dir / "ours.ggf").string();
  WriteFontFile(f.font, path);
  const auto theirs = lumitest::RunPython(Script(), {"read", path});
  ASSERT_TRUE(theirs);
  EXPECT_EQ(*theirs, Summary(f));
  if (!lumitest::CommandOutput("command -v xmllint").empty()) {
    // "valid" is echoed only when xmllint succeeds, and its messages are sent to the same output,
    // so a failure shows the reason.
    EXPECT_EQ(lumitest::CommandOutput("xmllint --noout '" + path + "' 2>&1 && echo valid"), "valid\n");
  }
}

}  // namespace
}  // namespace gg
