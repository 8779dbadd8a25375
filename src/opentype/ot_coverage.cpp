/*
 * Builds glyph lists from names, single glyphs or font tables, and searches and compares them.
 * Both Read methods charge the buffer for the glyphs a table claims, reserve room, then have
 * AppendFromFont make each glyph. They add to what the list already holds, and throw on an unknown
 * format or past kMaxGlyphs. In a class definition the classes array runs parallel to the glyphs,
 * so a read extends both in step.
 */
#include "opentype/ot_coverage.h"

#include <algorithm>
#include <cstring>
#include <set>
#include <string>

OT_COVERAGE::OT_COVERAGE() : glyphs(1, 1) { glyphs.SetFill(OT_GLYPH::Cleared()); }

OT_COVERAGE::OT_COVERAGE(const char* text) : OT_COVERAGE() {
  if (!text) return;
  // strtok writes terminators into the text it splits and keeps its place between calls, so it
  // gets a copy and nothing in the loop may start another strtok.
  std::string copy = text;
  for (char* token = std::strtok(copy.data(), " ,\n\t"); token; token = std::strtok(nullptr, " ,\n\t")) {
    OT_GLYPH g;
    g.FromName(token);
    Append(g);
  }
}

OT_COVERAGE::OT_COVERAGE(const OT_COVERAGE& other) : OT_COVERAGE() { *this = other; }

OT_COVERAGE& OT_COVERAGE::operator=(const OT_COVERAGE& other) {
  if (&other == this) return *this;
  glyphs.Assign(other.glyphs);
  classIndex = other.classIndex;
  contextGroup = other.contextGroup;
  return *this;
}

int32_t OT_COVERAGE::Append(const OT_GLYPH& glyph) {
  // Doubling: class lists of a whole font are built a glyph at a time.
  if (glyphs.Count() == glyphs.Capacity()) glyphs.Reserve(std::max<int32_t>(4, glyphs.Count()));
  glyphs.Append(&glyph, 1);
  return glyphs.Count();
}

int32_t OT_COVERAGE::Find(const OT_GLYPH& glyph) const {
  for (int32_t i = 0; i < Count(); ++i)
    if (Entry(i).Equals(glyph)) return i;
  return -1;
}

int32_t OT_COVERAGE::FindGlyphIndex(int32_t id) const {
  for (int32_t i = 0; i < Count(); ++i)
    if (Entry(i).glyphIndex == id) return i;
  return -1;
}

bool OT_COVERAGE::Equals(const OT_COVERAGE& other) const {
  if (Count() != other.Count()) return false;
  for (int32_t i = 0; i < Count(); ++i)
    if (!Entry(i).Equals(other.Entry(i))) return false;
  return true;
}

bool OT_COVERAGE::MatchesAt(const OT_COVERAGE& run, int32_t start, int32_t count) const {
  // With count 2 and start 3, a run of four glyphs fails at i = 1, as 3 + 1 is past its last
  // entry.
  if (Count() < count || start < 0) return false;
  for (int32_t i = 0; i < count; ++i) {
    if (start + i >= run.Count()) return false;
    if (!Entry(i).Equals(run.Entry(start + i))) return false;
  }
  return true;
}

// Looks both ways from i for a glyph of class 0 or 1. In a run of classes 1, 3, 1 without a break
// glyph, entry 0 finds entry 2 past the mark and is kInitial, entry 2 is kFinal, and the mark
// itself has both neighbours and is kMedial.
int32_t OT_COVERAGE::FormMask(int32_t i, int32_t breakGlyph) const {
  if (i < 0 || i >= Count() || Entry(i).glyphIndex == breakGlyph) return 0;
  if (Count() == 1) return kIsolated;
  // Marks (3) and ligatures (2) are passed over; a break glyph ends the word.
  auto neighbour = [&](int32_t from, int32_t step) {
    for (int32_t k = from; k >= 0 && k < Count(); k += step) {
      const OT_GLYPH& g = Entry(k);
      if (g.glyphIndex == breakGlyph) return false;
      if (g.glyphClass == 0 || g.glyphClass == 1) return true;
    }
    return false;
  };
  const bool before = neighbour(i - 1, -1);
  const bool after = neighbour(i + 1, 1);
  if (!before && !after) return kIsolated;
  if (!before) return kInitial;
  if (!after) return kFinal;
  return kMedial;
}

int32_t OT_COVERAGE::ResolveGlyphs(FONT* font) {
  for (int32_t i = 0; i < Count(); ++i) {
    OT_GLYPH& g = glyphs.Data()[i];
    g.Resolve(font, g.glyphIndex);
  }
  return Count();
}

