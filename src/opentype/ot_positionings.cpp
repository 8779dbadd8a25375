#include "opentype/ot_positionings.h"

#include "engine/glyph/glyph.h"
#include "opentype/ot_data.h"
#include "opentype/ot_substitutions.h"
#include "outlinefont/font/font.h"

#include <algorithm>
#include <cstdio>
#include <ostream>
#include <sstream>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace {

void RegisterClass(OT_DATA* data, OT_COVERAGE& list, int32_t kern) {
  if (data) data->AddClass(&list, kern);
}

std::string ClassName(OT_DATA* data, const OT_COVERAGE& list) {
  return data ? data->FeatureClassName(list.classIndex) : std::string();
}

// Adds the four adjustments of a value to a glyph's position.
void AddValue(OT_POSITION& p, const OT_VALUE& v) {
  p.xPlacement += v.values[OT_VALUE::kXPlacement];
  p.yPlacement += v.values[OT_VALUE::kYPlacement];
  p.xAdvance += v.values[OT_VALUE::kXAdvance];
  p.yAdvance += v.values[OT_VALUE::kYAdvance];
}

bool Present(const OT_ANCHOR& a) { return a.xRef.key != kAbsentAnchor; }

OT_ANCHOR AbsentAnchor() {
  OT_ANCHOR a = OT_NewAnchor();
  a.xRef.key = kAbsentAnchor;
  return a;
}

// Reads the anchor at offset, named name + number.
OT_ANCHOR ReadNamedAnchor(OT_BUFFER& buffer, uint32_t offset, const char* name, int32_t number) {
  OT_ANCHOR a = OT_NewAnchor();
  OT_ReadAnchor(buffer, offset, a);
  for (IPOINT& p : a.at) p = IPOINT{a.X(), a.Y()};
  std::snprintf(a.pointName, sizeof a.pointName, "%s%d", name, number);
  return a;
}

// What an anchor stored with a glyph costs: a named point, and the room its list grows into.
constexpr int64_t kStoredAnchorMemory = sizeof(NAMEDPOINT) * 3 / 2;

// Appends a copy of the anchor to the named points of the font's glyph, when it has one.
void StoreAnchor(FONT* font, int32_t glyphIndex, const OT_ANCHOR& anchor) {
  if (!font || glyphIndex < 0 || glyphIndex >= font->GlyphCount() || !Present(anchor)) return;
  GLYPH* glyph = font->GetGlyph(glyphIndex);
  if (!glyph) return;
  OT_ANCHOR copy = anchor;
  glyph->EnsureNamedPoints()->points.Append(&copy, 1);
}

bool IsGlyphPair(const OT_PAIRRECORD& r) { return r.first->Count() == 1 && r.second->Count() == 1; }

uint16_t FirstIndex(const OT_COVERAGE& c) {
  return c.Count() ? static_cast<uint16_t>(c.glyphs.Data()[0].glyphIndex) : 0;
}

}  // namespace

void OT_WriteAnchorText(std::ostream& out, const OT_ANCHOR& anchor) {
  if (!Present(anchor)) {
    out << '0';
    return;
  }
  out << anchor.X() << ' ' << anchor.Y();
  if (anchor.xRef.key >= 0) out << ' ' << anchor.xRef.key;
}

// --- single ---

void OT_LSP_SINGLE::Read(OT_BUFFER& buffer, uint32_t offset, FONT* font) {
  format = buffer.ReadU16(offset);
  coverage.Read(buffer, offset + buffer.ReadU16(offset + 2), font);
  valueFormat = static_cast<int16_t>(buffer.ReadU16(offset + 4));
  OT_VALUE v;
  if (format == 1) {
    v.Read(buffer, offset + 6, valueFormat);
    values.push_back(v);
  } else if (format == 2) {
    const int32_t count = std::min<int32_t>(coverage.Count(), buffer.ReadU16(offset + 6));
    buffer.Spend(count);
    for (int32_t i = 0; i < count; ++i) {
      v.Read(buffer, static_cast<uint32_t>(buffer.Position()), valueFormat);
      values.push_back(v);
    }
  }
}

void OT_LSP_SINGLE::WriteFeatureText(std::ostream& out, OT_DATA* data) {
  if (values.size() == 1) {
    if (const std::string name = ClassName(data, coverage); !name.empty()) {
      out << "    pos @" << name << ' ';
      values[0].WriteText(out);
      out << ";\n" << std::flush;
      return;
    }
    for (int32_t i = 0; i < coverage.Count(); i += 4) {
      out << "    pos ";
      OT_WriteGlyphList(out, coverage, i, std::min(coverage.Count(), i + 4));
      out << ' ';
      values[0].WriteText(out);
      out << ";\n" << std::flush;
    }
    return;
  }
  for (int32_t i = 0; i < coverage.Count() && i < static_cast<int32_t>(values.size()); ++i) {
    out << "    pos " << coverage.NameAt(i) << ' ';
    values[static_cast<size_t>(i)].WriteText(out);
    out << ";\n" << std::flush;
  }
}

