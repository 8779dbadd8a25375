// Resampling and background removal on an A4 page at 600 dpi (4960 x 7016, 32 bits): lines of
// FreeType text in several colours on tinted, grainy paper.
//   Resample<Kind><Half|Third>  ScaleInto to 2480 x 3508 and to 1653 x 2339 with each kind,
//       against Pillow's resize on RGB (run in Debian's Python started by every repetition,
//       timed there after a warm-up: manual time) and OpenCV's resize on one thread:
//         Box      BOX       INTER_AREA       Bilinear  BILINEAR  INTER_AREA
//         Hamming  HAMMING   INTER_AREA       Simple    NEAREST   INTER_NEAREST
//         Gaussian LANCZOS   INTER_AREA       Blackman  BOX       INTER_AREA
//       Counter on the references: PSNR of ours against their output (red, green, blue), in
//       dB. Ours has no half-pixel offset (output 0 sits on input 0): Pillow's PSNR is taken
//       from a resize moved onto our positions; OpenCV's keeps the offset. offset_x, offset_y:
//       where the reference's samples sit from ours, in input pixels, read from a ramp page
//       (a kernel whose end taps differ from ours shows there too). Our Simple is plain
//       nearest-neighbour on floor(i / scale), which is what INTER_NEAREST does (INTER_AREA
//       would average): both references must give Simple's very pixels, else the row is
//       skipped.
//   RemoveBackground1 (the commands' default run: mode 1, cuts 64 and 64) against the same
//       product made of Leptonica calls: grey by our weights, inverted to darkness, the
//       levels' range stretched (from its histogram), the square root and the cuts as tone
//       curves (numaGammaTRC, composed into one pixTRCMap), set as the alpha channel.
//       Counters: the share of pixels made fully transparent; on Leptonica's row also the
//       share both make transparent, the pixels whose transparency differs from ours, the
//       darkness levels (ours) they hold and the largest alpha difference. Its grey rounds
//       where ours truncates, so half of the one level on the cut falls on the other side; a
//       second level skips the row.
//   RemoveBackground3 (mode 3, the adaptive levels) alone: no reference computes them.

#include "pixmap/ops/background_remover.h"
#include "pixmap/core/pix_map.h"

#include "bench_python.h"
#include "text_page.h"

#include <benchmark/benchmark.h>
#include <leptonica/allheaders.h>
#include <unistd.h>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

using benchpage::kHeight;
using benchpage::kWidth;

struct SKind {
  const char* name;
  int16_t kind;
  const char* pillow;
  int openCV;
};
const SKind kKinds[] = {
    // OpenCV's bilinear and Lanczos keep their width when shrinking: INTER_AREA is its
    // filtered reduction.
    {"Box", 1, "BOX", cv::INTER_AREA},
    {"Bilinear", 2, "BILINEAR", cv::INTER_AREA},
    {"Gaussian", 3, "LANCZOS", cv::INTER_AREA},
    {"Hamming", 4, "HAMMING", cv::INTER_AREA},
    {"Blackman", 5, "BOX", cv::INTER_AREA},
    {"Simple", 0, "NEAREST", cv::INTER_NEAREST},
};
struct SSize {
  const char* name;
  int32_t w, h;
};
// A third as Scale gives it: ceil(edge / 3 - 0.5).
const SSize kSizes[] = {{"Half", kWidth / 2, kHeight / 2}, {"Third", 1653, 2339}};

// A fast generator for the grain of 35 million pixels.
struct SXorShift {
  uint64_t s = 88172645463325252ull;
  uint32_t operator()() {
    s ^= s << 13;
    s ^= s >> 7;
    s ^= s << 17;
    return static_cast<uint32_t>(s >> 11);
  }
};

struct SColourPage {
  CPixMap image{plat::Rect{0, 0, kWidth, kHeight}, 32};
  std::filesystem::path raw;  // the page's bytes (blue, green, red, alpha) for Python

