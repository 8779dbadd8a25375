// One separated cell of an image as Place Into Font reads it: the image's cell list fills a
// table of these in reading order, and the picture import makes glyph k of cell k.
#pragma once

#include <cstdint>

class CPixMap;

struct SCellRecord {
  int32_t left = 0;  // the cell's rectangle in image pixels, right and bottom exclusive
  int32_t top = 0;
  int32_t right = 0;
  int32_t bottom = 0;
  const CPixMap* mask = nullptr;  // the cell's own pixels, or none; not owned
  double baseline = 0;            // from the cell's top to its baseline, pixels
  double advance = 0;             // the glyph's advance width, pixels
  double size = 0;                // pixels to the em; 0 none
  uint16_t ordinal = 0;           // position in the ordered table, from 0
  int32_t number = 0;             // a running number, not read by the import
};
