// The background remover: one level per pixel that says how much the pixel belongs to the
// foreground (darkness, distance from a reference colour, or distance from the dominant colour
// refined by how common the level is among flat pixels), shaped by two cuts and a square-root
// curve, multiplied into every pixel's alpha. The raw levels stay cached, so a dialog can run
// it again with other cuts without computing them again.
#pragma once

#include "pixmap/core/big_buffer.h"
#include "pixmap/core/gray_levels.h"

#include <array>
#include <cstdint>
#include <vector>

class CPixMap;

class CPixMapBackgroundRemover {
public:
  explicit CPixMapBackgroundRemover(CPixMap* image);
  virtual ~CPixMapBackgroundRemover();
  CPixMapBackgroundRemover(const CPixMapBackgroundRemover&) = delete;
  CPixMapBackgroundRemover& operator=(const CPixMapBackgroundRemover&) = delete;

  // Computes the levels (from the cache when mode, posterize and colour are those cached) and
  // multiplies the target's alpha by them. No levels (an image without pixels) throws
  // 0x6e696c50.
  void Run(CPixMap& target, const SRemoveBackgroundOptions& options);

  // The steps of a run.
  // Counts, for every pixel off the border, its level when a four-neighbour lies within the
  // tolerance.
  void BuildFlatHistogram(int32_t tolerance);
  // Each entry: the e^(-k^2 / 4)-weighted sum over the taps -4..4 inside, divided by how many.
  static void SmoothHistogram(uint32_t* histogram);
  // Entries mapped linearly from their range onto 0..top.
  static void NormalizeHistogram(uint32_t* histogram, uint32_t top);
  void SmoothLevels();
  void StretchLevels();
  // The square-root curve, then 0 below low, 255 above 255 - high and linear between; nothing
  // when the cuts leave no room.
  void ApplyCuts(int32_t high, int32_t low);
  void ApplyToAlpha(CPixMap& target);

  // Kept with the class; no run uses them.
  void InvertLevels();
  int32_t MeanHistogramLevel();
  void EqualizeLevels();
  void MajorityFilter();
  void BuildContrastHistogram();
  void SpeckleFilter();
  void ThresholdByPeak(int32_t margin);

  const std::vector<uint8_t>& Levels() const { return levels; }
  std::vector<uint8_t>& Levels() { return levels; }
  const uint32_t* FlatHistogram() const { return flatHistogram.data(); }
  const uint32_t* ContrastHistogram() const { return contrastHistogram.data(); }

private:
  // Sizes the buffers from the image; a changed size drops the cache.
  void Resize();
  // The steps on other buffers than the working levels (the cached raw levels serve as the
  // copy the smoothing reads).
  void FlatHistogramOf(const uint8_t* source, int32_t tolerance);
  // present, when given, gets a 1 for every level of the result.
  void SmoothInto(const uint8_t* source, uint8_t* dest, uint8_t* present = nullptr) const;
  static void CutTable(int32_t high, int32_t low, uint8_t table[256]);
  // Row by row: levels = table[source] (with a table), then the target's alpha scaled by them.
  void ApplyRows(CPixMap& target, const uint8_t* source, const uint8_t* table);
  template <class F>
  void ForInner(F&& f) const;

  CPixMap* image;
  int32_t cachedMode = 1;
  int32_t cachedPosterize = 2;
  uint8_t cachedColour[3] = {0, 0, 0};
  int32_t pixelCount = 0;
  std::vector<uint8_t> levels;
  TBigBuffer<uint8_t> cachedLevels;  // pixelCount levels; null until a run fills it
  int32_t height = 0;
  int32_t width = 0;
  std::array<uint32_t, 256> levelHistogram{};
  std::array<uint32_t, 256> flatHistogram{};
  std::array<uint32_t, 256> contrastHistogram{};
};