  SColourPage() {
    // Paper tinted warm with grain, text in five inks by line.
    SXorShift rng;
    for (int32_t y = 0; y < kHeight; ++y) {
      auto* row = reinterpret_cast<SColorRGBA*>(image.RowAddress(y));
      for (int32_t x = 0; x < kWidth; ++x) {
        const uint32_t r = rng();
        const auto grain = [&](int base, int shift) {
          return static_cast<uint8_t>(base + static_cast<int>((r >> shift) % 25) - 12);
        };
        row[x] = SColorRGBA(255, grain(240, 0), grain(233, 5), grain(214, 10));
      }
    }
    const SColorRGBA inks[] = {SColorRGBA(255, 10, 10, 12), SColorRGBA(255, 20, 40, 140),
                               SColorRGBA(255, 150, 20, 25), SColorRGBA(255, 20, 100, 40),
                               SColorRGBA(255, 90, 60, 30)};
    benchpage::RenderTextLines(kWidth, kHeight, [&](int32_t x, int32_t y, uint8_t coverage, int32_t line) {
      SColorRGBA& p = reinterpret_cast<SColorRGBA*>(image.RowAddress(y))[x];
      const SColorRGBA ink = inks[line % 5];
      const auto mix = [&](uint8_t paper, uint8_t i) {
        return static_cast<uint8_t>((paper * (255 - coverage) + i * coverage) / 255);
      };
      p = SColorRGBA(255, mix(p.red, ink.red), mix(p.green, ink.green), mix(p.blue, ink.blue));
    });
    raw = std::filesystem::temp_directory_path() / ("lumi_bench_page_" + std::to_string(getpid()) + ".raw");
    std::ofstream out(raw, std::ios::binary);
    for (int32_t y = 0; y < kHeight; ++y)
      out.write(reinterpret_cast<const char*>(image.RowAddress(y)), static_cast<std::streamsize>(kWidth) * 4);
  }
  ~SColourPage() {
    std::error_code ignored;
    std::filesystem::remove(raw, ignored);
  }
  cv::Mat Mat() {
    return cv::Mat(kHeight, kWidth, CV_8UC4, image.GetPixels(), static_cast<size_t>(image.GetRowBytes()));
  }
};

SColourPage& Page() {
  static SColourPage page;
  return page;
}

// A page whose red rises along x, blue falls along x and green rises along y (5/3 a pixel,
// modulo 256): a symmetric filter gives back, on each output pixel, the input position it is
// centred on. The slope spreads the outputs' fractions; a bias of the rounding moves both
// ramps alike, a shift of the position moves them apart.
const CPixMap& Probe() {
  static const std::unique_ptr<CPixMap> probe = [] {
    auto p = std::make_unique<CPixMap>(plat::Rect{0, 0, kWidth, kHeight}, 32);
    for (int32_t y = 0; y < kHeight; ++y) {
      auto* row = reinterpret_cast<SColorRGBA*>(p->RowAddress(y));
      for (int32_t x = 0; x < kWidth; ++x)
        row[x] = SColorRGBA(255, static_cast<uint8_t>(5 * x / 3), static_cast<uint8_t>(5 * y / 3),
                            static_cast<uint8_t>(255 - 5 * x / 3));
    }
    return p;
  }();
  return *probe;
}