void OT_LSP_SINGLE::ApplyPositioning(OT_COVERAGE& run, OT_POSITION* positions, int32_t, OT_DATA*, int32_t* index) {
  const int32_t i = *index;
  if (values.empty() || i < 0 || i >= run.Count()) return;
  const int32_t d = coverage.Find(run.GlyphAt(i));
  if (d < 0) return;
  if (values.size() == 1)
    AddValue(positions[i], values[0]);
  else if (d < static_cast<int32_t>(values.size()))
    AddValue(positions[i], values[static_cast<size_t>(d)]);
}

void OT_LSP_SINGLE::MakeClasses(OT_DATA* data) { RegisterClass(data, coverage, 0); }

void OT_LSP_SINGLE::MarkClasses(OT_DATA* data, int32_t featureIndex) {
  if (OT_CLASSRECORD* r = data ? data->ClassAt(coverage.classIndex) : nullptr) r->MarkFeature(featureIndex);
}

void OT_LSP_SINGLE::ResolveGlyphs(FONT* font) { coverage.ResolveGlyphs(font); }

// --- pair ---

int64_t OT_PairRecordMemory(int32_t registered) {
  return static_cast<int64_t>(sizeof(OT_PAIRRECORD) + 2 * sizeof(void*)) + OT_BUFFER::kBlockOverhead +
         registered * OT_DATA::kClassMemory;
}

void OT_LSP_PAIR::Read(OT_BUFFER& buffer, uint32_t offset, FONT* font) {
  format = buffer.ReadU16(offset);
  coverage.Read(buffer, offset + buffer.ReadU16(offset + 2), font);
  const uint16_t format1 = buffer.ReadU16(offset + 4);
  const uint16_t format2 = buffer.ReadU16(offset + 6);
  valueFormat1 = static_cast<int16_t>(format1);
  valueFormat2 = static_cast<int16_t>(format2);
  // Zero values are kept: a pair applies whatever its values, and takes the pair from the
  // subtables after it.
  OT_VALUE first, second;
  auto readValues = [&]() {
    first.Read(buffer, static_cast<uint32_t>(buffer.Position()), format1);
    second.Read(buffer, static_cast<uint32_t>(buffer.Position()), format2);
  };

  // What the read makes is paid by its memory. A glyph list is made once and shared by the
  // records that use it: a class kerned against every class of the other side is held once,
  // not once per pair (the lists of a class definition are made with it, and its read paid
  // for them). A record pays for itself and, with lists of classes, for the two entries they
  // take in the class registry. A pair of classes left out costs a step: values may take no
  // bytes.
  auto shared = [&](const OT_COVERAGE& list) {
    buffer.SpendMemory(kOtSharedListMemory);
    buffer.Spend(list.Count());
    return std::make_shared<OT_COVERAGE>(list);
  };
  auto keep = [&](std::shared_ptr<OT_COVERAGE> firsts, std::shared_ptr<OT_COVERAGE> seconds, bool paid) {
    if (!paid) buffer.SpendMemory(OT_PairRecordMemory((firsts->Count() > 1) + (seconds->Count() > 1)));
    auto r = std::make_unique<OT_PAIRRECORD>(std::move(firsts), std::move(seconds));
    r->firstValue = first;
    r->secondValue = second;
    pairs.push_back(std::move(r));
  };
  if (format == 1) {
    const int32_t sets = std::min<int32_t>(coverage.Count(), buffer.ReadU16(offset + 8));
    // Every set offset may name the same set: the records, of a glyph each side, are paid for
    // before any is made.
    int64_t records = 0;
    for (int32_t i = 0; i < sets; ++i)
      records += buffer.ReadU16(offset + buffer.ReadU16(offset + 10 + 2u * static_cast<uint32_t>(i)));
    buffer.SpendMemory(records * OT_PairRecordMemory(0));
    pairs.reserve(static_cast<size_t>(std::min<int64_t>(records, int64_t{1} << 20)));
    std::unordered_map<uint16_t, std::shared_ptr<OT_COVERAGE>> secondGlyphs;
    for (int32_t i = 0; i < sets; ++i) {
      const uint32_t set = offset + buffer.ReadU16(offset + 10 + 2u * static_cast<uint32_t>(i));
      const uint16_t count = buffer.ReadU16(set);
      std::shared_ptr<OT_COVERAGE> firstGlyph;
      for (uint16_t k = 0; k < count; ++k) {
        const uint16_t id = buffer.ReadU16();
        std::shared_ptr<OT_COVERAGE>& secondGlyph = secondGlyphs[id];
        if (!secondGlyph) {
          OT_COVERAGE list;
          OT_GLYPH g;
          g.FromFont(font, id);
          list.Append(g);
          secondGlyph = shared(list);
        }
        readValues();
        if (!firstGlyph) {
          OT_COVERAGE list;
          list.Append(coverage.GlyphAt(i));
          firstGlyph = shared(list);
        }
        keep(firstGlyph, secondGlyph, true);
      }
    }
  } else if (format == 2) {
    const uint16_t classDef1 = buffer.ReadU16(offset + 8);
    const uint16_t classDef2 = buffer.ReadU16(offset + 10);
    const uint16_t class1Count = buffer.ReadU16(offset + 12);
    const uint16_t class2Count = buffer.ReadU16(offset + 14);
    OT_CLASSDEFINITION firstDefs, secondDefs;
    firstDefs.Read(buffer, offset + classDef1, font);
    secondDefs.Read(buffer, offset + classDef2, font);
    OT_CLASSLISTS firstClasses(firstDefs, font, buffer), secondClasses(secondDefs, font, buffer);
    const OT_COVERAGE classZero = firstClasses.InClassZero(coverage);
    buffer.Seek(offset + 16);
    for (uint16_t c1 = 0; c1 < class1Count; ++c1) {
      const OT_COVERAGE& firsts = c1 == 0 ? classZero : firstClasses.Class(c1);
      std::shared_ptr<OT_COVERAGE> firstList;
      for (uint16_t c2 = 0; c2 < class2Count; ++c2) {
        readValues();
        std::shared_ptr<OT_COVERAGE> seconds = c2 == 0 || !firsts.Count() ? nullptr : secondClasses.Shared(c2);
        if (!seconds || !seconds->Count()) {
          buffer.Spend(1);
          continue;
        }
        if (!firstList) firstList = c1 == 0 ? shared(classZero) : firstClasses.Shared(c1);
        keep(firstList, std::move(seconds), false);
      }
    }
  }
  SortPairs();
}

