// What a read may decode of a font's pictures: a glyph picture's size, and pixels paid from the
// document's bytes however the pictures come (big ones, many, repeated, by an entity, in more
// than one section).

#include "child_cost.h"
#include "font_fixture.h"
#include "picture_documents.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

using ggtest::BlankPng;
using ggtest::ImageElement;
using ggtest::MimeText;
using ggtest::PhotoDocument;

const char* const kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

std::vector<std::string> Names(int32_t n, const char* stem = "p") {
  std::vector<std::string> out;
  for (int32_t i = 0; i < n; ++i) out.push_back(stem + std::to_string(i));
  return out;
}

// Each picture under its own name, one glyph showing each.
std::string Pictures(const std::vector<std::string>& names, const std::string& png) {
  std::string images;
  for (const std::string& name : names) images += ImageElement(name, MimeText(png, name));
  return PhotoDocument(names, images);
}

std::string Repeat(const std::string& s, int32_t n) {
  std::string out;
  for (int32_t i = 0; i < n; ++i) out += s;
  return out;
}

struct Outcome {
  int32_t code = -1;
  int64_t granted = 0;
  int64_t decoded = 0;
};

Outcome ReadPictures(const std::string& doc) {
  FontFixture f;
  Outcome out;
  out.code = f.Read(doc);
  out.granted = f.photo.PixelsGranted();
  out.decoded = f.photo.PixelsDecoded();
  return out;
}

