// A glyph's stem hints: horizontal and vertical stems with a position and width per master,
// links (node pairs a stem is measured from on the outline) and the hint-replacement list
// that splits the stems into groups (stems first, then links converted to stems, are named
// by their index in that collected list).
#pragma once

#include "engine/core/grow_array.h"
#include "engine/glyph/hint_records.h"
#include "engine/core/points.h"
#include "engine/glyph/small_records.h"

#include <cstdint>
#include <memory>
#include <vector>

class CODEDBUFFER;
class CONTOUR;
class GLYPH;
struct MASTERVIEW;
struct MASTERWEIGHTS;

// Per-master stems: one element is `masters` STEM values.
using STEMARRAY = GROWARRAY<STEM>;
using LINKARRAY = GROWARRAY<NODEPAIR>;

// A node of a one-master outline as the stem search reads it: point 0, and whether it can
// carry a stem (on-curve, with a point).
struct STEMNODE {
  PACKEDPOINT point;
  bool usable;
};

namespace glyphhints_detail {
struct NODETABLE;
}

// Stem and link kinds.
inline constexpr int32_t kHorizontal = 1;
inline constexpr int32_t kVertical = 2;

class GLYPHHINTS {
public:
  explicit GLYPHHINTS(int32_t masters = 1);
  ~GLYPHHINTS();
  GLYPHHINTS(const GLYPHHINTS&) = delete;
  GLYPHHINTS& operator=(const GLYPHHINTS&) = delete;

  // Empty stems for the master count, no links, working values and edit state idle; the
  // replacement list is kept. Returns -1.
  int32_t Init(int32_t masters);
  // A copy of the other; null leaves one master, no stems and no links.
  void Assign(const GLYPHHINTS* other);

  int32_t Masters() const { return hintMasters; }
  STEMARRAY& Stems(int32_t type) { return type == kHorizontal ? hStems : vStems; }
  const STEMARRAY& Stems(int32_t type) const { return type == kHorizontal ? hStems : vStems; }
  std::unique_ptr<LINKARRAY>& LinkSlot(int32_t type) { return type == kHorizontal ? hLinks : vLinks; }
  LINKARRAY* Links(int32_t type) { return LinkSlot(type).get(); }
  const LINKARRAY* Links(int32_t type) const { return (type == kHorizontal ? hLinks : vLinks).get(); }
  int32_t LinkCount(int32_t type) const { return Links(type) ? Links(type)->Count() : 0; }
  // Stem i of a direction: `masters` values (i within the count).
  STEM* Stem(int32_t type, int32_t i) { return Stems(type).Data() + static_cast<size_t>(i) * hintMasters; }
  const STEM* Stem(int32_t type, int32_t i) const {
    return Stems(type).Data() + static_cast<size_t>(i) * hintMasters;
  }
  // Appends a stem of `masters` values; returns its index.
  int32_t AddStem(int32_t type, const STEM* values);
  int32_t AddLink(int32_t type, const NODEPAIR& pair);

  // Stems and replacement list (the glyph record's hint section).
  void Save(CODEDBUFFER& buffer) const;
  // False when the stored counts need more bytes than remain.
  bool Load(CODEDBUFFER& buffer);
  // Both link lists: count and node pairs each; a count of 0 loads as no list.
  void SaveLinks(CODEDBUFFER& buffer) const;
  bool LoadLinks(CODEDBUFFER& buffer);

  // The first stem whose every master equals the values, or -1.
  int32_t FindStem(int32_t type, const STEM* values) const;
  void ReverseStem(int32_t index, int32_t type);
  // Adds delta to one master's position of stems first..last (last -1: to the end).
  void ShiftHStems(int32_t delta, int32_t first, int32_t last, int32_t master);
  void ShiftVStems(int32_t delta, int32_t first, int32_t last, int32_t master);
  void CopyMasterToAll(int32_t master);
  // New master i takes old master order[i].
  void ReorderMasters(const int32_t* order);
  // One master: the given master's stems, or (-1) their blend; links and replacements copied.
  void MakeSingleMaster(const GLYPHHINTS* other, int32_t master, const MASTERWEIGHTS* weights);
  // New records; null when the master count would pass the capacity or a pair is out of range.
  GLYPHHINTS* DoubleMasters() const;
  GLYPHHINTS* Interpolate(int32_t masters, const NODEPAIR* pairs, double t) const;
  // Appends another record's stems, links (moved by nodeOffset) and groups.
  void Merge(const GLYPHHINTS* other, int32_t nodeOffset);

