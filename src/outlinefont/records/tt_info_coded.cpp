// The coded forms of the TrueType information in the native font file.

#include "engine/core/coded_counts.h"
#include "outlinefont/records/tt_info.h"

#include <cstring>
#include <memory>

namespace {

// Tags of the header values.
enum : uint8_t {
  // These numbers are the tag bytes stored in the record, so changing one breaks the reading of
  // records already written. An array takes a run of consecutive tags, one for each element: 65 to
  // 68 stand for subscript[0] to subscript[3].
  kTagEnd = 50,
  kTagMaxValues = 51,  // 51 .. 56
  kTagHeaderWord = 57,
  kTagUnitsPerEm = 58,
  kTagMacStyle = 59,
  kTagLowestPpem = 60,
  kTagDirection = 61,
  kTagWeightClass = 62,
  kTagWidthClass = 63,
  kTagEmbedding = 64,
  kTagSubscript = 65,    // 65 .. 68
  kTagSuperscript = 69,  // 69 .. 72
  kTagStrikeoutSize = 73,
  kTagStrikeoutPosition = 74,
  kTagFamilyClass = 75,
  kTagPanose = 76,
  kTagTypoAscender = 77,
  kTagTypoDescender = 78,
  kTagTypoLineGap = 79,
  kTagFsSelection = 80,
  kTagWinAscent = 81,
  kTagWinDescent = 82,
  kTagPpemListA = 83,
  kTagCodePages = 84,
  kTagCreatedLow = 86,
  kTagCreatedHigh = 87,
  kTagPpemListB = 88,
  kTagAverageWidth = 92,
};

void Put(CODEDBUFFER& b, uint8_t tag, int32_t value) {
  b.PutByte(tag);
  b.PutNumber(value);
}

void PutPpemList(CODEDBUFFER& b, uint8_t tag, const OWNEDBLOCK& list) {
  b.PutByte(tag);
  b.PutNumber(list.Length());
  b.PutRaw(list.bytes.data(), list.Length());
}


// 8 when bit 3 is set, else 4 for bit 2, 2 for bit 1, else 0; bits 8 to 11 stay.
int32_t NormalEmbedding(int32_t v) {
  // The highest of the three bits wins, and the other bits outside 0xF00 are dropped: 0x30E has
  // bits 3, 2 and 1 set and becomes 0x308, while 0x106 becomes 0x104.
  const int32_t kind = v & 8 ? 8 : v & 4 ? 4 : v & 2 ? 2 : 0;
  return kind | (v & 0xF00);
}

// The writers do not test single Put calls; they ask here once a list or record is written, so a
// false result means the buffer holds an incomplete record.
bool Fitted(const CODEDBUFFER& b) { return !b.Overflowed(); }

// Writes the count, then the first few thresholds of each stem in turn. The reader must take the
// same number per stem: LoadStemThresholds2 takes 2.
bool SaveStemList(CODEDBUFFER& b, const GROWARRAY<FONTSTEM>& list, int32_t thresholds) {
  b.PutNumber(list.Count());
  for (int32_t i = 0; i < list.Count(); ++i)
    for (int32_t k = 0; k < thresholds; ++k) b.PutNumber(list.Data()[i].thresholds[k]);
  return Fitted(b);
}

// The list grows to n stems; those already there keep what the record does not carry.
void SizeStemList(GROWARRAY<FONTSTEM>& list, int32_t n) {
  // Surplus stems are cut from the end, so the stem at a given index keeps its place. The
  // threshold and name records fill different fields of the same stems, so whichever is loaded
  // second must find the stems of the first still there.
  if (list.Count() > n) list.RemoveRange(n, list.Count() - n, 0);
  while (list.Count() < n) {
    FONTSTEM stem;
    list.Append(&stem, 1);
  }
}

bool SaveZoneList(CODEDBUFFER& b, const GROWARRAY<NAMEDSPAN>& list) {
  b.PutNumber(list.Count());
  for (int32_t i = 0; i < list.Count(); ++i) {
    const NAMEDSPAN& z = list.Data()[i];
    // One byte longer than the field and zeroed, so the text is terminated for PutString even when
    // z.name fills its whole field.
    char name[sizeof z.name + 1] = {};
    std::memcpy(name, z.name, sizeof z.name);
    b.PutNumber(z.position);
    b.PutNumber(z.width);
    b.PutString(name);
  }
  return Fitted(b);
}

bool LoadZoneList(CODEDBUFFER& b, GROWARRAY<NAMEDSPAN>& list) {
  list.Clear();
  // The 3 matches the fields of a zone: position, width and name. A negative count ends the load
  // after the old zones are already gone.
  const int32_t n = ReadCount(b, 3);
  if (n < 0) return false;
  list.Reserve(n);
  for (int32_t i = 0; i < n; ++i) {
    NAMEDSPAN z;
    z.position = static_cast<int16_t>(b.GetNumber());
    z.width = static_cast<int16_t>(b.GetNumber());
    b.GetBlock(z.name, sizeof z.name - 1);
    list.Append(&z, 1);
  }
  return !b.ReadPastEnd();
}

}  // namespace

