// The resampling kernels, their contributor tables and the two passes of TSmartScale; the
// simple scaler. The passes themselves run through the prepared rows of resample_rows.h.
#include "pixmap/geometry/smart_scale.h"

#include "pixmap/core/pix_map.h"
#include "pixmap/geometry/resample_kernels.h"
#include "pixmap/geometry/resample_rows.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

// Turns a kernel function into tables of weights and applies them to rows and columns of pixels,
// with a plain pixel-picking scaler beside it. ResampleByKind chooses the kernel type;
// TSmartScale::Scale builds a table for each direction whose size changes and hands both to
// CResampler, which writes the output. CalcContributionTable samples the Filter functions and
// normalises the result, so a kernel's shape matters and its height does not. ApplyContributor is
// the reference arithmetic in doubles, used where a pass has no prepared table.
double CBoxFilter::Filter(double x) const { return std::fabs(x) <= width ? 1 : 0; }

// The peak is width rather than 1, which is harmless because the table divides by the sum of the
// weights.
double CBilinearFilter::Filter(double x) const {
  const double a = std::fabs(x);
  return a < width ? width - a : 0;
}

double CGaussianFilter::Filter(double x) const { return std::fabs(x) > width ? 0 : std::exp(-x * x / 2); }

double CHammingFilter::Filter(double x) const {
  if (std::fabs(x) > width) return 0;
  const double w = 0.54 + 0.46 * std::cos(2 * std::numbers::pi * x);
  // The sine quotient tends to 1 at the centre, so the window value is returned directly instead
  // of dividing 0 by 0.
  if (x == 0) return w;
  return w * std::sin(std::numbers::pi * x) / (std::numbers::pi * x);
}

double CBlackmanFilter::Filter(double x) const {
  if (std::fabs(x) > width) return 0;
  const double n = 2 * width;
  if (n == 0) return 0;  // a kernel of no width at its centre: no weight rather than 0 / 0
  // The curve is 1 at the centre and reaches zero at the edge: for |x| = width the cosines are -1
  // and 1, giving 0.42 - 0.5 + 0.08 = 0.
  return 0.42 + 0.5 * std::cos(2 * std::numbers::pi * x / n) + 0.08 * std::cos(4 * std::numbers::pi * x / n);
}

// All weights lie in one block, windowSize per output, and each contributor points to its own
// stretch of it. The store must therefore not be resized once the pointers are set. The window is
// at least 1, so that weights[0] exists even for a kernel of no width.
std::unique_ptr<SContributionTable> AllocContributions(int32_t lineLength, int32_t windowSize) {
  auto t = std::make_unique<SContributionTable>();
  t->lineLength = std::max(lineLength, 0);
  t->windowSize = std::max(windowSize, 1);
  t->weightStore.assign(static_cast<size_t>(t->lineLength) * t->windowSize, 0.0);
  t->contributors.resize(static_cast<size_t>(t->lineLength));
  for (int32_t i = 0; i < t->lineLength; ++i)
    t->contributors[static_cast<size_t>(i)].weights =
        t->weightStore.data() + static_cast<size_t>(i) * t->windowSize;
  return t;
}

// Output i is centred on input i / scale, so output 0 sits exactly on input 0. srcLength must be
// at least 1, or the clamps below have no valid range.
std::unique_ptr<SContributionTable> CalcContributionTable(const CGenericFilter& kernel, int32_t lineLength,
                                                          int32_t srcLength, double scale) {
  const double width = kernel.width;
  double support = width, u = 1;
  // When shrinking, the kernel is stretched over the source so that every input counts. With width
  // 1 and scale 0.5 the support is 2 and the window 5; output 3 has its centre at 6 and reads
  // inputs 4 to 8, which a bilinear kernel weights 0, 0.25, 0.5, 0.25, 0.
  if (scale < 1) {
    support = width / scale;
    u = scale;
  }
  auto table = AllocContributions(lineLength, 2 * static_cast<int32_t>(std::ceil(support)) + 1);
  const double step = 1 / scale;
  for (int32_t i = 0; i < table->lineLength; ++i) {
    SContributor& c = table->contributors[static_cast<size_t>(i)];
    const double centre = i * step;
    const double lo = std::ceil(centre - support), hi = std::floor(centre + support);
    c.left = lo < 0 ? 0 : static_cast<int32_t>(lo);
    // The comparison is made in doubles, before the cast, so a far right edge is cut to the last
    // input without overflowing an int32_t.
    c.right = hi >= srcLength - 1 ? srcLength - 1 : static_cast<int32_t>(hi);
    if (c.left > c.right) {
      // Nothing inside the window: without this the pixel would come out transparent black.
      c.left = c.right = std::clamp(static_cast<int32_t>(std::ceil(centre - 0.5)), 0, srcLength - 1);
      c.weights[0] = 1;
      continue;
    }
    double sum = 0;
    for (int32_t k = c.left; k <= c.right; ++k) {
      const double w = u * kernel.Filter(u * (centre - k));
      c.weights[k - c.left] = w;
      sum += w;
    }
    const int32_t n = c.right - c.left + 1;
    // Dividing by the sum keeps flat areas flat, also where the image edge cuts the window. In the
    // halving example output 0 keeps only weights 0.5, 0.25, 0 and they become 2/3, 1/3, 0.
    if (sum > 0) {
      const double f = 1 / sum;
      for (int32_t k = 0; k < n; ++k) c.weights[k] *= f;
    } else {
      // The weights cannot be normalised when their sum is not positive, so the inputs are
      // averaged evenly.
      const double e = 1.0 / n;
      for (int32_t k = 0; k < n; ++k) c.weights[k] = e;
    }
  }
  return table;
}