  // Stems plus links per direction, each plus the other record's when given.
  void CountHints(int32_t* h, int32_t* v, const GLYPHHINTS* other) const;
  void CountStems(int32_t* h, int32_t* v, const GLYPHHINTS* other) const { CountHints(h, v, other); }
  // Every stem, then every link measured on the glyph's outline (on the second layer while it
  // is swapped in), per direction; extra's go first. With normalise, stems named from their
  // far edge are turned round (not the horizontal ghosts). A link that names no nodes gives
  // a zero stem, so that the indices of the replacement list still hold.
  void CollectStems(const GLYPH* glyph, STEMARRAY& hOut, STEMARRAY& vOut, int32_t* hCount, int32_t* vCount,
                    const GLYPHHINTS* extra, bool normalise) const;
  void ExportStems(const GLYPH* glyph, STEMARRAY& hOut, STEMARRAY& vOut, int32_t* hCount,
                   int32_t* vCount) const {
    CollectStems(glyph, hOut, vOut, hCount, vCount, nullptr, false);
  }

  // The link joining the same two nodes, in either order, or -1.
  static int32_t FindLink(const LINKARRAY* list, const NODEPAIR& pair);
  // 0 for a ghost link; otherwise swaps its ends when apply is set, and 1.
  int32_t SwapLinkEnds(int32_t index, int32_t type, bool apply);
  // Link index becomes a stem measured on the outline (unless an equal stem exists).
  void LinkToStem(const CONTOUR* outline, int32_t index, int32_t type);
  // Expresses stem stemIndex as a link found on the outline (through node, when node is not
  // negative); 0 when none is found. With apply the link is added when new, the stem removed
  // and the replacement list emptied.
  int32_t StemToLink(const CONTOUR* outline, int32_t node, int32_t stemIndex, int32_t type, bool apply);
  // Every link to a stem, both lists freed; 1 when there were links. Nothing while the
  // glyph's second layer is swapped in.
  int32_t LinksToStems(const GLYPH* glyph);
  // Stems from firstH and firstV on (a negative start skips that direction) that nodes carry
  // become links; the replacement list is emptied when anything changed.
  int32_t StemsToLinks(const GLYPH* glyph, int32_t firstH, int32_t firstV, int32_t mode);
  // The same on a one-master record, from the glyph's nodes as the caller has read them.
  int32_t StemsToLinks(const STEMNODE* nodes, int32_t count, int32_t firstH, int32_t firstV);
  // The links that StemsToLinks(nodes, count, 0, 0) leaves on a one-master copy of the
  // record (master 0's stems), per direction, with the record itself untouched.
  void LinksFromStems(const STEMNODE* nodes, int32_t count, std::vector<NODEPAIR>& h,
                      std::vector<NODEPAIR>& v) const;
  // The link's stem edge in the view's master (or blend): position, or position + width.
  int32_t LinkStem(const MASTERVIEW& view, const CONTOUR* outline, int32_t index, bool farEdge,
                   int32_t type) const;
  // The stem (or link) with an edge at the screen point, with that edge (0 near, 1 far) and
  // its screen coordinate; -1 unless the view's flag 0x10000 is set.
  int32_t HitStem(const MASTERVIEW& view, PACKEDPOINT screen, int32_t type, int32_t tolerance, int32_t* edge,
                  int32_t* coordinate) const;
  int32_t HitLink(const MASTERVIEW& view, const CONTOUR* outline, PACKEDPOINT screen, int32_t type,
                  int32_t tolerance, int32_t* edge, int32_t* coordinate) const;

  // The bracket around node edits: links live as stems inside it.
  void BeginEdit(GLYPH* glyph);
  void EndEdit(GLYPH* glyph);

  void ClearReplacements() { replacement.Clear(); }
  // From index from on: the first entry of that kind and value, stopping after the first
  // marker that does not match; -1 when none.
  int32_t FindReplacement(int32_t kind, int32_t value, int32_t from) const;
  // The marker whose value's magnitude is node, or -1.
  int32_t FindReplacementMarker(int32_t node) const;
  // The entry after the marker that opens node's group; 0 before the first marker's node.
  int32_t ReplacementGroupOf(int32_t node) const;
  void AddReplacement(uint16_t kind, int32_t value);

  int32_t hintMasters = 1;
  int32_t work[4] = {-1, -1, -1, -1};
  STEMARRAY hStems;
  STEMARRAY vStems;
  std::unique_ptr<LINKARRAY> hLinks;
  std::unique_ptr<LINKARRAY> vLinks;
  GROWARRAY<HINTREPLACE> replacement{1, 1};
  int32_t savedHCount = -1;
  int32_t savedVCount = -1;
  int32_t editDepth = 0;

private:
  void ShiftStems(int32_t type, int32_t delta, int32_t first, int32_t last, int32_t master);
  void RemoveStem(int32_t type, int32_t index);
  int32_t StemsToLinksOn(const glyphhints_detail::NODETABLE& nodes, int32_t firstH, int32_t firstV);
};
