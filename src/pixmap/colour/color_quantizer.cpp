/*
 * Gathers image pixels and boils them down to a palette. AddImage appends three bytes per kept
 * pixel to samples and may run several times before GetPalette reads them. GetPalette takes the
 * distinct colours as they are when they fit; otherwise it runs InitNetwork, Learn, Unbias and
 * BuildGreenIndex in that order, each working on the network the one before left. Reduce then
 * merges what is still too much. SearchColor reads the sorted network and greenIndex, so its
 * answers mean something only after a GetPalette that had to train.
 */
#include "pixmap/colour/color_quantizer.h"

#include "pixmap/core/pix_map.h"

#include <algorithm>
#include <cstdlib>
#include <functional>

namespace {

constexpr int32_t kNetBiasShift = 4;  // colour components are kept x 16 while learning
// Learn lowers its rate and radius after each hundredth of its picks, rounded down: 250 picks give
// stretches of 2 and so 125 reductions.
constexpr int32_t kCycles = 100;
constexpr int32_t kInitAlpha = 1 << 10;
constexpr int32_t kRadiusBiasShift = 6;
// 32 neurons in steps of 1/64, so that the radius can shrink by less than a neuron at a time.
constexpr int32_t kInitRadius = (CNeuralQuantizator::kNetSize >> 3) << kRadiusBiasShift;
constexpr int32_t kRadiusDecrement = 30;
constexpr int32_t kRadBias = 1 << 8;
constexpr int32_t kAlphaRadBias = 1 << 18;
constexpr int32_t kIntBias = 1 << 16;
constexpr int32_t kBetaShift = 10;
// Being nearest adds 64 to a neuron's frequency and takes 64 x 1024 = 65536 from its bias; Contest
// pays bias back at the same ratio as the frequency decays.
constexpr int32_t kBeta = kIntBias >> kBetaShift;
constexpr int32_t kBetaGamma = kIntBias;
constexpr int32_t kPrimes[4] = {499, 491, 487, 503};

// The top byte stays 0, which leaves 0xffffffff free to mark "no colour" in the functions below.
uint32_t Rgb(uint8_t r, uint8_t g, uint8_t b) { return uint32_t{r} << 16 | uint32_t{g} << 8 | b; }
int32_t R(uint32_t c) { return static_cast<int32_t>(c >> 16 & 255); }
int32_t G(uint32_t c) { return static_cast<int32_t>(c >> 8 & 255); }
int32_t B(uint32_t c) { return static_cast<int32_t>(c & 255); }

// The weights add up to 255, so black against white gives 255 x 255 = 65025, far below the
// INT32_MAX that Reduce starts from.
int32_t Weighted(uint32_t a, uint32_t b) {
  return 77 * std::abs(R(a) - R(b)) + 150 * std::abs(G(a) - G(b)) + 28 * std::abs(B(a) - B(b));
}

// Every later copy of a colour goes; the order stays.
void RemoveDuplicates(std::vector<uint32_t>& list) {
  std::vector<uint32_t> kept;
  kept.reserve(list.size());
  // Entries marked 0xffffffff go too, which is how Reduce deletes one.
  for (uint32_t c : list)
    if (c != 0xffffffffu && std::find(kept.begin(), kept.end(), c) == kept.end()) kept.push_back(c);
  list.swap(kept);
}

// The hue is cut to a whole number, so close hues can tie in GetPalette's sort.
int32_t Hue(uint32_t c) {
  SColorHLS hls;
  SColorRGBA(255, static_cast<uint8_t>(R(c)), static_cast<uint8_t>(G(c)), static_cast<uint8_t>(B(c)))
      .GetHLS(hls, false);
  return static_cast<int32_t>(hls.hue * 255);
}

}  // namespace

CNeuralQuantizator::CNeuralQuantizator(int32_t pixels) : capacity(std::max(pixels, 0)) {}