namespace {

// Halves round down: 2.5 gives 2 and 2.6 gives 3. The integer passes must reproduce this rule
// exactly. The clamp is needed because negative kernel weights can push a sum outside 0 to 255.
inline uint8_t RoundChannel(double sum) {
  const double r = std::ceil(sum - 0.5);
  return r >= 255 ? 255 : (r <= 0 ? 0 : static_cast<uint8_t>(r));
}

}  // namespace

// `in` points at input c.left, not at input 0, and stride is the distance in pixels between
// inputs: 1 along a row, the row stride down a column. The four channels are summed independently,
// so colour is not weighted by alpha.
SColorRGBA ApplyContributor(const SContributor& c, const SColorRGBA* in, ptrdiff_t stride) {
  double b = 0, g = 0, r = 0, a = 0;
  for (int32_t k = 0; k <= c.right - c.left; ++k) {
    const double w = c.weights[k];
    const SColorRGBA p = in[k * stride];
    b += w * p.blue;
    g += w * p.green;
    r += w * p.red;
    a += w * p.alpha;
  }
  return SColorRGBA(RoundChannel(a), RoundChannel(r), RoundChannel(g), RoundChannel(b));
}

// sourceRow must point at input 0 of the table, as the contributors' left is counted from there;
// dest receives lineLength pixels.
void ScaleRowWith(const SContributionTable& table, const SColorRGBA* sourceRow, SColorRGBA* dest) {
  for (int32_t i = 0; i < table.lineLength; ++i) {
    const SContributor& c = table.contributors[static_cast<size_t>(i)];
    dest[i] = ApplyContributor(c, sourceRow + c.left, 1);
  }
}

void ScaleColumnsWith(const SContributionTable& table, const SColorRGBA* source, ptrdiff_t sourceStride,
                      SColorRGBA* dest, ptrdiff_t destStride, int32_t count) {
  // The outer loop runs over output rows, so dest is written row by row even though each pixel is
  // a sum down a column. Source and dest must not overlap, since later outputs read inputs again.
  for (int32_t i = 0; i < table.lineLength; ++i) {
    const SContributor& c = table.contributors[static_cast<size_t>(i)];
    const SColorRGBA* in = source + c.left * sourceStride;
    SColorRGBA* out = dest + i * destStride;
    for (int32_t x = 0; x < count; ++x) out[x] = ApplyContributor(c, in + x, sourceStride);
  }
}

void SmartScaleImage(const CPixMap& source, int32_t x0, int32_t y0, int32_t srcWidth, int32_t srcHeight,
                     const SContributionTable* horizontal, const SContributionTable* vertical,
                     SColorRGBA* dest, int32_t destWidth, int32_t destHeight, ptrdiff_t destStride) {
  if (srcWidth <= 0 || srcHeight <= 0 || destWidth <= 0 || destHeight <= 0) return;
  CResampler resampler(source, x0, y0, srcWidth, srcHeight, horizontal, vertical, destWidth, destHeight);
  resampler.Run(dest, destStride);
}

template <class Kernel>
void TSmartScale<Kernel>::Scale(const CPixMap& source, int32_t srcWidth, int32_t srcHeight, SColorRGBA* dest,
                                int32_t destWidth, int32_t destHeight, ptrdiff_t destStride) const {
  if (srcWidth <= 0 || srcHeight <= 0 || destWidth <= 0 || destHeight <= 0) return;
  // An unchanged size leaves its table null, and CResampler then copies in that direction instead
  // of filtering. Even a wide Gaussian thus does not blur when no size changes.
  std::unique_ptr<SContributionTable> h, v;
  if (srcWidth != destWidth)
    h = CalcContributions(destWidth, srcWidth, static_cast<double>(destWidth) / srcWidth);
  if (srcHeight != destHeight)
    v = CalcContributions(destHeight, srcHeight, static_cast<double>(destHeight) / srcHeight);
  SmartScaleImage(source, originX, originY, srcWidth, srcHeight, h.get(), v.get(), dest, destWidth,
                  destHeight, destStride != 0 ? destStride : destWidth);
}

