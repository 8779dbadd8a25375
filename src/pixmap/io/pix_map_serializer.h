// The image record: one CPixMap in a stream, its bounds, format, palette and only the rows
// and bytes that hold content, packed with the row packer up to 8 bits. Undo records, the
// "CPixMap Data" clipboard item and cell pictures store images (with an optional mask, see
// CPixMap::WriteWithMask) in this form.
//
// Record: a 32-bit length L (swap-aware; 0 for an image without pixels, and nothing follows),
// a packed flag byte, then the L-byte block (row-packer chunks when the flag is 1): a 30-byte
// header of thirteen big-endian 16-bit words and four bytes, P palette entries of blue, green,
// red, alpha, and the content rows.
#pragma once

#include "platform/core/geometry.h"

#include <cstdint>

class CPixMap;
class LStream;

// A rectangle stored as four 16-bit values in top, left, bottom, right order.
struct SShortRect {
  int16_t top = 0;
  int16_t left = 0;
  int16_t bottom = 0;
  int16_t right = 0;
};

// Coordinates keep their low 16 bits.
SShortRect RectToShortRect(const plat::Rect& r);
plat::Rect ShortRectToRect(const SShortRect& r);

class CPixMapSerializer {
public:
  static constexpr int32_t kHeaderBytes = 30;

  explicit CPixMapSerializer(CPixMap* image) : image(image) {}
  virtual ~CPixMapSerializer() = default;

  // Whether a record can hold an image of these bounds: its edges are stored in 16 bits and
  // its sides may not pass 32767.
  static bool Holds(const plat::Rect& bounds);
  // An image the record cannot hold has none: 0x61737274, nothing written.
  void Write(LStream& stream);
  // Reads one record into the image. A short stream throws its read error; a record that does
  // not hold together (depth, palette, row bytes, length, content outside the stored rows)
  // throws 0x61737274 and leaves the image as it was.
  void Read(LStream& stream);

private:
  CPixMap* image;
};