// Writes the values as tagged entries, so their order is free for LoadHeaderValues, which goes by
// the tag. Only kTagEnd has a fixed place: the loader stops at it, so anything after it would be
// ignored.
bool TTFONTINFO::SaveHeaderValues(CODEDBUFFER& b) const {
  for (int32_t i = 0; i < 6; ++i) Put(b, static_cast<uint8_t>(kTagMaxValues + i), maxValues[i]);
  Put(b, kTagHeaderWord, headerWord);
  Put(b, kTagUnitsPerEm, unitsPerEm);
  Put(b, kTagMacStyle, macStyle);
  Put(b, kTagLowestPpem, lowestPpem);
  // The two unsigned halves travel as signed numbers and are cast back on loading: 0xFFFFFFFF is
  // written as -1 and returns as 0xFFFFFFFF.
  Put(b, kTagCreatedLow, static_cast<int32_t>(creationTime[0]));
  Put(b, kTagCreatedHigh, static_cast<int32_t>(creationTime[1]));
  Put(b, kTagDirection, directionHint);
  Put(b, kTagWeightClass, weightClass);
  Put(b, kTagWidthClass, widthClass);
  Put(b, kTagEmbedding, embeddingType);
  for (int32_t i = 0; i < 4; ++i) Put(b, static_cast<uint8_t>(kTagSubscript + i), subscript[i]);
  for (int32_t i = 0; i < 4; ++i) Put(b, static_cast<uint8_t>(kTagSuperscript + i), superscript[i]);
  Put(b, kTagStrikeoutSize, strikeoutSize);
  Put(b, kTagStrikeoutPosition, strikeoutPosition);
  Put(b, kTagFamilyClass, familyClass);
  b.PutByte(kTagPanose);
  b.PutRaw(panose, sizeof panose);
  Put(b, kTagTypoAscender, typoAscender);
  Put(b, kTagTypoDescender, typoDescender);
  Put(b, kTagTypoLineGap, typoLineGap);
  Put(b, kTagFsSelection, fsSelection);
  Put(b, kTagWinAscent, winAscent);
  Put(b, kTagWinDescent, winDescent);
  Put(b, kTagAverageWidth, negatedAverageWidth);
  PutPpemList(b, kTagPpemListA, ppemListA);
  PutPpemList(b, kTagPpemListB, ppemListB);
  b.PutByte(kTagCodePages);
  b.PutNumber(codePageRanges[0]);
  b.PutNumber(codePageRanges[1]);
  b.PutByte(kTagEnd);
  return Fitted(b);
}