template <class Kernel>
void TSmartScale<Kernel>::HorizScale(const CPixMap& source, int32_t srcWidth, int32_t srcHeight,
                                     SColorRGBA* dest, int32_t destWidth, int32_t rows) const {
  if (srcWidth <= 0 || destWidth <= 0) return;
  if (srcWidth == destWidth) {
    source.GetRectRGBA(originX, originY, srcWidth, srcHeight, dest);
    return;
  }
  const auto table = CalcContributions(destWidth, srcWidth, static_cast<double>(destWidth) / srcWidth);
  std::vector<SColorRGBA> row(static_cast<size_t>(srcWidth));
  // One source row at a time passes through the buffer, and ScaleRow puts result y at dest + y x
  // destWidth.
  for (int32_t y = 0; y < rows; ++y) {
    source.GetRowRGBA(originX, originY + y, srcWidth, row.data());
    ScaleRow(row.data(), srcWidth, dest, destWidth, y, *table);
  }
}

template <class Kernel>
void TSmartScale<Kernel>::VertScale(const SColorRGBA* source, int32_t width, int32_t srcHeight,
                                    SColorRGBA* dest, int32_t destWidth, int32_t destHeight) const {
  if (srcHeight <= 0 || destHeight <= 0 || destWidth <= 0) return;
  if (srcHeight == destHeight) {
    // With equal heights the source is copied as one block, so both sides are taken to be width
    // pixels from row to row.
    std::memcpy(static_cast<void*>(dest), source,
                static_cast<size_t>(width) * srcHeight * sizeof(SColorRGBA));
    return;
  }
  const auto table = CalcContributions(destHeight, srcHeight, static_cast<double>(destHeight) / srcHeight);
  // Each call handles a single column: source steps by width and dest by destWidth from row to
  // row.
  for (int32_t x = 0; x < destWidth; ++x) ScaleCol(source, width, dest, destWidth, 1, x, *table);
}

template <class Kernel>
void TSmartScale<Kernel>::ScaleRow(const SColorRGBA* sourceRow, int32_t, SColorRGBA* dest, int32_t destWidth,
                                   int32_t row, const SContributionTable& contributors) const {
  ScaleRowWith(contributors, sourceRow, dest + static_cast<ptrdiff_t>(row) * destWidth);
}

template <class Kernel>
void TSmartScale<Kernel>::ScaleCol(const SColorRGBA* source, ptrdiff_t sourceStride, SColorRGBA* dest,
                                   ptrdiff_t destStride, int32_t count, int32_t column,
                                   const SContributionTable& contributors) const {
  ScaleColumnsWith(contributors, source + column, sourceStride, dest + column, destStride, count);
}

// The member templates are defined in this file, so other files can link only against the kernels
// instantiated here. A new kernel needs its own line.
template class TSmartScale<CBoxFilter>;
template class TSmartScale<CBilinearFilter>;
template class TSmartScale<CGaussianFilter>;
template class TSmartScale<CHammingFilter>;
template class TSmartScale<CBlackmanFilter>;

namespace {

void PickColumnsPlain(const uint32_t* row, const int32_t* columns, uint32_t* out, int32_t n) {
  for (int32_t j = 0; j < n; ++j) out[j] = row[columns[j]];
}

#if defined(__x86_64__)
// The target attribute lets this one function use AVX2 whatever the rest of the file is built for,
// so it may be called only after a check of the machine.
[[gnu::target("avx2")]] void PickColumnsAvx2(const uint32_t* row, const int32_t* columns, uint32_t* out,
                                             int32_t n, const uint32_t* ahead) {
  int32_t j = 0;
  for (; j + 8 <= n; j += 8) {
    if (ahead != nullptr) {
      // The next row's same columns, so that it arrives while this one is picked.
      _mm_prefetch(reinterpret_cast<const char*>(ahead + columns[j]), _MM_HINT_T1);
      // The columns never decrease, so the first and last of the eight bound the stretch that the
      // gather will read.
      _mm_prefetch(reinterpret_cast<const char*>(ahead + columns[j + 7]), _MM_HINT_T1);
    }
    const __m256i at = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(columns + j));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + j),
                        _mm256_i32gather_epi32(reinterpret_cast<const int*>(row), at, 4));
  }
  // The remaining 0 to 7 pixels are picked one by one.
  PickColumnsPlain(row, columns + j, out + j, n - j);
}
#endif