void OT_LSP_PAIR::SortPairs() {
  std::stable_sort(pairs.begin(), pairs.end(), [](const auto& a, const auto& b) {
    const bool ga = IsGlyphPair(*a), gb = IsGlyphPair(*b);
    if (ga != gb) return ga;
    if (FirstIndex(*a->first) != FirstIndex(*b->first)) return FirstIndex(*a->first) < FirstIndex(*b->first);
    return FirstIndex(*a->second) < FirstIndex(*b->second);
  });
}

int32_t OT_LSP_PAIR::FindPair(int32_t first, int32_t second) const {
  // Each list is searched once, however many records share it: a class of thousands of
  // glyphs may take part in thousands of pairs.
  std::unordered_map<const OT_COVERAGE*, bool> firstHolds, secondHolds;
  auto holds = [](std::unordered_map<const OT_COVERAGE*, bool>& known, const OT_COVERAGE& list, int32_t id) {
    auto [entry, fresh] = known.try_emplace(&list, false);
    if (fresh) entry->second = list.FindGlyphIndex(id) >= 0;
    return entry->second;
  };
  for (size_t i = 0; i < pairs.size(); ++i)
    if (holds(firstHolds, *pairs[i]->first, first) && holds(secondHolds, *pairs[i]->second, second))
      return static_cast<int32_t>(i);
  return -1;
}

void OT_LSP_PAIR::WriteFeatureText(std::ostream& out, OT_DATA* data) {
  for (auto& record : pairs) {
    OT_PAIRRECORD& r = *record;
    if (ClassName(data, *r.first) == "_space" && r.second->Count() < 4 && r.first->Count() > 100)
      continue;
    const bool brackets = format == 2 || r.first->Count() > 1 || r.second->Count() > 1;
    auto list = [&](OT_COVERAGE& c) {
      if (const std::string name = ClassName(data, c); !name.empty()) {
        out << '@' << name;
      } else if (brackets) {
        out << '[';
        for (int32_t i = 0; i < c.Count(); ++i) out << (i ? " " : "") << c.NameAt(i);
        out << ']';
      } else {
        OT_WriteGlyphList(out, c);
      }
    };
    out << (commentOut ? "#    pos " : "    pos ");
    list(*r.first);
    if (valueFormat2) {
      // Both values in full after their glyphs: a bare number after the pair moves the first.
      out << ' ';
      (valueFormat1 ? r.firstValue : OT_VALUE()).WriteText(out);
      out << ' ';
      list(*r.second);
      out << ' ';
      r.secondValue.WriteText(out);
    } else {
      // A subtable without value formats still needs a value: zero.
      out << ' ';
      list(*r.second);
      out << ' ';
      (valueFormat1 ? r.firstValue : OT_VALUE()).WriteCompactText(out);
    }
    out << ";\n" << std::flush;
  }
}

