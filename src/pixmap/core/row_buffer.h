// The transfer engine's pieces: the eight transfer modes on runs of 32-bit words and the row
// buffers through which blits, mask operations and conversions move rows, as raw native
// values (images of one format) or as colour words.
#pragma once

#include "pixmap/core/pix_map.h"

#include <cstdint>
#include <memory>

// Transfer modes.
enum : int {
  kModeCopy = 0,
  kModeOver = 1,
  kModeCopyNonEmpty = 2,
  kModeAnd = 3,
  kModeOr = 4,
  kModeXor = 5,
  kModeAdd = 6,
  kModeSubtract = 7,
};

// Applies the mode to count destination words from the source words. With a mask row a zero
// byte leaves its pixel alone and, in mode 1, a non-zero byte scales the source's alpha.
// directValues: the words are plain values (mode 1 then does nothing, mode 2 skips 0 rather
// than the empty colour).
void CombineRows(uint32_t* dest, const uint32_t* source, int32_t count, bool directValues, int mode,
                 const uint8_t* maskRow);

class CPixMapRowBuffer {
public:
  // With raw set, rows are native values and pixels outside the source read as its empty value.
  CPixMapRowBuffer(const CPixMap& source, int32_t count, bool raw);
  virtual ~CPixMapRowBuffer();
  CPixMapRowBuffer(const CPixMapRowBuffer&) = delete;
  CPixMapRowBuffer& operator=(const CPixMapRowBuffer&) = delete;

  // The source run at relative (x, y).
  virtual void ReadRow(int32_t x, int32_t y);
  // The words into the destination at relative (x, y).
  virtual void WriteRow(CPixMap& dest, int32_t x, int32_t y);

  // White becomes transparent, every other grey black with alpha 255 - blue: a grey-palette
  // image's colours as black ink of their darkness.
  void GreyToCoverage();
  // Every word over the colour (alpha 0 becomes empty), after GreyToCoverage when asked.
  void TintRow(SColorRGBA colour, bool greyFirst);

  uint32_t* Words() { return words.get(); }
  SColorRGBA* Colours() { return reinterpret_cast<SColorRGBA*>(words.get()); }
  int32_t Count() const { return count; }
  bool IsRaw() const { return raw != 0; }

protected:
  const CPixMap* source;
  int32_t raw;
  std::unique_ptr<uint32_t[]> words;
  uint32_t fill;
  int32_t count;
};

class CPixMapMaskedRowBuffer : public CPixMapRowBuffer {
public:
  // Rows are raw only for images of one format in modes other than 1 and 2. The mask's content
  // is looked for inside `area` (absolute: where the rows will go) when one is given, else in
  // the whole mask.
  CPixMapMaskedRowBuffer(const CPixMap& source, int32_t count, bool sameFormat, const CPixMap* mask,
                         int mode, const plat::Rect* area = nullptr);
  ~CPixMapMaskedRowBuffer() override;

  // Coverage of the mask under destination pixels (x .. x + count - 1, y) of a destination
  // whose bounds start at (destLeft, destTop); false (and zeros) when there is none.
  bool ReadMaskRow(int32_t x, int32_t y, int32_t destLeft, int32_t destTop);
  // Combines the words with the destination run at relative (x, y) under the mode and mask.
  void WriteRow(CPixMap& dest, int32_t x, int32_t y) override;
  // True when relative row y lies outside the image or the run from x misses it.
  bool RunMissesImage(const CPixMap& image, int32_t x, int32_t y) const;

private:
  plat::Rect maskContent;  // mask-relative
  int32_t maskLeft = 0, maskTop = 0, maskRight = 0, maskBottom = 0;
  std::unique_ptr<uint32_t[]> destWords;
  std::unique_ptr<uint8_t[]> maskRow;
  const CPixMap* mask;
  int32_t mode;
};
