// The font-information and design blocks of a KGX file, and what a read font is completed
// with.

#include "engine/core/coded_counts.h"
#include "engine/outline/contour.h"
#include "engine/core/cstrings.h"
#include "engine/glyph/glyph.h"
#include "foundation/errors.h"
#include "fontfiles/kgx/kgx_format.h"
#include "fontfiles/kgx/kgx_reader.h"
#include "outlinefont/font/font.h"
#include "outlinefont/records/mm_design.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <type_traits>
#include <vector>

using namespace kgx;

namespace {

// Replaces an owned block by the bytes.
void ReplaceBlock(OWNEDBLOCK& block, const std::vector<uint8_t>& bytes) {
  block.bytes = bytes;
  // An empty record leaves the block marked absent, so present tells whether there are bytes and
  // not whether a record was met.
  block.present = !bytes.empty();
}

// A 6-pixel threshold from a width: ceil(upm 11 / (2 width)).
uint16_t SixPixels(int32_t upm, int32_t width) {
  // At 5.5 / width of the em, the stem is drawn 5.5 pixels wide and rounds to six: upm 1000 and
  // width 80 give 11000 / 160 = 68.75, so 69. The clamp comes before the cast because a double
  // outside the 16-bit range has no defined conversion.
  return static_cast<uint16_t>(std::clamp(std::ceil(upm * 11.0 / (width * 2.0)), 0.0, 65535.0));
}

// Works in one of three ways. A list with at least one width only gets its missing thresholds; a
// list whose stems have no width takes widths from the snaps by position, with names in
// namedFormat; an empty list is built from the snaps, with names in newFormat.
void CompleteStems(GROWARRAY<FONTSTEM>& list, const int32_t* snaps, int32_t snapCount, int32_t upm,
                   const char* namedFormat, const char* newFormat) {
  if (list.Count() > 0) {
    bool anyWidth = false;
    for (int32_t i = 0; i < list.Count(); ++i) {
      FONTSTEM& s = list.Data()[i];
      if (s.width == 0) continue;
      anyWidth = true;
      // A threshold that is already set is kept; just a zero is filled in.
      if (s.thresholds[4] == 0) s.thresholds[4] = SixPixels(upm, s.width);
    }
    if (anyWidth) return;
    // Stops at the shorter of the two: stems beyond the snaps stay without width, and snaps beyond
    // the stems add nothing here.
    for (int32_t i = 0; i < std::min(list.Count(), snapCount); ++i) {
      FONTSTEM& s = list.Data()[i];
      s.SetWidth(snaps[i], upm);
      // The name prints s.width, so it has to follow SetWidth.
      std::snprintf(s.name, sizeof s.name, namedFormat, s.width);
    }
    return;
  }
  for (int32_t i = 0; i < snapCount; ++i) {
    // A snap of no width makes no stem (it would take the other name on the next read).
    if (static_cast<uint16_t>(snaps[i]) == 0) continue;
    FONTSTEM s(snaps[i], upm);
    std::snprintf(s.name, sizeof s.name, newFormat, s.width);
    list.Append(&s, 1);
  }
}

}  // namespace