// Room for n more glyphs at once: grown a few at a time, a long range would copy the list
// over and over.
void OT_COVERAGE::ReserveGlyphs(int32_t n) {
  if (n <= 0) return;
  // The limit holds for the whole list, not for one range; the sum is made in 64 bits so that it
  // cannot overflow.
  if (int64_t{Count()} + n > kMaxGlyphs) throw OT_EXCEPTION(OtError::kBadFormat);
  glyphs.Reserve(n);
}

void OT_COVERAGE::AppendFromFont(FONT* font, int32_t id) {
  if (Count() >= kMaxGlyphs) throw OT_EXCEPTION(OtError::kBadFormat);
  OT_GLYPH g;
  g.FromFont(font, id);
  Append(g);
}

void OT_COVERAGE::Read(OT_BUFFER& buffer, uint32_t offset, FONT* font) {
  const uint16_t format = buffer.ReadU16(offset);
  if (format == 1) {
    const uint16_t count = buffer.ReadU16();
    // Charged before any room is reserved for the claimed count.
    buffer.Spend(count);
    ReserveGlyphs(count);
    for (uint16_t i = 0; i < count; ++i) AppendFromFont(font, buffer.ReadU16());
  } else if (format == 2) {
    const uint16_t ranges = buffer.ReadU16();
    for (uint16_t r = 0; r < ranges; ++r) {
      const int32_t start = buffer.ReadU16();
      const int32_t end = buffer.ReadU16();
      buffer.ReadU16();  // the start coverage index follows from the order
      // A range whose end lies below its start appends nothing but still costs a unit: 10 to 5
      // gives -4, charged as 1.
      buffer.Spend(std::max(1, end - start + 1));
      ReserveGlyphs(end - start + 1);
      // A 16-bit id would wrap to 0 after 65535, and a range ending there would never finish.
      for (int32_t id = start; id <= end; ++id) AppendFromFont(font, id);
    }
  } else {
    throw OT_EXCEPTION(OtError::kBadFormat);
  }
}

OT_CLASSDEFINITION::OT_CLASSDEFINITION() { classes.Init(1); }

OT_PAIRRECORD::OT_PAIRRECORD() : first(std::make_shared<OT_COVERAGE>()), second(std::make_shared<OT_COVERAGE>()) {}

void OT_CLASSDEFINITION::Read(OT_BUFFER& buffer, uint32_t offset, FONT* font) {
  const uint16_t format = buffer.ReadU16(offset);
  if (format == 1) {
    const int32_t startGlyph = buffer.ReadU16();
    const uint16_t count = buffer.ReadU16();
    buffer.Spend(count);
    ReserveGlyphs(count);
    classes.Reserve(count);
    for (int32_t i = 0; i < count; ++i) {
      AppendFromFont(font, startGlyph + i);
      // The same 16 bits in a signed slot: class 40000 is stored as -25536, so readers cast back
      // to uint16_t before using it.
      const int16_t value = static_cast<int16_t>(buffer.ReadU16());
      classes.Append(&value, 1);
    }
  } else if (format == 2) {
    const uint16_t ranges = buffer.ReadU16();
    for (uint16_t r = 0; r < ranges; ++r) {
      const int32_t start = buffer.ReadU16();
      const int32_t end = buffer.ReadU16();
      const int16_t value = static_cast<int16_t>(buffer.ReadU16());
      buffer.Spend(std::max(1, end - start + 1));
      ReserveGlyphs(end - start + 1);
      classes.Reserve(end - start + 1);
      for (int32_t id = start; id <= end; ++id) {
        AppendFromFont(font, id);
        classes.Append(&value, 1);
      }
    }
  } else {
    throw OT_EXCEPTION(OtError::kBadFormat);
  }
}

int32_t OT_CLASSDEFINITION::CollectClass(OT_COVERAGE& target, uint16_t value) const {
  int32_t n = 0;
  // Bounded by both lists, since the inherited Append can add a glyph without a class. Glyphs the
  // table doesn't list are not found, even for class 0.
  for (int32_t i = 0; i < Count() && i < classes.Count(); ++i) {
    if (static_cast<uint16_t>(classes.Data()[i]) != value) continue;
    target.Append(Entry(i));
    ++n;
  }
  return n;
}

// Counts distinct values, not the range they span: classes 1, 1, 5 give 2 here and 5 from
// MaxClass.
int32_t OT_CLASSDEFINITION::CountClasses() const {
  std::set<uint16_t> seen;
  for (int32_t i = 0; i < classes.Count(); ++i) seen.insert(static_cast<uint16_t>(classes.Data()[i]));
  return static_cast<int32_t>(seen.size());
}

int32_t OT_CLASSDEFINITION::MaxClass() const {
  int32_t best = 0;
  for (int32_t i = 0; i < classes.Count(); ++i) best = std::max<int32_t>(best, static_cast<uint16_t>(classes.Data()[i]));
  return best;
}
