// The differences saver: the change of a rectangle of an image between two states, stored as
// the exclusive-or of their colour rows packed with the row packer. Exclusive-or is its own
// inverse, so one stored difference turns either state into the other: image edits are undone
// and redone without whole copies.
//
// Stream form: the rectangle as four 32-bit values left, top, right, bottom (absolute,
// little-endian, never swapped), then one packed record of (right - left) x 4 bytes per row.
#pragma once

#include "platform/core/geometry.h"

class CPixMap;
class LStream;

class CPixMapDifferencesSaver {
public:
  explicit CPixMapDifferencesSaver(CPixMap* image) : image(image) {}
  virtual ~CPixMapDifferencesSaver() = default;

  // The difference between the bound image and the other over the rectangle; the two images
  // are taken to share their top-left corner.
  void Save(const CPixMap& other, const plat::Rect& rect, LStream& stream);
  // Reads a difference and applies it. The whole difference is read once before the image is
  // touched: a short stream throws its read error and an inverted rectangle or a row of 2^31
  // bytes or more throws 0x61737274, the image left as it was.
  void Restore(LStream& stream, plat::Rect& rect);

private:
  CPixMap* image;
};
