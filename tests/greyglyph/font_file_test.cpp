/*
 * Reads font XML into a ggFont and writes it back, checking the error codes, the content kept and
 * the bytes written. Most tests build a document from the string helpers, hand it to a
 * FontFixture, whose Read gives 0 or an error code, and then look at its font and its photo glyph
 * manager. The round trips read the written text back and write it again, since equal output shows
 * that reading keeps what writing puts down. The switch for skipping unknown elements lies outside
 * the font, so a test that sets it must reset it.
 */
#include "font_fixture.h"
#include "greyglyph/png_picture.h"
#include "greyglyph/xml_decoder.h"
#include "greyglyph/xml_reader.h"
#include "greyglyph/xml_writer.h"
#include "string_output.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace gg {
namespace {

// A complete shape: ppm needs its int and bbox all four attributes, while base and delta may leave
// theirs out, as base does here with y. The embedded name p is the one that the picture cases
// below use in their data section.
const char* const kShape =
    "<shape embedded=\"p\"><ppm int=\"64\"/><bbox x=\"1\" y=\"2\" width=\"3\" height=\"4\"/>"
    "<base x=\"5\"/><delta x=\"6\" y=\"7\"/></shape>";

std::string Glyphs(const std::string& glyphs) { return "<glyphs>" + glyphs + "</glyphs>"; }

std::string PhotoGlyph(const std::string& id, const std::string& shape = kShape) {
  return "<glyph id=\"" + id + "\"><image id=\"i\" type=\"photo\">" + shape + "</image></glyph>";
}

TEST(FontFile, MalformedDocumentsGiveTheirCodes) {
  const std::string header = "<header/>";
  // The cases fix these rules: header, globals, glyphs and data may each come once; globals needs
  // the header before it and data the glyphs; info comes before the images of a glyph and before
  // the shape of an image; an image needs both id and type.
  struct Case {
    std::string xml;
    int32_t code;
  } cases[] = {
      {"<Font/>", ErrCode::kWrongElement},
      {Doc("<header></globals>"), 20502},  // the reader's end-tag check comes first
      {Doc("<header><x type=\"int\">1</x><y/></header>"), ErrCode::kMissingAttribute},
      {Doc("<header>text<z/></header>"), ErrCode::kMissingAttribute},
      {Doc(header + header), ErrCode::kTwice},
      {Doc("<globals/>"), ErrCode::kOrder},
      {Doc(header + "<globals/><globals/>"), ErrCode::kTwice},
      {Doc("<data/>"), ErrCode::kOrder},
      {Doc(Glyphs("") + Glyphs("")), ErrCode::kTwice},
      {Doc(Glyphs("") + "<data/><data/>"), ErrCode::kTwice},
      {"<GgF version=\"1.0\" size=\"2\"/>", ErrCode::kAttributeNotAllowed},
      {Doc(Glyphs("") + "<data a=\"1\"/>"), ErrCode::kAttributeNotAllowed},
      {Doc(Glyphs("<glyph id=\"a\"/><other/>")), ErrCode::kBadEnd},
      {Doc(Glyphs("<glyph/>")), ErrCode::kMissingAttribute},
      {Doc(Glyphs("<glyph id=\"a\"><info/><info/></glyph>")), ErrCode::kTwice},
      {Doc(Glyphs("<glyph id=\"a\"><image id=\"i\" type=\"photo\"/><info/></glyph>")), ErrCode::kInfoTooLate},
      {Doc(Glyphs("<glyph id=\"a\"><image id=\"i\"/></glyph>")), ErrCode::kMissingAttribute},
      {Doc(Glyphs("<glyph id=\"a\"><image type=\"photo\"><info/></image></glyph>")), ErrCode::kMissingAttribute},
      {Doc(Glyphs("<glyph id=\"a\"><image id=\"i\"><info/></image></glyph>")), ErrCode::kMissingAttribute},
      {Doc(Glyphs("<glyph id=\"a\"><image id=\"i\" type=\"x\"><shape/><info/></image></glyph>")), ErrCode::kInfoTooLate},
      {Doc(Glyphs("<glyph id=\"a\"><image id=\"i\" type=\"x\"><info/><info/></image></glyph>")), ErrCode::kTwice},
      {"<!DOCTYPE GgF [<!ENTITY e SYSTEM \"e.xml\">]><GgF>&e;</GgF>", ErrCode::kUnresolvedEntity},
  };
  for (const Case& c : cases) {
    FontFixture f;
    EXPECT_EQ(f.Read(c.xml), c.code) << c.xml;
  }
}

// Readers called where their element must start.
TEST(FontFile, ReadersWithoutTheirStartElementGiveTheirCodes) {
  struct Case {
    const char* xml;
    int32_t code;
  } cases[] = {{"<a></a>", ErrCode::kMissingElement}, {"<a><box/></a>", ErrCode::kWrongElement}};
  for (const Case& c : cases) {
    for (int kind = 0; kind < 3; ++kind) {
      MemFile stream(reinterpret_cast<const uint8_t*>(c.xml), std::strlen(c.xml));
      ggXmlDecoder decoder(&stream);
      ggXmlReader reader;
      reader.AttachDecoder(&decoder);
      // One Next enters a, so the reader under test meets the end tag in the first document and
      // box in the second.
      reader.Next();
      ggPhotoGlyphManager photo;
      ggPhotoGlyph shape(photo);
      ggUnknownGlyph unknown;
      try {
        if (kind == 0) shape.Read(reader);
        if (kind == 1) unknown.Read(reader);
        if (kind == 2) photo.ReadData(reader);
        ADD_FAILURE() << c.xml;
      } catch (const error& e) {
        EXPECT_EQ(e.Code(), c.code) << c.xml << kind;
      }
    }
  }
}

TEST(FontFile, PhotoShapesAndPicturesGiveTheirCodes) {
  // The cases with a valid picture need real data, so one pixel is encoded as PNG and put in MIME
  // lines. NextLine returns null after the last line, and the line breaks are added here.
  const std::string png = [] {
    MemFile bytes;
    const uint32_t pixel = 0xFF112233;
    EncodePngStream(bytes, 1, 1, &pixel);
    std::string text;
    ggMimeWriter mime(reinterpret_cast<const uint8_t*>(bytes.Written().data()), bytes.Written().size(), "p");
    for (const char* line = mime.NextLine(); line != nullptr; line = mime.NextLine()) text += std::string(line) + "\n";
    return text;
  }();
  // A shape names its picture either by embedded or by system with an optional public after it:
  // public first gives kOrder, a mix or a repeat kPictureConflict. In the data section an id that
  // no shape uses is accepted. The text AAAA is valid base64 for three zero bytes, so it fails
  // only as a picture.
  struct Case {
    std::string shape;
    std::string data;
    int32_t code;
  } cases[] = {
      {kShape, "", 0},
      {"<shape public=\"x\" system=\"s\"><ppm int=\"1\"/><bbox x=\"0\" y=\"0\" width=\"0\" height=\"0\"/><base/><delta/></shape>", "", ErrCode::kOrder},
      {"<shape embedded=\"p\" system=\"s\"/>", "", ErrCode::kPictureConflict},
      {"<shape system=\"s\" embedded=\"p\"/>", "", ErrCode::kPictureConflict},
      {"<shape embedded=\"p\" public=\"x\"/>", "", ErrCode::kPictureConflict},
      {"<shape system=\"s\" public=\"x\" public=\"y\"/>", "", ErrCode::kPictureConflict},
      {"<shape embedded=\"p\"><ppm int=\"1\"/><bbox x=\"0\" y=\"0\" width=\"0\" height=\"0\"/><base/></shape>", "", ErrCode::kOrder},
      {"<shape embedded=\"p\"><ppm int=\"1\"/><bbox x=\"0\" y=\"0\" width=\"0\"/><base/><delta/></shape>", "", ErrCode::kOrder},
      {"<shape embedded=\"p\"><ppm int=\"1\"/><bbox/><base/><delta/></shape>", "", ErrCode::kOrder},
      {"<shape embedded=\"p\"><ppm int=\"1\"/><bbox x=\"0\" y=\"0\" width=\"0\" depth=\"0\"/><base/><delta/></shape>", "", ErrCode::kWrongElement},
      {"<shape embedded=\"p\"><ppm/><bbox x=\"0\" y=\"0\" width=\"0\" height=\"0\"/><base/><delta/></shape>", "", ErrCode::kMissingAttribute},
      {"<shape embedded=\"p\"><ppm int=\"1x\"/><bbox x=\"0\" y=\"0\" width=\"0\" height=\"0\"/><base/><delta/></shape>", "", ErrCode::kNotInteger},
      {"<shape embedded=\"p\"><ppm int=\"1\" more=\"2\"/><bbox x=\"0\" y=\"0\" width=\"0\" height=\"0\"/><base/><delta/></shape>", "", ErrCode::kBadEnd},
      {"<shape embedded=\"p\"><ppm int=\"1\"/><ppm int=\"1\"/></shape>", "", ErrCode::kTwice},
      {"<shape embedded=\"p\"><base z=\"1\"/></shape>", "", ErrCode::kWrongElement},
      {"<shape embedded=\"p\"><delta>1</delta></shape>", "", ErrCode::kBadEnd},
      {kShape, "<photo><image id=\"p\">" + png + "</image></photo>", 0},
      {kShape, "<photo><image id=\"other\">" + png + "</image></photo>", 0},
      {kShape, "<photo><image/></photo>", ErrCode::kOrder},
      {kShape, "<photo><image x=\"1\">" + png + "</image></photo>", ErrCode::kOrder},
      {kShape, "<photo><image id=\"p\"/></photo>", ErrCode::kNoImageText},
      {kShape, "<photo><image id=\"p\">\xC3\xA9</image></photo>", ErrCode::kBadValue},
      {kShape, "<photo><image id=\"p\">Content-transfer-encoding: base64\n\nAAAA</image></photo>", ErrCode::kBadPicture},
      {kShape, "<photo><image id=\"p\">" + png + "<b/></image></photo>", ErrCode::kBadEnd},
      {kShape, "<photo><other/></photo>", ErrCode::kBadEnd},
      {kShape, "<photograph/>", 0},  // an unknown child of "data"
  };
  for (const Case& c : cases) {
    FontFixture f;
    const std::string xml = Doc(Glyphs(PhotoGlyph("a", c.shape)) + "<data>" + c.data + "</data>");
    EXPECT_EQ(f.Read(xml), c.code) << c.shape << c.data;
  }
}

TEST(FontFile, SectionsInAnyAllowedOrderAndTheModesStopWhereTheySay) {
  FontFixture f;
  const std::string doc = Doc("\n" + Glyphs(PhotoGlyph("g")) + "\n<header><n type=\"int\">3</n></header>"
                              "<u0/><globals/><data><photo/></data>");
  ASSERT_EQ(f.Read(doc), 0);
  EXPECT_EQ(f.font.glyphs.size(), 1u);
  EXPECT_EQ(f.font.header.size(), 1u);

  // Reading again replaces the font's content, so the glyph count stays 1 rather than 2. The mode
  // stops the read after the header, before u0 is reached.
  ASSERT_EQ(f.Read(doc, ggFont::kHeaderOnly), 0);
  EXPECT_EQ(f.font.glyphs.size(), 1u);  // they came first
  EXPECT_TRUE(f.font.unknownSections.empty());

  const std::string ordered = Doc("<header/><globals/>" + Glyphs(PhotoGlyph("g")) + "<u3/><data/>");
  ASSERT_EQ(f.Read(ordered, ggFont::kHeaderOnly), 0);
  EXPECT_TRUE(f.font.glyphs.empty());
  ASSERT_EQ(f.Read(ordered, ggFont::kUpToGlyphs), 0);
  EXPECT_EQ(f.font.glyphs.size(), 1u);
  EXPECT_TRUE(f.font.unknownSections.empty());

  // Only glyphs and data, and a version of another number.
  EXPECT_EQ(f.Read("<GgF version=\"2.0\">" + Glyphs("") + "<data/></GgF>"), 0);
}

TEST(FontFile, UnknownElementsAreKeptWithTheirPositionButNotWritten) {
  FontFixture f;
  const std::string doc = Doc(
      "<u0 a=\"1\">x<n><m/> </n>y</u0><header/><u1/><globals/><u2/>" +
      Glyphs("<glyph id=\"g\"><g0/><info><k type=\"int\">1</k></info><g1/>"
             "<image id=\"i\" type=\"photo\"><i0/><info/><i1/>" + std::string(kShape) + "<i2/></image>"
             "<image id=\"j\" type=\"photo\">" + kShape + "</image><g3/></glyph>") +
      "<u3/><data><photo/><u4/></data><u5/>");
  ASSERT_EQ(f.Read(doc), 0);
  std::vector<std::pair<std::string, int32_t>> sections;
  for (const ggUnknownElement& u : f.font.unknownSections) sections.emplace_back(u.name.ToPlatformString(), u.position);
  // The position tells how far the known sections had been read: 0 before the header, 3 after the
  // glyphs. An unknown child of data goes in the same list, so u4 gets 4 and u5, after data, 5.
  EXPECT_EQ(sections, (std::vector<std::pair<std::string, int32_t>>{
                          {"u0", 0}, {"u1", 1}, {"u2", 2}, {"u3", 3}, {"u4", 4}, {"u5", 5}}));
  const ggGlyphEntry& glyph = f.font.glyphs[0];
  ASSERT_EQ(glyph.unknown.size(), 3u);
  EXPECT_EQ(glyph.unknown[0].position, 0);
  EXPECT_EQ(glyph.unknown[1].position, 1);
  // The position counts the known children that came before: info and two images make 3 for g3. In
  // the image below, info and the shape make 2 for i2.
  EXPECT_EQ(glyph.unknown[2].position, 3);
  const ggGlyphImage& image = glyph.images[0];
  ASSERT_EQ(image.unknown.size(), 3u);
  EXPECT_EQ(image.unknown[0].position, 0);
  EXPECT_EQ(image.unknown[1].position, 1);
  EXPECT_EQ(image.unknown[2].position, 2);

  // The nested content is kept as events and writes back whole.
  StringOutput out;
  // An unknown element can be written on its own. Its attribute, its text and even the single
  // space come back, but the writer puts a space before the slash of an empty element, so the
  // bytes differ slightly from the input.
  ggXmlWriter writer(out);
  f.font.unknownSections[0].Write(writer);
  EXPECT_EQ(out.bytes, "<u0 a=\"1\">x<n><m /> </n>y</u0>");

  const std::string written = f.Write();
  for (const char* name : {"u0", "u1", "u5", "g0", "g3", "i0", "i2"})
    EXPECT_EQ(written.find(std::string("<") + name), std::string::npos) << name;

  // The earlier read filled the lists of f, so finding them empty also shows that the second read
  // cleared them. Without the reset, later reads would drop unknown elements too.
  SetSkipUnknown(true);
  ASSERT_EQ(f.Read(doc), 0);
  ResetSkipUnknown();
  EXPECT_TRUE(f.font.unknownSections.empty());
  EXPECT_TRUE(f.font.glyphs[0].unknown.empty());
}

TEST(FontFile, ImagesOfUnregisteredKindsWriteBackWithTheirKind) {
  FontFixture f;
  const std::string doc = Doc(Glyphs("<glyph id=\"g\"><image id=\"i\" type=\"vector\"><shape><path d=\"M0\"/></shape>"
                                     "<shape><path d=\"L1\"/></shape></image></glyph>") + "<data/>");
  ASSERT_EQ(f.Read(doc), 0);
  const ggGlyphImage& image = f.font.glyphs[0].images[0];
  EXPECT_EQ(image.type, -1);
  auto* shape = dynamic_cast<ggUnknownGlyph*>(image.shape.get());
  ASSERT_NE(shape, nullptr);
  // The path element gives three events, its start, the attribute d and its end, with the
  // attribute value at index 1. Both shapes kept together would give six.
  ASSERT_EQ(shape->Content().size(), 3u);
  EXPECT_TRUE(shape->Content()[1].value.Equals("L1"));  // the second shape replaced the first
  const std::string written = f.Write();
  EXPECT_NE(written.find("type=\"vector\""), std::string::npos) << written;
  ASSERT_EQ(f.Read(written), 0);
  // Comparing with the first output and not with doc leaves room for the writer's own layout. The
  // kind survives although type is -1, because its name is kept.
  EXPECT_EQ(f.Write(), written);
}

TEST(FontFile, EachManagerWritesItsDataOnceAtItsFirstImage) {
  // Adds its name to a shared log whenever its data is written. Creating glyphs returns null,
  // which is enough because the font is only written here.
  struct Counting : ggGlyphManager {
    std::string name;
    std::string* log;
    std::unique_ptr<ggFontGlyph> CreateForReading(ggFont&, int32_t) override { return nullptr; }
    std::unique_ptr<ggFontGlyph> Create(ggFont&, int32_t) override { return nullptr; }
    void WriteData(ggXmlWriter& w) override {
      *log += name;
      w.BeginElement(name.c_str());
      w.EndElement();
    }
    void ReadData(ggXmlReader& r) override { SkipElement(r), r.Next(); }
  };
  std::string log;
  // The font gets plain pointers to the managers, so they are declared before it and outlive it.
  Counting m0, m1;
  m0.name = "zero";
  m1.name = "one";
  m0.log = m1.log = &log;
  ggFont font;
  EXPECT_EQ(font.RegisterGlyphManager("zero", &m0), 0);
  EXPECT_EQ(font.RegisterGlyphManager("one", &m1), 1);
  // A name already taken is refused with -1, and index 1 keeps its first manager.
  EXPECT_EQ(font.RegisterGlyphManager("one", &m0), -1);
  EXPECT_EQ(font.GlyphManagerAt(1), &m1);
  for (int32_t type : {1, 0, 1}) {
    ggGlyphEntry& g = font.glyphs.emplace_back();
    g.images.emplace_back().type = type;
  }
  WriteFontToString(font);
  // The images have types 1, 0 and 1. The first makes manager 1 write, the second manager 0, and
  // the third finds its data already written, so the log follows the images and not the order of
  // registration.
  EXPECT_EQ(log, "onezero");
}

TEST(FontFile, EmbeddedAndExternalPicturesRoundTrip) {
  FontFixture f;
  const std::string longName(300, 'n');
  // AddPicture returns the index by which shapes refer to the picture. The name of 300 characters
  // must come through both the id attribute and the MIME name uncut.
  const int32_t embedded = f.photo.AddPicture(longName, true);
  const uint32_t pixels[] = {0xFF000000, 0x80FFFFFF, 0x00000000, 0xFF123456, 0x7F654321, 0xFFFFFFFF};
  f.photo.pictures[0].pixels.Assign(3, 2, pixels);
  const int32_t external = f.photo.AddPicture("far.png", false);
  f.photo.pictures[1].publicId = "-//pub//x";
  f.photo.AddPicture("empty", true);  // no pixels: no "image" for it
  for (int32_t picture : {embedded, external, 2}) {
    ggPhotoGlyph& shape = f.AddPhotoGlyph("g" + std::to_string(picture), picture);
    shape.bboxX = -3;
    shape.bboxHeight = 9;
    shape.deltaX = 12;
  }
  const std::string written = f.Write();
  EXPECT_NE(written.find("<image id=\"" + longName + "\">"), std::string::npos);
  EXPECT_NE(written.find("name=" + longName), std::string::npos);
  EXPECT_EQ(written.find("<image id=\"empty\""), std::string::npos);

  FontFixture g;
  ASSERT_EQ(g.Read(written), 0) << written;
  ASSERT_EQ(g.photo.pictures.size(), 3u);
  EXPECT_EQ(g.photo.pictures[0].name, longName);
  EXPECT_EQ(g.photo.pictures[0].pixels.pixels, std::vector<uint32_t>(pixels, pixels + 6));
  EXPECT_FALSE(g.photo.pictures[1].embedded);
  EXPECT_EQ(g.photo.pictures[1].publicId, "-//pub//x");
  // The third picture had no image element, yet its shape still names it, so it is read back
  // without pixels.
  EXPECT_TRUE(g.photo.pictures[2].pixels.Empty());
  auto* shape = dynamic_cast<ggPhotoGlyph*>(g.font.glyphs[0].images[0].shape.get());
  ASSERT_NE(shape, nullptr);
  EXPECT_EQ(shape->bboxX, -3);
  EXPECT_EQ(shape->bboxHeight, 9);
  EXPECT_EQ(shape->deltaX, 12);
  EXPECT_EQ(g.Write(), written);

  // Read without the data section: the pictures have no pixels and the font still writes
  // a file that reads.
  FontFixture h;
  ASSERT_EQ(h.Read(written, ggFont::kUpToGlyphs), 0);
  FontFixture k;
  EXPECT_EQ(k.Read(h.Write()), 0);

  // Loading an external picture tells its outcomes apart.
  MemFile png;
  EncodePngStream(png, 3, 2, pixels);
  const std::string bytes(png.Written());
  MemFile source(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  MemFile garbage(reinterpret_cast<const uint8_t*>("nope"), 4);
  // The order of the three calls matters: neither the unknown identifier nor the undecodable bytes
  // may spoil the later load, and source must still be readable after the call that matched
  // nothing.
  EXPECT_EQ(g.photo.LoadPicture("-//other//x", source), ggPhotoGlyphManager::LoadResult::noneMatched);
  EXPECT_EQ(g.photo.LoadPicture("-//pub//x", garbage), ggPhotoGlyphManager::LoadResult::notDecodable);
  EXPECT_EQ(g.photo.LoadPicture("-//pub//x", source), ggPhotoGlyphManager::LoadResult::loaded);
  EXPECT_EQ(g.photo.pictures[1].status, ggPhotoImage::kPresent);
}

TEST(FontFile, SystemPicturesAreSharedAndTheirPublicIdsMustAgree) {
  auto shape = [](const std::string& attributes) {
    return "<shape " + attributes + "><ppm int=\"1\"/><bbox x=\"0\" y=\"0\" width=\"0\" height=\"0\"/><base/><delta/></shape>";
  };
  FontFixture f;
  // Shapes with the same system name share one picture. Glyph b gives no public identifier and so
  // does not clash with P, while Q in the second document does.
  const std::string same = Doc(Glyphs(PhotoGlyph("a", shape("system=\"s\" public=\"P\"")) +
                                      PhotoGlyph("b", shape("system=\"s\"")) +
                                      PhotoGlyph("c", shape("system=\"s\" public=\"P\""))));
  ASSERT_EQ(f.Read(same), 0);
  EXPECT_EQ(f.photo.pictures.size(), 1u);
  EXPECT_EQ(f.photo.pictures[0].publicId, "P");
  FontFixture g;
  EXPECT_EQ(g.Read(Doc(Glyphs(PhotoGlyph("a", shape("system=\"s\" public=\"P\"")) +
                              PhotoGlyph("b", shape("system=\"s\" public=\"Q\""))))),
            ErrCode::kPublicIdDiffers);
}

TEST(FontFile, ProgressIsReportedEveryTenPicturesAndCanCancel) {
  FontFixture f;
  const uint32_t pixel = 0xFF000000;
  for (int i = 0; i < 25; ++i) f.photo.pictures.emplace_back().pixels.Assign(1, 1, &pixel);
  // A manager writes its data only when an image of its type is met, so this glyph is what gets
  // the 25 pictures written.
  f.font.glyphs.emplace_back().images.emplace_back().type = 0;
  std::vector<std::tuple<int32_t, int32_t, int32_t>> calls;
  f.photo.progress = [&](int32_t code, int32_t a, int32_t b) {
    calls.emplace_back(code, a, b);
    return 0;
  };
  f.Write();
  // Code 2 comes once with the number of pictures, then code 1 at the indexes divisible by ten: 0,
  // 10 and 20 of 25.
  EXPECT_EQ(calls, (std::vector<std::tuple<int32_t, int32_t, int32_t>>{{2, 0, 25}, {1, 0, 0}, {1, 10, 0}, {1, 20, 0}}));
  // The callback's result decides whether to go on: 0 continues, and the 1 returned at index 10
  // ends the write with an error.
  f.photo.progress = [](int32_t code, int32_t a, int32_t) { return code == 1 && a == 10 ? 1 : 0; };
  EXPECT_EQ(f.WriteCode(), ErrCode::kCancelled);
}

TEST(FontFile, WritingReplacesTheFileWhole) {
  const std::filesystem::path path = std::filesystem::temp_directory_path() / "greyglyph_font_test.ggf";
  FontFixture f;
  f.font.header.emplace_back().SetInt("size", 12);
  WriteFontFile(f.font, path.string());
  FontFixture g;
  ASSERT_TRUE(ReadFontFile(g.font, path.string()));
  EXPECT_EQ(g.font.header[0].GetInt(), 12);
  // A value that would not read back is refused before the file is touched.
  const uint16_t lone[] = {'a', 0xD800, 0};
  f.font.header.emplace_back().SetWString("w", lone);
  try {
    WriteFontFile(f.font, path.string());
    ADD_FAILURE() << "written";
  } catch (const error& e) {
    EXPECT_EQ(e.Code(), ErrCode::kBadValue);
  }
  ASSERT_TRUE(ReadFontFile(g.font, path.string()));
  // The font in memory now has two header entries, so reading one back shows that the old file is
  // still there.
  EXPECT_EQ(g.font.header.size(), 1u);
  std::filesystem::remove(path);
}

}  // namespace
}  // namespace gg