void CNeuralQuantizator::AddImage(const CPixMap& image, SColorRGBA background) {
  // Reserved once, before the first image. The product is taken in 64 bits because three times a
  // large pixel count would overflow int32_t.
  if (samples.capacity() == 0)
    samples.reserve(static_cast<size_t>(std::max<int64_t>(int64_t{3} * capacity, kMinSampleBytes)));
  if (!image.HasPixels()) return;
  const bool grey = image.GetDepth() == 1 || image.HasGrayPalette();
  const int32_t w = image.Width();
  std::vector<SColorRGBA> row(static_cast<size_t>(w));
  for (int32_t y = 0; y < image.Height(); ++y) {
    image.GetRowRGBA(0, y, w, row.data());
    size_t at = samples.size();
    // Room for a whole row is made first and cut back after the loop. The pointer is taken after
    // the resize, which may move the buffer.
    samples.resize(at + 3 * static_cast<size_t>(w));
    uint8_t* out = samples.data();
    for (SColorRGBA c : row) {
      if (grey) c.GreyToCoverage();
      // An opaque colour covers the background and is its own colour on white.
      if (c.alpha == 255) {
        // The bytes are stored first and kept only if the pixel differs from the background;
        // otherwise the next pixel overwrites them or the final resize cuts them off. The
        // background can be left out because GetPalette adds it to the list itself.
        out[at] = c.blue;
        out[at + 1] = c.green;
        out[at + 2] = c.red;
        at += c == background ? 0 : 3;
        continue;
      }
      if (c.Word() == kColorEmpty) continue;
      SColorRGBA m;
      // Samples have no alpha, so a translucent pixel is laid over the background and the result
      // over white.
      m.OverWithOpacity(background, c, 255);
      if (m == background) continue;
      uint8_t rgb[3];
      if (!CompositeOnWhite(m, rgb)) continue;
      out[at] = rgb[2];
      out[at + 1] = rgb[1];
      out[at + 2] = rgb[0];
      at += 3;
    }
    samples.resize(at);
  }
}

void CNeuralQuantizator::InitNetwork() {
  for (int32_t i = 0; i < kNetSize; ++i) {
    // A grey ramp: neuron i starts at 16 x i in each channel, up to 4080 for neuron 255.
    network[i][0] = network[i][1] = network[i][2] = (i << (kNetBiasShift + 8)) / kNetSize;
    network[i][3] = i;
    // Each neuron starts at 256, which shifted down by kBetaShift is 0, so it does not decay until
    // being nearest 12 times has brought it to 1024.
    frequency[i] = kIntBias / kNetSize;
    bias[i] = 0;
  }
}

namespace {

// Least key over the network, key = value x 256 + neuron, so that the least value at the lowest
// neuron wins; values stay far inside 24 bits (distances below 2^14, bias / 4096 below 2^19).
// Answers the winner by biased distance and the nearest neuron, and lets every neuron's
// frequency and bias decay by the same step.
[[gnu::target_clones("avx2", "default")]] int32_t Contest(const int32_t* __restrict blue,
                                                          const int32_t* __restrict green,
                                                          const int32_t* __restrict red, int32_t* __restrict bias,
                                                          int32_t* __restrict frequency, int32_t b, int32_t g,
                                                          int32_t r, int32_t* nearest) {
  int32_t bestKey = INT32_MAX, bestBiasedKey = INT32_MAX;
  for (int32_t i = 0; i < CNeuralQuantizator::kNetSize; ++i) {
    const int32_t distance = std::abs(blue[i] - b) + std::abs(green[i] - g) + std::abs(red[i] - r);
    bestKey = std::min(bestKey, distance * 256 + i);
    // A bias of -65536 adds 16 here, one colour level, so a neuron that is often nearest is held
    // back and others get a turn.
    const int32_t biased = distance - (bias[i] >> (16 - kNetBiasShift));
    bestBiasedKey = std::min(bestBiasedKey, biased * 256 + i);
    // Lost frequency returns as bias: a frequency of 2048 falls by 2 and the bias rises by 2048.
    const int32_t betaFrequency = frequency[i] >> kBetaShift;
    frequency[i] -= betaFrequency;
    bias[i] += betaFrequency << 10;
  }
  *nearest = bestKey & 255;
  // The low 8 bits give the neuron even for a negative key: -1 x 256 + 5 is -251, and -251 & 255
  // is 5. This needs neuron numbers below 256.
  return bestBiasedKey & 255;
}

// Moves count neurons towards (b, g, r), each by its weight / 2^18. A weight is at most 2^18 and
// a difference below 2^12, so the products fit 32 bits.
[[gnu::target_clones("avx2", "default")]] void MoveTowards(int32_t* __restrict blue, int32_t* __restrict green,
                                                           int32_t* __restrict red,
                                                           const int32_t* __restrict weights, int32_t count,
                                                           int32_t b, int32_t g, int32_t r) {
  for (int32_t x = 0; x < count; ++x) {
    // The division cuts towards zero, so a neuron never passes the sample: weight 261120 and a
    // difference of 160 move it by 159.
    blue[x] -= weights[x] * (blue[x] - b) / kAlphaRadBias;
    green[x] -= weights[x] * (green[x] - g) / kAlphaRadBias;
    red[x] -= weights[x] * (red[x] - r) / kAlphaRadBias;
  }
}

}  // namespace

