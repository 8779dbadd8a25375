// Feeds the page assembly the frames a scanner library might deliver, their sizes and formats
// taken from the input: a page comes out with every row and byte its sizes claim, or none.

#include "platform/scan/scanner.h"

#include <cstdint>
#include <vector>

#include "../fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 6) return 0;
  // Header: frame count and formats, pixels and bytes a line, depth.
  const int frames = 1 + data[0] % 3;
  const int32_t ppl = data[1] | (data[2] & 0x0F) << 8;
  const int32_t bpl = data[3] | (data[4] & 0x1F) << 8;
  const int32_t depths[] = {1, 8, 16, 4};
  const int32_t depth = depths[data[5] & 3];
  const size_t body = size - 6;
  std::vector<plat::ScanFrame> list;
  for (int i = 0; i < frames; ++i) {
    plat::ScanFrame f;
    f.format = static_cast<plat::ScanFrame::Format>((data[0] >> (2 + 2 * i)) % 5);
    f.pixelsPerLine = ppl;
    f.bytesPerLine = bpl;
    f.depth = depth;
    const size_t part = body / static_cast<size_t>(frames);
    f.data.assign(data + 6 + part * static_cast<size_t>(i), data + 6 + part * static_cast<size_t>(i + 1));
    list.push_back(std::move(f));
  }
  const auto page = plat::AssemblePage(list, size_t{1} << 22);
  if (!page) return 0;
  Check(page->width == ppl);
  Check(page->height > 0);
  Check(page->depth == 1 || page->depth == 8 || page->depth == 24);
  Check(page->bits.size() == static_cast<size_t>(page->bytesPerRow) * static_cast<size_t>(page->height));
  Check(page->bytesPerRow >= (page->depth == 1 ? (page->width + 7) / 8 : page->width * page->depth / 8));
  return 0;
}
