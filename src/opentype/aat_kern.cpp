#include "opentype/aat_kern.h"

#include "opentype/ot_data.h"
#include "opentype/ot_positionings.h"
#include "outlinefont/font/font.h"

#include "foundation/numbers.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <utility>

namespace {

int16_t BigEndian16(const uint8_t* p) { return static_cast<int16_t>((p[0] << 8) | p[1]); }

struct SubtableHeader {
  uint32_t start;
  uint32_t length;
  uint32_t headerSize;
  int32_t format;
  int32_t key;
  bool horizontal;
  bool variation;
  bool last;
};

// Walks the subtables; visit sees each header with the buffer just after it. Returns the
// subtable count.
int32_t WalkSubtables(OT_BUFFER& buffer, const std::function<void(const SubtableHeader&)>& visit) {
  buffer.Seek(0);
  buffer.ReadU16();
  const uint16_t second = buffer.ReadU16();
  const bool version0 = second != 0;
  // Four zero bytes are a version 0 table without subtables as much as a cut 1.0 header.
  const uint32_t count = version0 ? second : buffer.Size() < 8 ? 0 : buffer.ReadU32();
  for (uint32_t i = 0; i < count; ++i) {
    SubtableHeader h{};
    h.start = static_cast<uint32_t>(buffer.Position());
    h.last = i + 1 == count;
    if (version0) {
      buffer.ReadU16();
      h.length = buffer.ReadU16();
      const uint16_t coverage = buffer.ReadU16();
      h.headerSize = 6;
      h.horizontal = (coverage & 1) != 0;
      h.variation = false;
      h.format = coverage >> 8;
      h.key = 0;
    } else {
      h.length = buffer.ReadU32();
      const uint16_t coverage = buffer.ReadU16();
      h.key = buffer.ReadU16();
      h.headerSize = 8;
      h.horizontal = (coverage & 0x8000) == 0;
      h.variation = (coverage & 0x2000) != 0;
      h.format = coverage & 0xFF;
    }
    // A subtable must move the walk on, or a count of billions would read one header for ever.
    if (h.length < h.headerSize && !h.last) throw OT_EXCEPTION(OtError::kBadFormat);
    visit(h);
    // Seeking checks the end, so a length past the table stops the walk.
    buffer.Seek(static_cast<uint32_t>(std::min<uint64_t>(uint64_t{h.start} + h.length, 0x0FFFFFFEu)));
  }
  return static_cast<int32_t>(count);
}

// Where a subtable's reads must stop: the subtables after it are not its data. The last one
// may run to the table's end, as a 16-bit length cannot hold a big subtable.
uint32_t SubtableEnd(const OT_BUFFER& buffer, const SubtableHeader& h) {
  return h.last ? static_cast<uint32_t>(buffer.Size())
                : static_cast<uint32_t>(
                      std::min<uint64_t>(uint64_t{h.start} + h.length, static_cast<uint64_t>(buffer.Size())));
}

std::unique_ptr<CAATKerningTableFmt0> ReadFmt0(OT_BUFFER& buffer, const SubtableHeader& h) {
  auto t = std::make_unique<CAATKerningTableFmt0>();
  t->nPairs = buffer.ReadU16();
  t->searchRange = buffer.ReadU16();
  t->entrySelector = buffer.ReadU16();
  t->rangeShift = buffer.ReadU16();
  // A 16-bit length wraps above some 10,900 pairs: the last subtable may run to the table's end.
  // The others keep what their length holds: a short one would read the subtables after it as
  // its pairs, and thousands of them the same bytes again and again.
  const bool trusted = h.last && uint64_t{h.start} + h.headerSize + 8 + uint64_t{t->nPairs} * 6 <=
                                     static_cast<uint64_t>(buffer.Size());
  const uint32_t fits = h.length >= h.headerSize + 8 ? (h.length - h.headerSize - 8) / 6 : 0;
  if (fits < t->nPairs && !trusted) t->nPairs = static_cast<uint16_t>(fits);
  std::vector<uint16_t> raw(size_t{t->nPairs} * 3);
  buffer.ReadU16Array(raw.data(), static_cast<int32_t>(raw.size()));
  t->pairs.resize(t->nPairs);
  t->keys.resize(t->nPairs);
  for (size_t i = 0; i < t->pairs.size(); ++i) {
    t->pairs[i] = {raw[3 * i], raw[3 * i + 1], static_cast<int16_t>(raw[3 * i + 2])};
    t->keys[i] = uint32_t{raw[3 * i]} << 16 | raw[3 * i + 1];
  }
  return t;
}

using CLASSLISTS = std::vector<std::shared_ptr<OT_COVERAGE>>;

// A pair subtable of x-advance records over left and right classes. Each class's glyph list is
// made once and the records of its pairs share it: a table of r x c kerned cells would
// otherwise copy both lists r x c times.
struct CLASSKERNING {
  CLASSLISTS lefts;  // by class number; null for a class without glyphs
  CLASSLISTS rights;
  std::shared_ptr<OT_COVERAGE> none = std::make_shared<OT_COVERAGE>();
  std::unique_ptr<OT_LSP_PAIR> subtable = std::make_unique<OT_LSP_PAIR>();
};

// Glyphs the font does not have are left out: they cannot be kerned.
void AddClassGlyph(CLASSLISTS& classes, size_t index, FONT* font, int32_t glyph, OT_BUFFER& allowance) {
  if (!font || !font->GetGlyph(glyph)) return;
  if (!classes[index]) {
    allowance.SpendMemory(kOtSharedListMemory);
    classes[index] = std::make_shared<OT_COVERAGE>();
  }
  allowance.Spend(1);
  OT_GLYPH g;
  g.FromFont(font, glyph);
  classes[index]->Append(g);
}

// A subtable of left and right classes, its class lists paid for.
CLASSKERNING NewClassKerning(size_t lefts, size_t rights, OT_BUFFER& allowance) {
  allowance.SpendMemory(
      static_cast<int64_t>(sizeof(OT_LSP_PAIR) + (lefts + rights) * sizeof(CLASSLISTS::value_type)));
  CLASSKERNING kerning;
  kerning.lefts.resize(lefts);
  kerning.rights.resize(rights);
  kerning.subtable->format = 0;
  kerning.subtable->valueFormat1 = 4;
  kerning.subtable->valueFormat2 = 0;
  return kerning;
}

// A kerned pair of classes costs its record and the two class records that name its lists.
void AddPair(CLASSKERNING& kerning, int32_t left, int32_t right, int32_t value, OT_BUFFER& allowance) {
  allowance.SpendMemory(OT_PairRecordMemory(2));
  auto list = [&](const CLASSLISTS& classes, int32_t n) {
    return classes[static_cast<size_t>(n)] ? classes[static_cast<size_t>(n)] : kerning.none;
  };
  auto record = std::make_unique<OT_PAIRRECORD>(list(kerning.lefts, left), list(kerning.rights, right));
  record->firstValue.values[OT_VALUE::kXAdvance] = static_cast<int16_t>(value);
  kerning.subtable->pairs.push_back(std::move(record));
}

// The lookup of the finished subtable, filed under the "kern" feature; the layout gets nothing
// of a subtable refused while it was made.
void AddKernLookup(OT_DATA* data, CLASSKERNING kerning, const char* comment) {
  auto lookup = std::make_unique<OT_LOOKUP>();
  lookup->tableKind = OT_LOOKUP::kPositioning;
  lookup->lookupType = 2;
  lookup->lookupFlag = 0;
  lookup->used = 1;
  lookup->tag = OT_TAG("kern");
  OT_LSP_PAIR* subtable = kerning.subtable.get();
  lookup->AddSubtable(kerning.subtable.release());

  OT_FEATURE* feature = data->FeatureAt(data->FindFeature("kern"));
  if (!feature) {
    feature = new OT_FEATURE(OT_TAG("kern"));
    data->AddLatinFeature(feature);
  }
  const int32_t lookupIndex = data->lookups.Count();
  feature->lookups.Append(&lookupIndex, 1);
  feature->SetLabel(comment);
  data->AddLookup(lookup.release());
  subtable->MakeClasses(data);
}

int32_t Scaled(int32_t v, double scale) { return static_cast<int32_t>(NearestHalfDown(v * scale)); }

}  // namespace

