// Filters and transforms of the image commands on an A4 page at 600 dpi (4960 x 7016, 8-bit
// grey, index = darkness as scans open): lines of FreeType text with grain, against OpenCV
// on one thread. Both sides copy the page once per iteration (ours into the image it works
// on in place, OpenCV into its source).
//   GaussianBlur  GaussianBlur(5.0), 11 x 11 weights e^(-d^2 / 25)  vs GaussianBlur 11 x 11,
//                 sigma 5 / sqrt(2). Not compared: our paper (index 0) is transparent and
//                 takes no part in the colour sums, and the weights are rounded to 1/256.
//   MedianNoise   MedianFilter(5)          vs medianBlur 5; compared away from the border
//                 (OpenCV replicates the edge, ours reads white outside).
//   CustomFilter  ApplyKernel 3 x 3        vs filter2D of the same integer weights divided
//                 by their sum. Not compared: transparent paper, and our division truncates
//                 where OpenCV rounds.
//   FreeRotate    Rotate by 0.3 degrees    vs warpAffine bilinear into the grown bounds. Not
//                 compared: 16.16 fixed point against OpenCV's 1/32 pixel tables.
//   FlipHorizontal, Rotate90 (clockwise)   vs flip and rotate; compared in full.
// Counter `equal` on the references: 1 when the compared pixels agree.
#include "pixmap/core/palette.h"
#include "pixmap/core/pix_map.h"

#include "text_page.h"

#include <benchmark/benchmark.h>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <cmath>
#include <memory>
#include <numbers>
#include <random>