// For each pick, Contest names a winner, the winner and its neighbours move towards the sample,
// and rate and radius shrink now and then. The sample length is a multiple of 3, so position stays
// on the blue byte of a pixel.
void CNeuralQuantizator::Learn(int32_t sampleFactor) {
  const auto length = static_cast<int32_t>(samples.size());
  // Sparser sampling lets the rate fall more slowly: factor 10 gives 33, factor 30 gives 39 and
  // factor 50 gives 46.
  alphaDecrement = 30 + (sampleFactor - 1) / 3;
  const int32_t samplePixels = length / (3 * sampleFactor);
  // At least 1, or the remainder in the loop would divide by zero below 100 picks; 1509 bytes at
  // factor 10 give only 50.
  const int32_t cycle = std::max(samplePixels / kCycles, 1);
  int32_t alpha = kInitAlpha, radius = kInitRadius;
  int32_t rad = radius >> kRadiusBiasShift;
  // A radius of 1 reaches no neighbour, so it counts as 0 and turns the neighbour pass off.
  if (rad <= 1) rad = 0;
  // The neighbours' weights by offset from the winner (kMaxRad + d), nothing on the winner.
  constexpr int32_t kMaxRad = kInitRadius >> kRadiusBiasShift;
  int32_t weights[2 * kMaxRad] = {};
  const auto powers = [&] {
    // The weight falls with the square of the offset: at rad 32 and offset 16 it is alpha x 192,
    // three quarters of the full alpha x 256. With rad 0 the loop is empty, so nothing is divided
    // by zero.
    for (int32_t i = 0; i < rad; ++i)
      radiusPower[i] = alpha * (((rad * rad - i * i) * kRadBias) / (rad * rad));
    std::fill(std::begin(weights), std::end(weights), 0);
    for (int32_t d = 1; d < rad; ++d) weights[kMaxRad + d] = weights[kMaxRad - d] = radiusPower[d];
  };
  powers();
  int32_t step = 3 * kPrimes[3];
  for (int p = 0; p < 3; ++p)
    if (length % kPrimes[p] != 0) {
      // A prime that does not divide the length shares no factor with the pixel count, so the walk
      // repeats no pixel before it has met them all, and the picks spread over the whole buffer.
      step = 3 * kPrimes[p];
      break;
    }
  // The network apart by channel while it learns, for the vector loops.
  alignas(32) int32_t blue[kNetSize], green[kNetSize], red[kNetSize];
  for (int32_t i = 0; i < kNetSize; ++i) {
    blue[i] = network[i][0];
    green[i] = network[i][1];
    red[i] = network[i][2];
  }
  int32_t position = 0;
  for (int32_t i = 0; i < samplePixels;) {
    const uint8_t* s = samples.data() + position;
    const int32_t b = s[0] << kNetBiasShift, g = s[1] << kNetBiasShift, r = s[2] << kNetBiasShift;
    int32_t nearest = 0;
    const int32_t winner = Contest(blue, green, red, bias, frequency, b, g, r, &nearest);
    // The nearest neuron pays, while the winner by biased distance is the one that moves; the two
    // can differ.
    frequency[nearest] += kBeta;
    bias[nearest] -= kBetaGamma;
    // At the starting rate of 1024 the winner takes the sample's colour outright; at 512 it goes
    // half way.
    blue[winner] -= (blue[winner] - b) * alpha / kInitAlpha;
    green[winner] -= (green[winner] - g) * alpha / kInitAlpha;
    red[winner] -= (red[winner] - r) * alpha / kInitAlpha;
    if (rad != 0) {
      // The range is clipped to the network: winner 5 with rad 32 gives neurons 0 to 36, and the
      // weights start at 32 + 0 - 5 = 27, which is offset -5.
      const int32_t from = std::max(winner - rad + 1, 0), to = std::min(winner + rad, kNetSize);
      MoveTowards(blue + from, green + from, red + from, weights + kMaxRad + from - winner, to - from, b, g, r);
    }
    position += step;
    while (position >= length) position -= length;
    ++i;
    if (i % cycle == 0) {
      // The weights depend on both values, so powers must run again after they change. The first
      // reduction at factor 10 takes alpha from 1024 to 993 and radius from 2048 to 1980, which is
      // rad 30.
      alpha -= alpha / alphaDecrement;
      radius -= radius / kRadiusDecrement;
      rad = radius >> kRadiusBiasShift;
      if (rad <= 1) rad = 0;
      powers();
    }
  }
  for (int32_t i = 0; i < kNetSize; ++i) {
    network[i][0] = blue[i];
    network[i][1] = green[i];
    network[i][2] = red[i];
  }
}

