// Pages from the frames a scanner library delivers; apart from the library so that it can be
// tested and fuzzed without one.
#include <algorithm>

#include "platform/scan/scanner.h"

namespace plat {

namespace {

// One sample of a line, as 8 bits.
uint8_t Sample(const uint8_t* line, int32_t depth, int32_t index) {
  switch (depth) {
    // Index 10 lies in byte 10 >> 3 = 1, shifted down by 7 - 2 = 5. Only colour lines come here at
    // depth 1, where a set bit is full intensity; black and white lines are copied whole by
    // AssemblePage.
    case 1: return (line[index >> 3] >> (7 - (index & 7))) & 1 ? 255 : 0;
    case 16: {
      uint16_t v;
      // Copied as bytes because the line need not be aligned for a uint16_t. The sample 0xABCD
      // gives 0xAB.
      std::copy_n(line + 2 * static_cast<size_t>(index), 2, reinterpret_cast<uint8_t*>(&v));
      return static_cast<uint8_t>(v >> 8);
    }
    default: return line[index];
  }
}

// Bytes a line of `samples` samples needs at the depth.
int64_t LineBytes(int64_t samples, int32_t depth) { return depth == 1 ? (samples + 7) / 8 : samples * (depth / 8); }

}  // namespace

// Every size is checked before the page is allocated, and the copy loops below rely on that for
// their indices.
std::optional<ScanPage> AssemblePage(const std::vector<ScanFrame>& frames, size_t maxBytes) {
  if (frames.empty()) return std::nullopt;
  const ScanFrame& first = frames[0];
  const bool threePass = first.format == ScanFrame::red || first.format == ScanFrame::green ||
                         first.format == ScanFrame::blue;
  if (threePass ? frames.size() != 3 : frames.size() != 1) return std::nullopt;
  for (const ScanFrame& f : frames) {
    if (f.depth != 1 && f.depth != 8 && f.depth != 16) return std::nullopt;
    if (f.pixelsPerLine <= 0 || f.bytesPerLine <= 0 || f.depth != first.depth || f.pixelsPerLine != first.pixelsPerLine ||
        f.bytesPerLine != first.bytesPerLine)
      return std::nullopt;
    const int64_t samples = f.format == ScanFrame::rgb ? 3 * int64_t{f.pixelsPerLine} : f.pixelsPerLine;
    // A line may be padded but not too short: 10 RGB pixels at depth 8 need 30 bytes, so 32 passes
    // and 28 does not.
    if (LineBytes(samples, f.depth) > f.bytesPerLine || f.data.size() % static_cast<size_t>(f.bytesPerLine) != 0)
      return std::nullopt;
    // The height is taken from the first frame alone, so the others must hold just as many bytes.
    if (f.data.size() != first.data.size()) return std::nullopt;
  }
  if (threePass) {
    // Each channel once, in any order.
    bool seen[3] = {};
    for (const ScanFrame& f : frames) {
      // A grey or RGB frame among the three would give a negative index into `seen`.
      if (f.format < ScanFrame::red || f.format > ScanFrame::blue) return std::nullopt;
      seen[f.format - ScanFrame::red] = true;
    }
    if (!seen[0] || !seen[1] || !seen[2]) return std::nullopt;
  }
  const int64_t height = static_cast<int64_t>(first.data.size() / static_cast<size_t>(first.bytesPerLine));
  // Frames without data pass the checks above, since 0 is a multiple of any line length; they end
  // here.
  if (height <= 0 || height > 0x7FFFFFFF) return std::nullopt;

  ScanPage page;
  page.width = first.pixelsPerLine;
  page.height = static_cast<int32_t>(height);
  const bool colour = threePass || first.format == ScanFrame::rgb;
  page.depth = colour ? 24 : first.depth == 1 ? 1 : 8;
  const int64_t rowBytes = page.depth == 1 ? (int64_t{page.width} + 7) / 8 : int64_t{page.width} * (page.depth / 8);
  // Both factors are below 2^31, so the 64-bit product cannot overflow. The limit on rowBytes also
  // keeps 3 * x + c within 32 bits in the loops.
  if (rowBytes > 0x7FFFFFFF || static_cast<uint64_t>(rowBytes) * static_cast<uint64_t>(height) > maxBytes)
    return std::nullopt;
  page.bytesPerRow = static_cast<int32_t>(rowBytes);
  page.bits.assign(static_cast<size_t>(rowBytes * height), 0);
  for (int64_t y = 0; y < height; ++y) {
    uint8_t* out = page.bits.data() + y * rowBytes;
    if (page.depth == 1) {
      // Set bits are black already; only the line's padding differs.
      std::copy_n(first.data.data() + y * first.bytesPerLine, rowBytes, out);
      continue;
    }
    for (const ScanFrame& f : frames) {
      const uint8_t* line = f.data.data() + y * f.bytesPerLine;
      for (int32_t x = 0; x < page.width; ++x) {
        if (!colour) {
          out[x] = Sample(line, f.depth, x);
        } else if (f.format == ScanFrame::rgb) {
          for (int c = 0; c < 3; ++c) out[3 * x + c] = Sample(line, f.depth, 3 * x + c);
        } else {
          // Red, green and blue go to bytes 0, 1 and 2 of the pixel, so each pass fills every
          // third byte and the order of the frames does not matter.
          out[3 * x + (f.format - ScanFrame::red)] = Sample(line, f.depth, x);
        }
      }
    }
  }
  return page;
}

// Having no sources makes Available answer false, and Acquire refuses without calling either
// callback.
std::unique_ptr<Scanner> MakeNullScanner() {
  class None : public Scanner {
  public:
    std::vector<ScanSource> Sources() override { return {}; }
    bool Acquire(const std::string&, const ScanSettings&, std::function<void(ScanPage)>,
                 std::function<void(const ScanEnd&)>) override {
      return false;
    }
    void Cancel() override {}
    bool Busy() const override { return false; }
    void Wait() override {}
  };
  return std::make_unique<None>();
}

}  // namespace plat