// Reads entries until kTagEnd or the end of the buffer. A value whose tag does not occur keeps
// what it had before the call, and a record without kTagEnd is still accepted.
bool TTFONTINFO::LoadHeaderValues(CODEDBUFFER& b) {
  while (b.Remaining() > 0) {
    const uint8_t tag = b.GetByte();
    if (tag == kTagEnd) break;
    if (tag >= kTagMaxValues && tag < kTagMaxValues + 6) {
      maxValues[tag - kTagMaxValues] = b.GetNumber();
    } else if (tag >= kTagSubscript && tag < kTagSubscript + 4) {
      subscript[tag - kTagSubscript] = b.GetNumber();
    } else if (tag >= kTagSuperscript && tag < kTagSuperscript + 4) {
      superscript[tag - kTagSuperscript] = b.GetNumber();
    } else if (tag == kTagPanose) {
      b.GetRaw(panose, sizeof panose);
    } else if (tag == kTagPpemListA || tag == kTagPpemListB) {
      OWNEDBLOCK& list = tag == kTagPpemListA ? ppemListA : ppemListB;
      const int32_t n = ReadCount(b, 1);
      // The count is checked before the old list is freed, so a rejected count leaves that list as
      // it was; values read earlier in this call stay changed.
      if (n < 0 || n > 255) return false;
      list.Free();
      if (n > 0) {
        list.bytes.resize(static_cast<size_t>(n));
        b.GetRaw(list.bytes.data(), n);
        list.present = true;
      }
    } else if (tag == kTagCodePages) {
      codePageRanges[0] = b.GetNumber();
      codePageRanges[1] = b.GetNumber();
    } else {
      // The remaining known tags carry exactly one number, so it can be read before the tag is
      // looked at.
      const int32_t v = b.GetNumber();
      switch (tag) {
        case kTagHeaderWord: headerWord = v; break;
        case kTagUnitsPerEm: unitsPerEm = static_cast<uint16_t>(v); break;
        case kTagMacStyle: macStyle = static_cast<uint16_t>(v); break;
        case kTagLowestPpem: lowestPpem = v; break;
        case kTagCreatedLow: creationTime[0] = static_cast<uint32_t>(v); break;
        case kTagCreatedHigh: creationTime[1] = static_cast<uint32_t>(v); break;
        case kTagDirection: directionHint = v; break;
        case kTagWeightClass: weightClass = static_cast<uint16_t>(v); break;
        case kTagWidthClass: widthClass = static_cast<uint16_t>(v); break;
        case kTagEmbedding: embeddingType = NormalEmbedding(v); break;
        case kTagStrikeoutSize: strikeoutSize = v; break;
        case kTagStrikeoutPosition: strikeoutPosition = v; break;
        case kTagFamilyClass: familyClass = v; break;
        case kTagTypoAscender: typoAscender = v; break;
        case kTagTypoDescender: typoDescender = v; break;
        case kTagTypoLineGap: typoLineGap = v; break;
        case kTagFsSelection: fsSelection = static_cast<uint16_t>(v); break;
        case kTagWinAscent: winAscent = static_cast<uint16_t>(v); break;
        case kTagWinDescent: winDescent = static_cast<uint16_t>(v); break;
        case kTagAverageWidth: negatedAverageWidth = v; break;
        default: return true;  // a tag of a later writer: what follows cannot be read
      }
    }
  }
  return true;
}

bool TTFONTINFO::SaveTriples(CODEDBUFFER& b) const {
  // The flag decides, not the vector: with hasTriples false a count of 0 is written even if
  // triples holds entries.
  const int32_t n = hasTriples ? static_cast<int32_t>(triples.size()) : 0;
  b.PutNumber(n);
  for (int32_t i = 0; i < n; ++i) {
    b.PutNumber(triples[static_cast<size_t>(i)].a);
    b.PutNumber(triples[static_cast<size_t>(i)].b);
    b.PutNumber(triples[static_cast<size_t>(i)].c);
  }
  return Fitted(b);
}

bool TTFONTINFO::LoadTriples(CODEDBUFFER& b) {
  triples.clear();
  hasTriples = false;
  const int32_t n = ReadCount(b, 3);
  if (n < 0) return false;
  triples.reserve(static_cast<size_t>(n));
  for (int32_t i = 0; i < n; ++i) {
    TRIPLE t;
    // The first number is unsigned and the other two are signed: 65535 stays 65535 in t.a, but
    // would become -1 in t.b.
    t.a = static_cast<uint16_t>(b.GetNumber());
    t.b = static_cast<int16_t>(b.GetNumber());
    t.c = static_cast<int16_t>(b.GetNumber());
    triples.push_back(t);
  }
  hasTriples = n > 0;
  return !b.ReadPastEnd();
}

bool TTFONTINFO::SaveStemThresholds(CODEDBUFFER& b) const {
  return SaveStemList(b, hStems, 4) && SaveStemList(b, vStems, 4);
}

bool TTFONTINFO::SaveStemThresholds2(CODEDBUFFER& b) const {
  return SaveStemList(b, hStems, 2) && SaveStemList(b, vStems, 2);
}