void CNeuralQuantizator::Unbias() {
  // 4080 >> 4 is 255, so each component fits a byte again. BuildGreenIndex uses green as an index
  // below 256 and must come later.
  for (auto& n : network) {
    n[0] >>= kNetBiasShift;
    n[1] >>= kNetBiasShift;
    n[2] >>= kNetBiasShift;
  }
}

// greenIndex[g] becomes the middle of the run of neurons with green g, or the first neuron with a
// larger green if there is no such run. With greens 10, 10, 10, 12 in front, entry 10 is (0 + 3)
// >> 1 = 1 and entry 11 is 3.
void CNeuralQuantizator::BuildGreenIndex() {
  int32_t previous = 0, start = 0;
  for (int32_t i = 0; i < kNetSize; ++i) {
    // Selection sort by green: the first smallest of the rest comes to i.
    int32_t smallest = i, smallValue = network[i][1];
    for (int32_t j = i + 1; j < kNetSize; ++j)
      if (network[j][1] < smallValue) {
        smallest = j;
        smallValue = network[j][1];
      }
    // Whole rows are swapped, so the neuron number in the fourth column stays with its colour.
    if (smallest != i) std::swap(network[i], network[smallest]);
    if (smallValue != previous) {
      greenIndex[previous] = (start + i) >> 1;
      for (int32_t j = previous + 1; j < smallValue; ++j) greenIndex[j] = i;
      previous = smallValue;
      start = i;
    }
  }
  greenIndex[previous] = (start + kNetSize - 1) >> 1;
  for (int32_t j = previous + 1; j < 256; ++j) greenIndex[j] = kNetSize - 1;
}

int32_t CNeuralQuantizator::SearchColor(uint8_t blue, uint8_t green, uint8_t red) const {
  // 1000 exceeds the greatest possible distance, 3 x 255 = 765, so some neuron is accepted.
  int32_t bestDistance = 1000, best = -1;
  int32_t i = greenIndex[green], j = i - 1;
  // The absolute value matters for a green above the largest in the network: the search then
  // starts at the last neuron with a negative difference.
  const auto consider = [&](const int32_t* n, int32_t distance) {
    distance = std::abs(distance) + std::abs(n[0] - blue);
    if (distance >= bestDistance) return;
    distance += std::abs(n[2] - red);
    if (distance < bestDistance) {
      bestDistance = distance;
      best = n[3];
    }
  };
  while (i < kNetSize || j >= 0) {
    if (i < kNetSize) {
      const int32_t* n = network[i];
      const int32_t distance = n[1] - green;
      // The greens are sorted, so once green alone is as far off as the best, nothing further on
      // this side can win.
      if (distance >= bestDistance) {
        i = kNetSize;
      } else {
        ++i;
        consider(n, distance);
      }
    }
    if (j >= 0) {
      const int32_t* n = network[j];
      const int32_t distance = green - n[1];
      if (distance >= bestDistance) {
        j = -1;
      } else {
        --j;
        consider(n, distance);
      }
    }
  }
  return best;
}

void CNeuralQuantizator::CompactRuns(std::vector<uint32_t>& colours) {
  // Equal colours that are not neighbours stay: 5, 5, 7, 5 becomes 5, 7, 5.
  colours.erase(std::unique(colours.begin(), colours.end()), colours.end());
}