// How far (input pixels, x and y) the reference's samples sit from ours: the mean difference
// of the probe's positions, less the rounding's bias, away from where the ramps wrap (by
// position: a filter across the wrap gives any value) and from the edges (ours reads white
// beyond them).
std::pair<double, double> Offsets(const std::vector<uint8_t>& ours, const uint8_t* theirs, const SSize& s) {
  double sum[3] = {0, 0, 0};  // blue (falling x), green (y), red (rising x)
  int64_t count[3] = {0, 0, 0};
  if (ours.size() < static_cast<size_t>(s.w) * s.h * 4) return {0, 0};
  // Whether the ramp wraps near the input position of output i (scale: input per output).
  const auto nearWrap = [](int32_t i, double scale) {
    const double ramp = std::fmod(i * scale * 5 / 3, 256);
    return ramp < 24 || ramp > 231;
  };
  const double sx = double(kWidth) / s.w, sy = double(kHeight) / s.h;
  for (int32_t y = 8; y + 8 < s.h; ++y)
    for (int32_t x = 8; x + 8 < s.w; ++x)
      for (size_t c = 0; c < 3; ++c) {
        if (c == 1 ? nearWrap(y, sy) : nearWrap(x, sx)) continue;
        const size_t at = (static_cast<size_t>(y) * s.w + x) * 4 + c;
        sum[c] += double(theirs[at]) - ours[at];
        ++count[c];
      }
  double mean[3];
  for (size_t c = 0; c < 3; ++c) mean[c] = count[c] ? sum[c] / double(count[c]) : 0;
  const double bias = (mean[2] + mean[0]) / 2;
  return {(mean[2] - mean[0]) / 2 * 3 / 5, (mean[1] - bias) * 3 / 5};
}

// Our output of each case, of the page and of the probe (blue, green, red, alpha row by row),
// made once when a reference first needs it.
struct SOurOutput {
  std::vector<uint8_t> page, probe;
};
const SOurOutput& OurOutput(const SKind& k, const SSize& s, const std::string& key) {
  static std::map<std::string, SOurOutput> outputs;
  SOurOutput& o = outputs[key];
  if (o.page.empty()) {
    CPixMap target(plat::Rect{0, 0, s.w, s.h}, 32);
    const auto keep = [&](const CPixMap& source, std::vector<uint8_t>& out) {
      source.ScaleInto(target, k.kind, 0);
      out.resize(static_cast<size_t>(s.w) * s.h * 4);
      for (int32_t y = 0; y < s.h; ++y)
        std::memcpy(out.data() + static_cast<size_t>(y) * s.w * 4, target.RowAddress(y),
                    static_cast<size_t>(s.w) * 4);
    };
    keep(Page().image, o.page);
    keep(Probe(), o.probe);
  }
  return o;
}

void ReportOffsets(benchmark::State& state, const std::vector<uint8_t>& ours, const uint8_t* theirs,
                   const SSize& s) {
  const auto [x, y] = Offsets(ours, theirs, s);
  state.counters["offset_x"] = x;
  state.counters["offset_y"] = y;
}

double Psnr(const std::vector<uint8_t>& a, const uint8_t* b, size_t pixels) {
  if (a.size() < pixels * 4) return 0;
  double squares = 0;
  for (size_t i = 0; i < pixels; ++i)
    for (size_t c = 0; c < 3; ++c) {
      const double d = double(a[i * 4 + c]) - b[i * 4 + c];
      squares += d * d;
    }
  if (squares == 0) return 99;
  return 10 * std::log10(255.0 * 255.0 / (squares / (3.0 * pixels)));
}

void Ours(benchmark::State& state, const SKind& k, const SSize& s) {
  const CPixMap& page = Page().image;
  CPixMap target(plat::Rect{0, 0, s.w, s.h}, 32);
  for (auto _ : state) {
    page.ScaleInto(target, k.kind, 0);
    benchmark::DoNotOptimize(target.GetPixels());
  }
}

void OpenCV(benchmark::State& state, const SKind& k, const SSize& s, const std::string& key) {
  cv::setNumThreads(1);
  const cv::Mat page = Page().Mat();
  cv::Mat out;
  for (auto _ : state) {
    cv::resize(page, out, cv::Size(s.w, s.h), 0, 0, k.openCV);
    benchmark::DoNotOptimize(out.data);
  }
  const SOurOutput& ours = OurOutput(k, s, key);
  const double psnr = Psnr(ours.page, out.data, static_cast<size_t>(s.w) * s.h);
  const cv::Mat probe(kHeight, kWidth, CV_8UC4, const_cast<uint8_t*>(Probe().RowAddress(0)),
                      static_cast<size_t>(Probe().GetRowBytes()));
  cv::resize(probe, out, cv::Size(s.w, s.h), 0, 0, k.openCV);
  ReportOffsets(state, ours.probe, out.data, s);

  // Its nearest takes floor(i / scale), as ours does: the same pixels or another sampling.
  if (k.kind == 0 && psnr > 0 && psnr < 99)
    state.SkipWithError("OpenCV's nearest samples other positions than ours");
  state.counters["PSNR"] = psnr;
}

