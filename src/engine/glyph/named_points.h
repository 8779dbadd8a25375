// A glyph's named points (anchors such as "top" and "_top"), with a kind word, a list of
// single positions and a list of 16-bit values.
//
// xRef, yRef and the position items are INDEXLIST records whose first int16 (the `count`
// field) holds a coordinate rather than a count; their data, when a reader gives them any,
// is carried and copied but never stored.
#pragma once

#include "engine/core/engine_limits.h"
#include "engine/core/grow_array.h"
#include "engine/core/points.h"
#include "engine/glyph/small_records.h"

#include <cstdint>

class CODEDBUFFER;
class GLYPH;
struct MASTERVIEW;
struct MASTERWEIGHTS;

struct NAMEDPOINT {
  INDEXLIST xRef;  // x in the single-master view, and a key stored with it
  INDEXLIST yRef;
  IPOINT at[kMasterCapacity];  // the point in each master
  char pointName[64];          // at most 63 characters
  uint16_t pointFlag;
  int32_t pointValue;

  // Keys -1, positions 0, no data, empty name, flag 1, value 0.
  void Init();
  int16_t X() const { return xRef.count; }
  int16_t Y() const { return yRef.count; }
  // The single-master position (xRef, yRef and master 0's pair) becomes the given master's
  // pair (the point has `masters` masters), or for a negative master with weights their
  // blend; with neither it stays.
  void SetSingleMaster(int32_t masters, int32_t master, const MASTERWEIGHTS* weights);
  // Masters n .. 2n - 1 take the pairs of masters 0 .. n - 1.
  void DuplicateMasters(int32_t n);
};

class NAMEDPOINTSET {
public:
  NAMEDPOINTSET();
  NAMEDPOINTSET(const NAMEDPOINTSET& other);
  NAMEDPOINTSET& operator=(const NAMEDPOINTSET&) = delete;
  ~NAMEDPOINTSET();

  // Empties the set, then copies the other (deeply) when given.
  void Assign(const NAMEDPOINTSET* other);
  void Clear();
  void ClearKind() { kind = 0; }
  // No points, positions or values, their storage kept.
  void EmptyLists();
  // A copy in which every point's single-master position is master's (the other has
  // `masters` masters), or for a negative master with weights their blend; with neither the
  // points keep their xRef and yRef.
  void MakeSingleMaster(const NAMEDPOINTSET* other, int32_t masters, int32_t master,
                        const MASTERWEIGHTS* weights);

  int32_t Count() const { return points.Count(); }
  NAMEDPOINT* Point(int32_t i) { return points.Data() + i; }
  const NAMEDPOINT* Point(int32_t i) const { return points.Data() + i; }
  // Appends a point named name (at most 63 characters kept) at the position in every master.
  int32_t AddPoint(const char* name, PACKEDPOINT position, int32_t masters);

  // The first point whose name (at most 63 characters) equals the name; with ignoreDigits
  // the stored names' trailing digits do not count. -1 when none.
  int32_t FindPoint(const char* name, bool ignoreDigits) const;
  int32_t Find(const char* name, bool ignoreDigits) const { return FindPoint(name, ignoreDigits); }
  // Makes `positions` hold n - 1 items, new ones stepping evenly from the last towards end.
  void SetPositionCount(int32_t n, int32_t end);
  void ReorderMasters(const int32_t* order, int32_t masters);

  void SaveEntries(CODEDBUFFER& buffer) const;
  bool LoadEntries(CODEDBUFFER& buffer);
  void SavePositions(CODEDBUFFER& buffer, int32_t masters) const;
  bool LoadPositions(CODEDBUFFER& buffer);
  void SaveFlags(CODEDBUFFER& buffer) const;
  bool LoadFlags(CODEDBUFFER& buffer);

  int16_t kind = 0;
  GROWARRAY<NAMEDPOINT> points;
  GROWARRAY<INDEXLIST> positions;
  GROWARRAY16 values{1, 1};
};
