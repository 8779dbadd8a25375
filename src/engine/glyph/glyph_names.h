// The engine's view of the program's glyph-name and Unicode table. The table itself belongs
// to the outline font model, which installs it here; the engine only asks it questions, so
// it does not depend on that library. Without a table every name has no codes.
#pragma once

#include "engine/core/grow_array.h"

#include <cstdint>

class GLYPHNAMESOURCE {
public:
  virtual ~GLYPHNAMESOURCE() = default;
  // Empties codes, then every code of the records carrying the name, or else the code that a
  // uniXXXX or uXXXX(X) name spells; returns their number.
  virtual int32_t UnicodesFromName(const char* name, GROWARRAY<int32_t>& codes) const = 0;
  // Empties codes, then the codes of the records carrying exactly the name.
  virtual int32_t CodesOfName(const char* name, GROWARRAY<int32_t>& codes) const = 0;
};

// The installed table, or null.
GLYPHNAMESOURCE* GlyphNameTable();
// Installs a table (not owned) or null; returns the one installed before.
GLYPHNAMESOURCE* SetGlyphNameTable(GLYPHNAMESOURCE* table);