namespace {

using benchpage::kHeight;
using benchpage::kWidth;

const CPixMap& Page() {
  static const std::unique_ptr<CPixMap> page = [] {
    auto pm = std::make_unique<CPixMap>(plat::Rect{0, 0, kWidth, kHeight}, 8, GetSharedInvertedGrayPalette());
    benchpage::RenderTextLines(kWidth, kHeight, [&](int32_t x, int32_t y, uint8_t coverage, int32_t) {
      pm->SetPixel(x, y, coverage);
    });
    std::mt19937 rng(5);
    for (int32_t y = 0; y < kHeight; ++y) {
      uint8_t* row = pm->RowAddress(y);
      for (int32_t x = 0; x < kWidth; ++x)
        if (rng() % 16 == 0) row[x] = static_cast<uint8_t>(std::min<uint32_t>(255, row[x] + rng() % 24));
    }
    return pm;
  }();
  return *page;
}

// The page as OpenCV sees a grey scan: 255 - darkness.
const cv::Mat& PageMat() {
  static const cv::Mat mat = [] {
    cv::Mat m(kHeight, kWidth, CV_8U);
    for (int32_t y = 0; y < kHeight; ++y) {
      const uint8_t* src = Page().RowAddress(y);
      for (int32_t x = 0; x < kWidth; ++x) m.at<uint8_t>(y, x) = static_cast<uint8_t>(255 - src[x]);
    }
    return m;
  }();
  return mat;
}

// 1 when the image, as grey levels, equals the matrix inside the margin.
double Equal(const CPixMap& pm, const cv::Mat& m, int32_t margin) {
  if (pm.Width() != m.cols || pm.Height() != m.rows) return 0;
  for (int32_t y = margin; y < pm.Height() - margin; ++y) {
    const uint8_t* row = pm.RowAddress(pm.GetBounds().top + y);
    for (int32_t x = margin; x < pm.Width() - margin; ++x)
      if (255 - row[x] != m.at<uint8_t>(y, x)) return 0;
  }
  return 1;
}

template <class Pass>
void RunOurs(benchmark::State& state, Pass&& pass) {
  const CPixMap& page = Page();
  for (auto _ : state) {
    CPixMap work(page, true);
    pass(work);
    benchmark::DoNotOptimize(work.GetPixels());
  }
}

template <class Pass>
void RunOpenCV(benchmark::State& state, Pass&& pass) {
  cv::setNumThreads(1);
  const cv::Mat& page = PageMat();
  cv::Mat work, out;
  for (auto _ : state) {
    page.copyTo(work);
    pass(work, out);
    benchmark::DoNotOptimize(out.data);
  }
}

constexpr int16_t kCustom[9] = {-1, -2, -1, -2, 28, -2, -1, -2, -1};

void BM_GaussianBlur_Ours(benchmark::State& state) {
  RunOurs(state, [](CPixMap& pm) { pm.GaussianBlur(5.0); });
}
void BM_GaussianBlur_OpenCV(benchmark::State& state) {
  RunOpenCV(state, [](const cv::Mat& in, cv::Mat& out) {
    cv::GaussianBlur(in, out, cv::Size(11, 11), 5.0 / std::numbers::sqrt2);
  });
}

void BM_MedianNoise_Ours(benchmark::State& state) {
  RunOurs(state, [](CPixMap& pm) { pm.MedianFilter(5); });
}
void BM_MedianNoise_OpenCV(benchmark::State& state) {
  RunOpenCV(state, [](const cv::Mat& in, cv::Mat& out) { cv::medianBlur(in, out, 5); });
  CPixMap ours(Page(), true);
  ours.MedianFilter(5);
  cv::Mat theirs;
  cv::medianBlur(PageMat(), theirs, 5);
  state.counters["equal"] = Equal(ours, theirs, 2);
}

void BM_CustomFilter_Ours(benchmark::State& state) {
  RunOurs(state, [](CPixMap& pm) { pm.ApplyKernel(pm, kCustom, 0, 3); });
}
void BM_CustomFilter_OpenCV(benchmark::State& state) {
  cv::Mat kernel(3, 3, CV_32F);
  for (int i = 0; i < 9; ++i) kernel.at<float>(i / 3, i % 3) = kCustom[i] / 12.0f;
  RunOpenCV(state, [&](const cv::Mat& in, cv::Mat& out) { cv::filter2D(in, out, -1, kernel); });
}

constexpr double kTilt = 0.3 * std::numbers::pi / 180;

void BM_FreeRotate_Ours(benchmark::State& state) {
  RunOurs(state, [](CPixMap& pm) { pm.Rotate(kWidth / 2.0, kHeight / 2.0, kTilt); });
}
void BM_FreeRotate_OpenCV(benchmark::State& state) {
  plat::Rect grown;
  Page().RotatedBounds(kWidth / 2.0, kHeight / 2.0, kTilt, grown, true);
  RunOpenCV(state, [&](const cv::Mat& in, cv::Mat& out) {
    cv::Mat turn = cv::getRotationMatrix2D(cv::Point2f(kWidth / 2.0f, kHeight / 2.0f), -0.3, 1.0);
    turn.at<double>(0, 2) -= grown.left;
    turn.at<double>(1, 2) -= grown.top;
    cv::warpAffine(in, out, turn, cv::Size(grown.Width(), grown.Height()), cv::INTER_LINEAR,
                   cv::BORDER_CONSTANT, cv::Scalar(255));
  });
}

void BM_FlipHorizontal_Ours(benchmark::State& state) {
  RunOurs(state, [](CPixMap& pm) { pm.FlipHorizontal(); });
}
void BM_FlipHorizontal_OpenCV(benchmark::State& state) {
  RunOpenCV(state, [](const cv::Mat& in, cv::Mat& out) { cv::flip(in, out, 1); });
  CPixMap ours(Page(), true);
  ours.FlipHorizontal();
  cv::Mat theirs;
  cv::flip(PageMat(), theirs, 1);
  state.counters["equal"] = Equal(ours, theirs, 0);
}

void BM_Rotate90_Ours(benchmark::State& state) {
  RunOurs(state, [](CPixMap& pm) { pm.RotateRight(); });
}
void BM_Rotate90_OpenCV(benchmark::State& state) {
  RunOpenCV(state, [](const cv::Mat& in, cv::Mat& out) { cv::rotate(in, out, cv::ROTATE_90_CLOCKWISE); });
  CPixMap ours(Page(), true);
  ours.RotateRight();
  cv::Mat theirs;
  cv::rotate(PageMat(), theirs, cv::ROTATE_90_CLOCKWISE);
  state.counters["equal"] = Equal(ours, theirs, 0);
}

}  // namespace

BENCHMARK(BM_GaussianBlur_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GaussianBlur_OpenCV)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MedianNoise_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MedianNoise_OpenCV)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CustomFilter_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CustomFilter_OpenCV)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FreeRotate_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FreeRotate_OpenCV)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FlipHorizontal_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FlipHorizontal_OpenCV)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Rotate90_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Rotate90_OpenCV)->Unit(benchmark::kMillisecond);
