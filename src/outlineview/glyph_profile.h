// CGlyphProfile: a 1-bit glyph image measured row by row: the blank from the left edge to the
// first ink pixel, the blank from the last ink pixel to the right edge, and the ink count.
// Automatic side bearings and kerning read these margins.
//
// The image is the caller's: rows of (right - left + 1) pixels padded to 16 bits, most
// significant bit first, a clear bit being ink.
#pragma once

#include <cstdint>
#include <memory>

struct SProfileRow {
  int16_t rightMargin;
  int16_t leftMargin;
  uint16_t inkCount;
};

class CGlyphProfile {
public:
  // box: left, top, right, bottom, inclusive.
  CGlyphProfile(const uint8_t* bits, const int16_t box[4]);
  ~CGlyphProfile() = default;
  CGlyphProfile(const CGlyphProfile&) = delete;
  CGlyphProfile& operator=(const CGlyphProfile&) = delete;

  void Init(const uint8_t* bits, const int16_t box[4]);
  void MeasureRow(int32_t row);
  void MeasureRows();

  // |bottom - top| x |right - left|.
  double Area() const;
  // Over the rows 0 .. bottom - top - 1: the box's last row is left out.
  double SumInk() const;
  double SumLeftMargins() const;
  double SumRightMargins() const;

  // Caps every row's margin at the line from the mean margin of the top sixth of the rows to
  // that of the bottom sixth, shifted by the offset.
  void LimitLeftMargins(int32_t offset);
  void LimitRightMargins(int32_t offset);

  // One character a band of rows (yFrom .. yTo in the box's coordinates): '!' plus the mean
  // margin above the smallest one, divided by scale; a blank for a band outside the box. The
  // text is empty when no band lies in the box. Returns the number of bands.
  int32_t LeftSignature(char* out, int32_t band, int32_t scale, int32_t yTo, int32_t yFrom) const;
  int32_t RightSignature(char* out, int32_t band, int32_t scale, int32_t yTo, int32_t yFrom) const;

  int16_t Left() const { return left_; }
  int16_t Top() const { return top_; }
  int16_t Right() const { return right_; }
  int16_t Bottom() const { return bottom_; }
  int32_t RowCount() const { return rowCount_; }
  const SProfileRow& Row(int32_t i) const { return rows_[static_cast<size_t>(i)]; }

private:
  int32_t Signature(char* out, int32_t band, int32_t scale, int32_t yTo, int32_t yFrom, bool left) const;
  void LimitMargins(int32_t offset, bool left);

  int16_t left_ = 0x7FFF;
  int16_t top_ = 0x7FFF;
  int16_t right_ = -32767;
  int16_t bottom_ = -32767;
  const uint8_t* bits_ = nullptr;
  std::unique_ptr<SProfileRow[]> rows_;
  int32_t rowCount_ = 0;
};
