// Tools' filters and transforms on a 600-dpi A4 page of 8-bit grey (4960 x 7016, text_sheets.h),
// each the whole command through Run on an image view (parameters, target, the pass, the undo
// record), against OpenCV's bare call plus one copy of the image, one thread:
//   GaussianBlur   radius 5.0 pixels      cv::GaussianBlur, sigma 5
//   MedianNoise    radius 2 (window 5)    cv::medianBlur 5
//   CustomFilter   0 1 0 / 1 4 1 / 0 1 0  cv::filter2D of the same weights over their sum
//   FreeRotate     0.3 degrees            cv::warpAffine, bilinear, into the grown bounds
//   FlipHorizontal                        cv::flip
//   Rotate90       clockwise              cv::rotate
// and the Gaussian Blur dialog's preview of an 800 x 600 view (GaussianPreview); the Image menu's
//   ImageSize      50 %, bilinear         cv::resize INTER_LINEAR
//   ColorMode      a 2480 x 3508 32-bit page to 8-bit grey    cv::cvtColor BGRA2GRAY BM_<Case>_Pass
// times the library's bare call on a copy of the page: Ours minus Pass is what the command adds.
#include <benchmark/benchmark.h>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <cmath>
#include <cstring>
#include <memory>

#include "editor/actions/color_mode.h"
#include "editor/actions/filter_actions.h"
#include "editor/actions/size_actions.h"
#include "editor/actions/transform_actions.h"
#include "editor/views/import_view.h"
#include "editor/views/targets.h"
#include "font_world.h"
#include "imagedoc/dialogs/new_image_dialogs.h"
#include "pixmap/core/palette.h"
#include "pixmap/core/pix_map.h"
#include "platform/core/app_settings.h"
#include "text_sheets.h"

namespace {

// Both are even, so the colour page below gets exact halves, 2480 x 3508. The pixmap and the
// OpenCV matrix are built to this size whatever the size of the scanned sheet.
constexpr int32_t kWidth = 4960, kHeight = 7016;

// One page in two encodings of the same picture. The pixmap stores darkness through an inverted
// grey palette, so index 0 is white paper; the matrix stores brightness, so paper is 255. A
// darkness of 200 is index 200 in one and 55 in the other.
struct Page {
  std::unique_ptr<CPixMap> grey;
  cv::Mat mat;  // the same grey values, 255 - darkness

