// Connected shapes and noise filters on a scanned A4 page at 600 dpi (4960 x 7016): lines of
// text rendered with FreeType's anti-aliasing from fonts in Debian packages, with paper grain
// and dust specks, as an 8-bit grey image (index = darkness) and thresholded to 1 bit.
//   ConnComp    the shape walker with rectangles against Leptonica's pixConnCompBB (4-connected)
//   FindShapes  threshold to 1 bit plus the walk, against pixThresholdToBinary + pixConnCompBB
//   Median3     MedianFilter(3) against OpenCV's medianBlur(3)
//   Enhance     SmartDeNoise(700, 8) on the text with salt and pepper (one pixel in 50 turned
//               to full ink on paper, to paper in ink) against the same filter of OpenCV calls:
//               the neighbours' mean (boxFilter less the centre), taken where it lies as far
//               from the pixel as the level demands (absdiff, compare, copyTo). Counters: PSNR
//               of each against the clean text, and pixels differing from ours (where paper
//               is index 0, which reads as transparent white: our mean's alpha drops and the
//               pixel comes out lighter than the mean of the greys).
//   Despeckle   RemoveSmallSpots against pixThresholdToBinary + pixSelectByArea
// Reference libraries run on one thread, as ours does. Counters: shapes found, and pixels that
// differ from the reference where both compute the same thing.

#include "pixmap/core/pix_map.h"
#include "pixmap/ops/pix_map_filler.h"
#include "pixmap/ops/threshold.h"

#include "text_page.h"

#include <benchmark/benchmark.h>
#include <leptonica/allheaders.h>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

using benchpage::kHeight;
using benchpage::kWidth;
constexpr int32_t kSpotMinimum = 12;

// Darkness 0..255 per pixel, rows top first.
std::vector<uint8_t> RenderPage() {
  std::vector<uint8_t> d(static_cast<size_t>(kWidth) * kHeight, 0);
  benchpage::RenderTextLines(kWidth, kHeight, [&](int32_t x, int32_t y, uint8_t coverage, int32_t) {
    uint8_t& v = d[static_cast<size_t>(y) * kWidth + x];
    v = std::max(v, coverage);
  });
  std::mt19937 rng(17);
  // Paper grain on every pixel, and dust: specks of 1 to 20 pixels.
  for (uint8_t& v : d) v = static_cast<uint8_t>(std::min<uint32_t>(255, v + rng() % 24));
  for (int i = 0; i < 30000; ++i) {
    const int32_t x = static_cast<int32_t>(rng() % kWidth), y = static_cast<int32_t>(rng() % kHeight);
    const int32_t size = 1 + static_cast<int32_t>(rng() % 4);
    for (int32_t dy = 0; dy < size && y + dy < kHeight; ++dy)
      for (int32_t dx = 0; dx < size && x + dx < kWidth; ++dx)
        if (rng() % 3 != 0)
          d[static_cast<size_t>(y + dy) * kWidth + x + dx] = static_cast<uint8_t>(150 + rng() % 100);
  }
  return d;
}

struct Page {
  std::vector<uint8_t> darkness = RenderPage();
  // Index = darkness, as a grey scan opens.
  CPixMap grey{plat::Rect{0, 0, kWidth, kHeight}, 8, GetSharedInvertedGrayPalette()};
  CPixMap mono{plat::Rect{0, 0, kWidth, kHeight}, 1};
  PIX* greyPix = nullptr;  // grey values, 255 - darkness
  PIX* monoPix = nullptr;
  cv::Mat greyMat = cv::Mat(kHeight, kWidth, CV_8UC1);

  Page() {
    greyPix = pixCreate(kWidth, kHeight, 8);
    for (int32_t y = 0; y < kHeight; ++y) {
      const uint8_t* src = darkness.data() + static_cast<size_t>(y) * kWidth;
      std::memcpy(grey.RowAddress(y), src, kWidth);
      l_uint32* line = pixGetData(greyPix) + y * pixGetWpl(greyPix);
      uint8_t* m = greyMat.ptr<uint8_t>(y);
      for (int32_t x = 0; x < kWidth; ++x) {
        SET_DATA_BYTE(line, x, 255 - src[x]);
        m[x] = static_cast<uint8_t>(255 - src[x]);
      }
    }
    grey.ConvertInto(mono, SColorThreshold{});
    monoPix = pixThresholdToBinary(greyPix, 128);
  }
  ~Page() {
    pixDestroy(&greyPix);
    pixDestroy(&monoPix);
  }
};

Page& SharedPage() {
  static Page page;
  return page;
}

// Shapes of a 1-bit image through the walker, each with its rectangle.
int32_t WalkShapes(CPixMap& mono) {
  CPixMapFiller filler(&mono, false);
  plat::Point cursor;
  int32_t shapes = 0;
  plat::Rect r;
  while (filler.NextShape(cursor)) {
    filler.GetShapeRect(r);
    benchmark::DoNotOptimize(r);
    ++shapes;
  }
  return shapes;
}

