// Adaptive palettes of 16 and 256 colours for the photographs of scikit-image (astronaut,
// coffee, chelsea): ours (quality types 1 and 3) builds the palette and maps every pixel into
// an 8-bit image with it; Pillow's quantize does the same with median cut and with the fast
// octree, undithered. Pillow runs in Debian's Python started by the benchmark and is timed
// there after a warm-up (manual time), anew in every repetition. Counter: PSNR over red,
// green and blue in dB.

#include "pixmap/colour/color_quantizer.h"
#include "pixmap/core/pix_map.h"

#include "bench_python.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Each row picks a photograph by its index into kPhotos, and GetPhoto fetches it through Python
// once and keeps it for the later rows. Ours times palette building and mapping in process, then
// scores the last mapped image with Psnr. Pillow gets both its time and its PSNR from PillowRun
// and only hands the numbers to the benchmark library. The two scores compare because both average
// the squared error over all pixels and three channels against the same photograph.
const char* const kPhotos[] = {"astronaut", "coffee", "chelsea"};
const char* const kMethods[] = {"MEDIANCUT", "FASTOCTREE"};


// The same pixels twice: rgb holds three bytes per pixel, row by row, as the reference for Psnr,
// and image is the 32-bit copy that is quantized.
struct Photo {
  int32_t w = 0, h = 0;
  std::vector<uint8_t> rgb;
  std::unique_ptr<CPixMap> image;
};

