// Glyph references by name and index, value records and anchors of the layout model, and
// the small vector that holds its records that are not plain bytes.
#pragma once

#include "engine/glyph/named_points.h"
#include "opentype/sfnt/ot_object.h"

#include <algorithm>
#include <cstdint>
#include <iosfwd>
#include <vector>

class FONT;
class GLYPH;
class OT_BUFFER;

// A glyph as the layout mentions it: by name, so that lookups survive renumbering, with its
// index in the font it was read from and its layout class. Copied by value.
struct OT_GLYPH {
  static constexpr int32_t kNameLength = 64;

  int32_t nameIndex;   // in the glyph-name table, -1 when not there
  int32_t glyphIndex;  // in the font, -1 when none
  char name[kNameLength + 1];
  int16_t glyphClass;  // 0 none, 1 base, 2 ligature, 3 mark

  void Clear();
  // Keeps at most 64 characters; returns the name-table index. Null changes nothing.
  int32_t SetName(const char* text);
  void FromName(const char* text);
  void FromFont(FONT* font, int32_t index);
  // Refers to glyph index of the font, naming the font's glyph when it has no usable name.
  void Resolve(FONT* font, int32_t index);
  bool Equals(const OT_GLYPH& other) const;
  bool NameEquals(const char* text) const;

  static OT_GLYPH Cleared();
};

// True for a glyph without a name or named "_" and digits only.
bool OT_IsPlaceholderName(const GLYPH* glyph);

// A GPOS value record; the device fields keep the raw offsets.
class OT_VALUE : public OT_TAGOBJECT {
public:
  enum Field {
    kXPlacement, kYPlacement, kXAdvance, kYAdvance,
    kXPlaDevice, kYPlaDevice, kXAdvDevice, kYAdvDevice,
    kXIdPlacement, kYIdPlacement, kXIdAdvance, kYIdAdvance,
    kFieldCount
  };

  OT_VALUE() = default;
  OT_VALUE(const OT_VALUE& other) : OT_TAGOBJECT(other.tag) { *this = other; }
  // The tag and the values; names and labels stay.
  OT_VALUE& operator=(const OT_VALUE& other);

  void Init();
  bool IsZero() const;
  // Two bytes for each set bit of 0x0001 - 0x0800, in field order; higher bits ignored.
  void Read(OT_BUFFER& buffer, uint32_t offset, uint16_t valueFormat);
  // "<xp yp xa ya>".
  void WriteText(std::ostream& out) const;
  // The advance alone when it is the only value that can be nonzero.
  void WriteCompactText(std::ostream& out) const;

  int16_t values[kFieldCount] = {};
};

// An anchor is the engine's named point; a read one carries no per-master data.
using OT_ANCHOR = NAMEDPOINT;
OT_ANCHOR OT_NewAnchor();
// Format 1: x, y; formats 2 and 3: a third value kept as x's point index (the anchor point,
// or for format 3 the x device offset); other formats read 0, 0.
void OT_ReadAnchor(OT_BUFFER& buffer, uint32_t offset, OT_ANCHOR& anchor);

struct OT_MARKRECORD {
  int16_t markClass;
  OT_ANCHOR anchor;
  static OT_MARKRECORD Cleared();
};

struct OT_ANCHORPAIR {
  OT_ANCHOR entry;
  OT_ANCHOR exit;
  static OT_ANCHORPAIR Cleared();
};

// The growable list for records that own something: reaching an index at or past the end
// grows the list with copies of the fill value; a negative index reaches the fill.
template <typename T>
class OT_VECTOR {
public:
  explicit OT_VECTOR(T fill = T()) : fill_(fill) {}
  int32_t Count() const { return static_cast<int32_t>(items_.size()); }
  T& At(int32_t i) {
    if (i < 0) return fill_;
    if (static_cast<size_t>(i) >= items_.size()) items_.resize(static_cast<size_t>(i) + 1, fill_);
    return items_[static_cast<size_t>(i)];
  }
  T& operator[](int32_t i) { return At(i); }
  void Append(const T& item) { items_.push_back(item); }
  void RemoveRange(int32_t index, int32_t n) {
    if (index < 0 || index >= Count() || n <= 0) return;
    items_.erase(items_.begin() + index, items_.begin() + std::min<int32_t>(Count(), index + n));
  }
  void Clear() { items_.clear(); }
  const T& Fill() const { return fill_; }

private:
  std::vector<T> items_;
  T fill_;
};
