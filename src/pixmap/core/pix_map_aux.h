// Small image classes: the integer row scaler of indexed images, bit-plane images and the
// neighbourhood of one pixel as colour words.
#pragma once

#include "pixmap/core/color_rgba.h"

#include <cstdint>
#include <memory>
#include <vector>

class CPixMap;

// Rows of an indexed image (1 to 8 bits) scaled by a whole factor, one byte per pixel: the
// index, or 0/1 (above half the index range) for images of more than 1 bit. A positive
// factor enlarges (each byte repeated), a negative one reduces (every |factor|-th byte); with
// the border flag each row gets a 0 at both ends. Factor 0 and deeper images throw 0x61737274.
class CContinuousScaler {
public:
  CContinuousScaler(const CPixMap* image, int16_t factor, int32_t outputWidth, int16_t border);
  virtual ~CContinuousScaler() = default;

  // output holds outputWidth bytes, plus two with the border.
  void ReadSourceRow(int32_t sourceRow, uint8_t* output);
  void GetRow(int32_t outputRow, uint8_t* output);
  // The next output row; an enlarged row repeated leaves the output as it is.
  void NextRow(uint8_t* output);

private:
  const CPixMap* source;
  int16_t border;
  std::vector<uint8_t> rowBuffer;
  int32_t sourceWidth;
  int32_t enlarge;
  int32_t step;
  int32_t outputWidth;
  int32_t lastSourceRow = -1;
  int32_t currentOutputRow = -1;
  int32_t started = 0;
  int32_t binarise;
};

// A grey image kept as `planes` bit planes (1 to 8; others throw 0x61737274), most
// significant bit first in each byte; levels map to grey through the level table.
class CPlanesPixMap {
public:
  // Without data the planes are zeroed; with data they are copied when either flag is set,
  // else referenced.
  CPlanesPixMap(int32_t width, int32_t rows, int32_t bytesPerRow, int32_t planes, const uint8_t* data,
                bool copy, bool forceCopy);
  virtual ~CPlanesPixMap() = default;

  void SetData(const uint8_t* data, bool copy);
  // Each byte (complemented with invert) becomes the level (s / 2 + v) / s; its bit k is set
  // in plane k. The planes are expected clear.
  void FromBytes(int32_t pixelsPerRow, int32_t rows, int32_t sourceStride, const uint8_t* bytes, bool invert);
  // The grey of every pixel's level, rows destStride bytes apart.
  void ToBytes(int32_t destStride, uint8_t* bytes) const;

  const uint8_t* Planes() const { return plane; }
  const std::vector<uint8_t>& LevelTable() const { return levelTable; }
  int32_t LevelStep() const { return levelStep; }

private:
  size_t PlaneBytes() const { return static_cast<size_t>(rows) * bytesPerRow; }

  int32_t width;
  int32_t rows;
  int32_t bytesPerRow;
  int32_t planes;
  const uint8_t* plane = nullptr;
  std::vector<uint8_t> owned;
  std::vector<uint8_t> levelTable;
  int32_t levelStep;
};

// The width x height colours around one pixel.
class CPixMapMatrix {
public:
  CPixMapMatrix(int32_t width, int32_t height);
  virtual ~CPixMapMatrix() = default;

  // Reads the rows centred on (x, y) (relative to the image; outside empty white); returns the
  // centre word.
  SColorRGBA* Fill(const CPixMap& image, int32_t x, int32_t y);
  SColorRGBA* Centre() { return words.data() + static_cast<size_t>(height / 2) * width + width / 2; }
  const std::vector<SColorRGBA>& Words() const { return words; }

private:
  std::vector<SColorRGBA> words;
  int32_t reserved1 = 0;
  int32_t reserved2 = 0;
  int32_t width;
  int32_t height;
  int32_t reserved3 = 0;
};