bool TTFONTINFO::LoadStemThresholds2(CODEDBUFFER& b) {
  for (GROWARRAY<FONTSTEM>* list : {&hStems, &vStems}) {
    const int32_t n = ReadCount(b, 2);
    if (n < 0) return false;
    // Fits the list to the record before the indexed writes below; thresholds from [2] on are not
    // touched.
    SizeStemList(*list, n);
    for (int32_t i = 0; i < n; ++i) {
      list->Data()[i].thresholds[0] = static_cast<uint16_t>(b.GetNumber());
      list->Data()[i].thresholds[1] = static_cast<uint16_t>(b.GetNumber());
    }
  }
  return !b.ReadPastEnd();
}

// Per stem: width, a length byte, the name bytes and thresholds[4], which the two threshold
// records leave out because they stop at index 3 or 1.
bool TTFONTINFO::SaveStemNames(CODEDBUFFER& b) const {
  for (const GROWARRAY<FONTSTEM>* list : {&hStems, &vStems}) {
    b.PutNumber(list->Count());
    for (int32_t i = 0; i < list->Count(); ++i) {
      const FONTSTEM& s = list->Data()[i];
      // Stopping at 63 keeps the length within one byte and does not need a terminator in the
      // first 63 bytes of the name.
      const int32_t n = static_cast<int32_t>(strnlen(s.name, 63));
      b.PutNumber(s.width);
      b.PutByte(n);
      b.PutRaw(s.name, n);
      b.PutNumber(s.thresholds[4]);
    }
  }
  return Fitted(b);
}

bool TTFONTINFO::LoadStemNames(CODEDBUFFER& b) {
  for (GROWARRAY<FONTSTEM>* list : {&hStems, &vStems}) {
    const int32_t n = ReadCount(b, 3);
    if (n < 0) return false;
    SizeStemList(*list, n);
    for (int32_t i = 0; i < n; ++i) {
      FONTSTEM& s = list->Data()[i];
      s.width = static_cast<uint16_t>(b.GetNumber());
      const int32_t length = b.GetByte();
      // Cleared first, since only the bytes of the new name are written: loading "ab" over "stem"
      // would otherwise leave "abem".
      std::memset(s.name, 0, sizeof s.name);
      b.GetRaw(s.name, std::min(length, 63));
      // The rest of a longer name is passed over, or it would be read as what follows.
      for (int32_t k = 63; k < length; ++k) b.GetByte();
      s.thresholds[4] = static_cast<uint16_t>(b.GetNumber());
    }
  }
  return !b.ReadPastEnd();
}

// Writes bare values without a count, so the record makes sense only beside one that gives the
// number of stems.
bool TTFONTINFO::SaveStemValues(CODEDBUFFER& b) const {
  for (const GROWARRAY<FONTSTEM>* list : {&hStems, &vStems})
    for (int32_t i = 0; i < list->Count(); ++i) b.PutNumber(list->Data()[i].value);
  return Fitted(b);
}

// Fills the stems already in the lists and creates none, so a record that sizes the lists has to
// be loaded first. When the buffer runs out the remaining stems keep their values, and the result
// is still true.
bool TTFONTINFO::LoadStemValues(CODEDBUFFER& b) {
  for (GROWARRAY<FONTSTEM>* list : {&hStems, &vStems})
    for (int32_t i = 0; i < list->Count() && b.Remaining() > 0; ++i)
      list->Data()[i].value = static_cast<int16_t>(b.GetNumber());
  return true;
}

bool TTFONTINFO::SaveZones(CODEDBUFFER& b) const { return SaveZoneList(b, topZones) && SaveZoneList(b, bottomZones); }

// The order must match SaveZones, because the two lists carry nothing to tell them apart. If
// topZones fails, bottomZones is left as it was.
bool TTFONTINFO::LoadZones(CODEDBUFFER& b) { return LoadZoneList(b, topZones) && LoadZoneList(b, bottomZones); }

bool TTFONTINFO::SaveZoneDeltas(CODEDBUFFER& b) const {
  b.PutNumber(zoneDeltas.Count());
  for (int32_t i = 0; i < zoneDeltas.Count(); ++i) {
    const PPEMENTRY& e = zoneDeltas.Data()[i];
    b.PutNumber(e.first);
    b.PutNumber(e.second);
    b.PutNumber(e.third);
  }
  return Fitted(b);
}