// Reads records in whatever order they come until kInfoClose, then runs the steps that need
// several of them together. False means a failed read or refused data, and the font may be partly
// filled by then. ReadOldFont uses this method too, for its own information block.
bool KGX_READER::ReadFontInfo(FONT* font) {
  FONTINFO& info = font->info;
  TTFONTINFO& tt = font->ttInfo;
  MMDESIGN& design = *font->design;
  // Set before the loop because key 1517 sizes its record by it, and a file need not hold key
  // 1503.
  design.masterCount = 1;
  // Written only when set: a file without it has none, whatever a new font starts with.
  FreeString(&info.infoText);
  for (;;) {
    uint16_t key;
    int32_t n;
    if (!ReadKey(&key, &n)) return false;
    if (key == kInfoClose) break;
    // The font or file closing inside this block means the block was not ended, which is refused
    // and not taken as its end.
    if (key == kFileClose || key == kFontClose) return Refuse();
    // Text keys are matched first, so the switch below sees only the remaining ones.
    if (char** text = InfoText(info, key)) {
      if (!ReadString(text, n)) return false;
      continue;
    }
    // Raw values: no record may be longer than its field.
    uint8_t b[80];
    // The size given is the stored one, which can be less than the field's: blueValuesCount is a
    // 32-bit integer, for one, but its record has at most 2 bytes. A shorter record is accepted; a
    // longer one is refused before b is written.
    auto rawInto = [&](auto& field, int32_t size) {
      if (n > size || !ReadRaw(b, n)) return n > size ? Refuse() : false;
      OverLowBytes(field, b, n);
      return true;
    };
    // For values put together from a fixed number of bytes: a short record would leave the rest of
    // b unset.
    auto exactly = [&](int32_t size) { return n == size ? ReadRaw(b, n) : Refuse(); };
    auto coded = [&](bool* ok) -> CODEDBUFFER& { return ReadCoded(n, ok); };
    bool ok = true;
    switch (key) {
      case 1503:
        // Fonts of one master only.
        if (!exactly(2)) return false;
        if (GetLE(b, 2) != 1) return Refuse();
        design.masterCount = 1;
        break;
      case 1517:
        info.weights.count = design.masterCount;
        // Eight bytes for each master. As masterCount is 1 throughout this loop, a record of
        // another length than 8 is passed over without refusing the file.
        if (n != design.masterCount * 8) {
          ok = Skip(n);
          break;
        }
        ok = ReadRaw(b, n);
        for (int32_t i = 0; ok && i < design.masterCount; ++i) info.weights.x[i] = DoubleFromBits(GetLE(b + 8 * i, 8));
        break;
      case 1044: ok = rawInto(info.uniqueId, 4); break;
      case 1034: ok = rawInto(info.isFixedPitch, 2); break;
      case 1029: ok = rawInto(info.italicAngle, 8); break;
      case 1047: ok = rawInto(info.slantValue, 8); break;
      case 1030: ok = rawInto(info.underlinePosition, 2); break;
      case 1031: ok = rawInto(info.underlineThickness, 2); break;
      case 1054: ok = rawInto(info.windowsCharSet, 2); break;
      case 1134: ok = rawInto(info.infoWord, 2); break;
      case 1132: ok = rawInto(info.copyrightYear, 2); break;
      case 1130: ok = rawInto(info.versionMajor, 2); break;
      case 1131: ok = rawInto(info.versionMinor, 2); break;
      case 1135: ok = rawInto(info.unitsPerEm, 2); break;
      case 1090: ok = rawInto(info.appleFondId, 2); break;
      case 1093: ok = rawInto(info.infoValue, 2); break;
      // Both keys fill the same field; when a file has both, the later record wins.
      case 1055:
      case 1060: ok = rawInto(info.infoIndex3, 2); break;
      case 1530: ok = rawInto(info.blueValuesCount, 2); break;
      case 1531: ok = rawInto(info.otherBluesCount, 2); break;
      case 1532: ok = rawInto(info.familyBluesCount, 2); break;
      case 1533: ok = rawInto(info.familyOtherBluesCount, 2); break;
      case 1534: ok = rawInto(info.stemSnapHCount, 2); break;
      case 1535: ok = rawInto(info.stemSnapVCount, 2); break;
      case 1267: ok = rawInto(info.styleFlags, 2); break;
      case 1270: ok = rawInto(tt.lineGap, 2); break;
      // Stricter than its neighbours: a record shorter than 2 bytes is refused as well.
      case 2032: ok = n == 2 ? rawInto(font->editorValue, 2) : Refuse(); break;
      case 1118:
      case 1133:
      case 2021: {
        uint8_t* field = key == 1118 ? info.classification : key == 1133 ? info.reservedBlock : tt.unicodeRanges;
        const int32_t size = key == 1118 ? 10 : key == 1133 ? 80 : 16;
        // Key 2021 needs its full 16 bytes. The other two may be shorter, and then the rest of the
        // field keeps what it held.
        if (key == 2021 ? !exactly(16) : !(n <= size ? ReadRaw(b, n) : Refuse())) return false;
        std::memcpy(field, b, static_cast<size_t>(n));
        break;
      }
      case 1121:
        if (n > 4 || !ReadRaw(b, n)) return n > 4 ? Refuse() : false;
        std::memcpy(info.vendorId, b, static_cast<size_t>(n));
        // Trailing blanks, controls and bytes from 0x80 on are no part of the code.
        for (int32_t i = 3; i >= 0 && static_cast<int8_t>(info.vendorId[i]) <= 0x20; --i) info.vendorId[i] = 0;
        break;
      case 1048:
      case 1057:
      case 1058: {
        // 16 bits stored, sign-extended back into the 32-bit field (-1 stays -1).
        if (!exactly(2)) return false;
        const int32_t v = static_cast<int16_t>(GetLE(b, 2));
        (key == 1048 ? info.weightClass : key == 1057 ? info.infoIndex1 : info.infoIndex2) = v;
        break;
      }
      case 1040:
      case 1041:
      case 1042:
      case 1043: {
        if (!exactly(2)) return false;
        // The descender needs the sign: a stored 0xFF38 is -200, not 65336.
        const int32_t v = static_cast<int16_t>(GetLE(b, 2));
        MASTERINFO& m = font->masterInfo[0];
        (key == 1040 ? m.ascender : key == 1041 ? m.descender : key == 1042 ? m.capHeight : m.xHeight) = v;
        break;
      }
      case 1272:
      case 1274:
      case 1275:
      case 1604: {
        if (!exactly(2)) return false;
        const auto v = static_cast<uint16_t>(GetLE(b, 2));
        (key == 1272 ? tt.value1272 : key == 1274 ? tt.value1274 : key == 1275 ? tt.value1275 : tt.value1604) = v;
        break;
      }
      case 1278:
      case 1279:
        ok = rawInto(key == 1278 ? tt.ascenderCopy : tt.descenderCopy, 2);
        // Tells CompleteFont to leave ascenderCopy and descenderCopy alone. Either of the two
        // records is enough to set it.
        metricsRead = 1;
        break;
      case 1068: {
        CODEDBUFFER& c = coded(&ok);
        if (!ok) break;
        const int32_t count = ReadCount(c, 1);
        // Checked before the count reaches Reserve and the loop.
        if (count < 0) return Refuse();
        font->glyphIndexList.Reserve(count);
        for (int32_t i = 0; i < count; ++i) {
          const int32_t v = c.GetNumber();
          font->glyphIndexList.Append(&v, 1);
        }
        break;
      }
      case 1261:
      case 1262:
      case 1263:
      case 2016:
      case 2024:
      case 2026: {
        // payload_ is a buffer shared by the reader's methods: its bytes last only until the next
        // record that uses it, so they are handed on at once.
        payload_.resize(static_cast<size_t>(n));
        if (!ReadRaw(payload_.data(), n)) return false;
        // The slots do not follow the order of the keys: 1262 fills slot 0, 1263 slot 1 and 1261
        // slot 2.
        if (key == 1262) ReplaceBlock(tt.hintingBlocks[0], payload_);
        else if (key == 1263) ReplaceBlock(tt.hintingBlocks[1], payload_);
        else if (key == 1261) ReplaceBlock(tt.hintingBlocks[2], payload_);
        else if (key == 2016) ReplaceBlock(font->block, font->blockSize, payload_);
        else if (key == 2024) ReplaceBlock(font->metricsAssist, font->metricsAssistSize, payload_);
        else ReplaceBlock(font->kerningAssist, font->kerningAssistSize, payload_);
        break;
      }
      case 1265: {
        payload_.resize(static_cast<size_t>(n));
        if (!ReadRaw(payload_.data(), n)) return false;
        // One to three bytes left over at the end are dropped: 10 bytes give two numbers.
        tt.int32List.resize(static_cast<size_t>(n / 4));
        for (int32_t i = 0; i < n / 4; ++i)
          tt.int32List[static_cast<size_t>(i)] = static_cast<int32_t>(GetLE(payload_.data() + 4 * i, 4));
        // Set even for an empty record, which tells an empty list from a list that was not in the
        // file.
        tt.hasInt32List = true;
        break;
      }
      case 1264:
      case 1266:
      case 1268:
      case 1269:
      case 1271:
      case 1273:
      case 1524:
      case 1138:
      case 1141:
      case 1255:
      case 1136: {
        // These keys share one path: the record is decoded into the buffer first, then the loader
        // for the key takes it, and a loader that fails refuses the file.
        CODEDBUFFER& c = coded(&ok);
        if (!ok) break;
        bool loaded;
        switch (key) {
          case 1264: loaded = tt.LoadHeaderValues(c); break;
          case 1266: loaded = tt.LoadStemThresholds2(c); break;
          case 1268: loaded = font->LoadStemThresholds(c); break;
          case 1269: loaded = tt.LoadStemNames(c); break;
          case 1271: loaded = tt.LoadTriples(c); break;
          case 1273: loaded = tt.LoadZoneDeltas(c); break;
          case 1524: loaded = tt.LoadStemValues(c); break;
          case 1138: loaded = tt.LoadNameRecords(c); break;
          case 1141: loaded = tt.LoadNameEntries(c); break;
          case 1255:
            loaded = tt.LoadZones(c);
            // Keeps CompleteFont from making zones out of the blue values, even when this record
            // holds no zones.
            zonesRead = 1;
            break;
          default: loaded = font->sfntInfo.Load(c) == 1; break;
        }
        if (!loaded) return Refuse();
        break;
      }
      case 1277: {
        char* text = nullptr;
        if (!ReadString(&text, n)) return false;
        if (text) font->classes.Append(&text, 1);
        break;
      }
      case 2014: {
        // Four bytes of number come first and the block's content after them. A record of exactly
        // 4 bytes makes a block without content; a shorter one would give a negative length.
        if (n < 4) return Refuse();
        payload_.resize(static_cast<size_t>(n));
        if (!ReadRaw(payload_.data(), n)) return false;
        auto* block = new DATABLOCK(static_cast<uint32_t>(GetLE(payload_.data(), 4)), payload_.data() + 4, n - 4);
        font->dataBlocks.Append(&block, 1);
        break;
      }
      case 2022:
        if (!exactly(2)) return false;
        font->sfntInfo.present = static_cast<int16_t>(GetLE(b, 2));
        break;
      case 2025:
        ok = ReadString(&font->text1, n);
        break;
      case 2033:
        ok = ReadString(&font->text2, n);
        break;
      case 2030:
        if (n != 4) {
          ok = Skip(n);
          break;
        }
        ok = ReadRaw(b, 4);
        // Just the lowest bit of the four bytes counts: 3 sets the flag, 2 clears it.
        font->SetFlag2030(static_cast<int32_t>(b[0] & 1));
        break;
      default:
        // Unknown keys are stepped over by their length, so a file with further kinds of records
        // can still be read.
        ok = Skip(n);
        break;
    }
    if (!ok) return false;
  }
  font->CopyInstanceWeights();
  font->LinkClassesToGlyphs();
  // Done after the loop since zones and deltas may come in either order. A delta's first counts
  // through the top zones and then the bottom ones: with 3 and 2 of them, 4 is the last valid
  // number and a delta for 5 goes.
  const int32_t zones = tt.topZones.Count() + tt.bottomZones.Count();
  // Runs backwards so that a removal does not shift entries still to be looked at.
  for (int32_t i = tt.zoneDeltas.Count() - 1; i >= 0; --i)
    if (tt.zoneDeltas.Data()[i].first >= zones) tt.zoneDeltas.RemoveRange(i, 1, 0);
  if (info.styleFlags == 0) info.styleFlags = 0x40;
  return true;
}

