// A font of every kind of content against the file it must make.
#include "font_fixture.h"
#include "greyglyph/png_picture.h"
#include "greyglyph/xml_decoder.h"
#include "greyglyph/xml_reader.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>

namespace gg {
namespace {

// Lets a reader-made object read itself from a snippet.
template <typename Read>
void ReadSnippet(const char* xml, Read read) {
  // The length leaves out the closing NUL. Stream, decoder and reader are declared in the order
  // they depend on each other, so they are destroyed in reverse, and all are gone once this
  // returns.
  MemFile stream(reinterpret_cast<const uint8_t*>(xml), std::strlen(xml));
  ggXmlDecoder decoder(&stream);
  ggXmlReader reader;
  reader.AttachDecoder(&decoder);
  read(reader);
}

// The fixture is filled in a fixed order, because the written text is compared byte for byte.
TEST(GoldenFile, EveryKindOfContentWritesTheGoldenFileAndReadsBack) {
  FontFixture f;
  FillEveryType(f.font.header);
  auto unknown = std::make_unique<ggUnknownDataObject>("future_kind");
  ReadSnippet("<thing a=\"1\">text<sub b=\"2\"/></thing>", [&](ggXmlReader& r) { unknown->Read(r, f.font); });
  f.font.globals.emplace_back().SetObject("later", std::move(unknown));
  auto pair = std::make_unique<ggKerningPair>();
  pair->left = "T";
  pair->right = "o";
  pair->leftImage = "i";
  pair->x = -120;
  pair->heights = {{-1, 20}, {21, 40}, {41, -1}, {-1, -1}};
  f.font.globals.emplace_back().SetObject("kern", std::move(pair));

  // The third pixel has alpha 0 but still a green of 0xFF; the comparison after reading back
  // demands that this colour survives.
  const uint32_t pixels[] = {0xFF000000, 0x80FF0000, 0x0000FF00, 0xFF0000FF};
  // A name of 300 letters checks that long names are written and read whole.
  const int32_t embedded = f.photo.AddPicture(std::string(300, 'L'), true);
  f.photo.pictures[static_cast<size_t>(embedded)].pixels.Assign(2, 2, pixels);
  const int32_t external = f.photo.AddPicture("outside.png", false);
  f.photo.pictures[static_cast<size_t>(external)].publicId = "-//Lumitrac//outside";
  f.AddPhotoGlyph("T", embedded).deltaX = 9;
  f.AddPhotoGlyph("o", external).bboxY = -4;
  ggGlyphImage& vector = f.font.glyphs.back().images.emplace_back();
  vector.id = "v";
  // No manager is registered for "vector", so the image carries its type by name, and after
  // reading its type index is -1.
  vector.typeName = "vector";
  auto shape = std::make_unique<ggUnknownGlyph>();
  ReadSnippet("<shape><path d=\"M 0 0 L 1 1\"/></shape>", [&](ggXmlReader& r) { shape->Read(r); });
  vector.shape = std::move(shape);

  const std::string written = f.Write();
  // Binary mode keeps line ends as they are in the file.
  std::ifstream in(lumitest::SourceDir() / "tests/greyglyph/data/every_kind.ggf", std::ios::binary);
  std::stringstream golden;
  golden << in.rdbuf();
  EXPECT_EQ(written, golden.str());

  FontFixture back;
  ASSERT_EQ(back.Read(written), 0);
  // Writing what was read must give the same bytes, which also covers the kinds this font does not
  // know.
  EXPECT_EQ(back.Write(), written);
  EXPECT_EQ(back.photo.pictures[0].pixels.pixels, std::vector<uint32_t>(pixels, pixels + 4));
  EXPECT_EQ(back.font.glyphs[1].images[1].type, -1);
}

}  // namespace
}  // namespace gg