double AAT_FileScale(const FONT* font) {
  if (!font || font->ttInfo.unitsPerEm == 0) return 1.0;
  return static_cast<double>(font->info.unitsPerEm) / font->ttInfo.unitsPerEm;
}

int32_t CAATKerningTableFmt0::GetKerning(int32_t left, int32_t right) const {
  if (left < 0 || right < 0 || left > 0xFFFF || right > 0xFFFF) return 0;
  const uint32_t wanted = static_cast<uint32_t>(left) << 16 | static_cast<uint32_t>(right);
  const auto it = std::lower_bound(keys.begin(), keys.end(), wanted);
  return it != keys.end() && *it == wanted ? pairs[static_cast<size_t>(it - keys.begin())].value : 0;
}

int16_t CAATKerningTableFmt2::ValueAt(uint32_t offset) const {
  return uint64_t{offset} + 2 <= copy.size() ? BigEndian16(copy.data() + offset) : 0;
}

int32_t CAATKerningTableFmt2::GetKerning(int32_t left, int32_t right) const {
  const int32_t l = left - leftFirstGlyph;
  const int32_t r = right - rightFirstGlyph;
  if (l < 0 || r < 0 || l >= static_cast<int32_t>(leftValues.size()) || r >= static_cast<int32_t>(rightValues.size()))
    return 0;
  return ValueAt(uint32_t{leftValues[static_cast<size_t>(l)]} + rightValues[static_cast<size_t>(r)]);
}