// Reads the design block up to kDesignClose. Names and rows of masters have no number of their
// own, so their order in the file places them.
bool KGX_READER::ReadDesign(FONT* font) {
  MMDESIGN& d = *font->design;
  // row moves on at kMasterRow, so a master's name has to come before its row. The private blocks
  // have a separate cursor, and the two kinds may be mixed freely.
  int32_t row = 0, privateBlock = 0;
  for (;;) {
    uint16_t key;
    int32_t n;
    if (!ReadKey(&key, &n)) return false;
    if (key == kDesignClose) return true;
    if (key == kFileClose || key == kFontClose) return Refuse();
    uint8_t b[640];
    switch (key) {
      case kAxisCount: {
        if (n > 4 || !ReadRaw(b, n)) return n > 4 ? Refuse() : false;
        // Kept unsigned so that a single comparison refuses large values: 0xFFFFFFFF does not pass
        // as -1.
        const uint32_t count = static_cast<uint32_t>(GetLE(b, n));
        if (count > static_cast<uint32_t>(MMDESIGN::kMaxAxes)) return Refuse();
        for (auto& axis : d.axes) axis.reset();
        // The count restarts at 0 and rises as axes are made, so a return halfway leaves it
        // covering only axes that exist. The axis maps below follow the pointers up to this count
        // without a test.
        d.axisCount = 0;
        for (uint32_t a = 0; a < count; ++a) {
          uint16_t nameKey;
          int32_t length;
          if (!ReadKey(&nameKey, &length)) return false;
          // The name records must follow the count directly, one for each axis. A name as long as
          // the array is refused because its closing zero would not fit.
          if (nameKey != kAxisName || length >= static_cast<int32_t>(sizeof MMAXIS::name)) return Refuse();
          char name[sizeof MMAXIS::name] = {};
          if (!ReadRaw(name, length)) return false;
          d.axes[a] = std::make_unique<MMAXIS>(name);
          d.axisCount = static_cast<int32_t>(a + 1);
        }
        break;
      }
      case kDesignMapCounts: {
        if (n > 16 || !ReadRaw(b, n)) return n > 16 ? Refuse() : false;
        int32_t counts[4];
        // Changes are made on a copy, so a refused count leaves the design as it was. A short
        // record keeps the counts it does not reach: 6 bytes give 4 to the first count, 2 to the
        // second and none to the others.
        std::copy(std::begin(d.designMapCounts), std::end(d.designMapCounts), counts);
        for (int32_t i = 0; i < 4; ++i) OverLowBytes(counts[i], b + 4 * i, std::clamp(n - 4 * i, 0, 4));
        for (int32_t c : counts)
          if (c < 0 || c > MMDESIGN::kMaxDesignPoints) return Refuse();
        std::copy(counts, counts + 4, d.designMapCounts);
        break;
      }
      case kDesignMaps: {
        if (n > 640 || !ReadRaw(b, n)) return n > 640 ? Refuse() : false;
        int32_t at = 0;
        for (auto& axis : d.designMaps)
          for (DESIGNPOINT& p : axis)
            for (double* v : {&p.design, &p.normal}) {
              // Once the record's bytes are used up the clamp gives 0, and the remaining points
              // keep their values.
              OverLowBytes(*v, b + at, std::clamp(n - at, 0, 8));
              at += 8;
            }
        break;
      }
      case kAxisMaps: {
        bool ok;
        CODEDBUFFER& c = ReadCoded(n, &ok);
        if (!ok) return false;
        // Maps are stored for the axes in turn without a number, so the axis count has to be read
        // earlier; with no axes nothing is taken from the buffer.
        for (int32_t a = 0; a < d.axisCount; ++a) {
          MMAXIS& axis = *d.axes[a];
          axis.map.Clear();
          const int32_t count = ReadCount(c, 2);
          if (count < 0 || count > MMDESIGN::kMaxDesignPoints) return Refuse();
          for (int32_t i = 0; i < count; ++i) {
            // Braces fix the order of evaluation from left to right, so the first number read goes
            // into pair[0].
            const int32_t pair[2] = {c.GetNumber(), c.GetNumber()};
            axis.map.Append(pair, 1);
          }
        }
        break;
      }
      case kMasterName: {
        if (row >= d.masterCount || n >= static_cast<int32_t>(sizeof MMMASTER::name)) return Refuse();
        char name[sizeof MMMASTER::name] = {};
        if (!ReadRaw(name, n)) return false;
        // Copies the whole zero-filled array, so no tail of a longer earlier name is left behind.
        std::memcpy(d.masters[row].name, name, sizeof name);
        break;
      }
      case kMasterRow: {
        // 36 bytes are a 4-byte number and four doubles. With 20 bytes the number and the first
        // two coordinates are set, and the other two stay.
        if (row >= d.masterCount || n > 36) return Refuse();
        if (!ReadRaw(b, n)) return false;
        MMMASTER& m = d.masters[row];
        OverLowBytes(m.number, b, std::min(n, 4));
        for (int32_t i = 0; i < 4; ++i) OverLowBytes(m.coordinates[i], b + 4 + 8 * i, std::clamp(n - 4 - 8 * i, 0, 8));
        ++row;
        break;
      }
      case kPrivateBlock:
        // A block of another size is skipped and does not move the cursor, so the next one of the
        // right size still goes to the same master.
        if (n != MASTERINFO::kStoredBytes) {
          if (!Skip(n)) return false;
          break;
        }
        if (privateBlock >= d.masterCount) return Refuse();
        if (!ReadRaw(b, n)) return false;
        font->masterInfo[privateBlock++].FromBytes(b);
        break;
      case kInstanceCoordinates: {
        payload_.resize(static_cast<size_t>(n));
        if (!ReadRaw(payload_.data(), n)) return false;
        font->instances.Clear();
        font->instances.Reserve(n / 32);
        // An instance is four doubles, 32 bytes: 70 bytes give two instances and the last 6 are
        // ignored.
        for (int32_t i = 0; i < n / 32; ++i) {
          MMINSTANCE e = {};
          for (int32_t k = 0; k < 4; ++k) e.coordinates[k] = DoubleFromBits(GetLE(payload_.data() + 32 * i + 8 * k, 8));
          font->instances.Append(&e, 1);
        }
        break;
      }
      case kInstances: {
        bool ok;
        CODEDBUFFER& c = ReadCoded(n, &ok);
        if (!ok) return false;
        if (!font->LoadInstances(c)) return Refuse();
        break;
      }
      case kExtraRecords: {
        payload_.resize(static_cast<size_t>(n));
        if (!ReadRaw(payload_.data(), n)) return false;
        font->extraRecords.Clear();
        font->extraRecords.Reserve(n / 18);
        for (int32_t i = 0; i < n / 18; ++i) {
          EXTRARECORD r;
          std::memcpy(r.bytes, payload_.data() + 18 * i, 18);
          font->extraRecords.Append(&r, 1);
        }
        break;
      }
      default:
        if (!Skip(n)) return false;
        break;
    }
  }
}

