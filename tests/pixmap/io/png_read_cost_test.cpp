// What a PNG read may cost: only the chunks that make the picture are decoded. Texts, profiles,
// suggested palettes and every other chunk are passed over without being inflated or kept, so a
// small file whose texts inflate to gigabytes opens at the cost of its picture.

#include "pixmap/core/pix_map.h"
#include "pixmap/io/pix_map_png.h"

#include "../core/pixmap_test_util.h"
#include "child_cost.h"
#include "page_rows.h"
#include "png_fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

using pixtest::Bytes;

constexpr int64_t kMB = 1 << 20;

// Reads the caller's bytes without a copy of its own, counting what the reader takes.
class CountingStream : public LStream {
public:
  explicit CountingStream(const Bytes& data) : data_(data) { length_ = static_cast<int32_t>(data.size()); }
  int32_t GetBytes(void* buffer, int32_t& count) override {
    count = std::clamp<int32_t>(length_ - position_, 0, count);
    if (count > 0) std::memcpy(buffer, data_.data() + position_, static_cast<size_t>(count));
    position_ += count;
    taken += count;
    return 0;
  }
  int64_t taken = 0;

private:
  const Bytes& data_;
};

struct Case {
  std::string what;
  Bytes png;
  int32_t width;
  std::vector<uint32_t> words;  // the top row's first pixels as 0xAARRGGBB
  int64_t maxHeap;
};

// A grey page with its resolution and a title, deflated fast (the default level takes seconds on
// the page's noise): A4 at 300 dpi, since at 600 dpi it takes seconds in the sanitizer build (the
// bench reads one).
Bytes GreyPage(int32_t width, int32_t height) {
  std::vector<Bytes> rows(static_cast<size_t>(height), Bytes(static_cast<size_t>(width)));
  for (int32_t y = 0; y < height; ++y) lumitest::ScannedPageRow(y, width, rows[static_cast<size_t>(y)].data());
  Bytes phys;
  lumitest::PutPngBE32(phys, 11811);  // 300 dpi
  lumitest::PutPngBE32(phys, 11811);
  phys.push_back(1);
  return lumitest::MakePng(static_cast<uint32_t>(width), static_cast<uint32_t>(height), 8, 0, rows,
                           {{"pHYs", phys}}, {{"tEXt", Bytes{'T', 'i', 't', 'l', 'e', 0, 'p'}}}, Z_BEST_SPEED);
}

// Before: a 1 x 1 PNG of 128 zTXt chunks, each inflating to 8 MB (a megabyte of file), opened
// after 18.6 s at 995 MB; 500 of them after 76 s at 3.8 GB; 50 iTXt after 7.6 s at 393 MB.
// Now each opens at the cost of its one pixel, reading its bytes once; so does a palette picture
// among a profile and suggested palettes, whose palette and transparency still make its colours
// (the transparent entry moves to index 0, the empty white); and a grey page.
TEST(PngReadCost, ChunksThatDoNotMakeThePictureArePassedOver) {
  std::vector<Case> cases;
  for (auto& [what, png] : lumitest::GreyPixelBesideTexts()) cases.push_back({what, png, 1, {0xff808080u}, 2 * kMB});
  cases.push_back({"a palette among a profile and suggested palettes",
                   lumitest::PaletteAmongProfileAndSuggestedPalettes(), 3,
                   {0xffff0000u, 0x00ffffffu, 0xff0000ffu}, 2 * kMB});
  cases.push_back({"a grey page of A4 at 300 dpi", GreyPage(2480, 3508), 2480, {}, int64_t{2480} * 3508 * 4 + 4 * kMB});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const lumitest::ChildCost cost = lumitest::CostInChild([&c]() -> lumitest::ChildResult {
      CountingStream stream(c.png);
      CPixMap image;
      const int16_t status = ReadPixMapPNG(stream, image);
      if (status != 0) return {status, stream.taken};
      if (image.Width() != c.width) return {-1, stream.taken};
      for (size_t i = 0; i < c.words.size(); ++i)
        if (image.GetPixelColor(static_cast<int32_t>(i), 0).Word() != c.words[i]) return {-2, stream.taken};
      return {0, stream.taken};
    });
    ASSERT_TRUE(cost.finished);
    EXPECT_EQ(cost.result, 0);
    EXPECT_EQ(cost.count, static_cast<int64_t>(c.png.size()));  // every byte once, none past the end
    EXPECT_LE(cost.peakBytes, c.maxHeap);
  }
}

}  // namespace
