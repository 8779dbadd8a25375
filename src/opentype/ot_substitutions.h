// GSUB subtables of the layout model: single, multiple, alternate and ligature substitution,
// and the rules of (chained) context substitution. Each reads its binary form, writes its
// feature-file statements and applies itself to a glyph run.
#pragma once

#include "opentype/ot_lookup.h"

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <unordered_map>
#include <vector>

// Glyph lists of records, which records read from one offset (or one class) share.
using OT_COVERAGES = std::vector<std::shared_ptr<OT_COVERAGE>>;
class OT_CLASSLISTS;

// "[a b c]", the bare name for one glyph, nothing for none; glyphs first .. end - 1.
void OT_WriteGlyphList(std::ostream& out, OT_COVERAGE& list, int32_t first = 0, int32_t end = -1);
// "@" and the class name when the list is a named class, else its glyph list.
void OT_WriteListOrClass(std::ostream& out, OT_COVERAGE& list, OT_DATA* data);

class OT_LSS_SINGLE : public OT_LOOKUP_SUBTABLE {
public:
  void Read(OT_BUFFER& buffer, uint32_t offset, FONT* font) override;
  void WriteFeatureText(std::ostream& out, OT_DATA* data) override;
  void WriteProjectText(std::ostream& out, OT_DATA* data, FONT* font) override;
  int32_t ApplySubstitution(OT_COVERAGE& input, OT_COVERAGE& output, OT_DATA* data, int32_t* state) override;
  void CollectGlyphs(OT_COVERAGE& list) override;
  void MakeClasses(OT_DATA* data) override;
  void MarkClasses(OT_DATA* data, int32_t featureIndex) override;
  // Names unnamed alternates after their input glyph and the feature tag.
  void MakeNames(OT_DATA* data, const char* tag, FONT* font) override;
  void ResolveGlyphs(FONT* font) override;

  OT_COVERAGE coverage;
  OT_COVERAGE substitutes;  // entry i replaces covered glyph i
};

class OT_LSS_MULTIPLE : public OT_LOOKUP_SUBTABLE {
public:
  void Read(OT_BUFFER& buffer, uint32_t offset, FONT* font) override;
  void WriteFeatureText(std::ostream& out, OT_DATA* data) override;
  void WriteProjectText(std::ostream& out, OT_DATA* data, FONT* font) override;
  int32_t ApplySubstitution(OT_COVERAGE& input, OT_COVERAGE& output, OT_DATA* data, int32_t* state) override;
  void CollectGlyphs(OT_COVERAGE& list) override;
  void GetCounts(int32_t* inputCount, int32_t* outputCount) override;
  void MakeClasses(OT_DATA* data) override;
  void MarkClasses(OT_DATA* data, int32_t featureIndex) override;
  void ResolveGlyphs(FONT* font) override;
  // Sequence i; a covered glyph without one gets an empty one.
  OT_COVERAGE& SequenceAt(int32_t i);

  OT_COVERAGE coverage;
  OT_COVERAGES sequences;
};

// The sequences are the alternate sets.
class OT_LSS_ALTERNATE : public OT_LSS_MULTIPLE {
public:
  void WriteFeatureText(std::ostream& out, OT_DATA* data) override;
  // One block per alternate.
  void WriteProjectText(std::ostream& out, OT_DATA* data, FONT* font) override;
  int32_t ApplySubstitution(OT_COVERAGE& input, OT_COVERAGE& output, OT_DATA* data, int32_t* state) override;
  void GetCounts(int32_t* inputCount, int32_t* outputCount) override;
};

// A flat list of ligatures, each with its whole component sequence.
class OT_LSS_LIGATURE : public OT_LOOKUP_SUBTABLE {
public:
  void Read(OT_BUFFER& buffer, uint32_t offset, FONT* font) override;
  void WriteFeatureText(std::ostream& out, OT_DATA* data) override;
  void WriteProjectText(std::ostream& out, OT_DATA* data, FONT* font) override;
  int32_t ApplySubstitution(OT_COVERAGE& input, OT_COVERAGE& output, OT_DATA* data, int32_t* state) override;
  void CollectGlyphs(OT_COVERAGE& list) override;
  void GetCounts(int32_t* inputCount, int32_t* outputCount) override;
  // Names an unnamed ligature glyph after its components ("f_i").
  void MakeNames(OT_DATA* data, const char* tag, FONT* font) override;
  void ResolveGlyphs(FONT* font) override;
  void Add(const OT_GLYPH& ligature, std::shared_ptr<OT_COVERAGE> parts);