// Pillow resizes the page (RGB: on RGBA it premultiplies, which ours does not) in a fresh
// Python run for every repetition. Its PSNR comes from an untimed resize that samples where
// ours does: output pixel i centred on input pixel i / scale (our nearest takes the pixel
// floor(i / scale)), where Pillow centres it half an output pixel further; the page is padded
// by edge copies so that the shifted box stays inside.
void Pillow(benchmark::State& state, const SKind& k, const SSize& s, const std::string& key) {
  const SColourPage& page = Page();
  std::ostringstream script;
  script << "import time, numpy as np\nfrom PIL import Image\n"
         << "a = np.fromfile(\"" << page.raw.string() << "\", dtype=np.uint8).reshape(" << kHeight << ", "
         << kWidth << ", 4)[:, :, [2, 1, 0]].copy()\n"
         << "im = Image.fromarray(a, \"RGB\")\n"
         << "size, f = (" << s.w << ", " << s.h << "), Image.Resampling." << k.pillow << "\n"
         << "out = im.resize(size, f)\n"
         << "n, start = 0, time.perf_counter()\n"
         << "while n < 3:\n    out = im.resize(size, f); n += 1\n"
         << "t = (time.perf_counter() - start) / n\n"
         << "pad = 4\n"
         << "sx, sy = " << kWidth << " / size[0], " << kHeight << " / size[1]\n"
         << "centre = " << (k.kind == 0 ? "0" : "0.5") << "\n"
         << "x0, y0 = pad + centre - 0.5 * sx, pad + centre - 0.5 * sy\n"
         << "def aligned(a, name):\n"
         << "    padded = Image.fromarray(np.pad(a, ((pad, 0), (pad, 0), (0, 0)), mode=\"edge\"), \"RGB\")\n"
         << "    r = padded.resize(size, f, box=(x0, y0, x0 + " << kWidth << ", y0 + " << kHeight << "))\n"
         << "    b = np.asarray(r)[:, :, [2, 1, 0]]\n"
         << "    np.dstack([b, np.full(b.shape[:2], 255, np.uint8)]).tofile(name)\n"
         << "aligned(a, \"out.raw\")\n"
         << "probe = np.zeros_like(a)\n"
         << "probe[:, :, 0] = (np.arange(" << kWidth << ") * 5 // 3 % 256)[None, :]\n"
         << "probe[:, :, 1] = (np.arange(" << kHeight << ") * 5 // 3 % 256)[:, None]\n"
         << "probe[:, :, 2] = 255 - probe[:, :, 0]\n"
         << "aligned(probe, \"probe.raw\")\n"
         << "print(t)\n";
  const PythonTempDir dir;
  std::istringstream in(RunPythonScriptIn(dir, script.str(), {}));
  double seconds = 0;
  if (!(in >> seconds) || seconds <= 0) {
    state.SkipWithError("Pillow is not installed for /usr/bin/python3");
    return;
  }
  for (auto _ : state) state.SetIterationTime(seconds);
  std::vector<uint8_t> theirs(static_cast<size_t>(s.w) * s.h * 4);
  std::ifstream out(dir.Path() / "out.raw", std::ios::binary);
  out.read(reinterpret_cast<char*>(theirs.data()), static_cast<std::streamsize>(theirs.size()));
  const SOurOutput& ours = OurOutput(k, s, key);
  const double psnr = Psnr(ours.page, theirs.data(), static_cast<size_t>(s.w) * s.h);
  std::ifstream probe(dir.Path() / "probe.raw", std::ios::binary);
  probe.read(reinterpret_cast<char*>(theirs.data()), static_cast<std::streamsize>(theirs.size()));
  ReportOffsets(state, ours.probe, theirs.data(), s);
  // Nearest pixels on the same positions are the same pixels: anything less means the moved
  // resize does not sample where ours does, and no PSNR of this run means anything.
  if (k.kind == 0 && psnr > 0 && psnr < 99)
    state.SkipWithError("Pillow's moved resize samples other positions than ours");
  state.counters["PSNR"] = psnr;
}