// `ahead`, when given, is the source row to come.
void PickColumns(const SColorRGBA* row, const int32_t* columns, SColorRGBA* out, int32_t n,
                 const SColorRGBA* ahead) {
  // Pixels are moved as whole 32-bit words, which relies on SColorRGBA being four bytes.
  const auto* words = reinterpret_cast<const uint32_t*>(row);
  auto* to = reinterpret_cast<uint32_t*>(out);
#if defined(__x86_64__)
  if (HaveVectorPasses())
    return PickColumnsAvx2(words, columns, to, n, reinterpret_cast<const uint32_t*>(ahead));
#endif
  PickColumnsPlain(words, columns, to, n);
}

}  // namespace

void SimpleScale(int32_t srcHeight, const CPixMap& source, int32_t x0, int32_t y0, int32_t srcWidth,
                 SColorRGBA* dest, int32_t destWidth, int32_t destHeight, ptrdiff_t destStride) {
  if (srcWidth <= 0 || srcHeight <= 0 || destWidth <= 0 || destHeight <= 0) return;
  if (destStride == 0) destStride = destWidth;
  const double fx = 1 / (static_cast<double>(destWidth) / srcWidth);
  const double fy = 1 / (static_cast<double>(destHeight) / srcHeight);
  std::vector<int32_t> columns(static_cast<size_t>(destWidth));
  // Each output takes the input at or below its position: from 5 columns to 3, fx is about 1.67
  // and the picks are 0, 1 and 3. The minimum guards against rounding in j x fx reaching srcWidth.
  for (int32_t j = 0; j < destWidth; ++j)
    columns[static_cast<size_t>(j)] = std::min(static_cast<int32_t>(std::floor(j * fx)), srcWidth - 1);
  CSourceRows rows(source, x0, y0, srcWidth);
  int32_t current = -1;
  const SColorRGBA* row = nullptr;
  for (int32_t i = 0; i < destHeight; ++i) {
    const int32_t sy = std::min(static_cast<int32_t>(std::floor(i * fy)), srcHeight - 1);
    // When enlarging, consecutive outputs share a source row, which is then fetched once.
    if (sy != current) {
      row = rows.Row(sy);
      current = sy;
    }
    // The next row serves only as a cache hint. InPlace does not touch the buffer, so `row` stays
    // valid across this call.
    const int32_t nextRow = std::min(static_cast<int32_t>(std::floor((i + 1) * fy)), srcHeight - 1);
    PickColumns(row, columns.data(), dest + i * destStride, destWidth,
                nextRow != sy ? rows.InPlace(nextRow) : nullptr);
  }
}

// The radius is that of the unstretched kernel; when shrinking, CalcContributionTable reads
// further by 1 / scale. Other kinds give 0, as SimpleScale reads no neighbours. The numbering must
// agree with ResampleByKind.
int32_t KernelRadiusForKind(int16_t kind, int16_t parameter) {
  switch (kind) {
    case 1:
    case 4:
    case 5:
      return static_cast<int32_t>(std::ceil(CBoxFilter(parameter).width));
    case 2:
      return static_cast<int32_t>(std::ceil(CBilinearFilter(parameter).width));
    case 3:
      return static_cast<int32_t>(std::ceil(CGaussianFilter(parameter).width));
    default:
      return 0;
  }
}

namespace {

// Bundles the arguments so that the switch in ResampleByKind has to name only the kernel type. It
// is filled by position, so the order of the fields must match the braces there, and it refers to
// the source without owning it.
struct SResampleJob {
  int16_t parameter;
  const CPixMap& source;
  int32_t x0, y0, srcWidth, srcHeight;
  SColorRGBA* dest;
  int32_t destWidth, destHeight;
  ptrdiff_t destStride;

  template <class Kernel>
  void Run() const {
    TSmartScale<Kernel>(parameter, x0, y0)
        .Scale(source, srcWidth, srcHeight, dest, destWidth, destHeight, destStride);
  }
};

}  // namespace

void ResampleByKind(int16_t kind, int16_t parameter, const CPixMap& source, int32_t x0, int32_t y0,
                    int32_t srcWidth, int32_t srcHeight, SColorRGBA* dest, int32_t destWidth,
                    int32_t destHeight, ptrdiff_t destStride) {
  const SResampleJob job{parameter, source, x0,        y0,         srcWidth,
                         srcHeight, dest,   destWidth, destHeight, destStride};
  switch (kind) {
    case 1:
      return job.Run<CBoxFilter>();
    case 2:
      return job.Run<CBilinearFilter>();
    case 3:
      return job.Run<CGaussianFilter>();
    case 4:
      return job.Run<CHammingFilter>();
    case 5:
      return job.Run<CBlackmanFilter>();
    default:
      // A kind without a kernel is not an error: it falls back to picking pixels, and the
      // parameter is ignored. SimpleScale takes srcHeight first, unlike the functions around it.
      return SimpleScale(srcHeight, source, x0, y0, srcWidth, dest, destWidth, destHeight, destStride);
  }
}