bool TTFONTINFO::LoadZoneDeltas(CODEDBUFFER& b) {
  zoneDeltas.Clear();
  const int32_t n = ReadCount(b, 3);
  if (n < 0) return false;
  zoneDeltas.Reserve(n);
  for (int32_t i = 0; i < n; ++i) {
    PPEMENTRY e;
    // Read into named values first: these declarations run from left to right, while the order of
    // three calls inside the argument list of Set would be unspecified and could swap the numbers.
    const int32_t zone = b.GetNumber(), ppem = b.GetNumber(), delta = b.GetNumber();
    e.Set(static_cast<int16_t>(zone), static_cast<int16_t>(ppem), static_cast<int16_t>(delta));
    zoneDeltas.Append(&e, 1);
  }
  return !b.ReadPastEnd();
}

bool TTFONTINFO::SaveNameRecords(CODEDBUFFER& b) const {
  b.PutNumber(nameRecords.Count());
  for (int32_t i = 0; i < nameRecords.Count(); ++i) {
    const NAMERECORD& r = *nameRecords.Data()[i];
    b.PutNumber(r.nameId);
    b.PutNumber(r.platformId);
    b.PutNumber(r.encodingId);
    b.PutNumber(r.languageId);
    b.PutNumber(r.length);
    for (int32_t k = 0; k < r.length; ++k) b.PutNumber(r.text[k]);
  }
  return Fitted(b);
}

bool TTFONTINFO::LoadNameRecords(CODEDBUFFER& b) {
  // The array holds plain pointers to records the object owns, so they are deleted before Clear
  // drops the pointers.
  for (int32_t i = 0; i < nameRecords.Count(); ++i) delete nameRecords.Data()[i];
  nameRecords.Clear();
  const int32_t n = ReadCount(b, 5);
  if (n < 0) return false;
  std::vector<uint16_t> units;
  for (int32_t i = 0; i < n; ++i) {
    auto r = std::make_unique<NAMERECORD>();
    r->nameId = static_cast<uint16_t>(b.GetNumber());
    r->platformId = static_cast<uint16_t>(b.GetNumber());
    r->encodingId = static_cast<uint16_t>(b.GetNumber());
    r->languageId = static_cast<uint16_t>(b.GetNumber());
    const int32_t length = ReadCount(b, 1);
    // Lengths above 0xFFFF are refused. The unfinished record is freed by its unique_ptr on this
    // return, while those already appended stay in nameRecords.
    if (length < 0 || length > 0xFFFF) return false;
    units.resize(static_cast<size_t>(length));
    for (uint16_t& u : units) u = static_cast<uint16_t>(b.GetNumber());
    r->SetUnits(units.data(), length);
    NAMERECORD* raw = r.release();
    nameRecords.Append(&raw, 1);
  }
  return !b.ReadPastEnd();
}

bool TTFONTINFO::SaveNameEntries(CODEDBUFFER& b) const {
  b.PutNumber(platformNames.Count());
  for (int32_t i = 0; i < platformNames.Count(); ++i) {
    const PLATFORMNAME& e = *platformNames.Data()[i];
    char text[sizeof e.text + 1] = {};
    std::memcpy(text, e.text, sizeof e.text);
    b.PutNumber(e.nameId);
    b.PutNumber(e.platformId);
    b.PutNumber(e.encodingId);
    b.PutNumber(e.kind);
    b.PutNumber(e.key);
    b.PutString(text);
  }
  return Fitted(b);
}

bool TTFONTINFO::LoadNameEntries(CODEDBUFFER& b) {
  for (int32_t i = 0; i < platformNames.Count(); ++i) delete platformNames.Data()[i];
  platformNames.Clear();
  // The 6 matches the fields SaveNameEntries writes per entry. The old entries are gone by now,
  // even if the count fails.
  const int32_t n = ReadCount(b, 6);
  if (n < 0) return false;
  for (int32_t i = 0; i < n; ++i) {
    auto e = std::make_unique<PLATFORMNAME>();
    e->nameId = static_cast<uint16_t>(b.GetNumber());
    e->platformId = static_cast<uint16_t>(b.GetNumber());
    e->encodingId = static_cast<uint16_t>(b.GetNumber());
    e->kind = static_cast<uint16_t>(b.GetNumber());
    e->key = b.GetNumber();
    b.GetBlock(e->text, sizeof e->text - 1);
    PLATFORMNAME* raw = e.release();
    platformNames.Append(&raw, 1);
  }
  return !b.ReadPastEnd();
}