[[maybe_unused]] const bool registered = [] {
  for (const SKind& k : kKinds)
    for (const SSize& s : kSizes) {
      const std::string key = std::string(k.name) + s.name;
      const std::string base = "BM_Resample" + key;
      benchmark::RegisterBenchmark((base + "_Ours").c_str(), [&k, &s, key](benchmark::State& st) {
        Ours(st, k, s);
      })->Unit(benchmark::kMillisecond);
      benchmark::RegisterBenchmark((base + "_Pillow").c_str(),
                                   [&k, &s, key](benchmark::State& st) { Pillow(st, k, s, key); })
          ->UseManualTime()
          ->Iterations(3)
          ->Unit(benchmark::kMillisecond);
      benchmark::RegisterBenchmark((base + "_OpenCV").c_str(), [&k, &s, key](benchmark::State& st) {
        OpenCV(st, k, s, key);
      })->Unit(benchmark::kMillisecond);
    }
  return true;
}();

double ClearPercent(const CPixMap& pm) {
  int64_t clear = 0;
  for (int32_t y = 0; y < pm.Height(); ++y) {
    const auto* row = reinterpret_cast<const SColorRGBA*>(pm.RowAddress(y));
    for (int32_t x = 0; x < pm.Width(); ++x) clear += row[x].alpha == 0;
  }
  return 100.0 * static_cast<double>(clear) / (double(pm.Width()) * pm.Height());
}

void RemoveBackgroundOurs(benchmark::State& state, int32_t mode) {
  const CPixMap& page = Page().image;
  CPixMap work(page, true);
  SRemoveBackgroundOptions options = kDefaultRemoveBackgroundOptions;
  options.mode = mode;
  for (auto _ : state) {
    state.PauseTiming();
    work.CopyFrom(page);
    state.ResumeTiming();
    work.RemoveBackground(options, nullptr);
    benchmark::DoNotOptimize(work.GetPixels());
  }
  state.counters["clear_percent"] = ClearPercent(work);
}

void BM_RemoveBackground1_Ours(benchmark::State& state) { RemoveBackgroundOurs(state, 1); }
void BM_RemoveBackground3_Ours(benchmark::State& state) { RemoveBackgroundOurs(state, 3); }

// The page as Leptonica's 32-bit RGBA (red in the top byte).
PIX* LeptonicaPage() {
  const CPixMap& page = Page().image;
  PIX* pix = pixCreate(kWidth, kHeight, 32);
  pixSetSpp(pix, 4);
  for (int32_t y = 0; y < kHeight; ++y) {
    l_uint32* line = pixGetData(pix) + static_cast<ptrdiff_t>(y) * pixGetWpl(pix);
    const auto* row = reinterpret_cast<const SColorRGBA*>(page.RowAddress(y));
    for (int32_t x = 0; x < kWidth; ++x)
      composeRGBAPixel(row[x].red, row[x].green, row[x].blue, row[x].alpha, line + x);
  }
  return pix;
}