TEST(PictureAllowance, HostilePicturesAreRefusedWithinTheirAllowance) {
  constexpr int64_t kFloor = int64_t{2048} * 2048;
  const std::string huge = BlankPng(8192, 8192);
  const std::string floorSized = BlankPng(2048, 2048);
  const std::string mega = BlankPng(1024, 1024);
  const std::string megaText = MimeText(mega, "p");
  const std::string entity = "<!DOCTYPE GgF [<!ENTITY p '" + megaText + "'>]>";
  struct Case {
    const char* what;
    std::string doc;
    int32_t code;
    int64_t whole;  // pixels of each picture the document holds
    int64_t decoded;  // -1: as many whole pictures as the allowance holds
  } cases[] = {
      {"one 8192 x 8192 picture of one bit", Pictures(Names(1), huge), gg::ErrCode::kBadPicture, 0, 0},
      {"eight of them", Pictures(Names(8), huge), gg::ErrCode::kBadPicture, 0, 0},
      {"a 2048 x 2048 picture alone", Pictures(Names(1), floorSized), 0, kFloor, kFloor},
      {"eight 2048 x 2048 pictures", Pictures(Names(8), floorSized), gg::ErrCode::kBadPicture, kFloor, kFloor},
      {"one picture decoded again by forty elements",
       PhotoDocument({"p"}, Repeat(ImageElement("p", megaText), 40)), gg::ErrCode::kBadPicture, 1 << 20, -1},
      {"forty pictures no glyph shows, decoded and dropped",
       PhotoDocument({}, Repeat(ImageElement("nobody", megaText), 40)), gg::ErrCode::kBadPicture, 1 << 20, -1},
      {"a picture's text repeated by an entity", PhotoDocument({"p"}, Repeat(ImageElement("p", "&p;"), 40), entity),
       gg::ErrCode::kBadPicture, 1 << 20, -1},
      {"pictures in forty photo sections",
       PhotoDocument({"p"}, Repeat(ImageElement("p", megaText) + "</photo><photo>", 39) + ImageElement("p", megaText)),
       gg::ErrCode::kBadPicture, 1 << 20, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Outcome o = ReadPictures(c.doc);
    EXPECT_EQ(o.code, c.code);
    EXPECT_EQ(o.granted, gg::ggPhotoGlyphManager::PixelAllowance(static_cast<int64_t>(c.doc.size())));
    EXPECT_LE(o.decoded, o.granted);
    EXPECT_EQ(o.decoded, c.decoded >= 0 ? c.decoded : o.granted / c.whole * c.whole);
    const lumitest::ChildCost cost = lumitest::CostInChild([&c] { return ReadPictures(c.doc).code; });
    ASSERT_TRUE(cost.finished);
    EXPECT_EQ(cost.result, c.code);
    EXPECT_LT(cost.peakBytes, 100 << 20);
  }
}

// libpng writes the rows into the pixels the font keeps: a picture decoded is held once.
TEST(PictureAllowance, APictureIsHeldOnceWhileDecoded) {
  const std::string doc = Pictures(Names(1), BlankPng(2048, 2048, 8));
  const lumitest::ChildCost cost = lumitest::CostInChild([&doc] { return ReadPictures(doc).code; });
  ASSERT_TRUE(cost.finished);
  EXPECT_EQ(cost.result, 0);
  const int64_t picture = int64_t{2048} * 2048 * 4;
  EXPECT_GE(cost.peakBytes, picture);
  EXPECT_LT(cost.peakBytes, picture + picture / 4);
}

// 3,000 letters of DejaVu Sans at 64 pixels per em, each its own picture: read whole, the same
// pixels, and far inside the allowance.
TEST(PictureAllowance, AFontOfThreeThousandLettersReadsWhole) {
  if (!std::filesystem::exists(kDejaVu)) GTEST_SKIP() << "DejaVu Sans is not installed";
  std::vector<gg::ggPixelBuffer> letters = ggtest::RenderedPictures(kDejaVu, 3000, 64);
  ASSERT_EQ(letters.size(), 3000u);
  FontFixture f;
  int64_t pixels = 0;
  for (size_t i = 0; i < letters.size(); ++i) {
    const int32_t picture = f.photo.AddPicture("p" + std::to_string(i), true);
    pixels += int64_t{letters[i].width} * letters[i].height;
    f.photo.pictures[static_cast<size_t>(picture)].pixels.Assign(letters[i].width, letters[i].height,
                                                                 letters[i].pixels.data());
    f.AddPhotoGlyph("g" + std::to_string(i), picture);
  }
  const std::string doc = f.Write();
  FontFixture g;
  ASSERT_EQ(g.Read(doc), 0);
  ASSERT_EQ(g.photo.pictures.size(), letters.size());
  for (size_t i = 0; i < letters.size(); ++i) ASSERT_EQ(g.photo.pictures[i].pixels.pixels, letters[i].pixels) << i;
  EXPECT_EQ(g.photo.PixelsDecoded(), pixels);
  // Real letters take a byte or more for each pixel or two; the allowance gives 128 a byte.
  EXPECT_LT(g.photo.PixelsDecoded() * 32, g.photo.PixelsGranted());
  // A second read of the same font is granted and pays the same.
  ASSERT_EQ(g.Read(doc), 0);
  EXPECT_EQ(g.photo.PixelsDecoded(), pixels);
}

TEST(PictureAllowance, DecodingStopsAtTheGlyphPictureSizeAndTheLimitGiven) {
  const struct {
    uint32_t width, height;
    uint64_t limit;
    bool decodes;
  } cases[] = {
      {4096, 4096, gg::kMaxPicturePixels, true},   {4097, 4096, gg::kMaxPicturePixels, false},
      {4096, 4097, UINT64_MAX, false},             {8192, 8192, UINT64_MAX, false},
      {1000, 1000, 1000000, true},                 {1000, 1000, 999999, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height) + " within " + std::to_string(c.limit));
    const std::string png = BlankPng(c.width, c.height);
    gg::MemFile in(reinterpret_cast<const uint8_t*>(png.data()), png.size());
    int32_t width = 0, height = 0;
    std::vector<uint32_t> pixels;
    EXPECT_EQ(gg::DecodePngStream(in, width, height, pixels, c.limit), c.decodes);
    EXPECT_EQ(pixels.size(), c.decodes ? size_t{c.width} * c.height : 0u);
  }
}

}  // namespace