// The same through Leptonica: the bounding boxes of the 4-connected components.
int32_t LeptonicaShapes(PIX* mono) {
  BOXA* boxes = pixConnCompBB(mono, 4);
  const int32_t shapes = boxaGetCount(boxes);
  boxaDestroy(&boxes);
  return shapes;
}

void BM_ConnComp_Ours(benchmark::State& state) {
  Page& page = SharedPage();
  int32_t shapes = 0;
  for (auto _ : state) shapes = WalkShapes(page.mono);
  state.counters["shapes"] = shapes;
}

void BM_ConnComp_Leptonica(benchmark::State& state) {
  Page& page = SharedPage();
  int32_t shapes = 0;
  for (auto _ : state) shapes = LeptonicaShapes(page.monoPix);
  state.counters["shapes"] = shapes;
}

void BM_FindShapes_Ours(benchmark::State& state) {
  Page& page = SharedPage();
  int32_t shapes = 0;
  for (auto _ : state) {
    CPixMap mono(page.grey.GetBounds(), 1);
    page.grey.ConvertInto(mono, SColorThreshold{});
    shapes = WalkShapes(mono);
  }
  state.counters["shapes"] = shapes;
}

void BM_FindShapes_Leptonica(benchmark::State& state) {
  Page& page = SharedPage();
  int32_t shapes = 0;
  for (auto _ : state) {
    PIX* mono = pixThresholdToBinary(page.greyPix, 128);
    shapes = LeptonicaShapes(mono);
    pixDestroy(&mono);
  }
  state.counters["shapes"] = shapes;
}

// Pixels of our filtered page (index = darkness) that differ from OpenCV's (grey values), away
// from the border where OpenCV repeats the edge and we read white.
int32_t InteriorDifferences(const CPixMap& ours, const cv::Mat& theirs) {
  int32_t differ = 0;
  for (int32_t y = 1; y + 1 < kHeight; ++y) {
    const uint8_t* a = ours.RowAddress(y);
    const uint8_t* b = theirs.ptr<uint8_t>(y);
    for (int32_t x = 1; x + 1 < kWidth; ++x) differ += a[x] != 255 - b[x];
  }
  return differ;
}

// Our filter on a fresh copy of the grey page each time; check then looks at the last result.
template <class Filter, class Check>
void RunOurFilter(benchmark::State& state, Filter&& filter, Check&& check) {
  Page& page = SharedPage();
  CPixMap work(page.grey, true);
  for (auto _ : state) {
    state.PauseTiming();
    work.CopyFrom(page.grey);
    state.ResumeTiming();
    filter(work);
    benchmark::DoNotOptimize(work.GetPixels());
  }
  check(work);
}

void BM_Median3_Ours(benchmark::State& state) {
  RunOurFilter(
      state, [](CPixMap& p) { p.MedianFilter(3); },
      [&](const CPixMap& result) {
        cv::Mat reference;
        cv::medianBlur(SharedPage().greyMat, reference, 3);
        state.counters["differing"] = InteriorDifferences(result, reference);
      });
}

// The text alone (clean, darkness) and with salt and pepper, ours and OpenCV's grey.
struct NoisyPage {
  std::vector<uint8_t> clean = std::vector<uint8_t>(static_cast<size_t>(kWidth) * kHeight, 0);
  CPixMap noisy{plat::Rect{0, 0, kWidth, kHeight}, 8, GetSharedInvertedGrayPalette()};
  cv::Mat noisyMat = cv::Mat(kHeight, kWidth, CV_8UC1);

  NoisyPage() {
    benchpage::RenderTextLines(kWidth, kHeight, [&](int32_t x, int32_t y, uint8_t coverage, int32_t) {
      uint8_t& v = clean[static_cast<size_t>(y) * kWidth + x];
      v = std::max(v, coverage);
    });
    std::mt19937 rng(23);
    for (int32_t y = 0; y < kHeight; ++y) {
      uint8_t* row = noisy.RowAddress(y);
      uint8_t* m = noisyMat.ptr<uint8_t>(y);
      for (int32_t x = 0; x < kWidth; ++x) {
        uint8_t v = clean[static_cast<size_t>(y) * kWidth + x];
        if (rng() % 50 == 0) v = v < 128 ? 255 : 0;
        row[x] = v;
        m[x] = static_cast<uint8_t>(255 - v);
      }
    }
  }
};

NoisyPage& SharedNoisyPage() {
  static NoisyPage page;
  return page;
}

constexpr int32_t kEnhanceLevel = 700;

// PSNR of a page against the clean text; darkness(x, y) reads the page's darkness.
template <class Darkness>
double PsnrOfDarkness(Darkness&& darkness) {
  const std::vector<uint8_t>& clean = SharedNoisyPage().clean;
  double squares = 0;
  for (int32_t y = 0; y < kHeight; ++y)
    for (int32_t x = 0; x < kWidth; ++x) {
      const double d = double(darkness(x, y)) - clean[static_cast<size_t>(y) * kWidth + x];
      squares += d * d;
    }
  return squares == 0 ? 99 : 10 * std::log10(255.0 * 255.0 * kWidth * kHeight / squares);
}