// Our remover's levels through Leptonica, written into rgba's alpha.
void LeptonicaRemoveBackground(PIX* rgba, int32_t lowCut, int32_t highCut) {
  PIX* dark = pixConvertRGBToGray(rgba, 77.f / 255, 150.f / 255, 28.f / 255);
  pixInvert(dark, dark);
  // The range of levels each held by more than one pixel in 2550.
  NUMA* histogram = pixGetGrayHistogram(dark, 1);
  const auto common = static_cast<l_int32>(std::max<int64_t>(1, int64_t{kWidth} * kHeight / 2550));
  l_int32 lo = 255, hi = 0;
  for (l_int32 v = 0; v < 256; ++v) {
    l_int32 count = 0;
    numaGetIValue(histogram, v, &count);
    if (count > common) {
      lo = std::min(lo, v);
      hi = std::max(hi, v);
    }
  }
  NUMA* stretch = lo < hi ? numaGammaTRC(1.0f, lo, hi) : numaGammaTRC(1.0f, 0, 255);
  NUMA* root = numaGammaTRC(2.0f, 0, 255);
  NUMA* cut = numaGammaTRC(1.0f, lowCut, 255 - highCut);
  NUMA* curve = numaCreate(256);
  for (l_int32 v = 0; v < 256; ++v) {
    l_int32 a = 0, b = 0, c = 0;
    numaGetIValue(stretch, v, &a);
    numaGetIValue(root, a, &b);
    numaGetIValue(cut, b, &c);
    numaAddNumber(curve, static_cast<l_float32>(c));
  }
  pixTRCMap(dark, nullptr, curve);
  pixSetRGBComponent(rgba, dark, L_ALPHA_CHANNEL);
  for (NUMA* n : {histogram, stretch, root, cut, curve}) numaDestroy(&n);
  pixDestroy(&dark);
}

void BM_RemoveBackground1_Leptonica(benchmark::State& state) {
  const SRemoveBackgroundOptions& options = kDefaultRemoveBackgroundOptions;
  PIX* page = LeptonicaPage();
  PIX* work = pixCopy(nullptr, page);
  for (auto _ : state) {
    state.PauseTiming();
    pixCopy(work, page);
    state.ResumeTiming();
    LeptonicaRemoveBackground(work, options.lowCut, options.highCut);
    benchmark::DoNotOptimize(pixGetData(work));
  }
  CPixMap ours(Page().image, true);
  ours.RemoveBackground(options, nullptr);
  int64_t clear = 0, both = 0, differ = 0;
  int32_t largest = 0;
  bool differingLevels[256] = {};
  for (int32_t y = 0; y < kHeight; ++y) {
    const l_uint32* line = pixGetData(work) + static_cast<ptrdiff_t>(y) * pixGetWpl(work);
    const auto* source = reinterpret_cast<const SColorRGBA*>(Page().image.RowAddress(y));
    const auto* row = reinterpret_cast<const SColorRGBA*>(ours.RowAddress(y));
    for (int32_t x = 0; x < kWidth; ++x) {
      const int32_t alpha = static_cast<int32_t>(line[x] & 0xff);
      clear += alpha == 0;
      both += alpha == 0 && row[x].alpha == 0;
      if ((alpha == 0) != (row[x].alpha == 0)) {
        ++differ;
        differingLevels[ColorDarkness(source[x])] = true;
      }
      largest = std::max(largest, std::abs(alpha - row[x].alpha));
    }
  }
  pixDestroy(&work);
  pixDestroy(&page);
  state.counters["clear_percent"] = 100.0 * static_cast<double>(clear) / (double(kWidth) * kHeight);
  state.counters["clear_both_percent"] = 100.0 * static_cast<double>(both) / (double(kWidth) * kHeight);
  state.counters["clear_differs"] = static_cast<double>(differ);
  state.counters["alpha_largest_difference"] = largest;
  // Its grey rounds where ours truncates, which moves half the pixels of one darkness level
  // across the cut; pixels of any other level cleared differently mean another mask.
  const auto levels = std::count(std::begin(differingLevels), std::end(differingLevels), true);
  state.counters["clear_differs_levels"] = static_cast<double>(levels);
  if (levels > 1) state.SkipWithError("Leptonica's mask is not ours");
}

BENCHMARK(BM_RemoveBackground1_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RemoveBackground1_Leptonica)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RemoveBackground3_Ours)->Unit(benchmark::kMillisecond);

}  // namespace
