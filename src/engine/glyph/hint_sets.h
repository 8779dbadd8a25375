// The hint-replacement builder: walks a glyph's nodes in order and groups its stems into sets
// valid from a node on, starting a new set where a node needs a stem that conflicts with an
// active one. Each set goes to the output followed by a marker (255, node).
#pragma once

#include "engine/glyph/glyph_hints.h"
#include "engine/core/grow_array.h"
#include "engine/glyph/hint_records.h"

#include <cstdint>
#include <vector>

class GLYPH;

class HINTSETBUILDER {
public:
  // Set up for the glyph over all its nodes, with its stems and links collected (links
  // measured on the outline), writing to output.
  void Init(const GLYPH* glyph, GROWARRAY<HINTREPLACE>* output);
  // The same with four values kept for the caller; the work arrays start empty.
  void Init(const GLYPH* glyph, int32_t a, int32_t b, int32_t c, int32_t d);

  int32_t AddEntry(int32_t type, int32_t value);
  // An active stem of the type names the same edges in every master (either way round).
  bool IsDuplicate(int32_t type, int32_t stem) const;
  // The first active entry of the type whose stem overlaps the stem in some master, or -1.
  int32_t FindConflict(int32_t type, int32_t stem) const;
  // An active stem of the type lies under the current node.
  bool HasTouchingStem(int32_t type) const;
  // Node i lies on an edge of the stem in every master (y for horizontal, x for vertical).
  bool NodeOnStem(int32_t node, int32_t type, int32_t stem) const;
  bool NodeOnHStem(int32_t node, int32_t stem) const { return NodeOnStem(node, kHorizontal, stem); }
  bool NodeOnVStem(int32_t node, int32_t stem) const { return NodeOnStem(node, kVertical, stem); }
  // No node of the range lies on the stem.
  bool NoNodeOnStem(int32_t type, int32_t stem) const;
  bool NoNodeOnHStem(int32_t stem) const { return NoNodeOnStem(kHorizontal, stem); }
  bool NoNodeOnVStem(int32_t stem) const { return NoNodeOnStem(kVertical, stem); }
  // 1 when the stem was added or took an active stem's place, 0 when it conflicts.
  int32_t TryAdd(int32_t type, int32_t stem, bool allowSwap);
  int32_t TryAddHorizontal(int32_t stem, bool allowSwap) { return TryAdd(kHorizontal, stem, allowSwap); }
  int32_t TryAddVertical(int32_t stem, bool allowSwap) { return TryAdd(kVertical, stem, allowSwap); }
  // Completes the active set and moves it to the output with its marker: the current node,
  // or with the flag 1 minus the node the walk stands at.
  void CloseSet(int32_t flag);
  void ProcessNode(int32_t node, int32_t flag);
  // Rebuilds the active set for nodes first..end - 1.
  void BuildRange(int32_t first, int32_t end);
  // Rebuilds the group that holds list entry `entry` (between the markers around it) and
  // puts the new entries in place of the old ones.
  void RebuildAround(GROWARRAY<HINTREPLACE>& list, int32_t entry);

  const GLYPH* glyph = nullptr;
  int32_t masters = 1;
  int32_t current = 0;
  int32_t walkNode = 0;
  int32_t closed = 0;
  int32_t contourStart = 0;
  GROWARRAY<HINTREPLACE> active{1, 1};
  GROWARRAY<HINTREPLACE>* output = nullptr;
  STEMARRAY hStems;
  STEMARRAY vStems;
  int32_t hCount = 0;
  int32_t vCount = 0;
  int32_t setStart = 0;
  int32_t rangeEnd = 0;
  int32_t rangeFirst = 0;
  int32_t values[4] = {0, 0, 0, 0};

private:
  const STEMARRAY& Stems(int32_t type) const { return type == kHorizontal ? hStems : vStems; }
  int32_t Count(int32_t type) const { return type == kHorizontal ? hCount : vCount; }
  const STEM* StemAt(int32_t type, int32_t i) const {
    return Stems(type).Data() + static_cast<size_t>(i) * masters;
  }
  // Appends the stems on no node of the range that neither repeat nor conflict.
  void AddFreeStems();
  void MarkFreeStems();
  void Reset(const GLYPH* glyph);

  std::vector<const uint8_t*> nodes_;
  std::vector<char> free_[2];
  int32_t depth_ = 0;
};
