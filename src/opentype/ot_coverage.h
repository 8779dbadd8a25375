// Ordered glyph lists (coverages, output sequences, named classes and the runs lookups are
// applied to) and class definitions, read from both binary formats and compared by glyph
// identity rather than glyph id.
#pragma once

#include "engine/core/grow_array.h"
#include "opentype/ot_glyph.h"
#include "opentype/sfnt/ot_object.h"

#include <cstdint>
#include <memory>
#include <utility>

class FONT;

class OT_COVERAGE : public OT_OBJECT {
public:
  // Joining forms, as masks.
  enum Form { kInitial = 1, kFinal = 2, kMedial = 4, kIsolated = 8 };
  // More glyphs than a font can number: a table asking for them is refused.
  static constexpr int32_t kMaxGlyphs = 65536;

  OT_COVERAGE();
  // Glyphs named by the tokens of text (split at space, comma, line feed and tab).
  explicit OT_COVERAGE(const char* text);
  OT_COVERAGE(const OT_COVERAGE& other);
  OT_COVERAGE& operator=(const OT_COVERAGE& other);

  int32_t Count() const { return glyphs.Count(); }
  int32_t Append(const OT_GLYPH& glyph);
  // Past the end the list grows with cleared glyphs; a negative index reaches the fill.
  OT_GLYPH& GlyphAt(int32_t i) { return *glyphs.At(i); }
  const char* NameAt(int32_t i) { return GlyphAt(i).name; }
  int32_t Find(const OT_GLYPH& glyph) const;
  int32_t FindGlyphIndex(int32_t id) const;
  bool Equals(const OT_COVERAGE& other) const;
  // This list's first count glyphs equal the run's glyphs from start on.
  bool MatchesAt(const OT_COVERAGE& run, int32_t start, int32_t count) const;
  // The joining form of run entry i (Form), 0 for none.
  int32_t FormMask(int32_t i, int32_t breakGlyph) const;
  int32_t ResolveGlyphs(FONT* font);
  // Appends the glyphs of a coverage table (formats 1 and 2) at offset.
  void Read(OT_BUFFER& buffer, uint32_t offset, FONT* font);

  GROWARRAY<OT_GLYPH> glyphs;
  int32_t classIndex = -1;
  int32_t contextGroup = -1;

protected:
  const OT_GLYPH& Entry(int32_t i) const { return glyphs.Data()[i]; }
  void AppendFromFont(FONT* font, int32_t id);
  void ReserveGlyphs(int32_t n);
};

// What a glyph list made by a read holds besides a unit (OT_BUFFER::Spend) for each glyph:
// the object, the rest of its array's last block (it grows four glyphs at a time) and the
// allocator's headers; a shared one also the count of its owners.
inline constexpr int64_t kOtListMemory =
    sizeof(OT_COVERAGE) + 3 * sizeof(OT_GLYPH) + 2 * OT_BUFFER::kBlockOverhead;
inline constexpr int64_t kOtSharedListMemory = kOtListMemory + OT_BUFFER::kBlockOverhead;

class OT_CLASSDEFINITION : public OT_COVERAGE {
public:
  OT_CLASSDEFINITION();

  // Appends the glyphs a class definition (formats 1 and 2) names, with their classes.
  void Read(OT_BUFFER& buffer, uint32_t offset, FONT* font);
  int32_t CollectClass(OT_COVERAGE& target, uint16_t value) const;
  int32_t CountClasses() const;
  int32_t MaxClass() const;

  GROWARRAY16 classes{1, 1};
};

// One pair-positioning entry. Its glyph lists may be shared with other records: a class
// takes part in a pair for every class of the other side, and copied into each pair a class of
// thousands of glyphs would cost the font's kerning its square.
struct OT_PAIRRECORD {
  // Two empty lists of its own.
  OT_PAIRRECORD();
  OT_PAIRRECORD(std::shared_ptr<OT_COVERAGE> firstGlyphs, std::shared_ptr<OT_COVERAGE> secondGlyphs)
      : first(std::move(firstGlyphs)), second(std::move(secondGlyphs)) {}

  std::shared_ptr<OT_COVERAGE> first;
  std::shared_ptr<OT_COVERAGE> second;
  OT_VALUE firstValue;
  OT_VALUE secondValue;
};