void OT_LSP_PAIR::ApplyPositioning(OT_COVERAGE& run, OT_POSITION* positions, int32_t limit, OT_DATA*, int32_t* index) {
  if (!positions) return;
  const int32_t end = std::min(run.Count(), limit);
  for (int32_t a = std::max(0, *index); a + 1 < end; ++a) {
    const int32_t found = FindPair(positions[a].glyphIndex, positions[a + 1].glyphIndex);
    if (found >= 0) {
      *index = a + 1;
      if (valueFormat1) AddValue(positions[a], pairs[static_cast<size_t>(found)]->firstValue);
      if (valueFormat2) AddValue(positions[a + 1], pairs[static_cast<size_t>(found)]->secondValue);
    } else if (format == 2 && coverage.FindGlyphIndex(positions[a].glyphIndex) >= 0) {
      *index = a + 1;
    }
  }
}

void OT_LSP_PAIR::MakeClasses(OT_DATA* data) {
  // A shared list is registered for every record holding it, as copies of it were: class
  // naming places it once.
  for (auto& r : pairs) {
    RegisterClass(data, *r->first, 1);
    RegisterClass(data, *r->second, 1);
  }
}

void OT_LSP_PAIR::ResolveGlyphs(FONT* font) {
  // Each shared list once.
  std::unordered_set<OT_COVERAGE*> resolved;
  for (auto& r : pairs)
    for (OT_COVERAGE* list : {r->first.get(), r->second.get()})
      if (resolved.insert(list).second) list->ResolveGlyphs(font);
}

// --- cursive ---

void OT_LSP_CURSIVE::Read(OT_BUFFER& buffer, uint32_t offset, FONT* font) {
  buffer.ReadU16(offset);
  coverage.Read(buffer, offset + buffer.ReadU16(offset + 2), font);
  const uint16_t count = buffer.ReadU16(offset + 4);
  buffer.SpendMemory(int64_t{count} * static_cast<int64_t>(sizeof(OT_ANCHORPAIR) + 2 * kStoredAnchorMemory));
  anchorPairs.reserve(count);
  for (uint16_t i = 0; i < count; ++i) {
    const uint16_t entry = buffer.ReadU16(offset + 6 + 4u * i);
    const uint16_t exit = buffer.ReadU16(offset + 8 + 4u * i);
    OT_ANCHORPAIR pair{AbsentAnchor(), AbsentAnchor()};
    if (entry) pair.entry = ReadNamedAnchor(buffer, offset + entry, "cursive", i);
    if (exit) pair.exit = ReadNamedAnchor(buffer, offset + exit, "_cursive", i);
    anchorPairs.push_back(pair);
    if (i < coverage.Count()) {
      const int32_t glyph = coverage.GlyphAt(i).glyphIndex;
      StoreAnchor(font, glyph, pair.entry);
      StoreAnchor(font, glyph, pair.exit);
    }
  }
}

void OT_LSP_CURSIVE::WriteFeatureText(std::ostream& out, OT_DATA*) {
  for (int32_t i = 0; i < coverage.Count(); ++i) {
    const OT_ANCHORPAIR pair =
        i < static_cast<int32_t>(anchorPairs.size()) ? anchorPairs[static_cast<size_t>(i)]
                                                     : OT_ANCHORPAIR{AbsentAnchor(), AbsentAnchor()};
    out << "#    pos cursive " << coverage.NameAt(i) << ' ';
    OT_WriteAnchorText(out, pair.entry);
    out << ", ";
    OT_WriteAnchorText(out, pair.exit);
    out << ";\n" << std::flush;
  }
}

void OT_LSP_CURSIVE::MakeClasses(OT_DATA* data) { RegisterClass(data, coverage, 0); }

void OT_LSP_CURSIVE::ResolveGlyphs(FONT* font) { coverage.ResolveGlyphs(font); }

// --- mark to base ---

