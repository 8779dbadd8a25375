// The automatic stem hinter: finds a glyph's horizontal and vertical stems from one master's
// outline. Nearly straight pieces that run close to an axis join edges (their extent kept as
// 256 cells across the glyph's box); facing edges a plausible stem width apart become stems;
// nodes on the glyph's lowest and highest points and flat pieces in alignment zones become
// ghost stems unless a stem edge already passes through them.
//
//   STEMHINTER hinter(&glyph, master, zones, zoneCount, &params);
//   hinter.unitsPerEm = 1000;
//   hinter.Run();  // once per hinter
#pragma once

#include "engine/core/grow_array.h"
#include "engine/glyph/hint_records.h"
#include "engine/core/placement.h"
#include "engine/core/points.h"
#include "engine/core/rects.h"

#include <cstdint>
#include <vector>

class GLYPH;

// Tuning of the hinter; lengths and widths in thousandths of the em.
struct AUTOHINTPARAMS {
  int32_t minHEdge = 60;
  int32_t minVEdge = 60;
  int32_t minHStem = 20;
  int32_t minVStem = 20;
  int32_t maxHStem = 250;
  int32_t maxVStem = 250;
  double maxHRatio = 2.0;  // widest stem for the longer of its edges
  double maxVRatio = 2.0;
};

// The parameters of a preference record (the engine's, or a font's copy of it): value6 to
// value13.
template <typename PREFS>
AUTOHINTPARAMS AutoHintParamsOf(const PREFS& p) {
  AUTOHINTPARAMS a;
  a.minHEdge = p.value6;
  a.minVEdge = p.value7;
  a.minHStem = p.value8;
  a.minVStem = p.value9;
  a.maxHStem = p.value10;
  a.maxVStem = p.value11;
  a.maxHRatio = p.value12;
  a.maxVRatio = p.value13;
  return a;
}

// The record kept in the engine preferences.
AUTOHINTPARAMS PreferredAutoHintParams();

struct STEMEDGE {
  uint8_t coverage[32];  // cell k: bit 0x80 >> (k % 8) of byte k / 8
  int32_t position;      // across the edge, in font units
  int32_t length;        // signed sum of the merged spans; its sign is the direction
  int32_t node;          // the node given with the span merged last
};

struct ZONEHIT {
  int32_t node;
  int32_t zone;
  int32_t position;
};

class STEMHINTER {
public:
  static constexpr int32_t kZoneRoom = 30;

  // zones: zoneCount (position, width) pairs, at most 28 (the run adds two); a width of 1 or
  // more makes a bottom zone, 0 or less a top zone.
  STEMHINTER(GLYPH* glyph, int32_t master, const STEM* zones, int32_t zoneCount, const AUTOHINTPARAMS* params);
  STEMHINTER(const STEMHINTER&) = delete;
  STEMHINTER& operator=(const STEMHINTER&) = delete;

  // Writes the stems into the glyph's hint record; set unitsPerEm first.
  void Run();

  void AddSegmentEdge(PACKEDPOINT a, PACKEDPOINT b, int32_t node, int32_t kind, int32_t extremum);
  // The first edge of the direction within the tolerance of the position, or -1.
  int32_t FindEdge(const GROWARRAY<STEMEDGE>& edges, int32_t position, int32_t direction) const;
  // 0 an acceptable stem, 1 too close, 2 too far apart.
  int32_t ClassifyHPair(int32_t a, int32_t b) const;
  int32_t ClassifyVPair(int32_t a, int32_t b) const;
  void AddVerticalStem(int32_t a, int32_t b);
  void AddHorizontalStemFromEdges(int32_t a, int32_t b);
  // One (position, width) per master; widths -21 and -20 are ghosts.
  void AddHorizontalStem(const STEM* values);

  GLYPH* glyph;
  const AUTOHINTPARAMS* params;
  GROWARRAY<STEMEDGE> hEdges{1, 1};
  GROWARRAY<STEMEDGE> vEdges{1, 1};
  GROWARRAY<ZONEHIT> zoneHits{1, 1};
  int32_t unitsPerEm = 1000;
  int32_t tolerance = 0;
  BOUNDS box;
  double spanScale = 1.0;
  int32_t spanOffset = 0;
  PLACEMENT placement;
  int32_t masters = 1;
  int32_t master = 0;
  // The glyph's stems and those the run adds, per direction (`masters` values each).
  std::vector<STEM> hCollected;
  std::vector<STEM> vCollected;
  STEM zones[kZoneRoom];
  int32_t zoneCount = 0;

private:
  // Merges a span into edge index, or a new edge for -1.
  void MarkSpan(GROWARRAY<STEMEDGE>& edges, int32_t index, int32_t position, int32_t start, int32_t end,
                int32_t node) const;
  int32_t Classify(const GROWARRAY<STEMEDGE>& edges, int32_t a, int32_t b, int32_t minStem, int32_t maxStem,
                   double maxRatio) const;
  void WalkNodes();
  // Whether the join at node `in`'s end, where node `out` begins, is an extremum of the
  // outline across the join's tangent.
  bool IsExtremeJoin(int32_t in, int32_t out) const;
  void DropShortEdges(GROWARRAY<STEMEDGE>& edges, int32_t minimum);
  template <typename Classifier, typename Add>
  void Pair(GROWARRAY<STEMEDGE>& edges, Classifier classify, Add add);
  void AddGhosts();
  // Adds the stem (after turning a negative width round) unless it is there; true when added.
  bool AddStem(int32_t type, STEM* values, std::vector<STEM>& collected);
  PACKEDPOINT PointOf(int32_t node, int32_t j, int32_t m) const;
};
