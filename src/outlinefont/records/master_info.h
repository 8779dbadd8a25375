// The per-master font-wide values of a Type 1 style font: font matrix, alignment zones, stem
// widths, bounding box and vertical metrics. The KGX file stores each master's record as 400
// little-endian bytes.
#pragma once

#include "outlinefont/records/small_values.h"

#include <cstdint>

struct MASTERINFO {
  static constexpr int32_t kStoredBytes = 400;

  double fontMatrix[6];
  int32_t forceBold;
  int32_t blueValues[14];
  int32_t otherBlues[10];
  int32_t familyBlues[14];
  int32_t familyOtherBlues[10];
  double blueScale;
  int32_t blueShift;
  int32_t blueFuzz;
  int32_t stemWidthH;
  int32_t stemWidthV;
  int32_t stemSnapH[12];
  int32_t stemSnapV[12];
  SHORTRECT bbox;
  int32_t avgWidth;
  int32_t maxWidth;
  int32_t halfEm;
  int32_t ascender;
  int32_t descender;
  int32_t xHeight;
  int32_t capHeight;

  // The empty box, then Init(1000).
  MASTERINFO();
  // Every field but the box, for upm units per em.
  void Init(int32_t upm);
  void ToBytes(uint8_t out[kStoredBytes]) const;
  void FromBytes(const uint8_t in[kStoredBytes]);
  bool operator==(const MASTERINFO& other) const;
};