void OT_LSP_MARKTOBASE::Read(OT_BUFFER& buffer, uint32_t offset, FONT* font) {
  buffer.ReadU16(offset);
  coverage.Read(buffer, offset + buffer.ReadU16(offset + 2), font);
  baseCoverage.Read(buffer, offset + buffer.ReadU16(offset + 4), font);
  const uint16_t classes = buffer.ReadU16(offset + 6);
  classCount = static_cast<int16_t>(std::min<uint16_t>(classes, 0x7FFF));
  const uint32_t markArray = offset + buffer.ReadU16(offset + 8);
  const uint32_t baseArray = offset + buffer.ReadU16(offset + 10);
  const uint16_t markCount = buffer.ReadU16(markArray);
  buffer.SpendMemory(int64_t{markCount} * static_cast<int64_t>(sizeof(OT_MARKRECORD) + kStoredAnchorMemory));
  marks.reserve(markCount);
  for (uint16_t i = 0; i < markCount; ++i) {
    const int16_t markClass = static_cast<int16_t>(buffer.ReadU16(markArray + 2 + 4u * i));
    const uint16_t anchorOffset = buffer.ReadU16();
    OT_MARKRECORD m{markClass, ReadNamedAnchor(buffer, markArray + anchorOffset, "_mark", markClass)};
    marks.push_back(m);
    if (i < coverage.Count()) StoreAnchor(font, coverage.GlyphAt(i).glyphIndex, m.anchor);
  }
  const uint16_t baseCount = buffer.ReadU16(baseArray);
  // Bases may name one anchor by the thousand: each copy is paid for before any is made.
  const int64_t anchors = int64_t{baseCount} * classCount;
  buffer.SpendMemory(anchors * static_cast<int64_t>(sizeof(OT_ANCHOR) + kStoredAnchorMemory));
  baseAnchors.reserve(static_cast<size_t>(anchors));
  for (uint32_t j = 0; j < baseCount; ++j) {
    for (int32_t c = 0; c < classCount; ++c) {
      const uint16_t anchorOffset = buffer.ReadU16(baseArray + 2 + 2 * (classCount * j + static_cast<uint32_t>(c)));
      OT_ANCHOR a = anchorOffset ? ReadNamedAnchor(buffer, baseArray + anchorOffset, "mark", c) : AbsentAnchor();
      if (!anchorOffset) std::snprintf(a.pointName, sizeof a.pointName, "mark%d", c);
      baseAnchors.push_back(a);
      if (static_cast<int32_t>(j) < baseCoverage.Count()) StoreAnchor(font, baseCoverage.GlyphAt(static_cast<int32_t>(j)).glyphIndex, a);
    }
  }
}

void OT_LSP_MARKTOBASE::WriteFeatureText(std::ostream& out, OT_DATA*) {
  // The marks of each class, found in one pass: thousands of classes may have none.
  std::vector<std::vector<int32_t>> marksOf(static_cast<size_t>(std::max<int32_t>(classCount, 0)));
  for (int32_t j = 0; j < coverage.Count() && j < static_cast<int32_t>(marks.size()); ++j)
    if (const int32_t c = marks[static_cast<size_t>(j)].markClass; c >= 0 && c < classCount)
      marksOf[static_cast<size_t>(c)].push_back(j);
  for (int32_t c = 0; c < classCount; ++c) {
    OT_COVERAGE gathered;
    for (const int32_t j : marksOf[static_cast<size_t>(c)]) {
      gathered.Append(coverage.GlyphAt(j));
      out << "#    mark " << coverage.NameAt(j) << ' ';
      OT_WriteAnchorText(out, marks[static_cast<size_t>(j)].anchor);
      out << ";\n" << std::flush;
    }
    // Every base line repeats the class's marks: written once, copied after.
    std::ostringstream list;
    OT_WriteGlyphList(list, gathered);
    const std::string marksText = list.str();
    for (int32_t j = 0; j < baseCoverage.Count(); ++j) {
      out << "#    pos " << baseCoverage.NameAt(j) << " mark " << marksText << ' ';
      const size_t at = static_cast<size_t>(j) * static_cast<size_t>(classCount) + static_cast<size_t>(c);
      OT_WriteAnchorText(out, at < baseAnchors.size() ? baseAnchors[at] : AbsentAnchor());
      out << ";\n" << std::flush;
    }
  }
}

void OT_LSP_MARKTOBASE::MakeClasses(OT_DATA* data) {
  RegisterClass(data, coverage, 0);
  RegisterClass(data, baseCoverage, 0);
}

void OT_LSP_MARKTOBASE::ResolveGlyphs(FONT* font) {
  coverage.ResolveGlyphs(font);
  baseCoverage.ResolveGlyphs(font);
}