const Photo& GetPhoto(int index) {
  static std::array<Photo, 3> photos;
  Photo& p = photos[static_cast<size_t>(index)];
  // A set image marks a slot as loaded, so Python runs once per photograph.
  if (p.image) return p;
  std::istringstream in(RunPythonScript(std::string("from skimage import data; im = data.") + kPhotos[index] +
                                            "(); print(im.shape[1], im.shape[0], im.tobytes().hex())",
                                        {}));
  std::string hex;
  in >> p.w >> p.h >> hex;
  p.image = std::make_unique<CPixMap>(plat::Rect{0, 0, p.w, p.h}, 32);
  // Two hex digits make one byte, so "ff" becomes 255; the i + 1 bound drops an unpaired last
  // digit.
  for (size_t i = 0; i + 1 < hex.size(); i += 2)
    p.rgb.push_back(static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  for (int32_t y = 0; y < p.h; ++y)
    for (int32_t x = 0; x < p.w; ++x) {
      const uint8_t* c = &p.rgb[(static_cast<size_t>(y) * p.w + x) * 3];
      p.image->SetPixel(x, y, 0xff000000u | uint32_t{c[0]} << 16 | uint32_t{c[1]} << 8 | c[2]);
    }
  return p;
}

// Looks each mapped pixel up as a colour before comparing. If every channel is off by 5, the mean
// square is 25 and the result 10 * log10(65025 / 25), about 34.2 dB; a perfect match divides by
// zero and gives infinity.
double Psnr(const Photo& photo, const CPixMap& mapped) {
  double squares = 0;
  for (int32_t y = 0; y < photo.h; ++y)
    for (int32_t x = 0; x < photo.w; ++x) {
      const SColorRGBA m = mapped.PixelToColor(mapped.GetPixel(x, y));
      const uint8_t* c = &photo.rgb[(static_cast<size_t>(y) * photo.w + x) * 3];
      for (int d : {c[0] - m.red, c[1] - m.green, c[2] - m.blue}) squares += double(d) * d;
    }
  return 10 * std::log10(255.0 * 255.0 / (squares / (3.0 * photo.w * photo.h)));
}

// The photograph and the row buffer are prepared before the loop, so loading is not timed.
void Ours(benchmark::State& state, int16_t colours) {
  const Photo& photo = GetPhoto(static_cast<int>(state.range(0)));
  const auto type = static_cast<int16_t>(state.range(1));
  const SColorRGBA white = SColorRGBA::FromWord(0xffffffffu);
  std::vector<SColorRGBA> row(static_cast<size_t>(photo.w));
  // Declared outside the loop so that the last iteration's image is still there for the PSNR.
  std::unique_ptr<CPixMap> mapped;
  for (auto _ : state) {
    // A new quantizer in each iteration keeps its construction and the feeding of the image inside
    // the measured time.
    CNeuralQuantizator q(photo.w * photo.h);
    q.AddImage(*photo.image, white);
    mapped = std::make_unique<CPixMap>(photo.image->GetBounds(), 8, q.GetPalette(colours, type, white));
    for (int32_t y = 0; y < photo.h; ++y) {
      photo.image->GetRowRGBA(0, y, photo.w, row.data());
      mapped->PutRowRGBA(0, y, photo.w, row.data());
    }
    benchmark::DoNotOptimize(mapped->GetPixels());
  }
  state.counters["PSNR"] = Psnr(photo, *mapped);
  state.SetLabel(kPhotos[state.range(0)]);
}

// Seconds per quantize and the PSNR, from a fresh Python run.
std::pair<double, double> PillowRun(int photo, int colours, int method) {
  // The script warms up twice, then repeats until it has both three runs and one second: at 0.4 s
  // a run it stops after 3, at 5 ms after about 200. The conversion to float64 keeps the
  // differences from wrapping as bytes would.
  std::ostringstream script;
  script << "import time, numpy as np\nfrom PIL import Image\nfrom skimage import data\n"
         << "img = data." << kPhotos[photo] << "()\npil = Image.fromarray(img)\n"
         << "q = lambda: pil.quantize(colors=" << colours << ", method=Image.Quantize." << kMethods[method]
         << ", dither=Image.Dither.NONE)\n"
         << "for _ in range(2): out = q()\n"
         << "n, start = 0, time.perf_counter()\n"
         << "while n < 3 or time.perf_counter() - start < 1.0:\n    out = q(); n += 1\n"
         << "t = (time.perf_counter() - start) / n\n"
         << "mse = np.mean((np.asarray(out.convert(\"RGB\"), dtype=np.float64) - img) ** 2)\n"
         << "print(t, 10 * np.log10(255.0 ** 2 / mse))\n";
  std::istringstream in(RunPythonScript(script.str(), {}));
  // Empty output leaves both zeros in place, which Pillow takes as a failed run.
  double seconds = 0, psnr = 0;
  in >> seconds >> psnr;
  return {seconds, psnr};
}

void Pillow(benchmark::State& state, int colours, int method) {
  const auto [seconds, psnr] = PillowRun(static_cast<int>(state.range(0)), colours, method);
  if (seconds <= 0) {
    state.SkipWithError("Pillow or scikit-image is not installed for /usr/bin/python3");
    return;
  }
  // Every iteration reports the same mean, since the measuring was done in Python before the loop.
  for (auto _ : state) state.SetIterationTime(seconds);
  state.counters["PSNR"] = psnr;
  state.SetLabel(kPhotos[state.range(0)]);
}

void BM_Quantize16_Ours(benchmark::State& state) { Ours(state, 16); }
void BM_Quantize256_Ours(benchmark::State& state) { Ours(state, 256); }
// The last argument indexes kMethods: 0 is median cut, 1 the fast octree.
void BM_Quantize16_PillowMedianCut(benchmark::State& state) { Pillow(state, 16, 0); }
void BM_Quantize256_PillowMedianCut(benchmark::State& state) { Pillow(state, 256, 0); }
void BM_Quantize16_PillowFastOctree(benchmark::State& state) { Pillow(state, 16, 1); }
void BM_Quantize256_PillowFastOctree(benchmark::State& state) { Pillow(state, 256, 1); }

// Arguments: photograph 0..2, and for ours the quality type.
void OursArgs(benchmark::internal::Benchmark* b) {
  // Three photographs by two types give six rows per benchmark, read back as range(0) and
  // range(1).
  for (int photo = 0; photo < 3; ++photo)
    for (int type : {1, 3}) b->Args({photo, type});
  b->Unit(benchmark::kMillisecond);
}
void PillowArgs(benchmark::internal::Benchmark* b) {
  for (int photo = 0; photo < 3; ++photo) b->Args({photo});
  // The fixed iteration count stops the library from calling the function again with growing
  // counts to find one, which would start Python each time.
  b->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_Quantize16_Ours)->Apply(OursArgs);
BENCHMARK(BM_Quantize16_PillowMedianCut)->Apply(PillowArgs);
BENCHMARK(BM_Quantize16_PillowFastOctree)->Apply(PillowArgs);
BENCHMARK(BM_Quantize256_Ours)->Apply(OursArgs);
BENCHMARK(BM_Quantize256_PillowMedianCut)->Apply(PillowArgs);
BENCHMARK(BM_Quantize256_PillowFastOctree)->Apply(PillowArgs);

}  // namespace
