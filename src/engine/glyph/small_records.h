// Small records of the contour and glyph code: node-index pairs (stems and links) and the
// short index lists of the font file code.
#pragma once

#include "engine/glyph/hint_records.h"
#include "engine/core/points.h"

#include <cstdint>

class CODEDBUFFER;
class CONTOUR;
struct STEM;

struct NODEPAIR {
  int32_t first = -1;
  int32_t second = -1;

  void Init() { first = second = -1; }
  bool operator==(const NODEPAIR&) const = default;
  // The pair is (a, b) in either order.
  bool Matches(int32_t a, int32_t b) const {
    return (first == a && second == b) || (first == b && second == a);
  }
  // Nodes were inserted at `at`: indices from there on move up by n.
  void ShiftForInsert(int32_t at, int32_t n);
  // Nodes at..at + n - 1 were deleted: true when the pair refers to one of them; otherwise
  // the indices above `at` move down by n.
  bool ShiftForDelete(int32_t at, int32_t n);
  // The stem the pair marks on the outline, per master: position and width on y (direction
  // 1) or x; a second index of -2 is a top ghost (width -20), another negative one a bottom
  // ghost (width -21, position moved up by 21). 0 when an index names no node.
  int32_t GetStem(const CONTOUR* outline, STEM* out, int32_t direction) const;
  // The same stem between two points; b null for a ghost.
  STEM StemOf(PACKEDPOINT a, const PACKEDPOINT* b, int32_t direction) const;
  // Stores the nodes that carry the stem (one value per outline master) on y (kind 1) or x
  // (kind 2), in one master or (-1) all; 0 when none lie within 3 units of its edges.
  int32_t FindNodes(const CONTOUR* outline, const STEM* stem, int32_t kind, int32_t master);
};

// A list of 16-bit entries on the C heap; it is a plain record (copies share the data), so
// its owner calls Free.
struct INDEXLIST {
  int16_t count;
  int16_t key;  // -1 when unset
  int16_t* data;
  int32_t extra;

  void Init();
  void Free();
  // Frees the data, then copies count, key and the entries into a new block.
  void Assign(const INDEXLIST& other);
  // Empties the list, then reads its count and key.
  void LoadHeader(CODEDBUFFER& buffer);
};