// First removes components that name no glyph, then those that lead back to their own glyph,
// directly or through others. Glyphs before first are followed in the walk but not edited. If A
// uses B and C, and B uses A, then A loses B and keeps C, and B loses A.
void KGX_READER::DropUnusableComponents(GROWARRAY<GLYPH*>& glyphs, int32_t first) {
  const int32_t n = glyphs.Count();
  auto names = [&](int32_t index) { return index >= 0 && index < n && glyphs.Data()[index]; };
  // Keeps the components the rule keeps, in order, in one pass over the list.
  auto keep = [&](GLYPH* g, auto rule) {
    // Kept components are moved down over dropped ones: with 4, 9 and 6, where 9 is missing, 6
    // moves to the second place and one entry is cut off the end.
    COMPONENT* list = g->ComponentCount() ? g->Component(0) : nullptr;
    int32_t kept = 0;
    for (int32_t c = 0; c < g->ComponentCount(); ++c)
      if (rule(list[c].glyphIndex)) list[kept++] = list[c];
    if (kept < g->ComponentCount()) g->components->RemoveRange(kept, g->ComponentCount() - kept, 0);
  };
  // Components that name no glyph of the font would be followed into nothing.
  bool composites = false;
  for (int32_t i = std::max(first, 0); i < n; ++i)
    if (GLYPH* g = glyphs.Data()[i]) {
      keep(g, names);
      composites = composites || g->ComponentCount() > 0;
    }
  if (!composites) return;

  // Glyphs that reach one another through components, each group numbered (Tarjan's walk on
  // a stack of its own: a chain of components is as long as the file makes it).
  std::vector<int32_t> order(static_cast<size_t>(n), -1), low(static_cast<size_t>(n)),
      group(static_cast<size_t>(n), -1), open;
  struct Step {
    // next is the component to follow when the walk comes back to this glyph.
    int32_t glyph, next;
  };
  std::vector<Step> walk;
  int32_t visited = 0, groups = 0;
  auto enter = [&](int32_t v) {
    order[static_cast<size_t>(v)] = low[static_cast<size_t>(v)] = visited++;
    open.push_back(v);
    walk.push_back({v, 0});
  };
  // A glyph without components is in no cycle: the walks start from composites.
  for (int32_t root = 0; root < n; ++root) {
    if (order[static_cast<size_t>(root)] >= 0 || !glyphs.Data()[root] ||
        !glyphs.Data()[root]->ComponentCount())
      continue;
    enter(root);
    while (!walk.empty()) {
      const int32_t v = walk.back().glyph;
      const GLYPH* g = glyphs.Data()[v];
      if (walk.back().next < g->ComponentCount()) {
        // next moves on before enter, and the index is copied out, because enter adds to walk and
        // can move its entries.
        const int32_t to = g->components->Data()[walk.back().next++].glyphIndex;
        // Still needed here: glyphs before first did not go through the sweep above and can name
        // missing ones.
        if (!names(to)) continue;
        // An unvisited glyph is entered, and one still open lowers low. One with a finished group
        // is passed over, as it cannot lead back here.
        if (order[static_cast<size_t>(to)] < 0)
          enter(to);
        else if (group[static_cast<size_t>(to)] < 0)
          low[static_cast<size_t>(v)] = std::min(low[static_cast<size_t>(v)], order[static_cast<size_t>(to)]);
        continue;
      }
      walk.pop_back();
      if (!walk.empty()) {
        // Hands the result to the glyph that led here, as a return from a recursive call would.
        int32_t& parent = low[static_cast<size_t>(walk.back().glyph)];
        parent = std::min(parent, low[static_cast<size_t>(v)]);
      }
      // Equal values mark the first visited glyph of a group; it and what lies above it on open
      // are the group. For A and B using each other, B ends with low 0 and order 1 and waits, then
      // A closes both.
      if (low[static_cast<size_t>(v)] != order[static_cast<size_t>(v)]) continue;
      int32_t w;
      do {
        w = open.back();
        open.pop_back();
        group[static_cast<size_t>(w)] = groups;
      } while (w != v);
      ++groups;
    }
  }
  // A component within its own glyph's group leads back to that glyph: drawing it would never
  // end. Every such reference goes, as a seac of the glyph itself does in a Type 1 font.
  for (int32_t i = std::max(first, 0); i < n; ++i)
    if (GLYPH* g = glyphs.Data()[i])
      keep(g, [&](int32_t to) { return group[static_cast<size_t>(to)] != group[static_cast<size_t>(i)]; });
}

