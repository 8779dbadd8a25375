// Adaptive palettes: a palette of at most n colours that represents an image, for the colour
// mode of the image views (2^depth colours), the depth change of a bitmap font and the
// adaptive grey levels. CNeuralQuantizator trains a one-dimensional Kohonen network of 256
// neurons on a sample of the image's pixels (NeuQuant), skipping it when the image has few
// colours; the closest of the trained colours are merged pairwise down to n, the background is
// always entry 0, and the other entries follow by hue.
#pragma once

#include "pixmap/core/color_rgba.h"
#include "pixmap/core/palette.h"

#include <cstdint>
#include <vector>

class CPixMap;

class CColorQuantizator {
public:
  virtual ~CColorQuantizator() = default;
  // Samples every pixel of the image composited over the background.
  virtual void AddImage(const CPixMap& image, SColorRGBA background) = 0;
  // A new palette of exactly n entries (flags 0).
  virtual PaletteRef GetPalette(int16_t n, int16_t qualityType, SColorRGBA background) = 0;
};

class CNeuralQuantizator : public CColorQuantizator {
public:
  static constexpr int32_t kNetSize = 256;
  static constexpr int32_t kMinSampleBytes = 1509;  // 3 x 503, a prime

  // capacity: the pixels the callers expect to add (the sample buffer starts that large and
  // grows when more arrive).
  explicit CNeuralQuantizator(int32_t capacity);

  void AddImage(const CPixMap& image, SColorRGBA background) override;
  // qualityType 1 samples one pixel in 50 for training, 2 one in 30, any other one in 10.
  PaletteRef GetPalette(int16_t n, int16_t qualityType, SColorRGBA background) override;

  // After training: the neuron nearest the colour, searched outwards through the network
  // sorted by green from the colour's green (NeuQuant's colour search).
  int32_t SearchColor(uint8_t blue, uint8_t green, uint8_t red) const;
  const std::vector<uint8_t>& Samples() const { return samples; }

  // Merges the closest pair (weights 77, 150, 28 on the channel differences; the background
  // never the first of a pair) until at most `target` colours remain or no pair is left, then
  // sorts the list in descending order. Colours are 0x00RRGGBB.
  static void Reduce(std::vector<uint32_t>& colours, size_t target, uint32_t background);
  // Removes every colour equal to the one before it.
  static void CompactRuns(std::vector<uint32_t>& colours);

private:
  void InitNetwork();
  void Learn(int32_t sampleFactor);
  // Components back to bytes, the neurons sorted by green and the green index built.
  void Unbias();
  void BuildGreenIndex();

  std::vector<uint8_t> samples;  // blue, green, red per sampled pixel
  int32_t capacity;
  int32_t alphaDecrement = 0;
  int32_t network[kNetSize][4] = {};  // blue, green, red (x 16 while learning), neuron number
  int32_t greenIndex[256] = {};
  alignas(32) int32_t bias[kNetSize] = {};
  alignas(32) int32_t frequency[kNetSize] = {};
  int32_t radiusPower[32] = {};
};
