// What decoding a font's picture may cost: only the chunks that make the picture are decoded;
// texts, profiles, suggested palettes and every other chunk are passed over without being
// inflated or kept.

#include "greyglyph/png_picture.h"

#include "child_cost.h"
#include "page_rows.h"
#include "png_fixtures.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using lumitest::PngBytes;

constexpr int64_t kMB = 1 << 20;

// Reads the caller's bytes, counting what the decoder takes.
class CountingFile : public gg::MemFile {
public:
  using gg::MemFile::MemFile;
  int32_t Read(void* destination, int32_t n) override {
    const int32_t got = gg::MemFile::Read(destination, n);
    taken += got;
    return got;
  }
  int64_t taken = 0;
};

struct Case {
  std::string what;
  PngBytes png;
  std::vector<uint32_t> first;  // the top row's first pixels
  int64_t maxHeap;
};

// Before: the texts beside a picture were inflated and kept as for the image files (the grey
// font's pictures go through the same calls): a gigabyte for a megabyte of file. Now they are
// passed over, the palette and transparency still make the colours, and a glyph's page of
// print decodes whole.
TEST(PngPictureCost, ChunksThatDoNotMakeThePictureArePassedOver) {
  std::vector<Case> cases;
  for (auto& [what, png] : lumitest::GreyPixelBesideTexts()) cases.push_back({what, png, {0xff808080u}, 2 * kMB});
  cases.push_back({"a palette among a profile and suggested palettes",
                   lumitest::PaletteAmongProfileAndSuggestedPalettes(),
                   {0xffff0000u, 0x0000ff00u, 0xff0000ffu}, 2 * kMB});
  const int32_t side = 2048;
  std::vector<PngBytes> page(side, PngBytes(side));
  for (int32_t y = 0; y < side; ++y) lumitest::ScannedPageRow(y, side, page[static_cast<size_t>(y)].data());
  cases.push_back({"a grey page of 2048 x 2048", lumitest::MakePng(side, side, 8, 0, page, {}, {}, Z_BEST_SPEED), {},
                   int64_t{side} * side * 4 + 4 * kMB});
  page.clear();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const lumitest::ChildCost cost = lumitest::CostInChild([&c]() -> lumitest::ChildResult {
      CountingFile in(c.png.data(), c.png.size());
      int32_t width = 0, height = 0;
      std::vector<uint32_t> pixels;
      if (!gg::DecodePngStream(in, width, height, pixels)) return {-1, in.taken};
      for (size_t i = 0; i < c.first.size(); ++i)
        if (pixels[i] != c.first[i]) return {-2, in.taken};
      return {0, in.taken};
    });
    ASSERT_TRUE(cost.finished);
    EXPECT_EQ(cost.result, 0);
    EXPECT_EQ(cost.count, static_cast<int64_t>(c.png.size()));  // every byte once
    EXPECT_LE(cost.peakBytes, c.maxHeap);
  }
}

}  // namespace