int16_t CAATKerningTableFmt3::Value(int32_t leftClassIndex, int32_t rightClassIndex) const {
  if (leftClassIndex >= leftClassCount || rightClassIndex >= rightClassCount) return 0;
  const uint8_t index = kernIndex[static_cast<size_t>(leftClassIndex * rightClassCount + rightClassIndex)];
  return index < kernValue.size() ? kernValue[index] : 0;
}

int32_t CAATKerningTableFmt3::GetKerning(int32_t left, int32_t right) const {
  if (left < 0 || right < 0 || left >= glyphCount || right >= glyphCount) return 0;
  return Value(leftClass[static_cast<size_t>(left)], rightClass[static_cast<size_t>(right)]);
}

CAATKerningTableFmt2* AAT_ReadFmt2(OT_BUFFER& buffer, uint32_t start, uint32_t length) {
  const uint32_t headerSize = static_cast<uint32_t>(buffer.Position()) - start;
  auto t = std::make_unique<CAATKerningTableFmt2>();
  // Checked before the copy is made: a 32-bit length may claim gigabytes.
  if (uint64_t{start} + length > static_cast<uint64_t>(buffer.Size())) throw OT_EXCEPTION(OtError::kPastEnd);
  buffer.Seek(start);
  t->copy.resize(length);
  buffer.ReadBytes(t->copy.data(), length);
  OT_BUFFER own;
  own.Init(t->copy.data(), static_cast<int32_t>(length));
  own.Seek(headerSize);
  t->rowWidth = own.ReadU16();
  t->leftClassTable = own.ReadU16();
  t->rightClassTable = own.ReadU16();
  t->array = own.ReadU16();
  t->leftFirstGlyph = own.ReadU16(t->leftClassTable);
  t->leftValues.resize(own.ReadU16());
  own.ReadU16Array(t->leftValues.data(), static_cast<int32_t>(t->leftValues.size()));
  t->rightFirstGlyph = own.ReadU16(t->rightClassTable);
  t->rightValues.resize(own.ReadU16());
  own.ReadU16Array(t->rightValues.data(), static_cast<int32_t>(t->rightValues.size()));
  return t.release();
}

CAATKerningTableFmt3* AAT_ReadFmt3(OT_BUFFER& buffer, uint32_t end) {
  auto t = std::make_unique<CAATKerningTableFmt3>();
  t->glyphCount = buffer.ReadU16();
  t->kernValueCount = buffer.ReadU8();
  t->leftClassCount = buffer.ReadU8();
  t->rightClassCount = buffer.ReadU8();
  buffer.ReadU8();
  const uint64_t arrays = 2 * uint64_t{t->kernValueCount} + 2 * uint64_t{t->glyphCount} +
                          uint64_t{t->leftClassCount} * t->rightClassCount;
  if (static_cast<uint64_t>(buffer.Position()) + arrays > end) throw OT_EXCEPTION(OtError::kPastEnd);
  std::vector<uint16_t> values(t->kernValueCount);
  buffer.ReadU16Array(values.data(), static_cast<int32_t>(values.size()));
  t->kernValue.assign(values.begin(), values.end());
  t->leftClass.resize(t->glyphCount);
  buffer.ReadBytes(t->leftClass.data(), t->glyphCount);
  t->rightClass.resize(t->glyphCount);
  buffer.ReadBytes(t->rightClass.data(), t->glyphCount);
  t->kernIndex.resize(size_t{t->leftClassCount} * t->rightClassCount);
  buffer.ReadBytes(t->kernIndex.data(), static_cast<int64_t>(t->kernIndex.size()));
  return t.release();
}