  OT_COVERAGE ligatureGlyphs;
  OT_COVERAGES components;
};

struct OT_LOOKUPRECORD {
  uint16_t sequenceIndex;
  uint16_t lookupIndex;  // within its table's LookupList
};

// One context pattern and the lookups it applies.
class OT_CONTEXT : public OT_OBJECT {
public:
  // The index in the layout's lookups applied at input position pos, -1 for none.
  int32_t LookupAt(int32_t pos, OT_DATA* data) const;
  // LookupAt of every input position, in one walk.
  std::vector<int32_t> LookupsAt(OT_DATA* data) const;
  int32_t FindRecord(int32_t sequenceIndex) const;
  // With data, the glyphs compared are paid as steps of applying (OT_DATA::SpendOnText).
  bool Matches(const OT_COVERAGE& run, int32_t p, OT_DATA* data = nullptr) const;
  // The lookup the project text writes for the rule: the first record's, when it is a plain
  // substitution; null otherwise.
  const OT_LOOKUP* ProjectLookup(OT_DATA* data) const;
  // The context around the first record's position and what that record's lookup substitutes;
  // positions of several glyphs are named by their context group.
  void WriteProjectText(std::ostream& out, OT_DATA* data, FONT* font);

  OT_COVERAGES backtrack;  // nearest glyph first
  OT_COVERAGES lookahead;
  OT_COVERAGES input;
  std::vector<OT_LOOKUPRECORD> lookupRecords;
};

class OT_LSS_CHAINED_CONTEXT : public OT_LOOKUP_SUBTABLE {
public:
  void Read(OT_BUFFER& buffer, uint32_t offset, FONT* font) override;
  void WriteFeatureText(std::ostream& out, OT_DATA* data) override;
  void WriteProjectText(std::ostream& out, OT_DATA* data, FONT* font) override;
  int32_t ApplySubstitution(OT_COVERAGE& input, OT_COVERAGE& output, OT_DATA* data, int32_t* state) override;
  void MakeClasses(OT_DATA* data) override;
  void MarkClasses(OT_DATA* data, int32_t featureIndex) override;
  void MakeNames(OT_DATA* data, const char* tag, FONT* font) override;
  void ResolveGlyphs(FONT* font) override;

  std::vector<std::unique_ptr<OT_CONTEXT>> rules;

protected:
  void WriteRule(std::ostream& out, OT_CONTEXT& rule, OT_DATA* data);
};

// Rules without backtrack and lookahead.
class OT_LSS_CONTEXT : public OT_LSS_CHAINED_CONTEXT {
public:
  void Read(OT_BUFFER& buffer, uint32_t offset, FONT* font) override;
};

// The glyph lists of a class definition by class value, gathered in one pass: subtables ask
// for the same classes over and over. The lists, and what subtables build from them, are paid
// for from the work budget of the buffer they are read from.
class OT_CLASSLISTS {
public:
  OT_CLASSLISTS(const OT_CLASSDEFINITION& classes, FONT* font, OT_BUFFER& budget);
  // Class 0 is every font glyph the definition gives no other class (a format-1 definition
  // lists the unclassed glyphs of its range with 0); without a font, the glyphs it lists
  // with 0.
  const OT_COVERAGE& Class(uint16_t value) { return *Shared(value); }
  // The same list, to be held by those that keep it: made once, however many keep it.
  std::shared_ptr<OT_COVERAGE> Shared(uint16_t value);
  // The glyphs of list in class 0.
  OT_COVERAGE InClassZero(const OT_COVERAGE& list) const;

private:
  bool Classed(int32_t id) const { return id >= 0 && id < static_cast<int32_t>(classed_.size()) && classed_[static_cast<size_t>(id)]; }

  std::shared_ptr<OT_COVERAGE>& List(uint16_t value);

  FONT* font_;
  OT_BUFFER& budget_;
  std::unordered_map<uint16_t, std::shared_ptr<OT_COVERAGE>> lists_;
  std::vector<bool> classed_;
  bool zeroMade_ = false;
};