double PsnrToClean(const CPixMap& page) {
  return PsnrOfDarkness([&](int32_t x, int32_t y) { return page.RowAddress(y)[x]; });
}

double PsnrToClean(const cv::Mat& grey) {
  return PsnrOfDarkness([&](int32_t x, int32_t y) { return 255 - grey.ptr<uint8_t>(y)[x]; });
}

// Our last result, so that the reference counts the pixels that differ.
std::unique_ptr<CPixMap>& OurEnhanced() {
  static std::unique_ptr<CPixMap> result;
  return result;
}

void BM_Enhance_Ours(benchmark::State& state) {
  const CPixMap& noisy = SharedNoisyPage().noisy;
  CPixMap work(noisy, true);
  for (auto _ : state) {
    state.PauseTiming();
    work.CopyFrom(noisy);
    state.ResumeTiming();
    work.SmartDeNoise(kEnhanceLevel, 8);
    benchmark::DoNotOptimize(work.GetPixels());
  }
  state.counters["PSNR"] = PsnrToClean(work);
  state.counters["noisy_PSNR"] = PsnrToClean(noisy);
  OurEnhanced() = std::make_unique<CPixMap>(work, true);
  OurEnhanced()->CopyFrom(work);
}

// A grey pixel changes where its neighbours' mean lies at least this far from it: the filter's
// colour distance between greys d apart is d^2 (4 + 1279 / 255).
int32_t EnhanceStep() {
  int32_t d = 0;
  while (d < 256 && double(d) * d * (4 + 1279.0 / 255) < double(kEnhanceLevel) * kEnhanceLevel) ++d;
  return d;
}

void BM_Enhance_OpenCV(benchmark::State& state) {
  cv::setNumThreads(1);
  const cv::Mat& noisy = SharedNoisyPage().noisyMat;
  const double step = EnhanceStep();
  cv::Mat out, sum, centre, mean, distance, change;
  const auto filter = [&] {
    cv::boxFilter(noisy, sum, CV_16U, cv::Size(3, 3), cv::Point(-1, -1), false, cv::BORDER_REPLICATE);
    noisy.convertTo(centre, CV_16U);
    cv::subtract(sum, centre, sum);
    // (sum + 6) / 8 rounded down, as our mean rounds.
    sum.convertTo(mean, CV_8U, 1.0 / 8, 2.0 / 8 + 1e-4);
    cv::absdiff(noisy, mean, distance);
    cv::compare(distance, step, change, cv::CMP_GE);
    mean.copyTo(out, change);
  };
  // Once untimed, so that the loop reuses the buffers as ours does.
  noisy.copyTo(out);
  filter();
  for (auto _ : state) {
    state.PauseTiming();
    noisy.copyTo(out);
    state.ResumeTiming();
    filter();
    benchmark::DoNotOptimize(out.data);
  }
  state.counters["PSNR"] = PsnrToClean(out);
  if (OurEnhanced()) state.counters["differing"] = InteriorDifferences(*OurEnhanced(), out);
}

void BM_Median3_OpenCV(benchmark::State& state) {
  cv::setNumThreads(1);
  Page& page = SharedPage();
  cv::Mat out;
  for (auto _ : state) {
    cv::medianBlur(page.greyMat, out, 3);
    benchmark::DoNotOptimize(out.data);
  }
}


void BM_Despeckle_Ours(benchmark::State& state) {
  RunOurFilter(
      state, [](CPixMap& p) { p.RemoveSmallSpots(SColorThreshold{}, kSpotMinimum); },
      [&](const CPixMap& work) {
        Page& page = SharedPage();
        // What is left, thresholded, against Leptonica's selection.
        CPixMap left(work.GetBounds(), 1);
        work.ConvertInto(left, SColorThreshold{});
        PIX* kept = pixSelectByArea(page.monoPix, kSpotMinimum, 4, L_SELECT_IF_GTE, nullptr);
        int32_t differ = 0;
        for (int32_t y = 0; y < kHeight; ++y) {
          const l_uint32* line = pixGetData(kept) + y * pixGetWpl(kept);
          const uint8_t* row = left.RowAddress(y);
          for (int32_t x = 0; x < kWidth; ++x)
            differ += (GET_DATA_BIT(line, x) != 0) != (((row[x >> 3] >> (7 - (x & 7))) & 1) != 0);
        }
        pixDestroy(&kept);
        state.counters["differing"] = differ;
      });
}

void BM_Despeckle_Leptonica(benchmark::State& state) {
  Page& page = SharedPage();
  for (auto _ : state) {
    PIX* mono = pixThresholdToBinary(page.greyPix, 128);
    PIX* kept = pixSelectByArea(mono, kSpotMinimum, 4, L_SELECT_IF_GTE, nullptr);
    benchmark::DoNotOptimize(kept);
    pixDestroy(&kept);
    pixDestroy(&mono);
  }
}

BENCHMARK(BM_ConnComp_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConnComp_Leptonica)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FindShapes_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FindShapes_Leptonica)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Median3_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Median3_OpenCV)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Enhance_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Enhance_OpenCV)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Despeckle_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Despeckle_Leptonica)->Unit(benchmark::kMillisecond);

}  // namespace
