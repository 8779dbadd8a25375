// The per-master values of hints and guides and the entries of a hint-replacement list.
#pragma once

#include <cstdint>

// One master's stem: its edges are position and position + width. The widths -21 and -20
// mark a bottom and a top ghost stem.
struct STEM {
  int16_t position;
  int16_t width;

  bool operator==(const STEM& o) const { return position == o.position && width == o.width; }
  // The same two edges named from the other side.
  void Reverse() {
    position = static_cast<int16_t>(position + width);
    width = static_cast<int16_t>(-width);
  }
  int32_t Edge() const { return int32_t{position} + width; }
};

inline constexpr int16_t kGhostBottomWidth = -21;
inline constexpr int16_t kGhostTopWidth = -20;

// One master's guide: a position and a slant in units of 1/10000 (0 is straight).
struct GUIDE {
  int16_t position;
  int16_t slant;

  bool operator==(const GUIDE& o) const { return position == o.position && slant == o.slant; }
};

// The guide's position at a coordinate of the other axis.
int32_t GuidePositionAt(const GUIDE& guide, int32_t coordinate);

// Replacement-list kinds: a horizontal or vertical stem by its index in the collected list,
// or the marker that starts a new group at the node its value names.
inline constexpr uint16_t kReplaceHStem = 1;
inline constexpr uint16_t kReplaceVStem = 2;
inline constexpr uint16_t kReplaceMarker = 255;

struct HINTREPLACE {
  uint16_t replaceKind;
  int32_t replaceValue;
};

// In some master the stem's closed range overlaps that of one of the count stems (each
// `masters` values long).
bool StemsOverlap(const STEM* stem, const STEM* stems, int32_t count, int32_t masters);
// The first of count single-master stems whose range holds the coordinate, or -1.
int32_t FindStemAt(const STEM* stems, int32_t count, int32_t coordinate);
// The value equals an edge of one of the count single-master stems from first on.
bool ValueOnStemEdge(const STEM* stems, int32_t first, int32_t count, int32_t value);

struct MASTERWEIGHTS;

// The weighted blend of `masters` int16 values spaced stride bytes apart, with the x weights
// (or the y weights); weights beyond the values' master count are not read.
int32_t BlendValues(const MASTERWEIGHTS& weights, const int16_t* values, int32_t stride, int32_t masters,
                    bool useY);

// Tests on a node's point 0 against one value per master, on y (type 1) or x, in one master
// or (negative) every master: all equal (0 for an off-curve node), and the smallest absolute
// difference (from 100000; -1 for an off-curve node).
int32_t NodeMatches(const uint8_t* node, int32_t masters, int32_t master, int32_t type,
                    const int16_t* values);
int32_t NodeDistance(const uint8_t* node, int32_t masters, int32_t master, int32_t type,
                     const int16_t* values);
