// A variable TrueType font's 'fvar' and 'gvar' as the outline font's design: the axes become
// design axes, and the tuples at the corners of the design space become the corner masters.
#pragma once

#include "engine/core/grow_array.h"
#include "opentype/sfnt/otf_font.h"

#include <cstdint>
#include <vector>

class FONT;

// The table's bytes from the file (null: the owning font's input); throws -3 without a file
// and -100 when the table does not lie in it.
std::vector<uint8_t> OT_LoadTableBytes(const OTF_TABLE& table, TTF_FILE* file);

// Read into a target font, never written back.
class OT_VARIATION_TABLE : public OTF_TABLE {
public:
  using OTF_TABLE::OTF_TABLE;
  int32_t Write(TTF_FILE*) override { return 0; }

  uint32_t version = 0;
  FONT* target = nullptr;  // not owned
  uint16_t axisCount = 0;

protected:
  // The table's bytes; throws -4 without an owning font and -8 without a target.
  std::vector<uint8_t> LoadForTarget(TTF_FILE* source) const;
};

class FVAR_TABLE : public OT_VARIATION_TABLE {
public:
  using OT_VARIATION_TABLE::OT_VARIATION_TABLE;
  // Adds the axes (by tag) to the target font and makes its master weights equal.
  int32_t Read(TTF_FILE* source) override;
};

class GVAR_TABLE : public OT_VARIATION_TABLE {
public:
  struct TUPLE {
    int16_t x;
    int16_t y;
  };

  using OT_VARIATION_TABLE::OT_VARIATION_TABLE;
  // Fills the corner masters of the target font's glyphs from the default master and the
  // deltas of the shared corner tuples; master 0 stays as it is. A design of fewer axes than
  // the table (it holds four) takes the tuples that lie on its axes. Throws -9 when the axis
  // count differs from fvarAxisCount and -100 for a read outside the table.
  int32_t Read(TTF_FILE* source) override;

  uint16_t fvarAxisCount = 0;  // the font's 'fvar''s, set by the creator

  GROWARRAY<TUPLE> sharedTuples{1, 16};  // the first two coordinates of each
  uint16_t sharedTupleCount = 0;
  // Per shared tuple the master at its corner (bit a: 1 on axis a), -1 for none.
  std::vector<int32_t> masterOfTuple;
};