void CNeuralQuantizator::Reduce(std::vector<uint32_t>& list, size_t target, uint32_t background) {
  while (list.size() > target) {
    int32_t best = INT32_MAX;
    size_t bi = 0, bj = 0;
    for (size_t i = 0; i < list.size(); ++i) {
      // The background may still go as the second of a pair; GetPalette adds it again.
      if (list[i] == background) continue;
      for (size_t j = i + 1; j < list.size(); ++j) {
        const int32_t d = Weighted(list[i], list[j]);
        if (d < best) {
          best = d;
          bi = i;
          bj = j;
        }
      }
    }
    if (best == INT32_MAX) break;  // no pair left to merge
    const uint32_t a = list[bi], b = list[bj];
    // The means are cut down: blue 16 and 19 give 17. If the mean is already in the list, its
    // later copy goes as well and the round removes two entries.
    list[bi] = Rgb(static_cast<uint8_t>((R(a) + R(b)) / 2), static_cast<uint8_t>((G(a) + G(b)) / 2),
                   static_cast<uint8_t>((B(a) + B(b)) / 2));
    list[bj] = 0xffffffffu;
    RemoveDuplicates(list);
  }
  std::sort(list.begin(), list.end(), std::greater<>());
}

PaletteRef CNeuralQuantizator::GetPalette(int16_t n, int16_t qualityType, SColorRGBA background) {
  const size_t count = static_cast<size_t>(std::max<int16_t>(n, 0));
  const uint32_t bg = background.Word() & 0x00ffffffu;
  // The distinct colours, as long as they are few.
  std::vector<uint32_t> list{bg};
  bool many = false;
  uint32_t previous = 0xffffffffu;
  for (size_t i = 0; i + 3 <= samples.size(); i += 3) {
    const uint32_t c = Rgb(samples[i + 2], samples[i + 1], samples[i]);
    if (c == previous) continue;
    previous = c;
    // The list is kept in descending order, as the binary search and the insertion point need it.
    if (std::binary_search(list.begin(), list.end(), c, std::greater<>())) continue;
    list.insert(std::upper_bound(list.begin(), list.end(), c, std::greater<>()), c);
    // The background counts from the start: with n = 2 one other colour fits, and the second calls
    // for training.
    if (list.size() > count) {
      many = true;
      break;
    }
  }
  if (many) {
    const int32_t factor = qualityType == 1 ? 50 : qualityType == 2 ? 30 : 10;
    InitNetwork();
    // Too few samples for the prime steps: they repeat, the last copy cut short.
    if (!samples.empty())
      for (size_t have = samples.size(); samples.size() < kMinSampleBytes;)
        samples.insert(
            samples.end(), samples.begin(),
            samples.begin() + static_cast<ptrdiff_t>(std::min(have, kMinSampleBytes - samples.size())));
    Learn(factor);
    Unbias();
    BuildGreenIndex();
    list.clear();
    for (int32_t i = kNetSize - 1; i >= 0; --i)
      list.push_back(Rgb(static_cast<uint8_t>(network[i][2]), static_cast<uint8_t>(network[i][1]),
                         static_cast<uint8_t>(network[i][0])));
    std::sort(list.begin(), list.end(), std::greater<>());
    RemoveDuplicates(list);
    if (list.size() > count) Reduce(list, count, bg);
  }
  if (std::find(list.begin(), list.end(), bg) == list.end()) {
    // This makes room for the background: 16 colours with n = 16 shrink to 15 before it joins.
    if (count > 0 && list.size() >= count) Reduce(list, count - 1, bg);
    list.push_back(bg);
  }
  // The background first; the rest by hue, highest first (greys last).
  std::iter_swap(list.begin(), std::find(list.begin(), list.end(), bg));
  // Entry 0 is left out so that the background stays first; colours of equal hue keep their order.
  std::stable_sort(list.begin() + 1, list.end(), [](uint32_t a, uint32_t b) { return Hue(a) > Hue(b); });
  PaletteRef palette = NewPalette(static_cast<int>(count));
  int written = 0;
  for (size_t i = 0; i < list.size() && written < static_cast<int>(count); ++i) {
    if (i > 0 && list[i] == list[i - 1]) continue;
    SetPaletteEntryRGB(palette.get(), written++, static_cast<uint8_t>(R(list[i])),
                       static_cast<uint8_t>(G(list[i])), static_cast<uint8_t>(B(list[i])));
  }
  for (; written < static_cast<int>(count); ++written) SetPaletteEntryRGB(palette.get(), written, 0, 0, 0);
  return palette;
}