void AAT_ConvertFmt2(const CAATKerningTableFmt2& t, FONT* font, OT_DATA* data, OT_BUFFER& allowance) {
  if (t.rowWidth == 0) return;
  int32_t maxLeft = 0;
  for (uint16_t v : t.leftValues) maxLeft = std::max<int32_t>(maxLeft, v);
  // Rows that start past the subtable hold no values: they are not made.
  const int32_t rowsInCopy = std::max<int32_t>(0, (static_cast<int32_t>(t.copy.size()) - t.array) / t.rowWidth + 1);
  const int32_t rows = std::min<int32_t>(static_cast<uint16_t>((maxLeft - t.array) / t.rowWidth + 1), rowsInCopy);
  const int32_t columns = t.rowWidth / 2;
  auto kerning = NewClassKerning(static_cast<size_t>(rows), static_cast<size_t>(columns), allowance);
  for (size_t i = 0; i < t.leftValues.size(); ++i) {
    const int32_t row = (t.leftValues[i] - t.array) / t.rowWidth;
    if (t.leftValues[i] < t.array || row >= rows) continue;
    AddClassGlyph(kerning.lefts, static_cast<size_t>(row), font, t.leftFirstGlyph + static_cast<int32_t>(i),
                  allowance);
  }
  for (size_t i = 0; i < t.rightValues.size(); ++i) {
    const int32_t column = t.rightValues[i] / 2;
    if (column >= columns) continue;
    AddClassGlyph(kerning.rights, static_cast<size_t>(column), font,
                  t.rightFirstGlyph + static_cast<int32_t>(i), allowance);
  }
  const double scale = AAT_FileScale(font);
  for (int32_t r = 0; r < rows; ++r)
    for (int32_t c = 0; c < columns; ++c)
      if (const int16_t v = t.ValueAt(static_cast<uint32_t>(t.array + r * t.rowWidth + 2 * c)); v != 0)
        AddPair(kerning, r, c, Scaled(v, scale), allowance);
  AddKernLookup(data, std::move(kerning), "from AAT 'kern' format 2");
}

void AAT_ConvertFmt3(const CAATKerningTableFmt3& t, FONT* font, OT_DATA* data, OT_BUFFER& allowance) {
  auto kerning = NewClassKerning(t.leftClassCount, t.rightClassCount, allowance);
  for (int32_t g = 0; g < t.glyphCount; ++g) {
    if (const uint8_t c = t.leftClass[static_cast<size_t>(g)]; c < t.leftClassCount)
      AddClassGlyph(kerning.lefts, c, font, g, allowance);
    if (const uint8_t c = t.rightClass[static_cast<size_t>(g)]; c < t.rightClassCount)
      AddClassGlyph(kerning.rights, c, font, g, allowance);
  }
  const double scale = AAT_FileScale(font);
  for (int32_t i = 0; i < t.leftClassCount; ++i)
    for (int32_t j = 0; j < t.rightClassCount; ++j)
      if (const int16_t v = t.Value(i, j); v != 0) AddPair(kerning, i, j, Scaled(v, scale), allowance);
  AddKernLookup(data, std::move(kerning), "from AAT 'kern' format 3");
}

AATKerningReader::~AATKerningReader() {
  for (CAATKerningTable* t : tables) delete t;
  tables.Free();
}

int32_t AATKerningReader::ConvertKern(FONT* font, OT_DATA* data, int32_t fontHasVariations, int32_t* converted) {
  if (converted) *converted = 0;
  auto keep = [&](CAATKerningTable* t, int32_t key) {
    t->key = key;
    try {
      tables.Append(t);
    } catch (...) {
      delete t;
      throw;
    }
  };
  return WalkSubtables(buffer, [&](const SubtableHeader& h) {
    if (!h.horizontal || h.variation != (fontHasVariations != 0)) return;
    if (h.format == 0) {
      keep(ReadFmt0(buffer, h).release(), h.key);
    } else if (h.format == 2 || h.format == 3) {
      std::unique_ptr<CAATKerningTable> t;
      if (h.format == 2) {
        auto* f2 = AAT_ReadFmt2(buffer, h.start, h.length);
        t.reset(f2);
        if (f2->rowWidth == 0) {
          keep(t.release(), h.key);
          return;
        }
        AAT_ConvertFmt2(*f2, font, data, buffer);
      } else {
        auto* f3 = AAT_ReadFmt3(buffer, SubtableEnd(buffer, h));
        t.reset(f3);
        AAT_ConvertFmt3(*f3, font, data, buffer);
      }
      keep(t.release(), h.key);
      if (converted) *converted = 1;
    }
  });
}

int32_t AATKerningReader::GetKerning(int32_t left, int32_t right, int32_t key) const {
  int32_t sum = 0;
  for (const CAATKerningTable* t : tables)
    if (t->key == key) sum += t->GetKerning(left, right);
  return sum;
}

int32_t OT_DATA::ConvertKern(FONT* fontToName, int32_t* converted) {
  if (converted) *converted = 0;
  return WalkSubtables(*this, [&](const SubtableHeader& h) {
    if (!h.horizontal) return;
    if (h.format == 2) {
      std::unique_ptr<CAATKerningTableFmt2> t(AAT_ReadFmt2(*this, h.start, h.length));
      if (t->rowWidth == 0) return;
      AAT_ConvertFmt2(*t, fontToName, this, *this);
    } else if (h.format == 3) {
      std::unique_ptr<CAATKerningTableFmt3> t(AAT_ReadFmt3(*this, SubtableEnd(*this, h)));
      AAT_ConvertFmt3(*t, fontToName, this, *this);
    } else {
      return;
    }
    if (converted) *converted = 1;
  });
}