  Page() {
    const auto sheet = textsheets::ScannedPage(39);
    grey = std::make_unique<CPixMap>(plat::Rect{0, 0, kWidth, kHeight}, 8, GetSharedInvertedGrayPalette());
    mat = cv::Mat(kHeight, kWidth, CV_8UC1, cv::Scalar(255));
    // The sheet may be smaller or larger than the page. What lies beyond is cut off, and what is
    // lacking stays paper: 0 in the pixmap by the memset, 255 in the matrix by its initial fill.
    const int32_t rows = std::min(kHeight, sheet->Height()), columns = std::min(kWidth, sheet->Width());
    for (int32_t y = 0; y < kHeight; ++y) {
      uint8_t* row = grey->RowAddress(y);
      std::memset(row, 0, kWidth);
      if (y >= rows) continue;
      // The sheet's rows are packed at its own width, so the offset steps by that width and not by
      // the page's.
      const uint8_t* dark = sheet->darkness.data() + static_cast<size_t>(y) * sheet->Width();
      std::memcpy(row, dark, static_cast<size_t>(columns));
      for (int32_t x = 0; x < columns; ++x) mat.at<uint8_t>(y, x) = static_cast<uint8_t>(255 - dark[x]);
    }
  }
};

Page& SharedPage() {
  // Built on the first call and never freed, so no static destructor runs on it at exit. The
  // callers first reach it with the timer stopped or before their loop, which keeps the rendering
  // of the page out of the timings.
  static Page* page = new Page;
  return *page;
}

// The command without its dialog: the parameters as set.
template <class Action>
class Asked : public Action {
public:
  using Action::Action;
  // Returning true stands for a confirmed dialog. The values come from the shared parameter
  // structs, so a benchmark must fill those before it runs the action.
  bool AskParameters() override { return true; }
};

// Times the whole command. The target and the action are built, run and destroyed inside the timed
// part; only the fresh page copy is made with the timer stopped.
template <class Action>
void RunOurs(benchmark::State& state) {
  plat::ScopedAppSettings settings;
  // This is a process-wide OpenCV setting, so it is repeated in every runner and the result does
  // not depend on which benchmark ran first.
  cv::setNumThreads(1);
  CImageDocView view;
  for (auto _ : state) {
    state.PauseTiming();
    // Run changes the view's image, so each iteration needs an untouched page; otherwise the
    // second one would blur or turn the result of the first.
    view.SetImage(std::make_unique<CPixMap>(*SharedPage().grey, true));
    state.ResumeTiming();
    CEZVFullImageTarget target(&view, false);
    Asked<Action> action(&target);
    action.Run();
    // The image is asked of the view again, because a pointer taken before Run might no longer be
    // the view's image.
    benchmark::DoNotOptimize(view.GetImage()->RowAddress(0));
  }
}

// The action's library call alone, with the arguments Run would give it.
template <class Action>
void RunPass(benchmark::State& state) {
  cv::setNumThreads(1);
  // There is no target, so only the processing call may be used on this action, not Run. One
  // action serves all iterations.
  Action action(nullptr);
  for (auto _ : state) {
    state.PauseTiming();
    CPixMap copy(*SharedPage().grey, true);
    // The region is filled in by hand, since Run is not there to do it. It covers the whole copy.
    action.region = copy.GetBounds();
    state.ResumeTiming();
    action.ProcessInPlace(&copy, nullptr);
    benchmark::DoNotOptimize(copy.RowAddress(0));
  }
}

// Takes the OpenCV call as a callable from source to result. The clone is timed on purpose, as the
// one copy the command is compared with, and the result starts empty each time, so its allocation
// is timed too.
template <class Pass>
void RunOpenCV(benchmark::State& state, Pass pass) {
  cv::setNumThreads(1);
  const cv::Mat& src = SharedPage().mat;
  for (auto _ : state) {
    cv::Mat copy = src.clone();
    cv::Mat out;
    pass(copy, out);
    benchmark::DoNotOptimize(out.data);
  }
}

void BM_GaussianBlur_Ours(benchmark::State& state) {
  // The radius is in tenths of a pixel: 50 is the 5.0 given to OpenCV as sigma. It is set in each
  // benchmark, so a filtered run of a single row works as well.
  FilterParameters().gaussianRadius = 50;
  RunOurs<CImageGaussianBlurAction>(state);
}
void BM_GaussianBlur_Pass(benchmark::State& state) {
  FilterParameters().gaussianRadius = 50;
  RunPass<CImageGaussianBlurAction>(state);
}
void BM_GaussianBlur_OpenCV(benchmark::State& state) {
  // An empty size lets OpenCV derive the kernel from sigma; for 8-bit pixels that is 5 x 3 x 2 + 1
  // = 31 taps each way.
  RunOpenCV(state, [](const cv::Mat& in, cv::Mat& out) { cv::GaussianBlur(in, out, cv::Size(0, 0), 5.0); });
}

void BM_MedianNoise_Ours(benchmark::State& state) {
  FilterParameters().medianRadius = 2;
  RunOurs<CImageMedianFilterAction>(state);
}
void BM_MedianNoise_Pass(benchmark::State& state) {
  FilterParameters().medianRadius = 2;
  RunPass<CImageMedianFilterAction>(state);
}
void BM_MedianNoise_OpenCV(benchmark::State& state) {
  // OpenCV takes the full window rather than the radius: 2 x 2 + 1 = 5.
  RunOpenCV(state, [](const cv::Mat& in, cv::Mat& out) { cv::medianBlur(in, out, 5); });
}

void BM_CustomFilter_Ours(benchmark::State& state) {
  // No weights are set here: the reset leaves the default ones, and the OpenCV kernel below has to
  // match them for the rows to be comparable.
  ResetFilterParameters();
  RunOurs<CImageCustomFilterAction>(state);
}
void BM_CustomFilter_Pass(benchmark::State& state) {
  ResetFilterParameters();
  RunPass<CImageCustomFilterAction>(state);
}
void BM_CustomFilter_OpenCV(benchmark::State& state) {
  // The weights add up to 4 + 4 x 1 = 8, so dividing by 8 keeps flat areas as they are: (4 x 200 +
  // 4 x 200) / 8 = 200. The kernel is symmetric, so it makes no difference that filter2D
  // correlates instead of convolving.
  const cv::Mat kernel = (cv::Mat_<float>(3, 3) << 0, 1, 0, 1, 4, 1, 0, 1, 0) / 8.0f;
  RunOpenCV(state, [&](const cv::Mat& in, cv::Mat& out) { cv::filter2D(in, out, -1, kernel); });
}

void BM_FreeRotate_Ours(benchmark::State& state) {
  TransformParameters().rotateAngle = 0.3;
  RunOurs<CImageFreeRotateAction>(state);
}
void BM_FreeRotate_Pass(benchmark::State& state) {
  TransformParameters().rotateAngle = 0.3;
  RunPass<CImageFreeRotateAction>(state);
}
void BM_FreeRotate_OpenCV(benchmark::State& state) {
  RunOpenCV(state, [](const cv::Mat& in, cv::Mat& out) {
    // Pixel centres lie on whole coordinates in OpenCV, hence the half pixel taken off: the page's
    // centre is (2479.5, 3507.5).
    const cv::Point2f centre(in.cols * 0.5f - 0.5f, in.rows * 0.5f - 0.5f);
    // OpenCV counts positive angles anticlockwise, so the minus turns the page clockwise.
    cv::Mat m = cv::getRotationMatrix2D(centre, -0.3, 1.0);
    // The turned page needs more room: 4960 cos 0.3° + 7016 sin 0.3° is about 4996.7 wide, and the
    // height comes to about 7041.9. The size is rounded to 4997 x 7042 when warpAffine takes it.
    const cv::Rect2f box = cv::RotatedRect(centre, cv::Size2f(in.size()), -0.3f).boundingRect2f();
    // Shifts the result so that the page's centre lands at half the box's size, about 18.8 pixels
    // right and 13.4 down. Without it the grown corners would be cut off at the top and left.
    m.at<double>(0, 2) += box.width / 2.0 - centre.x;
    m.at<double>(1, 2) += box.height / 2.0 - centre.y;
    // Corners the page does not cover are filled with 255, which is paper in this matrix.
    cv::warpAffine(in, out, m, box.size(), cv::INTER_LINEAR, cv::BORDER_CONSTANT, cv::Scalar(255));
  });
}

void BM_FlipHorizontal_Ours(benchmark::State& state) { RunOurs<CImageFlipHorizontalAction>(state); }
void BM_FlipHorizontal_Pass(benchmark::State& state) { RunPass<CImageFlipHorizontalAction>(state); }
void BM_FlipHorizontal_OpenCV(benchmark::State& state) {
  // A positive flip code mirrors left to right; 0 would mirror top to bottom.
  RunOpenCV(state, [](const cv::Mat& in, cv::Mat& out) { cv::flip(in, out, 1); });
}

void BM_Rotate90_Ours(benchmark::State& state) { RunOurs<CImageRotate90Action>(state); }
void BM_Rotate90_Pass(benchmark::State& state) { RunPass<CImageRotate90Action>(state); }
void BM_Rotate90_OpenCV(benchmark::State& state) {
  RunOpenCV(state, [](const cv::Mat& in, cv::Mat& out) { cv::rotate(in, out, cv::ROTATE_90_CLOCKWISE); });
}

// What the dialog computes after a pause: the action on the view's part of the page.
void BM_GaussianPreview_Ours(benchmark::State& state) {
  plat::ScopedAppSettings settings;
  FilterParameters().gaussianRadius = 50;
  CImageDocView view;
  view.SetImage(std::make_unique<CPixMap>(*SharedPage().grey, true));
  CEZVFullImageTarget target(&view, false);
  CImageGaussianBlurAction action(&target);
  // 800 x 600 pixels well inside the page, so the blur has real neighbours on every side.
  const plat::Rect visible{2000, 3000, 2800, 3600};
  for (auto _ : state) {
    // The preview comes back as a new pixmap owned by the caller, and its release is timed too.
    // The same page serves every iteration, so nothing is copied again.
    std::unique_ptr<CPixMap> preview(action.MakePreview(*view.GetImage(), visible));
    benchmark::DoNotOptimize(preview.get());
  }
}

// ---- Image menu ----

class HalfSize : public CImageSizeAction {
public:
  using CImageSizeAction::CImageSizeAction;
  // The factors are members of the action rather than shared settings, so they are set here, at
  // the point where the dialog would have given them. Half of 4960 x 7016 is 2480 x 3508.
  bool AskParameters() override {
    xFactor = yFactor = 0.5;
    return true;
  }
};

void BM_ImageSize_Ours(benchmark::State& state) {
  plat::ScopedAppSettings settings;
  ImageSizeSettings().resample = 3;
  CImageDocView view;
  for (auto _ : state) {
    state.PauseTiming();
    view.SetImage(std::make_unique<CPixMap>(*SharedPage().grey, true));
    state.ResumeTiming();
    CImgResizeTarget target(&view);
    HalfSize(&target).Run();
    benchmark::DoNotOptimize(view.GetImage()->RowAddress(0));
  }
  // The settings are shared by the whole program, so the resample mode is put back for whatever
  // runs next.
  ResetSizeSettings();
}
void BM_ImageSize_OpenCV(benchmark::State& state) {
  // With an empty size, resize works out the result's size from the two factors.
  RunOpenCV(state, [](const cv::Mat& in, cv::Mat& out) { cv::resize(in, out, cv::Size(), 0.5, 0.5, cv::INTER_LINEAR); });
}

// The page's top-left quarter in ink of a colour, with its paper half transparent.
struct ColourPage {
  std::unique_ptr<CPixMap> image;
  cv::Mat mat;
  ColourPage() {
    constexpr int32_t w = kWidth / 2, h = kHeight / 2;
    image = std::make_unique<CPixMap>(plat::Rect{0, 0, w, h}, 32);
    mat = cv::Mat(h, w, CV_8UC4);
    const CPixMap& grey = *SharedPage().grey;
    for (int32_t y = 0; y < h; ++y) {
      const uint8_t* dark = grey.RowAddress(y);
      for (int32_t x = 0; x < w; ++x) {
        const uint32_t d = dark[x];
        // The word is alpha, red, green, blue from the top byte down. Darkness 200 gives
        // 0xff379bbd, an opaque bluish ink; bare paper, 0, gives 0x80ffffff, half-transparent
        // white. Darkness 128 still counts as paper.
        const uint32_t word = (d > 128 ? 0xff000000u : 0x80000000u) | (255 - d) << 16 | (255 - d / 2) << 8 | (255 - d / 3);
        image->SetPixel(x, y, word);
        // Lowest byte first yields blue, green, red, alpha, the channel order the BGRA conversion
        // expects.
        mat.at<cv::Vec4b>(y, x) = cv::Vec4b(static_cast<uint8_t>(word), static_cast<uint8_t>(word >> 8),
                                             static_cast<uint8_t>(word >> 16), static_cast<uint8_t>(word >> 24));
      }
    }
  }
};

ColourPage& SharedColourPage() {
  static ColourPage* page = new ColourPage;
  return *page;
}

void BM_ColorMode_Ours(benchmark::State& state) {
  plat::ScopedAppSettings settings;
  FontWorld world;
  SColorModeValues& v = ColorModeValues();
  v.mode = 2;
  v.depth = 8;
  // The index refers to the tables of the local world, which is declared before the view and so
  // outlives it.
  v.colorTable = world.tables.DefaultIndex(8, true);
  v.adaptive = 0;
  CImageDocView view;
  for (auto _ : state) {
    state.PauseTiming();
    view.SetImage(std::make_unique<CPixMap>(*SharedColourPage().image, true));
    state.ResumeTiming();
    CImageReplaceTarget target(&view);
    Asked<CImageChangeColorAction>(&target).Run();
    benchmark::DoNotOptimize(view.GetImage()->RowAddress(0));
  }
  // Assigns through the reference, so the shared values return to their defaults before the world
  // that gave the table index is gone.
  v = SColorModeValues{};
}
// Has its own loop because RunOpenCV reads the grey page; clone and allocation are timed the same
// way. The conversion ignores alpha, so the half-transparent paper comes out as plain white.
void BM_ColorMode_OpenCV(benchmark::State& state) {
  cv::setNumThreads(1);
  const cv::Mat& src = SharedColourPage().mat;
  for (auto _ : state) {
    cv::Mat copy = src.clone();
    cv::Mat out;
    cv::cvtColor(copy, out, cv::COLOR_BGRA2GRAY);
    benchmark::DoNotOptimize(out.data);
  }
}

}  // namespace

// Page copies made with the timer stopped do not count towards the library's minimum time, so a
// count chosen automatically could make the real run far longer. The fixed count bounds it.
BENCHMARK(BM_GaussianBlur_Ours)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_GaussianBlur_Pass)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_GaussianBlur_OpenCV)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MedianNoise_Ours)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_MedianNoise_Pass)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_MedianNoise_OpenCV)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CustomFilter_Ours)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_CustomFilter_Pass)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_CustomFilter_OpenCV)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FreeRotate_Ours)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_FreeRotate_Pass)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_FreeRotate_OpenCV)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FlipHorizontal_Ours)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_FlipHorizontal_Pass)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_FlipHorizontal_OpenCV)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Rotate90_Ours)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_Rotate90_Pass)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_Rotate90_OpenCV)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GaussianPreview_Ours)->Unit(benchmark::kMillisecond)->Iterations(5);
// This case and the colour mode have no Pass row, so the command's own share cannot be read off by
// subtraction here.
BENCHMARK(BM_ImageSize_Ours)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ImageSize_OpenCV)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ColorMode_Ours)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ColorMode_OpenCV)->Unit(benchmark::kMillisecond);
