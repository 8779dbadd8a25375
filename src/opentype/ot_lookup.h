// The upper levels of a layout: lookups with their subtables, features, language systems and
// scripts, and one text block per feature tag. A lookup applies itself to a glyph run.
#pragma once

#include "engine/core/grow_array.h"
#include "opentype/ot_coverage.h"
#include "opentype/sfnt/ot_object.h"

#include <cstdint>
#include <iosfwd>

class FONT;
class OT_DATA;
class OT_LANGUAGE;

// What a glyph's position gains from positioning lookups, one per run glyph.
struct OT_POSITION {
  int32_t glyphIndex;
  int32_t xPlacement;
  int32_t yPlacement;
  int32_t xAdvance;
  int32_t yAdvance;
};

// The interface of every GSUB and GPOS subtable.
class OT_LOOKUP_SUBTABLE : public OT_OBJECT {
public:
  virtual void Read(OT_BUFFER& buffer, uint32_t offset, FONT* font) = 0;
  virtual void WriteFeatureText(std::ostream& out, OT_DATA* data) = 0;
  // Its rules in layout-project text; nothing by default.
  virtual void WriteProjectText(std::ostream&, OT_DATA*, FONT*) {}
  // Appends its output at the run position *state, moves *state past the glyphs it read and
  // returns the number of output glyphs; 0 when it does not apply.
  virtual int32_t ApplySubstitution(OT_COVERAGE& input, OT_COVERAGE& output, OT_DATA* data, int32_t* state);
  // Adds its values from the run index *index on; leaves *index on the last glyph it moved.
  virtual void ApplyPositioning(OT_COVERAGE& run, OT_POSITION* positions, int32_t limit, OT_DATA* data,
                                int32_t* index);
  virtual void CollectGlyphs(OT_COVERAGE&) {}
  virtual void GetCounts(int32_t* inputCount, int32_t* outputCount);
  virtual void MakeClasses(OT_DATA*) {}
  virtual void MarkClasses(OT_DATA*, int32_t) {}
  virtual void MakeNames(OT_DATA*, const char*, FONT*) {}
  virtual void ResolveGlyphs(FONT* font) = 0;

  uint16_t format = 0;
  int32_t commentOut = 0;  // while set, kerning rules are written as comments
};

class OT_LOOKUP : public OT_TAGOBJECT {
public:
  enum Kind : uint16_t { kPositioning = 1, kSubstitution = 2 };
  enum Flag : uint16_t { kRightToLeft = 1, kIgnoreBaseGlyphs = 2, kIgnoreLigatures = 4, kIgnoreMarks = 8 };

  OT_LOOKUP();
  ~OT_LOOKUP() override;

  // Rewrites the input run into the output run; a glyph skipped by the flags or the form mask
  // is copied as it is. Substitutions never reapply to their own output.
  virtual void ApplySubstitutions(const OT_COVERAGE& input, OT_COVERAGE& output, OT_DATA* data, int32_t mask);
  virtual void ApplyPositionings(OT_COVERAGE& run, OT_POSITION* positions, int32_t limit, OT_DATA* data,
                                 int32_t mask);
  // Owns the subtable from now on.
  void AddSubtable(OT_LOOKUP_SUBTABLE* subtable) { subtables.Append(&subtable, 1); }
  OT_LOOKUP_SUBTABLE* SubtableAt(int32_t i) const {
    return i >= 0 && i < subtables.Count() ? subtables.Data()[i] : nullptr;
  }

  uint16_t tableKind = 0;
  uint16_t lookupType = 0;
  uint16_t lookupFlag = 0;
  int32_t used = 0;
  GROWARRAY<OT_LOOKUP_SUBTABLE*> subtables{1, 1};

private:
  bool Skips(const OT_COVERAGE& run, int32_t i, int32_t breakGlyph, int32_t mask) const;
};

class OT_FEATURE : public OT_TAGOBJECT {
public:
  OT_FEATURE();
  explicit OT_FEATURE(OT_TAG tag) : OT_FEATURE() { this->tag = tag; }

  GROWARRAY<int32_t> lookups{1, 1};         // indices into the layout's lookups
  GROWARRAY<OT_LANGUAGE*> languages{1, 1};  // the language systems using it, not owned
};

class OT_LANGUAGE : public OT_TAGOBJECT {
public:
  OT_LANGUAGE();
  explicit OT_LANGUAGE(OT_TAG tag) : OT_LANGUAGE() { this->tag = tag; }

  GROWARRAY<int32_t> features{1, 1};  // indices into the layout's features
  int32_t requiredFeature = -1;
  int32_t scriptIndex = 0;
};

class OT_SCRIPT : public OT_TAGOBJECT {
public:
  OT_SCRIPT();
  explicit OT_SCRIPT(OT_TAG tag) : OT_SCRIPT() { this->tag = tag; }
  ~OT_SCRIPT() override;

  // Owns the language from now on.
  void AddLanguage(OT_LANGUAGE* language) { languages.Append(&language, 1); }

  GROWARRAY<OT_LANGUAGE*> languages{1, 1};  // owned
  OT_LANGUAGE* defaultLanguage = nullptr;   // owned
};

struct OT_LANGUAGELOOKUP {
  OT_LANGUAGE* language;  // not owned
  int32_t lookup;
};

// One per feature tag: the feature's text block in the name (null: generated), a comment in
// the label, and its (language, lookup) entries.
class OT_FEATURE_INFO : public OT_TAGOBJECT {
public:
  OT_FEATURE_INFO() = default;
  explicit OT_FEATURE_INFO(OT_TAG tag) : OT_TAGOBJECT(tag) {}
  OT_FEATURE_INFO(OT_TAG tag, const char* text) : OT_TAGOBJECT(tag, text) {}
  // Name, tag and label; the entries start empty.
  explicit OT_FEATURE_INFO(const OT_FEATURE_INFO& other);

  GROWARRAY<OT_LANGUAGELOOKUP> entries{1, 1};
};