// Fills in what the records left open and brings the glyphs into a consistent state. The order
// matters: components are checked after the loop that can delete glyphs, and the stems need the
// snaps of master 0 already read.
void KGX_READER::CompleteFont(FONT* font) {
  GROWARRAY<GLYPH*>& glyphs = *font->glyphs;
  // Only empty slots at the end are cut off; those between glyphs stay, as components refer to
  // glyphs by index.
  int32_t count = glyphs.Count();
  while (count > 0 && !glyphs.Data()[count - 1]) --count;
  glyphs.RemoveRange(count, glyphs.Count() - count, 1);
  AssignString(&font->filePath, path_.empty() ? nullptr : path_.c_str());

  TTFONTINFO& tt = font->ttInfo;
  // Without either of the records 1278 and 1279 the copies come from the Windows ascent and
  // descent.
  if (!metricsRead) {
    tt.ascenderCopy = static_cast<int16_t>(tt.winAscent);
    tt.descenderCopy = static_cast<int16_t>(tt.winDescent);
  }
  if (!tt.HasTrueTypeData()) tt.ScaleToUnitsPerEm(font->info.unitsPerEm);

  for (int32_t i = 0; i < glyphs.Count(); ++i) {
    GLYPH* g = glyphs.Data()[i];
    if (!g) continue;
    if (g->Masters() < 1) {
      font->DeleteGlyphAt(i);
      continue;
    }
    // A layer with another number of masters than its glyph is rebuilt at the glyph's number.
    if (g->layer && g->layer->Masters() != g->Masters()) {
      CONTOUR converted(g->Masters());
      converted.CopyMaster(*g->layer, 0);
      g->layer->Adopt(&converted);
    }
    // A cubic right after a quadratic off-curve point gets an on-curve point between them.
    const int32_t masters = g->Masters();
    for (int32_t k = 1; k < g->NodeCount(); ++k) {
      const uint8_t* node = g->GetNode(k);
      const uint8_t* previous = g->GetNode(k - 1);
      if (NODE::Kind(node) != NODE_CURVE || NODE::Kind(previous) != NODE_OFFCURVE) continue;
      std::vector<PACKEDPOINT> points(static_cast<size_t>(masters));
      for (int32_t m = 0; m < masters; ++m) {
        const PACKEDPOINT a = NODE::Point(previous, masters, 0, m);
        const PACKEDPOINT c = NODE::Point(node, masters, 1, m);
        // Point 0 of the off-curve node and point 1 of the curve, its first control point, are
        // averaged for each master: (100, 0) and (200, 51) give (150, 25), as the division cuts
        // the fraction. The sums are formed as int, so they do not overflow 16 bits.
        points[static_cast<size_t>(m)] = {static_cast<int16_t>((a.x + c.x) / 2), static_cast<int16_t>((a.y + c.y) / 2)};
      }
      NODE line;
      line.Set(masters, NODE_LINE, points.data());
      g->OnNodesInserted(k, 1);
      g->InsertNode(line.Data(), k);
      // The curve now stands one place further on; this steps onto it, and the loop's own step
      // goes past it.
      ++k;
    }
    // Raw node buffers keep whatever flags they came with; they get the ones a coded
    // outline is loaded with.
    g->NormalizeLoadedFlags();
  }

  DropUnusableComponents(glyphs, 0);

  double coordinates[4];
  // The weights are turned into design coordinates and back, so info.weights holds what the design
  // gives for those coordinates.
  font->design->BlendDesignVector(font->weights, coordinates);
  font->design->WeightVectorFromDesign(coordinates, font->info.weights);
  if (!zonesRead) font->MakeZonesFromBlues();

  const int32_t upm = font->info.unitsPerEm;
  const MASTERINFO& m = font->masterInfo[0];
  // The two formats change places between the lists. Stems made new are called "Y: " when
  // horizontal and "X: " when vertical, as in ReadOldPrivate.
  CompleteStems(tt.hStems, m.stemSnapH, font->info.StemSnapHCount(), upm, "X: %d", "Y: %d");
  CompleteStems(tt.vStems, m.stemSnapV, font->info.StemSnapVCount(), upm, "Y: %d", "X: %d");
  // Linked once more because glyphs may have been deleted since ReadFontInfo did it.
  font->LinkClassesToGlyphs();
}
